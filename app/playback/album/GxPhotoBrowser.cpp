// The album browser: paging core, bars and grid; see GxPhotoBrowser.h.
#include "app/playback/album/GxPhotoBrowser.h"

#include "app/playback/album/GxGridViewController.h"
#include "app/playback/album/GxMoviePlayer.h"
#include "app/screenkit/Presenter.h"

#include "app/widgets/ClockAnimation.h"
#include "app/widgets/ClockTimer.h"
#include "app/widgets/ImageLoader.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"
#include "platform/Log.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// Drives an album of photos and videos: a horizontally paged strip of full-size items, a thumbnail
// grid that slides over it, and the two bars around them. The delegate supplies counts, items and
// selection flags; the browser caches items for the segment on show (0 photos, 1 videos) and asks
// again after reloadData() or resetData() empties the caches. Setting the strip's offset calls
// back into scrollViewDidScroll(), which makes or recycles pages and derives the current index
// from the middle of the view. Layout code sets performingLayout_ to mute that callback, and then
// tiles or reports the page itself. Pictures load asynchronously and come back as a notification
// handled by handleLoadingDidEnd().
constexpr int kBarHeight = 44;
constexpr int kSegmentHeight = 30;
constexpr int kSelectWidth = 64;
constexpr int kGridSlideMs = 300;
// A drag past this share of a page's width moves to the next page.
constexpr double kPageTurnShare = 0.15;

// The bars' tint: their titles and buttons.
const QColor kBarTint = Qt::white;

// Builds a text button without a title: refreshControls() sets the titles, so that they follow the
// language. A long translation shrinks to at most half its font size to fit.
UIButton *barButton(QWidget *parent, const char *name)
{
    auto *b = new UIButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setTitleColor(kBarTint);
    QColor dimmed = kBarTint;
    dimmed.setAlphaF(0.45f);
    b->setTitleColor(dimmed, UIButton::State::Disabled);
    b->titleLabel()->setFont(systemFontOfSize(15));
    b->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    b->titleLabel()->setMinimumScaleFactor(0.5);
    return b;
}

// A bar or caption at an opacity: fully opaque without an effect (drawn
// directly), hidden at 0 once a fade has ended there.
void setAlpha(QWidget *view, double alpha)
{
    if (!view)
        return;
    if (alpha >= 1) {
        view->setGraphicsEffect(nullptr);
        return;
    }
    // Reuses the effect already on the view, so the many steps of a fade don't build a new one
    // each. The view owns its effect, and setting another or a null one deletes it.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    effect->setOpacity(std::max(0.0, alpha));
}

// Linear mix of two frames, each component rounded by itself: t = 0 gives from, t = 1 gives to,
// and a y going from 0 to 44 stands at 22 when t = 0.5.
QRect between(QRect from, QRect to, double t)
{
    const auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QRect(mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()),
        mix(from.height(), to.height()));
}

// Brings an index back into a list that may have shrunk: 9 in a list of 4 becomes 3. An empty list
// yields 0, which is then no valid index, so callers still check the count.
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
    // Moves the children first and calls back last, since the callback may add or remove children
    // through tilePages(). The callback runs even when the offset is unchanged.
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
        // The strip frame is kept as a property so that each later scroll starts from it rather
        // than from the already shifted geometry, which would add up the offsets.
        view->setProperty("contentFrame", frame);
        position(view);
    }
    QSize contentSize;

private:
    void position(QWidget *w)
    {
        // A child without a valid contentFrame is left where it is; tilePages() clears the
        // property on recycled pages to take them out of scrolling.
        const QVariant frame = w->property("contentFrame");
        if (frame.isValid())
            w->setGeometry(frame.toRect().translated(-offset_.toPoint()));
    }
    QPointF offset_;
    std::function<void()> scrolled_;
};

// Builds the widgets without asking the delegate for anything; the first reloadData() does that,
// at the latest when the browser is first shown. The previous and next arrows don't exist until
// then, so code that touches them checks for null.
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
    // kNoOffset marks that no grid position has been remembered yet; hideGrid() replaces it with
    // the real offset for the next showGrid().
    currentGridContentOffset_ = QPointF(0, GxGridViewController::kNoOffset);
    btnBack_ = new UIButton(titleBar_);
    btnBack_->setObjectName(QStringLiteral("btnBack"));
    setImageNamed(btnBack_, QStringLiteral("btnBackNormal.png"));
    connect(btnBack_, &QAbstractButton::clicked, this, [this] { doneButtonPressed(); });

    // The photo/video switch: the title bar's middle while the grid shows.
    btnPhotos_ = barButton(titleBar_, "btnAlbumPhotos");
    connect(btnPhotos_, &QAbstractButton::clicked, this, [this] { changePhotoType(0); });
    btnVideos_ = barButton(titleBar_, "btnAlbumVideos");
    connect(btnVideos_, &QAbstractButton::clicked, this, [this] { changePhotoType(1); });
    for (UIButton *b : { btnPhotos_, btnVideos_ }) {
        b->setTitleColor(Qt::white);
        b->setTitleColor(ViewFactory::accentColor(), UIButton::State::Selected);
        b->setBorder(1, Qt::white);
    }
    btnSelect_ = barButton(titleBar_, "btnAlbumSelect");
    btnSelect_->setTitleColor(Qt::white);
    connect(btnSelect_, &QAbstractButton::clicked, this, [this] { selectButtonPressed(); });

    toolbar_ = new QWidget(this);
    toolbar_->setObjectName(QStringLiteral("albumToolbar"));
    btnDelete_ = barButton(toolbar_, "btnAlbumDelete");
    connect(btnDelete_, &QAbstractButton::clicked, this, [this] { deleteButtonPressed(); });
    btnSelectAll_ = barButton(toolbar_, "btnAlbumSelectAll");
    // The title's key is kept on the button because it changes with the selection;
    // refreshControls() looks it up again to translate the current state.
    btnSelectAll_->setProperty("titleKey", QStringLiteral("pbselectall"));
    connect(btnSelectAll_, &QAbstractButton::clicked, this, [this] { selectAllPhotos(); });
    btnAction_ = barButton(toolbar_, "btnAlbumShare");
    connect(btnAction_, &QAbstractButton::clicked, this, [this] { actionButtonPressed(); });

    controlVisibilityTimer_ = new ClockTimer(this);
    connect(controlVisibilityTimer_, &ClockTimer::timeout, this, [this] { hideControls(); });
    delayedToggle_ = new ClockTimer(this);
    connect(delayedToggle_, &ClockTimer::timeout, this, [this] { toggleControls(); });
    barsFade_ = new ClockAnimation(this);
    setNavBarAppearance();

    // The notification centre holds the callback apart from the widget tree, so it captures a
    // guarded pointer that turns null if the browser is gone.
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
    // Passing false unloads the current item too. The delegate may still hold the items, so their
    // pictures are dropped explicitly rather than left to the end of the caches.
    releaseAllUnderlyingPhotos(false);
}

// --- items ---

size_t GxPhotoBrowser::numberOfPhotos()
{
    // kNoIndex means the delegate has not been asked yet; the answer is then kept until
    // reloadData() or resetData() puts kNoIndex back. A delegate that answers kNoIndex itself
    // counts as having no items, which also stops it from being asked on each call.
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

// Returns the live list by reference, so callers can fill or clear its slots. It follows segment_,
// which is why pictures of the old set must be released before segment_ changes.
std::vector<GxPhotoPtr> &GxPhotoBrowser::itemCache()
{
    return segment_ == 1 ? videos_ : photos_;
}

// Fills a slot the first time it is wanted. An index past the cache gives null, which covers a
// browser that has not loaded yet. A null answer from the delegate leaves the slot empty, so the
// next call asks again.
GxPhotoPtr GxPhotoBrowser::photoAtIndex(size_t index)
{
    std::vector<GxPhotoPtr> &cache = itemCache();
    if (index >= cache.size())
        return nullptr;
    if (!cache[index])
        cache[index] = segment_ == 1 ? delegate_->VideoAtIndex(this, index) : delegate_->photoAtIndex(this, index);
    return cache[index];
}

// Same lazy filling as photoAtIndex(), in the thumbnail list of the current segment, and null
// throughout when the delegate offers no thumbnails.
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

// Returns the picture if it is in memory; otherwise starts loading and returns a null image. The
// picture is then announced by the loading notification. loadAdjacentPhotosIfNecessary() ignores
// the result and calls this just to start the load.
QImage GxPhotoBrowser::imageForPhoto(const GxPhotoPtr &photo)
{
    if (!photo)
        return QImage();
    if (!photo->underlyingImage().isNull())
        return photo->underlyingImage();
    photo->loadUnderlyingImageAndNotify();
    return QImage();
}

// The delegate's own caption view wins; failing that, one is made from the item's text, and a null
// text means no caption. The new view has no parent, so the caller must put it into the paging
// view before showing it. Videos get none.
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
    return caption;
}

// Drops pictures, not items: the cache slots stay filled. preserveCurrent spares the full-size
// item at currentIndex_, while thumbnails are unloaded either way.
void GxPhotoBrowser::releaseAllUnderlyingPhotos(bool preserveCurrent)
{
    if (segment_ != 0 && segment_ != 1)
        return;
    const std::vector<GxPhotoPtr> items = itemCache();
    // An index outside the list leaves current null, which matches none of the items handled
    // below, so all of them are unloaded.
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
    // Settles the options that depend on each other, once, on the first reloadData(). Starting on
    // the grid switches the grid on, and a delegate without thumbnails switches both off again.
    // The arrows are made here, so displayNavArrows_ must be set before this runs.
    viewLoaded_ = true;
    if (startOnGrid_)
        enableGrid_ = true;
    // No thumbnails, no grid: the browser then opens on its pages.
    enableGrid_ = enableGrid_ && delegate_->providesThumbnails();
    if (!enableGrid_)
        startOnGrid_ = false;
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

// Starts over with the delegate's current data for the segment on show. The order matters: the old
// pictures are released while the caches still hold their items, and then the slots are emptied
// and sized to the new count.
void GxPhotoBrowser::reloadData()
{
    if (!viewLoaded_)
        viewDidLoad();
    photoCount_ = kNoIndex;
    const size_t count = numberOfPhotos();
    releaseAllUnderlyingPhotos(true);
    for (std::vector<GxPhotoPtr> *cache : { &photos_, &thumbPhotos_, &videos_, &thumbVideos_ })
        cache->assign(count, nullptr);
    // The place is kept where possible: at index 9 with 4 items left, the browser goes to index 3.
    currentIndex_ = clampIndex(currentIndex_, count);
    // Usable only through selection and the pages (and never a video's
    // action button).
    switchDeleteButtonMode(false);
    switchSelectAllButtonMode(false);
    switchActionButtonMode(false);
    performLayout();
    reloadGrid();
}

void GxPhotoBrowser::performLayout()
{
    // While this is set, scrollViewDidScroll() returns at once. The offset set below therefore
    // can't change currentIndex_ or tile half laid-out pages, and tilePages() is called by hand
    // afterwards.
    performingLayout_ = true;
    removeAllPages();
    // Under the grid the paging view has been pushed out of sight, and its frame must stay there
    // until hideGrid() brings it back.
    if (!showingGrid())
        pagingScrollView_->setGeometry(frameForPagingScrollView());
    pagingScrollView_->contentSize = contentSizeForPagingScrollView();
    refreshControls();
    updateNavigation();
    // The offset is a multiple of the paging view's width, so it is computed after the geometry
    // has been set.
    pagingScrollView_->setContentOffset(contentOffsetForPageAtIndex(currentIndex_));
    tilePages();
    performingLayout_ = false;
}

void GxPhotoBrowser::removeAllPages()
{
    // Pages and what lies on them are made again for the new items or
    // options; none stays behind in the paging view.
    for (GxZoomingScrollView *page : visiblePages_)
        page->prepareForReuse();
    for (QObject *child : pagingScrollView_->children())
        if (auto *w = qobject_cast<QWidget *>(child))
            w->deleteLater();
    for (QObject *child : pagingScrollView_->children())
        if (auto *w = qobject_cast<QWidget *>(child))
            w->setParent(nullptr);
    // The sets hold plain pointers. They are emptied so that tilePages() can't take up a page that
    // is already waiting for deletion.
    visiblePages_.clear();
    recycledPages_.clear();
}

// Keeps offset and index and makes the pages at that place anew, with buttons for the current
// selection mode and items from the refilled cache.
void GxPhotoBrowser::rebuildPages()
{
    removeAllPages();
    tilePages();
}

// Fits the existing pages to a new browser size without making them again, so their items stay in
// place. The bars must have been laid out before, because the check buttons hang below the title
// bar.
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
    // The offset has to be set anew for the new width. At width 340 page 3 starts at 1020; at
    // width 588 that offset would lie nearest to page 2, while page 3 starts at 1764.
    pagingScrollView_->setContentOffset(contentOffsetForPageAtIndex(remembered));
    didStartViewingPageAtIndex(currentIndex_);
    currentIndex_ = remembered;
    performingLayout_ = false;
}

// Changing the parent hides a widget in Qt, so it is done just when needed, and callers show new
// views themselves. The view is raised each time, so whatever is placed last lies on top: the page
// has to come before its caption and buttons.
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
    // Wider than the browser by kPadding at both sides. With a padding of 10, a browser 320 wide
    // gets a paging view from -10 with width 340, so a resting page fills the browser exactly and
    // the gaps fall outside.
    return rect().adjusted(-kPadding, 0, kPadding, 0);
}

// Frame in the strip's coordinates. With a paging width of 340 and a padding of 10, page 2 starts
// at 690 and is 320 wide, which leaves a gap of 20 to its neighbours.
QRect GxPhotoBrowser::frameForPageAtIndex(size_t index) const
{
    const int w = pagingScrollView_->width();
    return QRect(int(w * index) + kPadding, 0, w - 2 * kPadding, pagingScrollView_->height());
}

QSize GxPhotoBrowser::contentSizeForPagingScrollView() const
{
    // Being const, this can't ask the delegate; a count not yet fetched is taken as 0. Callers
    // fetch it through numberOfPhotos() first.
    const size_t count = photoCount_ == kNoIndex ? 0 : photoCount_;
    return QSize(int(pagingScrollView_->width() * count), pagingScrollView_->height());
}

// The resting offset of a page, a whole multiple of the paging width: 680 for page 2 at width 340.
// It is kPadding less than the page's own x.
QPointF GxPhotoBrowser::contentOffsetForPageAtIndex(size_t index) const
{
    return QPointF(double(pagingScrollView_->width()) * double(index), 0);
}

// Where the tool bar stands when shown, whatever its state now; setControlsHidden() adds the drop
// for hidden bars. The height depends on whether the window is wider than tall.
QRect GxPhotoBrowser::frameForToolbar() const
{
    const int h = width() > height() ? kToolbarHeightLandscape : kToolbarHeight;
    return QRect(0, height() - h, width(), h);
}

QRect GxPhotoBrowser::frameForCaptionView(GxCaptionView *caption, size_t index) const
{
    // Above the tool bar, whether it shows now or not: a caption sinks and
    // rises with it.
    const QRect page = frameForPageAtIndex(index);
    const int h = caption->sizeThatFits(QSize(page.width(), 0)).height();
    return QRect(page.x(), page.height() - h - frameForToolbar().height(), page.width(), h);
}

QRect GxPhotoBrowser::frameForSelectedButton(QWidget *button, size_t index) const
{
    // Reads controlsHidden_, so the flag must hold the new state before the frame is asked for.
    // With the bars hidden the button moves up to 20 below the top edge.
    const QRect page = frameForPageAtIndex(index);
    const int top = 20 + (controlsHidden_ ? 0 : titleBar_->y() + titleBar_->height());
    return QRect(page.x() + page.width() - button->width() - 20, top, button->width(), button->height());
}

QRect GxPhotoBrowser::frameForPlayButton(QWidget *button, size_t index) const
{
    // QRect::center() rounds down to a whole pixel and the half added here is floored again. For a
    // page at 690 with width 320 the centre is 849, and a button 64 wide starts at 817.
    const QRect page = frameForPageAtIndex(index);
    return QRect(int(std::floor(page.center().x() + 0.5 - button->width() / 2.0)),
        int(std::floor(page.center().y() + 0.5 - button->height() / 2.0)), button->width(), button->height());
}

// --- tiling ---

void GxPhotoBrowser::tilePages()
{
    const double w = pagingScrollView_->width();
    // A view without width shows no page, and the divisions below need a width above zero.
    if (w <= 0)
        return;
    const size_t count = numberOfPhotos();
    const double minX = pagingScrollView_->contentOffset().x();
    const double maxX = minX + w;
    // The paddings are trimmed so that a page counts only once it reaches into the browser itself.
    // With width 340 and padding 10, offset 680 gives 700 / 340 and 999 / 340, both page 2; offset
    // 500 in mid-drag gives 520 / 340 and 819 / 340, pages 1 and 2.
    long first = long(std::floor(float((minX + 2 * kPadding) / w)));
    long last = long(std::floor(float((maxX - 2 * kPadding - 1) / w)));
    const long top = count == 0 ? 0 : long(count) - 1;
    // A drag past an end gives numbers outside the list: offset -85 yields -1 for the first page,
    // brought back to 0. An empty set also ends up with the range 0 to 0, so one page without an
    // item is made.
    first = std::clamp(first, 0L, top);
    last = std::clamp(last, 0L, top);

    for (auto it = visiblePages_.begin(); it != visiblePages_.end();) {
        GxZoomingScrollView *page = *it;
        const long index = long(page->index());
        if (index >= first && index <= last) {
            ++it;
            continue;
        }
        // Captions and buttons are made for one index and not reused, so they go when their page
        // leaves the range; the page itself is kept for another item.
        for (QWidget *extra : { static_cast<QWidget *>(page->captionView.data()),
                 static_cast<QWidget *>(page->selectedButton.data()), static_cast<QWidget *>(page->playButton.data()) })
            if (extra)
                extra->deleteLater();
        page->prepareForReuse();
        page->hide();
        // Without its frame a resting page is no longer moved by scrolling; configurePage() gives
        // it a new one.
        page->setProperty("contentFrame", QVariant());
        recycledPages_.insert(page);
        it = visiblePages_.erase(it);
    }
    // Keeps the pool from growing on long browsing. Deletion is deferred because tiling can run
    // from within an event that one of these widgets is still handling.
    while (recycledPages_.size() > kMaxRecycledPages) {
        GxZoomingScrollView *extra = *recycledPages_.begin();
        recycledPages_.erase(recycledPages_.begin());
        extra->deleteLater();
    }

    for (long index = first; index <= last; ++index) {
        if (isDisplayingPageForIndex(size_t(index)))
            continue;
        // A resting page is preferred to a new one. Either way configurePage() must give it frame,
        // index and item before it is shown.
        GxZoomingScrollView *page = dequeueRecycledPage();
        if (!page)
            page = new GxZoomingScrollView(this, pagingScrollView_);
        visiblePages_.insert(page);
        configurePage(page, size_t(index));
        page->show();

        if (GxCaptionView *caption = captionViewForPhotoAtIndex(size_t(index))) {
            // Shown only once in the paging view (a widget without a parent
            // would show as a window of its own), and only with the bars.
            placeOnPaging(caption, frameForCaptionView(caption, size_t(index)));
            caption->setVisible(!controlsHidden_);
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
            // The button passes itself along, so the handler can find the page that carries it.
            connect(play, &QAbstractButton::clicked, this, [this, play] { playButtonTapped(play); });
            page->playButton = play;
        }
        if (displaySelectionButtons_) {
            auto *check = new UIButton(pagingScrollView_);
            check->setObjectName(QStringLiteral("albumCheckButton"));
            setImageNamed(check, QStringLiteral("ImageSelectedOff.png"));
            setImageNamed(check, QStringLiteral("ImageSelectedOn.png"), UIButton::State::Selected);
            check->resize(44, 44);
            // The index is captured by value. That holds because the button is deleted together
            // with the page's stay at this index and never moves to another one.
            const size_t at = size_t(index);
            connect(check, &QAbstractButton::clicked, this, [this, at] {
                selectedButtonTapped(at);
            });
            placeOnPaging(check, frameForSelectedButton(check, at));
            // The state comes from the delegate, so a check made before the page was scrolled away
            // is still there when the page returns.
            check->setSelected(photoIsSelectedAtIndex(at));
            check->show();
            page->selectedButton = check;
        }
    }
}

// Hands out some resting page and takes it from the pool. It still carries no valid frame or item
// for its new place, and it is hidden.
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

// Null means that the index is not tiled at the moment, which is the normal case for most of a
// long album.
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
    // Compares the item objects themselves, not their contents, so a notification for an item that
    // has since been replaced finds no page.
    for (GxZoomingScrollView *page : visiblePages_)
        if (page->photo() == photo)
            return page;
    return nullptr;
}

// The set isn't arranged by page index, so callers that want left to right get a sorted copy.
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
    // Offsets set before the browser is active, during layout or under the grid don't count as
    // paging; the code that sets them brings pages and index up to date itself.
    if (!viewIsActive_ || performingLayout_ || showingGrid())
        return;
    tilePages();
    const double w = pagingScrollView_->width();
    const size_t count = numberOfPhotos();
    // The page under the middle of the view is the current one, so the index changes halfway. At
    // width 340, offset 500 puts the middle at 670, still page 1; offset 520 puts it at 690, page
    // 2.
    const double mid = pagingScrollView_->contentOffset().x() + w / 2;
    long index = long(std::floor(mid / w));
    index = std::clamp(index, 0L, count == 0 ? 0L : long(count) - 1);
    const size_t previous = currentIndex_;
    currentIndex_ = size_t(index);
    // Called on a change of page and not on each pixel, since it unloads items and informs the
    // delegate.
    if (currentIndex_ != previous)
        didStartViewingPageAtIndex(currentIndex_);
}

void GxPhotoBrowser::didStartViewingPageAtIndex(size_t index)
{
    const size_t count = numberOfPhotos();
    // With no items there is nothing to tap to bring the bars back, so they are shown and no
    // hiding is scheduled.
    if (count == 0) {
        setControlsHidden(false, true, true);
        return;
    }
    // Leaving the page of the current video ends that video; arriving on it, or laying it out
    // again, does not.
    if (index != currentVideoIndex_)
        clearCurrentVideo();
    // Only the current item and its neighbours keep their pictures.
    std::vector<GxPhotoPtr> &cache = itemCache();
    const auto unloadAt = [&cache](size_t i) {
        if (i < cache.size() && cache[i]) {
            // The slot is emptied as well, so photoAtIndex() asks the delegate again when the user
            // comes back.
            cache[i]->unloadUnderlyingImage();
            cache[i] = nullptr;
        }
    };
    // Written as i + 2 <= index because index - 2 would wrap round for the first two pages. At
    // index 5 of 10 this unloads 0 to 3 and the loop below 7 to 9, leaving 4, 5 and 6.
    for (size_t i = 0; i + 2 <= index; ++i)
        unloadAt(i);
    if (index + 1 < count)
        for (size_t i = index + 2; i < cache.size(); ++i)
            unloadAt(i);
    GxPhotoPtr current = photoAtIndex(index);
    // Neighbours start loading once the current picture is there. If it is still on its way,
    // handleLoadingDidEnd() starts them when it arrives.
    if (current && !current->underlyingImage().isNull())
        loadAdjacentPhotosIfNecessary(current);
    // Layout and reloads come through here for the same page again; the delegate hears of it once.
    // Setting previousPageIndex_ to kNoIndex makes the next call report even an unchanged index.
    if (index != previousPageIndex_) {
        delegate_->didDisplayPhotoAtIndex(this, index);
        previousPageIndex_ = index;
    }
    updateNavigation();
}

void GxPhotoBrowser::loadAdjacentPhotosIfNecessary(const GxPhotoPtr &photo)
{
    GxZoomingScrollView *page = pageDisplayingPhoto(photo);
    // Stops the loading from running on through the album: when a neighbour's picture arrives it
    // isn't the current page, so it doesn't fetch its own neighbours.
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
        // Loading has ended either way; an item that still has no picture counts as failed, and
        // its page shows that instead of waiting.
        if (!photo->underlyingImage().isNull()) {
            page->displayImage();
            loadAdjacentPhotosIfNecessary(photo);
        } else {
            page->displayImageFailure();
        }
        updateNavigation();
    }
}

void GxPhotoBrowser::jumpToPageAtIndex(size_t index, bool)
{
    // An index outside the list moves nothing, so callers may step past either end without
    // checking. The delay for hiding the bars starts again in both cases.
    if (index < numberOfPhotos()) {
        pagingScrollView_->setContentOffset(QPointF(frameForPageAtIndex(index).x() - kPadding, 0));
        updateNavigation();
    }
    hideControlsAfterDelay();
}

// Before the data is loaded this just remembers the index, and performLayout() goes there later.
// Asking for the count already calls the delegate, so it must be ready by then.
void GxPhotoBrowser::setCurrentPhotoIndex(size_t index)
{
    currentIndex_ = clampIndex(index, numberOfPhotos());
    if (viewLoaded_) {
        jumpToPageAtIndex(currentIndex_, false);
        // Until the browser is active the scroll callback does nothing, so the pages at the new
        // offset are made here.
        if (!viewIsActive_)
            tilePages();
    }
}

void GxPhotoBrowser::showNextPhotoAnimated(bool animated)
{
    jumpToPageAtIndex(currentIndex_ + 1, animated);
}

// On the first page, subtracting 1 from an unsigned 0 would wrap; kNoIndex is passed instead, and
// jumpToPageAtIndex() refuses it.
void GxPhotoBrowser::showPreviousPhotoAnimated(bool animated)
{
    jumpToPageAtIndex(currentIndex_ == 0 ? kNoIndex : currentIndex_ - 1, animated);
}

// Takes the flags over into the buttons that already exist, for changes made in the grid or by
// select-all. It neither adds nor removes buttons; rebuildPages() does that.
void GxPhotoBrowser::updateVisiblePageStates()
{
    for (GxZoomingScrollView *page : visiblePages_)
        if (auto *check = qobject_cast<UIButton *>(page->selectedButton.data()))
            check->setSelected(photoIsSelectedAtIndex(page->index()));
}

void GxPhotoBrowser::pagingWillBeginDragging()
{
    // Remembered because pagingEndDragging() counts the page turn from where the drag began, not
    // from where it has got to.
    dragStartX_ = pagingScrollView_->contentOffset().x();
    setControlsHidden(true, true, false);
}

void GxPhotoBrowser::pagingDragBy(double dx)
{
    const double w = pagingScrollView_->width();
    // The offset of the last page, or 0 for an empty set. With 3 pages of width 340 it is 680, and
    // a drag may go from -85 to 765.
    const double end = std::max(0.0, w * double(numberOfPhotos()) - w);
    // A little way past either end, as a rubber band would let it.
    const double x = std::clamp(pagingScrollView_->contentOffset().x() + dx, -w / 4, end + w / 4);
    pagingScrollView_->setContentOffset(QPointF(x, 0));
}

void GxPhotoBrowser::pagingEndDragging(double dx)
{
    const double w = pagingScrollView_->width();
    const size_t count = numberOfPhotos();
    // Counting from the start page limits a drag to one page, however far it went. At width 340
    // the threshold is 51: from page 1, a dx of 60 goes to page 2 and one of 40 falls back to page
    // 1.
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
    // Called after any change of index, count or grid, as title and arrows depend on all three. A
    // single item gets no title.
    const size_t count = numberOfPhotos();
    if (showingGrid()) {
        // The photo/video switch stands for the title.
        title_->setText(QString());
    } else if (count < 2) {
        title_->setText(QString());
    } else {
        const QString own = delegate_->titleForPhotoAtIndex(this, currentIndex_);
        // A null title from the delegate asks for the built-in one, such as "3 of 10" for index 2;
        // an empty but non-null title is shown as it is.
        title_->setText(!own.isNull() ? own
                                      : QStringLiteral("%1 %2 %3").arg(currentIndex_ + 1).arg(L("of")).arg(count));
    }
    if (previousButton_)
        previousButton_->setEnabled(currentIndex_ > 0);
    if (nextButton_)
        nextButton_->setEnabled(currentIndex_ + 1 < count);
}

// --- bars ---

void GxPhotoBrowser::setControlsHidden(bool hidden, bool animated, bool permanent)
{
    // Nothing to look at, the grid, or bars that always show: they stay.
    if (alwaysShowControls_ || showingGrid() || numberOfPhotos() == 0)
        hidden = false;
    // A hide that was pending belongs to the state before this call; if one is still wanted it is
    // scheduled again at the end.
    cancelControlHiding();
    // The flag is switched before any frame is computed, because frameForSelectedButton() reads
    // it. The old value is kept to tell whether the bars are coming back.
    const bool wasHidden = controlsHidden_;
    controlsHidden_ = hidden;
    const double seconds = animated && Presenter::animationsEnabled() ? kControlsFadeSeconds : 0;
    const int drop = hidden ? kControlsDrop : 0;

    // Each view from where it stands now (a fade cut short goes on from
    // there) to where the new state puts it.
    struct Track {
        QPointer<QWidget> view;
        bool onPaging; // placed in the paging view's strip
        bool fades;
        QRect from, to;
        double fromAlpha, toAlpha;
    };
    auto tracks = std::make_shared<std::vector<Track>>();
    const double alpha = hidden ? 0 : 1;
    // Records one view's start and end. It must run before the fade starts, as it reads where the
    // view stands and how opaque it is at this moment.
    const auto add = [&](QWidget *view, bool onPaging, bool fades, QRect to, bool risesFromBelow) {
        if (!view)
            return;
        // A view in the strip is tracked by its strip frame, since its geometry is already shifted
        // by the offset and the user may scroll during the fade.
        QRect from = onPaging ? view->property("contentFrame").toRect() : view->geometry();
        if (risesFromBelow)
            from = to.translated(0, kControlsDrop); // a shown bar rises from where it sank to
        // Read before the view is made transparent and shown below; a hidden view gives 0, so it
        // fades in from nothing.
        const double fromAlpha = alphaOf(view);
        if (fades && alpha > 0 && view->isHidden()) {
            // Back from hidden: drawn from transparent on.
            setAlpha(view, 0);
            view->show();
        }
        tracks->push_back({ view, onPaging, fades, from, to, fromAlpha, fades ? alpha : fromAlpha });
    };
    // The previous fade has to stop before the starting frames are read, or it would go on moving
    // the same views against the new one.
    barsFade_->stop();
    const bool rises = wasHidden && !hidden && seconds > 0;
    add(titleBar_, false, true, titleBar_->geometry(), false);
    add(toolbar_, false, true, frameForToolbar().translated(0, drop), rises);
    // Captions fade and sink with the tool bar. Check buttons just move to their new height and
    // keep their opacity, so they stay usable while the bars are hidden.
    for (GxZoomingScrollView *page : visiblePages_) {
        if (page->captionView)
            add(page->captionView, true, true,
                frameForCaptionView(page->captionView, page->index()).translated(0, drop), rises);
        if (page->selectedButton)
            add(page->selectedButton, true, false, frameForSelectedButton(page->selectedButton, page->index()),
                false);
    }
    QPointer<GxPhotoBrowser> self(this);
    const auto step = [self, tracks](double t) {
        if (!self)
            return;
        // Both callbacks share the list. Pages can be recycled in the middle of a fade, which
        // deletes their captions and buttons, so each view is checked before use.
        for (const Track &track : *tracks) {
            if (!track.view)
                continue;
            const QRect frame = between(track.from, track.to, t);
            if (track.onPaging)
                self->placeOnPaging(track.view, frame);
            else
                track.view->setGeometry(frame);
            // On reaching full opacity setAlpha() takes the effect off again; alphaOf() reads a
            // view without one as 1.
            if (track.fades)
                setAlpha(track.view, track.fromAlpha + (track.toAlpha - track.fromAlpha) * t);
        }
    };
    const auto done = [tracks] {
        // Faded out: hidden, so that it takes no tap.
        for (const Track &track : *tracks)
            if (track.view && track.fades && track.toAlpha <= 0)
                track.view->hide();
    };
    barsFade_->start(seconds, step, done);
    // If the bars have just been hidden this call does nothing; it matters for bars that are shown
    // for a while.
    if (!permanent)
        hideControlsAfterDelay();
}

bool GxPhotoBrowser::areControlsFading() const
{
    return barsFade_->isRunning();
}

// The counterpart of setAlpha(): hidden counts as 0 and a visible view without an effect as 1, so
// a new fade can take over from either state.
double GxPhotoBrowser::alphaOf(const QWidget *view)
{
    if (!view || view->isHidden())
        return 0;
    if (const auto *effect = qobject_cast<const QGraphicsOpacityEffect *>(view->graphicsEffect()))
        return effect->opacity();
    return 1;
}

void GxPhotoBrowser::hideControlsAfterDelay()
{
    // Nothing to look at: the bars stay.
    if (controlsHidden_ || showingGrid() || alwaysShowControls_ || numberOfPhotos() == 0)
        return;
    // Starts the full delay again, so continued paging keeps visible bars up until the user
    // pauses.
    cancelControlHiding();
    controlVisibilityTimer_->start(delayToHideElements_, false);
}

void GxPhotoBrowser::cancelControlHiding()
{
    controlVisibilityTimer_->stop();
}

void GxPhotoBrowser::performToggleControlsAfterDelay(double seconds)
{
    // The toggle can still be withdrawn with cancelDelayedCalls() until the delay is over;
    // hideEvent() does so as well.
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
        // (Formatted by QString: g++ 12 warns falsely of a write past the
        // end of an inlined std::string concatenation here.)
        platform::log::warning("album",
            QStringLiteral("%1: GxPhotoBrowser instances cannot be reused.").arg(QLatin1String(kReuseError)).toStdString());
        return false;
    }
    return true;
}

void GxPhotoBrowser::didMoveToParentViewController(QWidget *parent)
{
    // Being taken out of a parent is what uses the browser up: move to A, then to null, and a
    // later move to B is refused. Moving to null itself is never refused.
    if (!parent)
        hasBelongedToViewController_ = true;
}

bool GxPhotoBrowser::moveToParentViewController(QWidget *parent)
{
    // On refusal the parent is unchanged and false is returned. After a successful move the widget
    // is hidden, as Qt does on a change of parent, and the caller has to show it.
    if (!willMoveToParentViewController(parent))
        return false;
    setParent(parent);
    didMoveToParentViewController(parent);
    return true;
}

// --- the grid and its buttons ---

bool GxPhotoBrowser::photoIsSelectedAtIndex(size_t index)
{
    // Outside selection mode nothing counts as selected and the delegate isn't asked;
    // setPhotoSelected() ignores changes in the same way.
    if (!displaySelectionButtons_)
        return false;
    if (segment_ == 0)
        return delegate_->isPhotoSelectedAtIndex(this, index);
    if (segment_ == 1)
        return delegate_->isVideoSelectedAtIndex(this, index);
    return false;
}

void GxPhotoBrowser::setPhotoSelected(bool selected, size_t index)
{
    if (!displaySelectionButtons_)
        return;
    if (segment_ == 0)
        delegate_->photoAtIndexSelectedChanged(this, index, selected);
    else if (segment_ == 1)
        delegate_->VideoAtIndexSelectedChanged(this, index, selected);
}

// The page is looked up by index and may have gone by now, in which case the tap is dropped. The
// button shows the new state at once and the delegate is told after that.
void GxPhotoBrowser::selectedButtonTapped(size_t index)
{
    GxZoomingScrollView *page = pageDisplayedAtIndex(index);
    auto *check = page ? qobject_cast<UIButton *>(page->selectedButton.data()) : nullptr;
    if (!check || page->index() == kNoIndex)
        return;
    const bool now = !check->isSelected();
    check->setSelected(now);
    setPhotoSelected(now, index);
}

// The bar buttons follow what the delegate says about its flags and not a count of their own, so
// this has to run after the flags have changed.
void GxPhotoBrowser::updateEditingButtonsForSelection()
{
    if (segment_ == 0) {
        const bool any = delegate_->shouldShowDeleteButton();
        switchDeleteButtonMode(any);
        switchActionButtonMode(any);
        selectAllButtonStatu(delegate_->isSelectAllphotos());
    } else if (segment_ == 1) {
        // Videos are never shared: the action button stays off.
        switchDeleteButtonMode(delegate_->shouldShowVideoDeleteButton());
        switchActionButtonMode(false);
        selectAllButtonStatu(delegate_->isSelectAllVideos());
    }
}

void GxPhotoBrowser::setBarItemUsable(UIButton *button, bool on)
{
    // Off is disabled and invisible (a clear tint on the phone).
    button->setEnabled(on);
    button->setVisible(on);
}

// Delete stays visible and is merely greyed out, unlike the action and select-all buttons, which
// disappear when off.
void GxPhotoBrowser::switchDeleteButtonMode(bool on)
{
    btnDelete_->setEnabled(on);
}

// The displayActionButton_ option has the last word: with it off, asking for the button leaves it
// hidden.
void GxPhotoBrowser::switchActionButtonMode(bool on)
{
    setBarItemUsable(btnAction_, on && displayActionButton_);
}

// Switching in either direction also puts the title back to "select all", so a caller that wants
// the other title sets it afterwards.
void GxPhotoBrowser::switchSelectAllButtonMode(bool on)
{
    setBarItemUsable(btnSelectAll_, on);
    selectAllButtonStatu(false);
}

void GxPhotoBrowser::selectAllButtonStatu(bool all)
{
    const QString key = QString::fromLatin1(all ? "pbselectnone" : "pbselectall");
    btnSelectAll_->setProperty("titleKey", key);
    btnSelectAll_->setTitle(L(key.toLatin1().constData()));
}

void GxPhotoBrowser::setSelectButtonUsable(bool on)
{
    setBarItemUsable(btnSelect_, on);
}

// Changes just the flag and the button's title. Grid, delegate flags and check buttons on the
// pages are brought in line by selectButtonPressed().
void GxPhotoBrowser::setDisplaySelectionButtons(bool on)
{
    displaySelectionButtons_ = on;
    btnSelect_->setTitle(L(on ? "btnCancel" : "Select"));
}

void GxPhotoBrowser::changePhotoType(int segment)
{
    // Anything but 1 means photos, so segment_ can't be set to a third value here.
    const int wanted = segment == 1 ? 1 : 0;
    if (wanted != segment_) {
        // Has to come before the switch: the release works on the lists of the segment on show,
        // and afterwards it would reach the new set instead.
        releaseAllUnderlyingPhotos(false);
        segment_ = wanted;
        // The other set's items: its own first item.
        currentIndex_ = 0;
        // Index 0 of the new set is a different item, so it must be reported even if index 0 was
        // reported last.
        previousPageIndex_ = kNoIndex;
    }
    reloadData();
    updateNavigation();
    if (displaySelectionButtons_)
        selectButtonPressed(); // leaves selection mode, clears every flag
    else
        reloadGrid();
    setSelectButtonUsable(numberOfPhotos() > 0);
    switchActionButtonMode(false);
}

// Enters or leaves selection mode. The flags of both sets are cleared either way, so a selection
// never outlives the mode. All three tool bar buttons are switched off first, and select-all is
// then switched on for entering.
void GxPhotoBrowser::selectButtonPressed()
{
    setDisplaySelectionButtons(!displaySelectionButtons_);
    if (gridController_)
        gridController_->setSelectionMode(displaySelectionButtons_);
    delegate_->resetSelections();
    delegate_->resetVideoSelections();
    switchActionButtonMode(false);
    switchSelectAllButtonMode(false);
    switchDeleteButtonMode(false);
    if (displaySelectionButtons_)
        switchSelectAllButtonMode(true);
    reloadGrid();
    updateNavigation();
    // The pages gain or lose their check buttons.
    rebuildPages();
    if (numberOfPhotos() == 0)
        setSelectButtonUsable(false);
}

void GxPhotoBrowser::selectAllPhotos()
{
    bool all = false;
    if (segment_ == 0)
        all = delegate_->SelectAllphotosOfBrowser();
    else if (segment_ == 1)
        all = delegate_->SelectAllVideosOfBrowser();
    if (gridController_)
        updateEditingButtonsForSelection();
    reloadGrid();
    updateVisiblePageStates();
    // Comes last because updateEditingButtonsForSelection() also writes this title; the result of
    // the select-all call itself is to decide.
    selectAllButtonStatu(all);
}

void GxPhotoBrowser::deleteButtonPressed()
{
    if (segment_ != 0 && segment_ != 1)
        return;
    QPointer<GxPhotoBrowser> self(this);
    const int segment = segment_;
    // The delegate may answer after the user has closed the browser or changed the set, so the
    // callback holds a guarded pointer and the segment the deletion was meant for.
    auto done = [self, segment](bool changed) {
        // A refused or failed change leaves every list, flag and button as
        // it was; so does a browser that moved on to the other set.
        if (!self || !changed || self->segment_ != segment)
            return;
        if (segment == 0)
            self->delegate_->resetSelections();
        else
            self->delegate_->resetVideoSelections();
        // With the flags cleared, the delegate's answers put the buttons back to nothing selected;
        // resetData() then fetches the shorter list.
        self->updateEditingButtonsForSelection();
        self->resetData();
    };
    if (segment == 0)
        delegate_->deleteSelectedPhotos(currentIndex_, done);
    else
        delegate_->deleteSelectedVideos(currentIndex_, done);
}

void GxPhotoBrowser::resetData()
{
    photoCount_ = kNoIndex;
    const size_t count = numberOfPhotos();
    if (count == 0) {
        // Nothing left to select: selection mode ends (with its title).
        if (displaySelectionButtons_)
            selectButtonPressed();
        if (!showingGrid()) {
            // Deleted from a page: back to the (empty) grid.
            doneButtonPressed();
            reloadData();
            updateNavigation();
            reloadGrid();
        }
        setSelectButtonUsable(false);
    }
    // As in reloadData(), the old items are released before their slots are emptied, and the new
    // index is worked out after that.
    releaseAllUnderlyingPhotos(true);
    for (std::vector<GxPhotoPtr> *cache : { &photos_, &thumbPhotos_, &videos_, &thumbVideos_ })
        cache->assign(count, nullptr);
    // Deleting the last of 10 items leaves index 9 outside a list of 9, so the browser goes to 8.
    // If an item in the middle goes, the index stays and shows the one that followed.
    currentIndex_ = clampIndex(currentIndex_, count);
    // A different item may now stand at the same index, so the delegate has to be told again.
    previousPageIndex_ = kNoIndex;
    reloadGrid();
    pagingScrollView_->contentSize = contentSizeForPagingScrollView();
    pagingScrollView_->setContentOffset(contentOffsetForPageAtIndex(currentIndex_));
    // Pages kept from before the deletion still show their old items, and tilePages() would leave
    // them alone as their index is in range; so they are all made anew.
    rebuildPages();
    // The scroll callback reports only a changed index, and here the index may well be the same,
    // so the page is reported by hand.
    if (!showingGrid() && count > 0)
        didStartViewingPageAtIndex(currentIndex_);
    updateNavigation();
}

void GxPhotoBrowser::actionButtonPressed()
{
    if (numberOfPhotos() == 0)
        return;
    if (delegate_->sharesFromActionButton())
        delegate_->actionButtonPressedForPhotoAtIndex(this, currentIndex_);
    else
        shareCurrentItem();
    // The bars are kept up after sharing: the last argument stops the hiding delay from starting.
    setControlsHidden(false, true, true);
}

void GxPhotoBrowser::setNavBarAppearance()
{
    // Both bars in the bar colour, translucent over the pages and the grid,
    // with white titles and buttons; a turn of the window keeps it (nothing
    // but this sets it).
    QColor bar = ViewFactory::accentColor();
    bar.setAlphaF(float(kBarOpacity));
    for (QWidget *view : { titleBar_, toolbar_ }) {
        fillBackground(view, bar);
        for (UIButton *b : view->findChildren<UIButton *>(Qt::FindDirectChildrenOnly))
            if (b != btnPhotos_ && b != btnVideos_ && b != btnBack_)
                b->setTitleColor(kBarTint);
    }
    title_->setTextColor(kBarTint);
}

GxPhotoBrowser::BarAppearance GxPhotoBrowser::titleBarAppearance() const
{
    QColor bar = titleBar_->palette().color(QPalette::Window);
    // Translucency is read from the colour before its alpha is set to full, so that colour and
    // translucency are returned separately.
    const bool translucent = titleBar_->autoFillBackground() && bar.alpha() < 255;
    bar.setAlpha(255);
    return { bar, title_->textColor(), translucent };
}

GxPhotoBrowser::BarAppearance GxPhotoBrowser::toolbarAppearance() const
{
    QColor bar = toolbar_->palette().color(QPalette::Window);
    const bool translucent = toolbar_->autoFillBackground() && bar.alpha() < 255;
    bar.setAlpha(255);
    return { bar, btnDelete_->titleColorForState(UIButton::State::Normal), translucent };
}

// Back means one of three things: from the pages to the grid if the browser opened there, from the
// grid to the pages if it opened on those, and in all other cases closing.
void GxPhotoBrowser::doneButtonPressed()
{
    if (enableGrid_) {
        if (startOnGrid_ && !showingGrid()) {
            showGrid(true);
            switchActionButtonMode(false);
            switchSelectAllButtonMode(false);
            switchDeleteButtonMode(false);
            return;
        }
        if (!startOnGrid_ && showingGrid()) {
            hideGrid();
            return;
        }
    }
    // The screens below stand upright only: the window turns back first.
    if (Orientation::current() == InterfaceOrientation::Landscape)
        Orientation::rotateTo(InterfaceOrientation::Portrait);
    // The handler is copied before the call. It may delete the browser, and with it onClose_,
    // while it runs, so nothing of the browser is used afterwards.
    if (std::function<void()> close = onClose_)
        close();
}

// --- the grid's slide ---

QRect GxPhotoBrowser::frameForGrid(int shift) const
{
    // The grid reaches from the top edge, under the title bar, down to the tool bar. The shift
    // moves it up or down for the start or end of a slide.
    return QRect(0, shift, width(), height() - frameForToolbar().height());
}

bool GxPhotoBrowser::isGridSliding() const
{
    return slideAnimation_ != nullptr;
}

void GxPhotoBrowser::finishSlide()
{
    // Serves both a slide that ran out and one cut short. Setting the time to the end sends a last
    // value of 1, so the views land on their final frames even when stopped halfway.
    if (QVariantAnimation *running = slideAnimation_) {
        running->stop();
        running->setCurrentTime(running->duration());
        slideAnimation_ = nullptr;
        running->deleteLater();
    }
    // The callback is taken out of the member before it runs, so it is called once even if it
    // starts or finishes another slide.
    if (std::function<void()> done = std::exchange(slideDone_, {}))
        done();
}

void GxPhotoBrowser::slide(QWidget *grid, QRect gridTo, QRect pagingTo, bool animated, std::function<void()> done)
{
    // Ends the slide before this one along with its callback, which may still have a grid to
    // delete or the pages to hide. It must come before slideDone_ is overwritten.
    finishSlide();
    slideDone_ = std::move(done);
    if (!animated || !Presenter::animationsEnabled()) {
        grid->setGeometry(gridTo);
        pagingScrollView_->setGeometry(pagingTo);
        finishSlide();
        return;
    }
    const QRect gridFrom = grid->geometry();
    const QRect pagingFrom = pagingScrollView_->geometry();
    QPointer<QWidget> moving(grid);
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(kGridSlideMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation, &QVariantAnimation::valueChanged, this, [=, this](const QVariant &value) {
        const double t = value.toDouble();
        if (moving)
            moving->setGeometry(between(gridFrom, gridTo, t));
        pagingScrollView_->setGeometry(between(pagingFrom, pagingTo, t));
    });
    connect(animation, &QVariantAnimation::finished, this, [this, animation] {
        // A signal from an animation that has been replaced must not finish the slide that took
        // its place.
        if (slideAnimation_ == animation)
            finishSlide();
    });
    slideAnimation_ = animation;
    animation->start();
}

void GxPhotoBrowser::showGrid(bool animated)
{
    // Does nothing if a grid is already there or the grid is switched off, so it can be called
    // without checking.
    if (gridController_ || !enableGrid_)
        return;
    finishSlide();
    auto *grid = new GxGridViewController(this, this);
    grid->setInitialContentOffset(currentGridContentOffset_);
    grid->setSelectionMode(displaySelectionButtons_);
    const int h = frameForGrid(0).height();
    // The grid waits above the browser when the album opened on it and below it otherwise; the
    // pages leave the opposite way, so both move in the same direction.
    grid->setGeometry(frameForGrid(startOnGrid_ ? -h : h));
    gridController_ = grid;
    grid->show();
    // The bars stay over the grid, which lies under the title bar.
    titleBar_->raise();
    toolbar_->raise();
    grid->viewWillAppear();
    grid->adjustOffsetsAsRequired();
    refreshControls();
    updateNavigation();
    setControlsHidden(false, animated, true);
    const QRect paging = frameForPagingScrollView();
    const QRect pagingAway = paging.translated(0, startOnGrid_ ? paging.height() : -paging.height());
    QPointer<GxPhotoBrowser> self(this);
    // The pages are hidden at the end, when they are out of sight, and just if the grid is still
    // the one showing by then.
    slide(grid, frameForGrid(0), pagingAway, animated, [self] {
        if (self && self->showingGrid())
            self->pagingScrollView_->hide();
    });
}

void GxPhotoBrowser::hideGrid()
{
    if (!gridController_)
        return;
    finishSlide();
    GxGridViewController *grid = gridController_;
    // Read while the grid still exists; showGrid() gives it to the next one, so the user returns
    // to the same rows.
    currentGridContentOffset_ = grid->contentOffset();
    grid->viewWillDisappear();
    // Cleared before the layout, so reloads and resizes no longer reach the leaving grid. From
    // here on the slide's callback alone is responsible for deleting it.
    gridController_ = nullptr;
    // The pages at the browser's size now, at the current index, coming in
    // from where the grid pushed them.
    performLayout();
    const QRect paging = frameForPagingScrollView();
    // performLayout() put the pages at their final place; they are moved back out of sight so that
    // the slide has a way to go.
    pagingScrollView_->setGeometry(paging.translated(0, startOnGrid_ ? paging.height() : -paging.height()));
    pagingScrollView_->show();
    // The layout muted the scroll callback, so the page that now appears is reported here. Its
    // check button may be out of date after selections in the grid, hence the update below.
    didStartViewingPageAtIndex(currentIndex_);
    updateNavigation();
    updateVisiblePageStates();
    const int h = frameForGrid(0).height();
    QPointer<GxPhotoBrowser> self(this);
    QPointer<GxGridViewController> leaving(grid);
    slide(grid, frameForGrid(startOnGrid_ ? -h : h), paging, true, [self, leaving] {
        if (leaving) {
            leaving->hide();
            leaving->deleteLater();
        }
        // The bars stay up during the slide and start their hiding delay once the pages have
        // arrived.
        if (self)
            self->setControlsHidden(false, true, false);
    });
}

void GxPhotoBrowser::reloadGrid()
{
    if (gridController_) {
        gridController_->setSelectionMode(displaySelectionButtons_);
        gridController_->reloadData();
    }
}

std::vector<QWidget *> GxPhotoBrowser::cells() const
{
    std::vector<QWidget *> out;
    if (gridController_)
        for (GxGridCell *cell : gridController_->visibleCells())
            out.push_back(cell);
    return out;
}

void GxPhotoBrowser::refreshControls()
{
    // Texts in the current language; which title shows.
    btnPhotos_->setTitle(L("pbphotos"));
    btnVideos_->setTitle(L("pbvideos"));
    btnPhotos_->setSelected(segment_ == 0);
    btnVideos_->setSelected(segment_ == 1);
    btnPhotos_->setBackgroundColor(segment_ == 0 ? QColor(Qt::white) : QColor(Qt::transparent));
    btnVideos_->setBackgroundColor(segment_ == 1 ? QColor(Qt::white) : QColor(Qt::transparent));
    btnSelect_->setTitle(L(displaySelectionButtons_ ? "btnCancel" : "Select"));
    // The key comes from the button's property, so a refresh keeps "select none" if that is what
    // stands there.
    btnSelectAll_->setTitle(L(btnSelectAll_->property("titleKey").toString().toLatin1().constData()));
    btnDelete_->setTitle(L("btnAlbumDelete"));
    btnAction_->setTitle(L("btnAlbumShare"));
    const bool grid = showingGrid();
    btnPhotos_->setVisible(grid);
    btnVideos_->setVisible(grid);
    title_->setVisible(!grid);
    // The paging view is hidden once the grid has slid in; this brings it back on the way to the
    // pages.
    if (!grid)
        pagingScrollView_->show();
    // Arrows are of use only on the pages and with at least two items; updateNavigation() decides
    // which of them is enabled.
    const bool arrows = previousButton_ && nextButton_ && !grid && numberOfPhotos() > 1;
    if (previousButton_)
        previousButton_->setVisible(arrows);
    if (nextButton_)
        nextButton_->setVisible(arrows);
}

// --- events ---

void GxPhotoBrowser::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first showing loads the data, unless reloadData() has been called before. The grid then
    // opens without a slide, and just this once: later showings keep what was on screen.
    if (!viewLoaded_)
        reloadData();
    hideControlsAfterDelay();
    if (!viewHasAppearedInitially_ && startOnGrid_)
        showGrid(false);
    // Nothing to select in an empty set.
    if (numberOfPhotos() == 0)
        setSelectButtonUsable(false);
    // Set after the first layout and grid are in place, so scroll callbacks start to count from
    // here.
    viewIsActive_ = true;
    // A video as the first thing shown plays at once when asked for.
    if (!viewHasAppearedInitially_ && autoPlayOnAppear_) {
        const GxPhotoPtr current = photoAtIndex(currentIndex_);
        if (current && current->isVideo())
            playVideoAtIndex(currentIndex_);
    }
    // Set last, because both first-time checks above read it.
    viewHasAppearedInitially_ = true;
}

void GxPhotoBrowser::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous()) // the window minimised, not the browser leaving
        return;
    // Leaving: no delayed toggle or hide runs on a browser out of sight,
    // and it comes back with its bars.
    cancelDelayedCalls();
    setControlsHidden(false, false, true);
}

void GxPhotoBrowser::keyPressEvent(QKeyEvent *event)
{
    // On the grid the arrow keys go to the base class like any other key, as there is no page to
    // turn.
    if (!showingGrid() && event->key() == Qt::Key_Left)
        showPreviousPhotoAnimated(true);
    else if (!showingGrid() && event->key() == Qt::Key_Right)
        showNextPhotoAnimated(true);
    else
        QWidget::keyPressEvent(event);
}

void GxPhotoBrowser::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A turn: a fade under way ends where it was going (its frames are the
    // old size's); hidden bars stay hidden, the tool bar at its new frame.
    barsFade_->finish();
    // The bars come first: the check buttons on the pages are placed by the title bar's new
    // height.
    layoutViews();
    // Under the grid or during a slide the pages are left alone; hideGrid() lays them out at the
    // size the browser has then.
    if (viewLoaded_ && !showingGrid() && !isGridSliding())
        layoutVisiblePages();
    for (GxMoviePlayer *player : findChildren<GxMoviePlayer *>(Qt::FindDirectChildrenOnly))
        player->setGeometry(rect());
    if (progressHUD_)
        progressHUD_->setGeometry(rect());
    // The first sizing has no valid old size and isn't a turn, so it doesn't start the hiding
    // delay.
    if (event->oldSize().isValid() && event->oldSize() != event->size())
        hideControlsAfterDelay();
}

void GxPhotoBrowser::layoutViews()
{
    const int w = width();
    layoutTitleBar(TitleBar { titleBar_, title_ }, btnBack_, w);
    // The switch gives way to the select button and keeps the same room at the left, so it stays
    // centred. At width 320 it gets 320 - 144 = 176 from x 72; at 568 it has its full 180 from x
    // 194.
    const int segment = std::min(180, w - 2 * (kSelectWidth + 8));
    const int left = (w - segment) / 2;
    const int top = (kBarHeight - kSegmentHeight) / 2;
    btnPhotos_->setGeometry(left, top, segment / 2, kSegmentHeight);
    // Takes the remainder instead of another half, so an odd width leaves no gap at the right.
    btnVideos_->setGeometry(left + segment / 2, top, segment - segment / 2, kSegmentHeight);
    btnSelect_->setGeometry(w - kSelectWidth - 4, 0, kSelectWidth, kBarHeight);
    const QRect bar = frameForToolbar();
    toolbar_->setGeometry(bar);
    // Delete at the left, select-all in the middle, the action at the right.
    const int third = w / 3;
    btnDelete_->setGeometry(0, 0, third / 2 + 20, bar.height());
    btnSelectAll_->setGeometry(third, 0, third, bar.height());
    btnAction_->setGeometry(w - third / 2 - 20, 0, third / 2 + 20, bar.height());
    if (previousButton_)
        previousButton_->setGeometry(third / 2 + 20, 0, third / 2 - 20, bar.height());
    if (nextButton_)
        nextButton_->setGeometry(2 * third, 0, third / 2 - 20, bar.height());
    // During a slide the animation sets the grid's frame, and a frame set here would be
    // overwritten by its next step.
    if (gridController_ && !isGridSliding())
        gridController_->setGeometry(frameForGrid(0));
    // Restores the stacking: pages at the bottom, the grid above them, and both bars on top, so
    // that their buttons take the taps.
    pagingScrollView_->lower();
    titleBar_->raise();
    toolbar_->raise();
}
