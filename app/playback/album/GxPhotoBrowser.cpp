// The album browser: paging core, bars and grid; see GxPhotoBrowser.h.
#include "app/playback/album/GxPhotoBrowser.h"

#include "app/widgets/ClockTimer.h"
#include "app/widgets/ImageLoader.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"
#include "platform/Log.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBarHeight = 44;
constexpr int kSegmentHeight = 36;
// A drag past this share of a page's width moves to the next page.
constexpr double kPageTurnShare = 0.15;

// One grid cell: the thumbnail, the video marker and the selection mark.
class AlbumCell : public QWidget {
public:
    AlbumCell(QWidget *parent, std::function<void()> tapped) : QWidget(parent), tapped_(std::move(tapped))
    {
        setObjectName(QStringLiteral("albumCell"));
        fillBackground(this, QColor(220, 220, 220));
        picture = new UIImageView(this);
        picture->setContentMode(UIImageView::ContentMode::ScaleAspectFit);
        video = new UIImageView(this);
        setImageNamed(video, QStringLiteral("VideoOverlay.png"));
        video->hide();
        mark = new UIImageView(this);
        mark->hide();
    }
    void layout()
    {
        picture->setGeometry(rect());
        video->setGeometry(width() / 2 - 16, height() / 2 - 16, 32, 32);
        mark->setGeometry(width() - 26, 4, 22, 22);
    }
    UIImageView *picture;
    UIImageView *video;
    UIImageView *mark;
    GxPhotoPtr thumb; // the item whose picture the cell shows

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (rect().contains(event->position().toPoint()) && tapped_)
            tapped_();
    }

private:
    std::function<void()> tapped_;
};

UIButton *barButton(QWidget *parent, const char *name)
{
    auto *b = new UIButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setTitleColor(ViewFactory::accentColor());
    b->setTitleColor(ViewFactory::lightGrayColor(), UIButton::State::Disabled);
    b->titleLabel()->setFont(systemFontOfSize(15));
    b->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    b->titleLabel()->setMinimumScaleFactor(0.5);
    return b;
}

size_t clampIndex(size_t index, size_t count)
{
    if (count == 0)
        return 0;
    return std::min(index, count - 1);
}

} // namespace

// The paging view: a strip of pages one paging width apart, of which the
// part at contentOffset() shows. Its children keep their frame in the
// strip's coordinates (property "contentFrame") and move with the offset.
class GxPhotoBrowser::PagingView : public QWidget {
public:
    PagingView(QWidget *parent, std::function<void()> scrolled) : QWidget(parent), scrolled_(std::move(scrolled))
    {
        setObjectName(QStringLiteral("albumPagingView"));
        fillBackground(this, Qt::white);
    }
    QPointF contentOffset() const { return offset_; }
    void setContentOffset(QPointF offset)
    {
        offset_ = offset;
        for (QObject *child : children())
            if (auto *w = qobject_cast<QWidget *>(child))
                position(w);
        if (scrolled_)
            scrolled_();
    }
    void place(QWidget *view, const QRect &frame)
    {
        view->setProperty("contentFrame", frame);
        position(view);
    }
    QSize contentSize;

private:
    void position(QWidget *w)
    {
        const QVariant frame = w->property("contentFrame");
        if (frame.isValid())
            w->setGeometry(frame.toRect().translated(-offset_.toPoint()));
    }
    QPointF offset_;
    std::function<void()> scrolled_;
};

GxPhotoBrowser::GxPhotoBrowser(GxPhotoBrowserDelegate *delegate, QWidget *parent)
    : QWidget(parent)
    , delegate_(delegate)
{
    setObjectName(QStringLiteral("GxPhotoBrowser"));
    setFocusPolicy(Qt::StrongFocus);
    fillBackground(this, Qt::white);
    pagingScrollView_ = new PagingView(this, [this] { scrollViewDidScroll(); });
    pagingScrollView_->hide();

    const TitleBar bar = makeTitleBar(this);
    titleBar_ = bar.bar;
    title_ = bar.title;
    btnBack_ = new UIButton(titleBar_);
    btnBack_->setObjectName(QStringLiteral("btnBack"));
    btnBack_->setTitleColor(Qt::white);
    connect(btnBack_, &QAbstractButton::clicked, this, [this] { back(); });

    btnPhotos_ = barButton(this, "btnAlbumPhotos");
    connect(btnPhotos_, &QAbstractButton::clicked, this, [this] { showSegment(0); });
    btnVideos_ = barButton(this, "btnAlbumVideos");
    connect(btnVideos_, &QAbstractButton::clicked, this, [this] { showSegment(1); });

    grid_ = new QScrollArea(this);
    grid_->setObjectName(QStringLiteral("albumGrid"));
    grid_->setFrameShape(QFrame::NoFrame);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridContent_ = new QWidget;
    fillBackground(gridContent_, Qt::white);
    grid_->setWidget(gridContent_);

    toolbar_ = new QWidget(this);
    toolbar_->setObjectName(QStringLiteral("albumToolbar"));
    fillBackground(toolbar_, QColor(248, 248, 248));
    btnSelect_ = barButton(toolbar_, "btnAlbumSelect");
    connect(btnSelect_, &QAbstractButton::clicked, this, [this] { toggleSelectionMode(); });
    btnSelectAll_ = barButton(toolbar_, "btnAlbumSelectAll");
    connect(btnSelectAll_, &QAbstractButton::clicked, this, [this] { selectAll(); });
    btnDelete_ = barButton(toolbar_, "btnAlbumDelete");
    connect(btnDelete_, &QAbstractButton::clicked, this, [this] { deletePressed(); });
    btnAction_ = barButton(toolbar_, "btnAlbumShare");
    connect(btnAction_, &QAbstractButton::clicked, this, [this] { actionPressed(); });

    controlVisibilityTimer_ = new ClockTimer(this);
    connect(controlVisibilityTimer_, &ClockTimer::timeout, this, [this] { hideControls(); });
    delayedToggle_ = new ClockTimer(this);
    connect(delayedToggle_, &ClockTimer::timeout, this, [this] { toggleControls(); });

    QPointer<GxPhotoBrowser> self(this);
    loadingObserver_ = platform::NotificationCenter::defaultCenter().addObserver(GxPhoto::kLoadingDidEndNotification,
        [self](const platform::Notification &n) {
            // Posted on the main thread (GxPhoto.h).
            const auto *photo = std::any_cast<GxPhotoPtr>(&n.object);
            if (self && photo && *photo)
                self->handleLoadingDidEnd(*photo);
        });
    resize(320, 568);
}

GxPhotoBrowser::~GxPhotoBrowser()
{
    clearCurrentVideo();
    loadingObserver_.remove();
    releaseAllUnderlyingPhotos(false);
}

// --- items ---

size_t GxPhotoBrowser::numberOfPhotos()
{
    if (photoCount_ == kNoIndex) {
        if (segment_ == 0)
            photoCount_ = delegate_->numberOfPhotosInPhotoBrowser(this);
        else if (segment_ == 1)
            photoCount_ = delegate_->numberOfVideosInPhotoBrowser(this);
        if (photoCount_ == kNoIndex)
            photoCount_ = 0;
    }
    return photoCount_;
}

std::vector<GxPhotoPtr> &GxPhotoBrowser::itemCache()
{
    return segment_ == 1 ? videos_ : photos_;
}

GxPhotoPtr GxPhotoBrowser::photoAtIndex(size_t index)
{
    std::vector<GxPhotoPtr> &cache = itemCache();
    if (index >= cache.size())
        return nullptr;
    if (!cache[index])
        cache[index] = segment_ == 1 ? delegate_->VideoAtIndex(this, index) : delegate_->photoAtIndex(this, index);
    return cache[index];
}

GxPhotoPtr GxPhotoBrowser::thumbPhotoAtIndex(size_t index)
{
    std::vector<GxPhotoPtr> &cache = segment_ == 1 ? thumbVideos_ : thumbPhotos_;
    if (index >= cache.size() || !delegate_->providesThumbnails())
        return nullptr;
    if (!cache[index])
        cache[index] = segment_ == 1 ? delegate_->VideoThumbAtIndex(this, index)
                                     : delegate_->thumbPhotoAtIndex(this, index);
    return cache[index];
}

QImage GxPhotoBrowser::imageForPhoto(const GxPhotoPtr &photo)
{
    if (!photo)
        return QImage();
    if (!photo->underlyingImage().isNull())
        return photo->underlyingImage();
    photo->loadUnderlyingImageAndNotify();
    return QImage();
}

GxCaptionView *GxPhotoBrowser::captionViewForPhotoAtIndex(size_t index)
{
    if (segment_ != 0)
        return nullptr;
    GxCaptionView *caption = delegate_->captionViewForPhotoAtIndex(this, index);
    if (!caption) {
        GxPhotoPtr photo = photoAtIndex(index);
        if (photo && !photo->caption().isNull())
            caption = new GxCaptionView(photo);
    }
    if (caption)
        caption->setVisible(!controlsHidden_);
    return caption;
}

void GxPhotoBrowser::releaseAllUnderlyingPhotos(bool preserveCurrent)
{
    if (segment_ != 0 && segment_ != 1)
        return;
    const std::vector<GxPhotoPtr> items = itemCache();
    const GxPhotoPtr current = currentIndex_ < items.size() ? items[currentIndex_] : nullptr;
    for (const GxPhotoPtr &item : items)
        if (item && !(preserveCurrent && item == current))
            item->unloadUnderlyingImage();
    for (const GxPhotoPtr &thumb : segment_ == 1 ? thumbVideos_ : thumbPhotos_)
        if (thumb)
            thumb->unloadUnderlyingImage();
}

// --- loading, layout and reloading ---

void GxPhotoBrowser::viewDidLoad()
{
    viewLoaded_ = true;
    if (startOnGrid_)
        enableGrid_ = true;
    // No thumbnails, no grid: the browser then opens on its pages.
    enableGrid_ = enableGrid_ && delegate_->providesThumbnails();
    if (!enableGrid_)
        startOnGrid_ = false;
    showingGrid_ = startOnGrid_;
    if (displayNavArrows_) {
        previousButton_ = new UIButton(toolbar_);
        previousButton_->setObjectName(QStringLiteral("btnAlbumPrevious"));
        setImageNamed(previousButton_, QStringLiteral("UIBarButtonItemArrowLeft.png"));
        connect(previousButton_, &QAbstractButton::clicked, this, [this] { gotoPreviousPage(); });
        nextButton_ = new UIButton(toolbar_);
        nextButton_->setObjectName(QStringLiteral("btnAlbumNext"));
        setImageNamed(nextButton_, QStringLiteral("UIBarButtonItemArrowRight.png"));
        connect(nextButton_, &QAbstractButton::clicked, this, [this] { gotoNextPage(); });
    }
}

void GxPhotoBrowser::reloadData()
{
    if (!viewLoaded_)
        viewDidLoad();
    photoCount_ = kNoIndex;
    const size_t count = numberOfPhotos();
    releaseAllUnderlyingPhotos(true);
    for (std::vector<GxPhotoPtr> *cache : { &photos_, &thumbPhotos_, &videos_, &thumbVideos_ })
        cache->assign(count, nullptr);
    currentIndex_ = clampIndex(currentIndex_, count);
    if (count == 0 && enableGrid_)
        showingGrid_ = true;
    performLayout();
    refreshGrid();
}

void GxPhotoBrowser::performLayout()
{
    performingLayout_ = true;
    // Pages and what lies on them are made again for the new items.
    for (GxZoomingScrollView *page : visiblePages_)
        page->prepareForReuse();
    for (QObject *child : pagingScrollView_->children())
        if (auto *w = qobject_cast<QWidget *>(child))
            w->deleteLater();
    for (QObject *child : pagingScrollView_->children())
        if (auto *w = qobject_cast<QWidget *>(child))
            w->setParent(nullptr);
    visiblePages_.clear();
    recycledPages_.clear();
    pagingScrollView_->setGeometry(frameForPagingScrollView());
    pagingScrollView_->contentSize = contentSizeForPagingScrollView();
    updateNavigation();
    pagingScrollView_->setContentOffset(contentOffsetForPageAtIndex(currentIndex_));
    tilePages();
    performingLayout_ = false;
}

void GxPhotoBrowser::layoutVisiblePages()
{
    performingLayout_ = true;
    const size_t remembered = currentIndex_;
    pagingScrollView_->setGeometry(frameForPagingScrollView());
    pagingScrollView_->contentSize = contentSizeForPagingScrollView();
    for (GxZoomingScrollView *page : visiblePages_) {
        const size_t index = page->index();
        placeOnPaging(page, frameForPageAtIndex(index));
        if (page->captionView)
            placeOnPaging(page->captionView, frameForCaptionView(page->captionView, index));
        if (page->selectedButton)
            placeOnPaging(page->selectedButton, frameForSelectedButton(page->selectedButton, index));
        if (page->playButton)
            placeOnPaging(page->playButton, frameForPlayButton(page->playButton, index));
        // After a change of size only the first page met is measured again.
        if (size() != previousLayoutBounds_) {
            page->setMaxMinZoomScalesForCurrentBounds();
            previousLayoutBounds_ = size();
        }
    }
    positionVideoLoadingIndicator();
    pagingScrollView_->setContentOffset(contentOffsetForPageAtIndex(remembered));
    didStartViewingPageAtIndex(currentIndex_);
    currentIndex_ = remembered;
    performingLayout_ = false;
}

void GxPhotoBrowser::placeOnPaging(QWidget *view, const QRect &frame)
{
    if (view->parentWidget() != pagingScrollView_)
        view->setParent(pagingScrollView_);
    pagingScrollView_->place(view, frame);
    view->raise();
}

// --- frames ---

QRect GxPhotoBrowser::frameForPagingScrollView() const
{
    return rect().adjusted(-kPadding, 0, kPadding, 0);
}

QRect GxPhotoBrowser::frameForPageAtIndex(size_t index) const
{
    const int w = pagingScrollView_->width();
    return QRect(int(w * index) + kPadding, 0, w - 2 * kPadding, pagingScrollView_->height());
}

QSize GxPhotoBrowser::contentSizeForPagingScrollView() const
{
    const size_t count = photoCount_ == kNoIndex ? 0 : photoCount_;
    return QSize(int(pagingScrollView_->width() * count), pagingScrollView_->height());
}

QPointF GxPhotoBrowser::contentOffsetForPageAtIndex(size_t index) const
{
    return QPointF(double(pagingScrollView_->width()) * double(index), 0);
}

QRect GxPhotoBrowser::frameForToolbar() const
{
    const int h = width() > height() ? kToolbarHeightLandscape : kToolbarHeight;
    return QRect(0, height() - h, width(), h);
}

QRect GxPhotoBrowser::frameForCaptionView(GxCaptionView *caption, size_t index) const
{
    const QRect page = frameForPageAtIndex(index);
    const int h = caption->sizeThatFits(QSize(page.width(), 0)).height();
    const int bar = toolbar_->isVisible() ? toolbar_->height() : 0;
    return QRect(page.x(), page.height() - h - bar, page.width(), h);
}

QRect GxPhotoBrowser::frameForSelectedButton(QWidget *button, size_t index) const
{
    const QRect page = frameForPageAtIndex(index);
    const int top = 20 + (controlsHidden_ ? 0 : titleBar_->y() + titleBar_->height());
    return QRect(page.x() + page.width() - button->width() - 20, top, button->width(), button->height());
}

QRect GxPhotoBrowser::frameForPlayButton(QWidget *button, size_t index) const
{
    const QRect page = frameForPageAtIndex(index);
    return QRect(int(std::floor(page.center().x() + 0.5 - button->width() / 2.0)),
        int(std::floor(page.center().y() + 0.5 - button->height() / 2.0)), button->width(), button->height());
}

// --- tiling ---

void GxPhotoBrowser::tilePages()
{
    const double w = pagingScrollView_->width();
    if (w <= 0)
        return;
    const size_t count = numberOfPhotos();
    const double minX = pagingScrollView_->contentOffset().x();
    const double maxX = minX + w;
    long first = long(std::floor(float((minX + 2 * kPadding) / w)));
    long last = long(std::floor(float((maxX - 2 * kPadding - 1) / w)));
    const long top = count == 0 ? 0 : long(count) - 1;
    first = std::clamp(first, 0L, top);
    last = std::clamp(last, 0L, top);

    for (auto it = visiblePages_.begin(); it != visiblePages_.end();) {
        GxZoomingScrollView *page = *it;
        const long index = long(page->index());
        if (index >= first && index <= last) {
            ++it;
            continue;
        }
        for (QWidget *extra : { static_cast<QWidget *>(page->captionView.data()),
                 static_cast<QWidget *>(page->selectedButton.data()), static_cast<QWidget *>(page->playButton.data()) })
            if (extra)
                extra->deleteLater();
        page->prepareForReuse();
        page->hide();
        page->setProperty("contentFrame", QVariant());
        recycledPages_.insert(page);
        it = visiblePages_.erase(it);
    }
    while (recycledPages_.size() > kMaxRecycledPages) {
        GxZoomingScrollView *extra = *recycledPages_.begin();
        recycledPages_.erase(recycledPages_.begin());
        extra->deleteLater();
    }

    for (long index = first; index <= last; ++index) {
        if (isDisplayingPageForIndex(size_t(index)))
            continue;
        GxZoomingScrollView *page = dequeueRecycledPage();
        if (!page)
            page = new GxZoomingScrollView(this, pagingScrollView_);
        visiblePages_.insert(page);
        configurePage(page, size_t(index));
        page->show();

        if (GxCaptionView *caption = captionViewForPhotoAtIndex(size_t(index))) {
            placeOnPaging(caption, frameForCaptionView(caption, size_t(index)));
            page->captionView = caption;
        }
        if (page->displayingVideo()) {
            auto *play = new UIButton(pagingScrollView_);
            play->setObjectName(QStringLiteral("albumPlayButton"));
            setImageNamed(play, QStringLiteral("PlayButtonOverlayLarge.png"));
            setImageNamed(play, QStringLiteral("PlayButtonOverlayLargeTap.png"), UIButton::State::Highlighted);
            const QSize size = ImageLoader::imageNamed(QStringLiteral("PlayButtonOverlayLarge.png")).size();
            play->resize(size.isValid() ? size : QSize(64, 64));
            placeOnPaging(play, frameForPlayButton(play, size_t(index)));
            play->show();
            connect(play, &QAbstractButton::clicked, this, [this, play] { playButtonTapped(play); });
            page->playButton = play;
        }
        if (displaySelectionButtons_) {
            auto *check = new UIButton(pagingScrollView_);
            check->setObjectName(QStringLiteral("albumCheckButton"));
            setImageNamed(check, QStringLiteral("ImageSelectedOff.png"));
            setImageNamed(check, QStringLiteral("ImageSelectedOn.png"), UIButton::State::Selected);
            check->resize(44, 44);
            const size_t at = size_t(index);
            connect(check, &QAbstractButton::clicked, this, [this, at] {
                const bool now = !isSelected(at);
                if (segment_ == 0)
                    delegate_->photoAtIndexSelectedChanged(this, at, now);
                else
                    delegate_->VideoAtIndexSelectedChanged(this, at, now);
                updateVisiblePageStates();
            });
            placeOnPaging(check, frameForSelectedButton(check, at));
            check->setSelected(isSelected(at));
            check->show();
            page->selectedButton = check;
        }
    }
}

GxZoomingScrollView *GxPhotoBrowser::dequeueRecycledPage()
{
    if (recycledPages_.empty())
        return nullptr;
    GxZoomingScrollView *page = *recycledPages_.begin();
    recycledPages_.erase(recycledPages_.begin());
    return page;
}

void GxPhotoBrowser::configurePage(GxZoomingScrollView *page, size_t index)
{
    // The frame first: the page measures its zoom against its size.
    placeOnPaging(page, frameForPageAtIndex(index));
    page->setIndex(index);
    page->setPhoto(photoAtIndex(index));
}

bool GxPhotoBrowser::isDisplayingPageForIndex(size_t index) const
{
    return pageDisplayedAtIndex(index) != nullptr;
}

GxZoomingScrollView *GxPhotoBrowser::pageDisplayedAtIndex(size_t index) const
{
    for (GxZoomingScrollView *page : visiblePages_)
        if (page->index() == index)
            return page;
    return nullptr;
}

GxZoomingScrollView *GxPhotoBrowser::pageDisplayingPhoto(const GxPhotoPtr &photo) const
{
    if (!photo)
        return nullptr;
    for (GxZoomingScrollView *page : visiblePages_)
        if (page->photo() == photo)
            return page;
    return nullptr;
}

std::vector<GxZoomingScrollView *> GxPhotoBrowser::visiblePages() const
{
    std::vector<GxZoomingScrollView *> out(visiblePages_.begin(), visiblePages_.end());
    std::sort(out.begin(), out.end(), [](auto *a, auto *b) { return a->index() < b->index(); });
    return out;
}

// --- page changes ---

QWidget *GxPhotoBrowser::pagingScrollView() const
{
    return pagingScrollView_;
}

QPointF GxPhotoBrowser::pagingContentOffset() const
{
    return pagingScrollView_->contentOffset();
}

void GxPhotoBrowser::setPagingContentOffset(QPointF offset)
{
    pagingScrollView_->setContentOffset(offset);
}

void GxPhotoBrowser::scrollViewDidScroll()
{
    if (!viewIsActive_ || performingLayout_ || showingGrid_)
        return;
    tilePages();
    const double w = pagingScrollView_->width();
    const size_t count = numberOfPhotos();
    const double mid = pagingScrollView_->contentOffset().x() + w / 2;
    long index = long(std::floor(mid / w));
    index = std::clamp(index, 0L, count == 0 ? 0L : long(count) - 1);
    const size_t previous = currentIndex_;
    currentIndex_ = size_t(index);
    if (currentIndex_ != previous)
        didStartViewingPageAtIndex(currentIndex_);
}

void GxPhotoBrowser::didStartViewingPageAtIndex(size_t index)
{
    const size_t count = numberOfPhotos();
    if (count == 0) {
        setControlsHidden(false, true, true);
        return;
    }
    if (index != currentVideoIndex_)
        clearCurrentVideo();
    // Only the current item and its neighbours keep their pictures.
    std::vector<GxPhotoPtr> &cache = itemCache();
    const auto unloadAt = [&cache](size_t i) {
        if (i < cache.size() && cache[i]) {
            cache[i]->unloadUnderlyingImage();
            cache[i] = nullptr;
        }
    };
    for (size_t i = 0; i + 2 <= index; ++i)
        unloadAt(i);
    if (index + 1 < count)
        for (size_t i = index + 2; i < cache.size(); ++i)
            unloadAt(i);
    GxPhotoPtr current = photoAtIndex(index);
    if (current && !current->underlyingImage().isNull())
        loadAdjacentPhotosIfNecessary(current);
    if (index != previousPageIndex_) {
        delegate_->didDisplayPhotoAtIndex(this, index);
        previousPageIndex_ = index;
    }
    updateNavigation();
}

void GxPhotoBrowser::loadAdjacentPhotosIfNecessary(const GxPhotoPtr &photo)
{
    GxZoomingScrollView *page = pageDisplayingPhoto(photo);
    if (!page || page->index() != currentIndex_)
        return;
    const size_t index = page->index();
    if (index > 0)
        imageForPhoto(photoAtIndex(index - 1));
    if (index + 1 < numberOfPhotos())
        imageForPhoto(photoAtIndex(index + 1));
}

void GxPhotoBrowser::handleLoadingDidEnd(const GxPhotoPtr &photo)
{
    // Only the page (and the cell) that shows this very item reacts.
    if (GxZoomingScrollView *page = pageDisplayingPhoto(photo)) {
        if (!photo->underlyingImage().isNull()) {
            page->displayImage();
            loadAdjacentPhotosIfNecessary(photo);
        } else {
            page->displayImageFailure();
        }
        updateNavigation();
    }
    for (QWidget *w : cells_) {
        auto *cell = static_cast<AlbumCell *>(w);
        if (cell->thumb == photo)
            cell->picture->setImage(photo->underlyingImage());
    }
}

void GxPhotoBrowser::jumpToPageAtIndex(size_t index, bool)
{
    if (index < numberOfPhotos()) {
        pagingScrollView_->setContentOffset(QPointF(frameForPageAtIndex(index).x() - kPadding, 0));
        updateNavigation();
    }
    hideControlsAfterDelay();
}

void GxPhotoBrowser::setCurrentPhotoIndex(size_t index)
{
    currentIndex_ = clampIndex(index, numberOfPhotos());
    if (viewLoaded_) {
        jumpToPageAtIndex(currentIndex_, false);
        if (!viewIsActive_)
            tilePages();
    }
}

void GxPhotoBrowser::showNextPhotoAnimated(bool animated)
{
    jumpToPageAtIndex(currentIndex_ + 1, animated);
}

void GxPhotoBrowser::showPreviousPhotoAnimated(bool animated)
{
    jumpToPageAtIndex(currentIndex_ == 0 ? kNoIndex : currentIndex_ - 1, animated);
}

void GxPhotoBrowser::updateVisiblePageStates()
{
    for (GxZoomingScrollView *page : visiblePages_)
        if (auto *check = qobject_cast<UIButton *>(page->selectedButton.data()))
            check->setSelected(isSelected(page->index()));
}

void GxPhotoBrowser::pagingWillBeginDragging()
{
    dragStartX_ = pagingScrollView_->contentOffset().x();
    setControlsHidden(true, true, false);
}

void GxPhotoBrowser::pagingDragBy(double dx)
{
    const double w = pagingScrollView_->width();
    const double end = std::max(0.0, w * double(numberOfPhotos()) - w);
    // A little way past either end, as a rubber band would let it.
    const double x = std::clamp(pagingScrollView_->contentOffset().x() + dx, -w / 4, end + w / 4);
    pagingScrollView_->setContentOffset(QPointF(x, 0));
}

void GxPhotoBrowser::pagingEndDragging(double dx)
{
    const double w = pagingScrollView_->width();
    const size_t count = numberOfPhotos();
    long target = long(std::lround(dragStartX_ / w));
    if (dx > w * kPageTurnShare)
        ++target;
    else if (dx < -w * kPageTurnShare)
        --target;
    target = std::clamp(target, 0L, count == 0 ? 0L : long(count) - 1);
    pagingScrollView_->setContentOffset(contentOffsetForPageAtIndex(size_t(target)));
    updateNavigation();
}

void GxPhotoBrowser::updateNavigation()
{
    const size_t count = numberOfPhotos();
    if (showingGrid_) {
        title_->setText(L("btnMoreAlbum"));
    } else if (count < 2) {
        title_->setText(QString());
    } else {
        const QString own = delegate_->titleForPhotoAtIndex(this, currentIndex_);
        title_->setText(!own.isNull() ? own
                                      : QStringLiteral("%1 %2 %3").arg(currentIndex_ + 1).arg(L("of")).arg(count));
    }
    if (previousButton_)
        previousButton_->setEnabled(currentIndex_ > 0);
    if (nextButton_)
        nextButton_->setEnabled(currentIndex_ + 1 < count);
}

// --- bars ---

void GxPhotoBrowser::setControlsHidden(bool hidden, bool, bool permanent)
{
    if (alwaysShowControls_ || showingGrid_)
        hidden = false;
    cancelControlHiding();
    controlsHidden_ = hidden;
    titleBar_->setVisible(!hidden);
    toolbar_->setVisible(!hidden);
    for (GxZoomingScrollView *page : visiblePages_) {
        if (page->captionView)
            page->captionView->setVisible(!hidden);
        if (page->selectedButton)
            placeOnPaging(page->selectedButton, frameForSelectedButton(page->selectedButton, page->index()));
    }
    if (!permanent)
        hideControlsAfterDelay();
}

void GxPhotoBrowser::hideControlsAfterDelay()
{
    // Nothing to look at: the bars stay.
    if (controlsHidden_ || showingGrid_ || alwaysShowControls_ || numberOfPhotos() == 0)
        return;
    cancelControlHiding();
    controlVisibilityTimer_->start(delayToHideElements_, false);
}

void GxPhotoBrowser::cancelControlHiding()
{
    controlVisibilityTimer_->stop();
}

void GxPhotoBrowser::performToggleControlsAfterDelay(double seconds)
{
    delayedToggle_->start(seconds, false);
}

void GxPhotoBrowser::cancelDelayedCalls()
{
    delayedToggle_->stop();
}

bool GxPhotoBrowser::hasDelayedToggle() const
{
    return delayedToggle_->isActive();
}

// --- parents ---

bool GxPhotoBrowser::willMoveToParentViewController(QWidget *parent)
{
    if (parent && hasBelongedToViewController_) {
        // A browser's caches and pages belong to its first home; a second
        // one is refused, not thrown at.
        platform::log::warning("album", std::string(kReuseError) + ": GxPhotoBrowser instances cannot be reused.");
        return false;
    }
    return true;
}

void GxPhotoBrowser::didMoveToParentViewController(QWidget *parent)
{
    if (!parent)
        hasBelongedToViewController_ = true;
}

bool GxPhotoBrowser::moveToParentViewController(QWidget *parent)
{
    if (!willMoveToParentViewController(parent))
        return false;
    setParent(parent);
    didMoveToParentViewController(parent);
    return true;
}

// --- the grid and its buttons ---

bool GxPhotoBrowser::isSelected(size_t index)
{
    return segment_ == 0 ? delegate_->isPhotoSelectedAtIndex(this, index)
                         : delegate_->isVideoSelectedAtIndex(this, index);
}

void GxPhotoBrowser::showSegment(int segment)
{
    releaseAllUnderlyingPhotos(false);
    segment_ = segment == 1 ? 1 : 0;
    currentIndex_ = 0;
    previousPageIndex_ = kNoIndex;
    showingGrid_ = enableGrid_;
    reloadData();
}

void GxPhotoBrowser::toggleSelectionMode()
{
    selectionMode_ = !selectionMode_;
    delegate_->resetSelections();
    delegate_->resetVideoSelections();
    showGrid();
}

void GxPhotoBrowser::selectAll()
{
    if (segment_ == 0)
        delegate_->SelectAllphotosOfBrowser();
    else
        delegate_->SelectAllVideosOfBrowser();
    refreshGrid();
}

void GxPhotoBrowser::deletePressed()
{
    // The album's files go for good: the user confirms first, as the
    // phone's library asks before it deletes. The count is what goes: the
    // selected items in the grid, the page shown otherwise.
    size_t count = 0;
    if (showingGrid_) {
        for (size_t i = 0, n = numberOfPhotos(); i < n; ++i)
            count += isSelected(i) ? 1 : 0;
    } else {
        count = currentIndex_ < numberOfPhotos() ? 1 : 0;
    }
    if (count == 0)
        return;
    auto *alert = new TwoButtonAlertView(
        QString(), L("noticeAlbumDeleteConfirm").arg(count), L("btnYES"), L("btnNO"));
    alert->setObjectName(QStringLiteral("AlbumDeleteAlertView"));
    QPointer<GxPhotoBrowser> self(this);
    const int segment = segment_;
    alert->setLeftBlock([self, segment] {
        // Only for what was on screen when asked.
        if (self && self->segment_ == segment)
            self->deleteConfirmed();
    });
    alert->show(this);
}

void GxPhotoBrowser::deleteConfirmed()
{
    if (segment_ == 0) {
        delegate_->deleteSelectedPhotos(currentIndex_);
        delegate_->resetSelections();
    } else {
        delegate_->deleteSelectedVideos(currentIndex_);
        delegate_->resetVideoSelections();
    }
    reloadData();
}

void GxPhotoBrowser::actionPressed()
{
    if (numberOfPhotos() > 0)
        delegate_->actionButtonPressedForPhotoAtIndex(this, currentIndex_);
}

void GxPhotoBrowser::back()
{
    if (!showingGrid_ && enableGrid_) {
        showGrid();
        return;
    }
    if (std::function<void()> close = onClose_)
        close();
}

void GxPhotoBrowser::tapItem(size_t index)
{
    if (index >= numberOfPhotos())
        return;
    if (selectionMode_) {
        const bool now = !isSelected(index);
        if (segment_ == 0)
            delegate_->photoAtIndexSelectedChanged(this, index, now);
        else
            delegate_->VideoAtIndexSelectedChanged(this, index, now);
        refreshGrid();
        return;
    }
    currentIndex_ = index;
    hideGrid();
}

void GxPhotoBrowser::showGrid()
{
    if (!enableGrid_)
        return;
    showingGrid_ = true;
    setControlsHidden(false, false, true);
    refreshGrid();
}

void GxPhotoBrowser::hideGrid()
{
    if (!showingGrid_)
        return;
    showingGrid_ = false;
    layoutViews();
    refreshControls();
    // The pages are made for the browser's size now, at the current index.
    performLayout();
    didStartViewingPageAtIndex(currentIndex_);
    updateVisiblePageStates();
    setControlsHidden(false, true, false);
}

void GxPhotoBrowser::refreshGrid()
{
    rebuildGrid();
    refreshControls();
    layoutViews();
}

void GxPhotoBrowser::rebuildGrid()
{
    // Later: the tap that asked for the redraw may come from one of them.
    for (QWidget *cell : cells_) {
        cell->hide();
        cell->deleteLater();
    }
    cells_.clear();
    if (!showingGrid_)
        return;
    const size_t count = numberOfPhotos();
    for (size_t i = 0; i < count; ++i) {
        auto *cell = new AlbumCell(gridContent_, [this, i] { tapItem(i); });
        cell->setProperty("index", qulonglong(i));
        const bool selected = selectionMode_ && isSelected(i);
        cell->setProperty("selected", selected);
        if (selectionMode_) {
            setImageNamed(cell->mark, QString::fromLatin1(selected ? "ImageSelectedSmallOn.png" : "ImageSelectedSmallOff.png"));
            cell->mark->show();
        }
        if (GxPhotoPtr thumb = thumbPhotoAtIndex(i)) {
            cell->thumb = thumb;
            cell->video->setVisible(thumb->isVideo());
            cell->picture->setImage(imageForPhoto(thumb));
        }
        cell->show();
        cells_.push_back(cell);
    }
}

void GxPhotoBrowser::refreshControls()
{
    // Texts in the current language.
    btnBack_->setTitle(L("btnBack"));
    btnPhotos_->setTitle(L("lblAlbumPhotos"));
    btnVideos_->setTitle(L("lblAlbumVideos"));
    btnSelectAll_->setTitle(L("btnAlbumSelectAll"));
    btnDelete_->setTitle(L("btnAlbumDelete"));
    btnAction_->setTitle(L("btnAlbumShare"));
    btnPhotos_->setSelected(segment_ == 0);
    btnVideos_->setSelected(segment_ == 1);
    btnPhotos_->setBackgroundColor(segment_ == 0 ? QColor(230, 240, 252) : Qt::transparent);
    btnVideos_->setBackgroundColor(segment_ == 1 ? QColor(230, 240, 252) : Qt::transparent);
    btnSelect_->setTitle(L(selectionMode_ ? "btnAlbumCancel" : "btnAlbumSelect"));
    const bool empty = numberOfPhotos() == 0;
    btnPhotos_->setVisible(showingGrid_);
    btnVideos_->setVisible(showingGrid_);
    grid_->setVisible(showingGrid_);
    pagingScrollView_->setVisible(!showingGrid_);
    btnSelect_->setVisible(showingGrid_);
    btnSelectAll_->setVisible(showingGrid_ && selectionMode_);
    if (selectionMode_) {
        const bool all = segment_ == 0 ? delegate_->isSelectAllphotos() : delegate_->isSelectAllVideos();
        btnSelectAll_->setTitle(L(all && !empty ? "btnAlbumSelectNone" : "btnAlbumSelectAll"));
    }
    // In the grid the buttons act on the selection; on a page, on the page.
    const bool anySelected = segment_ == 0 ? delegate_->shouldShowDeleteButton() : delegate_->shouldShowVideoDeleteButton();
    btnDelete_->setVisible(showingGrid_ ? selectionMode_ && anySelected : !empty);
    btnAction_->setVisible(displayActionButton_ && segment_ == 0 && !empty
        && (showingGrid_ ? selectionMode_ && anySelected : true));
    const bool arrows = previousButton_ && nextButton_ && !showingGrid_ && numberOfPhotos() > 1;
    if (previousButton_)
        previousButton_->setVisible(arrows);
    if (nextButton_)
        nextButton_->setVisible(arrows);
    updateNavigation();
}

// --- events ---

void GxPhotoBrowser::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!viewLoaded_)
        reloadData();
    viewIsActive_ = true;
    hideControlsAfterDelay();
}

void GxPhotoBrowser::keyPressEvent(QKeyEvent *event)
{
    if (!showingGrid_ && event->key() == Qt::Key_Left)
        showPreviousPhotoAnimated(true);
    else if (!showingGrid_ && event->key() == Qt::Key_Right)
        showNextPhotoAnimated(true);
    else
        QWidget::keyPressEvent(event);
}

void GxPhotoBrowser::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutViews();
    if (viewLoaded_ && !showingGrid_)
        layoutVisiblePages();
}

void GxPhotoBrowser::layoutViews()
{
    const int w = width();
    const int h = height();
    layoutTitleBar(TitleBar { titleBar_, title_ }, btnBack_, w);
    btnBack_->setGeometry(4, 4, 60, kBarHeight - 8);
    btnPhotos_->setGeometry(0, kBarHeight, w / 2, kSegmentHeight);
    btnVideos_->setGeometry(w / 2, kBarHeight, w - w / 2, kSegmentHeight);
    const QRect bar = frameForToolbar();
    const int top = kBarHeight + kSegmentHeight;
    grid_->setGeometry(0, top, w, h - top - bar.height());
    pagingScrollView_->lower();
    toolbar_->setGeometry(bar);
    const int quarter = w / 4;
    btnSelect_->setGeometry(0, 0, quarter, bar.height());
    btnSelectAll_->setGeometry(quarter, 0, quarter, bar.height());
    btnDelete_->setGeometry(2 * quarter, 0, quarter, bar.height());
    btnAction_->setGeometry(3 * quarter, 0, w - 3 * quarter, bar.height());
    if (previousButton_)
        previousButton_->setGeometry(0, 0, quarter, bar.height());
    if (nextButton_)
        nextButton_->setGeometry(quarter, 0, quarter, bar.height());

    const int gap = 2;
    const int side = (w - gap * (kColumns + 1)) / kColumns;
    const int rows = int((cells_.size() + kColumns - 1) / kColumns);
    gridContent_->resize(w, std::max(grid_->height(), rows * (side + gap) + gap));
    for (size_t i = 0; i < cells_.size(); ++i) {
        const int col = int(i % kColumns);
        const int row = int(i / kColumns);
        cells_[i]->setGeometry(gap + col * (side + gap), gap + row * (side + gap), side, side);
        static_cast<AlbumCell *>(cells_[i])->layout();
    }
}
