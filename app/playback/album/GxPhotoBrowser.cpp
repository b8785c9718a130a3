#include "app/playback/album/GxPhotoBrowser.h"

#include "app/widgets/ImageLoader.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"
#include "platform/Dispatch.h"

#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>

namespace {

constexpr int kBarHeight = 44;
constexpr int kSegmentHeight = 36;
constexpr int kToolbarHeight = 44;

// A picture file read at about the target size (aspect kept); a video's
// picture is the video marker on black.
QImage readPicture(const QString &path, QSize target, bool video)
{
    if (video) {
        QImage out(target.isValid() ? target : QSize(120, 120), QImage::Format_RGB32);
        out.fill(Qt::black);
        return out;
    }
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.isValid() && target.isValid() && (size.width() > target.width() || size.height() > target.height()))
        reader.setScaledSize(size.scaled(target, Qt::KeepAspectRatio));
    return reader.read();
}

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

} // namespace

// --- an item ---

GxPhoto::GxPhoto(const QString &path, QSize targetSize) : path_(path), targetSize_(targetSize) { }

std::shared_ptr<GxPhoto> GxPhoto::photoWithAsset(const QString &path, QSize targetSize)
{
    auto photo = std::shared_ptr<GxPhoto>(new GxPhoto(path, targetSize));
    photo->isVideo_ = path.endsWith(QStringLiteral(".mp4"), Qt::CaseInsensitive);
    return photo;
}

void GxPhoto::loadUnderlyingImageAndNotify()
{
    if (!image_.isNull() || loading_)
        return;
    loading_ = true;
    const int mine = loadID_;
    std::weak_ptr<GxPhoto> weak = weak_from_this();
    platform::Dispatch::globalAsync([weak, mine, path = path_, target = targetSize_, video = isVideo_] {
        QImage picture = readPicture(path, target, video);
        platform::Dispatch::mainAsync([weak, mine, picture] {
            std::shared_ptr<GxPhoto> self = weak.lock();
            if (!self || self->loadID_ != mine)
                return;
            self->loading_ = false;
            self->image_ = picture;
            if (self->notify_)
                self->notify_();
        });
    });
}

void GxPhoto::unloadUnderlyingImage()
{
    ++loadID_;
    loading_ = false;
    image_ = QImage();
}

// --- the browser ---

GxPhotoBrowser::GxPhotoBrowser(GxPhotoBrowserDelegate *delegate, QWidget *parent)
    : QWidget(parent)
    , delegate_(delegate)
{
    setObjectName(QStringLiteral("GxPhotoBrowser"));
    fillBackground(this, Qt::white);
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
    page_ = new QLabel(this);
    page_->setObjectName(QStringLiteral("albumPage"));
    page_->setAlignment(Qt::AlignCenter);
    page_->setAutoFillBackground(true);
    QPalette p = page_->palette();
    p.setColor(QPalette::Window, Qt::black);
    page_->setPalette(p);
    page_->hide();

    toolbar_ = new QWidget(this);
    fillBackground(toolbar_, QColor(248, 248, 248));
    btnSelect_ = barButton(toolbar_, "btnAlbumSelect");
    connect(btnSelect_, &QAbstractButton::clicked, this, [this] { toggleSelectionMode(); });
    btnSelectAll_ = barButton(toolbar_, "btnAlbumSelectAll");
    connect(btnSelectAll_, &QAbstractButton::clicked, this, [this] { selectAll(); });
    btnDelete_ = barButton(toolbar_, "btnAlbumDelete");
    connect(btnDelete_, &QAbstractButton::clicked, this, [this] { deletePressed(); });
    btnAction_ = barButton(toolbar_, "btnAlbumShare");
    connect(btnAction_, &QAbstractButton::clicked, this, [this] { actionPressed(); });
    resize(320, 568);
}

size_t GxPhotoBrowser::itemCount()
{
    return segment_ == 0 ? delegate_->numberOfPhotosInPhotoBrowser(this) : delegate_->numberOfVideosInPhotoBrowser(this);
}

GxPhotoPtr GxPhotoBrowser::thumbAt(size_t index)
{
    return segment_ == 0 ? delegate_->thumbPhotoAtIndex(this, index) : delegate_->VideoThumbAtIndex(this, index);
}

GxPhotoPtr GxPhotoBrowser::pageAt(size_t index)
{
    return segment_ == 0 ? delegate_->photoAtIndex(this, index) : delegate_->VideoAtIndex(this, index);
}

bool GxPhotoBrowser::isSelected(size_t index)
{
    return segment_ == 0 ? delegate_->isPhotoSelectedAtIndex(this, index)
                         : delegate_->isVideoSelectedAtIndex(this, index);
}

void GxPhotoBrowser::showSegment(int segment)
{
    segment_ = segment == 1 ? 1 : 0;
    currentIndex_ = 0;
    showGrid();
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
    reloadData();
}

void GxPhotoBrowser::deletePressed()
{
    // The album's files go for good: the user confirms first, as the
    // phone's library asks before it deletes. The count is what goes: the
    // selected items in the grid, the page shown otherwise.
    size_t count = 0;
    if (showingGrid_) {
        for (size_t i = 0, n = itemCount(); i < n; ++i)
            count += isSelected(i) ? 1 : 0;
    } else {
        count = currentIndex_ < itemCount() ? 1 : 0;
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
    const size_t count = itemCount();
    if (currentIndex_ >= count)
        currentIndex_ = count ? count - 1 : 0;
    if (count == 0)
        showingGrid_ = true;
    reloadData();
}

void GxPhotoBrowser::actionPressed()
{
    if (itemCount() > 0)
        delegate_->actionButtonPressedForPhotoAtIndex(this, currentIndex_);
}

void GxPhotoBrowser::back()
{
    if (!showingGrid_) {
        showGrid();
        return;
    }
    if (std::function<void()> close = onClose_)
        close();
}

void GxPhotoBrowser::tapItem(size_t index)
{
    if (index >= itemCount())
        return;
    if (selectionMode_) {
        const bool now = !isSelected(index);
        if (segment_ == 0)
            delegate_->photoAtIndexSelectedChanged(this, index, now);
        else
            delegate_->VideoAtIndexSelectedChanged(this, index, now);
        reloadData();
        return;
    }
    currentIndex_ = index;
    showingGrid_ = false;
    reloadData();
}

void GxPhotoBrowser::showGrid()
{
    showingGrid_ = true;
    reloadData();
}

void GxPhotoBrowser::reloadData()
{
    rebuildGrid();
    page_->setVisible(!showingGrid_);
    grid_->setVisible(showingGrid_);
    if (!showingGrid_) {
        page_->clear();
        if (GxPhotoPtr item = pageAt(currentIndex_)) {
            QPointer<QLabel> page(page_);
            std::weak_ptr<GxPhoto> weak = item;
            const auto draw = [page, weak] {
                std::shared_ptr<GxPhoto> shown = weak.lock();
                if (page && shown && !shown->underlyingImage().isNull())
                    page->setPixmap(QPixmap::fromImage(shown->underlyingImage())
                                        .scaled(page->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
            };
            item->setNotify(draw);
            item->loadUnderlyingImageAndNotify();
            draw();
        }
    }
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
    const size_t count = itemCount();
    for (size_t i = 0; i < count; ++i) {
        auto *cell = new AlbumCell(gridContent_, [this, i] { tapItem(i); });
        cell->setProperty("index", qulonglong(i));
        const bool selected = selectionMode_ && isSelected(i);
        cell->setProperty("selected", selected);
        if (selectionMode_) {
            setImageNamed(cell->mark, QString::fromLatin1(selected ? "ImageSelectedSmallOn.png" : "ImageSelectedSmallOff.png"));
            cell->mark->show();
        }
        if (GxPhotoPtr thumb = thumbAt(i)) {
            cell->video->setVisible(thumb->isVideo());
            QPointer<UIImageView> view(cell->picture);
            std::weak_ptr<GxPhoto> weak = thumb;
            thumb->setNotify([view, weak] {
                std::shared_ptr<GxPhoto> shown = weak.lock();
                if (view && shown)
                    view->setImage(shown->underlyingImage());
            });
            thumb->loadUnderlyingImageAndNotify();
            cell->picture->setImage(thumb->underlyingImage());
        }
        cell->show();
        cells_.push_back(cell);
    }
}

void GxPhotoBrowser::refreshControls()
{
    // Texts in the current language.
    title_->setText(L("btnMoreAlbum"));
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
    const bool empty = itemCount() == 0;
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
}

void GxPhotoBrowser::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutViews();
}

void GxPhotoBrowser::layoutViews()
{
    const int w = width();
    const int h = height();
    layoutTitleBar(TitleBar { titleBar_, title_ }, btnBack_, w);
    btnBack_->setGeometry(4, 4, 60, kBarHeight - 8);
    btnPhotos_->setGeometry(0, kBarHeight, w / 2, kSegmentHeight);
    btnVideos_->setGeometry(w / 2, kBarHeight, w - w / 2, kSegmentHeight);
    const int top = kBarHeight + kSegmentHeight;
    const QRect content(0, top, w, h - top - kToolbarHeight);
    grid_->setGeometry(content);
    page_->setGeometry(content);
    toolbar_->setGeometry(0, h - kToolbarHeight, w, kToolbarHeight);
    const int quarter = w / 4;
    btnSelect_->setGeometry(0, 0, quarter, kToolbarHeight);
    btnSelectAll_->setGeometry(quarter, 0, quarter, kToolbarHeight);
    btnDelete_->setGeometry(2 * quarter, 0, quarter, kToolbarHeight);
    btnAction_->setGeometry(3 * quarter, 0, w - 3 * quarter, kToolbarHeight);

    const int gap = 2;
    const int side = (content.width() - gap * (kColumns + 1)) / kColumns;
    const int rows = int((cells_.size() + kColumns - 1) / kColumns);
    gridContent_->resize(content.width(), std::max(content.height(), rows * (side + gap) + gap));
    for (size_t i = 0; i < cells_.size(); ++i) {
        const int col = int(i % kColumns);
        const int row = int(i / kColumns);
        cells_[i]->setGeometry(gap + col * (side + gap), gap + row * (side + gap), side, side);
        static_cast<AlbumCell *>(cells_[i])->layout();
    }
}
