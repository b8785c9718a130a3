// The album's thumbnail grid and its cells; see GxGridViewController.h.
#include "app/playback/album/GxGridViewController.h"

#include "app/playback/album/GxPhotoBrowser.h"
#include "app/playback/album/GxZoomingScrollView.h"
#include "app/widgets/ImageLoader.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "platform/Dispatch.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// Shows the browser's photos as a scrolling grid of square cells and keeps cells only for the rows
// in view. Resizing, scrolling and reloading all end in layoutCells(), which sends cells that left
// the view to pool_ and takes cells for new items from there. A cell in use stands in visible_
// under its item's index, and must never be in both places. A picture already loaded is shown at
// once; otherwise the cell waits for the photo's end notice and compares it with its own photo_. A
// tap goes through didSelectItem(), which ticks the cell or opens the photo in the browser.
constexpr int kCheckSide = 44;
constexpr int kLoadingSide = 40;
constexpr int kBadgeInset = 10;

// The fallback keeps marks and badges at a usable size when the picture has no area.
QSize imageSize(const QString &name, QSize fallback)
{
    const QSize size = ImageLoader::imageNamed(name).size();
    return size.isValid() && !size.isEmpty() ? size : fallback;
}

// The check button: 44 x 44 points for the finger, its mark in the top-right
// corner at the mark's own size.
class CheckButton : public UIButton {
public:
    explicit CheckButton(QWidget *parent) : UIButton(parent)
    {
        const QSize mark = imageSize(QStringLiteral("ImageSelectedSmallOff.png"), QSize(22, 22));
        // A mark of 22 x 22 gets the frame (22, 0, 22, 22); the rest of the button stays empty but
        // takes touches.
        setImageFrame(QRectF(kCheckSide - mark.width(), 0, mark.width(), mark.height()));
        resize(kCheckSide, kCheckSide);
    }
};

} // namespace

// --- cell ---

GxGridCell::GxGridCell(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("albumCell"));
    setProperty("reuseIdentifier", QString::fromLatin1(kReuseIdentifier));
    // Qt no longer clears the cell before painting, so paintEvent() must fill the whole rectangle
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);

    videoIndicator_ = new UIImageView(this);
    videoIndicator_->setObjectName(QStringLiteral("albumCellVideo"));
    setImageNamed(videoIndicator_, QStringLiteral("VideoOverlay.png"));
    // Lets a press on the badge reach the cell beneath.
    videoIndicator_->setAttribute(Qt::WA_TransparentForMouseEvents);

    selectedButton_ = new CheckButton(this);
    selectedButton_->setObjectName(QStringLiteral("albumCellCheck"));
    setImageNamed(selectedButton_, QStringLiteral("ImageSelectedSmallOff.png"));
    setImageNamed(selectedButton_, QStringLiteral("ImageSelectedSmallOn.png"), UIButton::State::Selected);
    selectedButton_->hide();
    // On touch down, as the phone's button fires.
    connect(selectedButton_, &QAbstractButton::pressed, this, [this] { selectionButtonPressed(); });

    loadingIndicator_ = new GxCircularProgressView(this);
    loadingIndicator_->setObjectName(QStringLiteral("albumCellLoading"));
    loadingIndicator_->setAttribute(Qt::WA_TransparentForMouseEvents);
    loadingIndicator_->setThicknessRatio(0.1);
    loadingIndicator_->resize(kLoadingSide, kLoadingSide);

    // Becomes null when the cell is destroyed. A block already queued for the main thread can
    // still run after the destructor has removed the observers.
    QPointer<GxGridCell> self(this);
    progressObserver_ = platform::NotificationCenter::defaultCenter().addObserver(GxPhoto::kProgressNotification,
        [self](const platform::Notification &n) {
            // The pointer form of any_cast gives null for another payload type instead of
            // throwing.
            const auto *p = std::any_cast<GxPhotoProgress>(&n.object);
            if (!p)
                return;
            // Copied, since the queued block runs later and can't rely on the reference n.
            const GxPhotoProgress progress = *p;
            // Posted on the loading thread.
            platform::Dispatch::mainAsync([self, progress] {
                // Checked when the block runs, not when the notice is posted: by then the cell may
                // have been reused for another photo.
                if (self && self->photo_ && progress.photo == self->photo_)
                    self->loadingIndicator_->setProgress(std::clamp(progress.progress, 0.0, 1.0));
            });
        });
    endObserver_ = platform::NotificationCenter::defaultCenter().addObserver(GxPhoto::kLoadingDidEndNotification,
        [self](const platform::Notification &n) {
            const auto *photo = std::any_cast<GxPhotoPtr>(&n.object);
            if (self && photo && *photo)
                self->handleLoadingDidEnd(*photo);
        });
}

GxGridCell::~GxGridCell()
{
    progressObserver_.remove();
    endObserver_.remove();
}

// Picks the cell's state but doesn't fetch the picture: no photo shows the failure mark, a photo
// without an image the progress ring, and a photo with one neither. displayImage() has to follow
// to put the image in the cell.
void GxGridCell::setPhoto(const GxPhotoPtr &photo)
{
    photo_ = photo;
    videoIndicator_->setVisible(photo && photo->isVideo());
    if (photo) {
        if (photo->underlyingImage().isNull())
            showLoadingIndicator();
        else
            hideLoadingIndicator();
    } else {
        showImageFailure();
    }
}

void GxGridCell::setGridController(GxGridViewController *grid)
{
    gridController_ = grid;
}

void GxGridCell::setIndex(size_t index)
{
    index_ = index;
    setProperty("index", qulonglong(index));
}

void GxGridCell::setSelectionMode(bool on)
{
    selectionMode_ = on;
    // A mark to tap even while the thumbnail is still on its way.
    selectedButton_->setVisible(on);
}

void GxGridCell::setIsSelected(bool selected)
{
    isSelected_ = selected;
    selectedButton_->setSelected(selected);
    setProperty("selected", selected);
}

void GxGridCell::displayImage()
{
    // A null image is allowed; paintEvent() then leaves just the dark ground.
    image_ = photo_ ? photo_->underlyingImage() : QImage();
    selectedButton_->setVisible(selectionMode_);
    hideImageFailure();
    update();
}

void GxGridCell::showLoadingIndicator()
{
    loadingIndicator_->setProgress(0);
    loadingIndicator_->show();
    hideImageFailure();
}

void GxGridCell::hideLoadingIndicator()
{
    loadingIndicator_->hide();
}

void GxGridCell::showImageFailure()
{
    // A photo that reports emptyImage() gets no error mark, but its ring and old picture still go.
    // The mark is made at the first failure and then kept for reuse.
    if (!(photo_ && photo_->emptyImage())) {
        if (!loadingError_) {
            loadingError_ = new UIImageView(this);
            loadingError_->setObjectName(QStringLiteral("albumCellError"));
            setImageNamed(loadingError_, QStringLiteral("ImageError.png"));
            loadingError_->setAttribute(Qt::WA_TransparentForMouseEvents);
            loadingError_->resize(imageSize(QStringLiteral("ImageError.png"), QSize(32, 32)));
        }
        loadingError_->show();
        // A mark just made has missed the earlier resize events and has no place yet.
        layoutSubviews();
    }
    hideLoadingIndicator();
    image_ = QImage();
    update();
}

void GxGridCell::hideImageFailure()
{
    if (loadingError_)
        loadingError_->hide();
}

void GxGridCell::selectionButtonPressed()
{
    // The cell has no grid between prepareForReuse() and its next configuration.
    if (!gridController_)
        return;
    // The new state is set first because the browser is told isSelected_, and its editing buttons
    // are refreshed only once it knows the selection.
    setIsSelected(!isSelected_);
    GxPhotoBrowser *browser = gridController_->browser();
    browser->setPhotoSelected(isSelected_, index_);
    browser->updateEditingButtonsForSelection();
}

// Drops the photo, so that a late notice for it no longer matches this cell. Index and selected
// state are left alone; configureCell() sets both before the cell is shown again.
void GxGridCell::prepareForReuse()
{
    photo_.reset();
    gridController_ = nullptr;
    image_ = QImage();
    loadingIndicator_->setProgress(0);
    selectedButton_->hide();
    hideImageFailure();
    pressed_ = false;
    update();
}

void GxGridCell::handleLoadingDidEnd(const GxPhotoPtr &photo)
{
    // Each cell hears the end of every load and acts only on that of its own photo.
    if (!photo_ || photo != photo_)
        return;
    if (!photo->underlyingImage().isNull())
        displayImage();
    else
        showImageFailure();
    // Needed after displayImage(), which doesn't touch the ring.
    hideLoadingIndicator();
}

void GxGridCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void GxGridCell::layoutSubviews()
{
    const QSize badge = imageSize(QStringLiteral("VideoOverlay.png"), QSize(20, 14));
    videoIndicator_->setGeometry(width() - badge.width() - kBadgeInset, height() - badge.height() - kBadgeInset,
        badge.width(), badge.height());
    loadingIndicator_->move(int(std::floor((width() - kLoadingSide) / 2.0)),
        int(std::floor((height() - kLoadingSide) / 2.0)));
    selectedButton_->move(width() - selectedButton_->width(), 0);
    if (loadingError_)
        loadingError_->move(int(std::floor((width() - loadingError_->width()) / 2.0)),
            int(std::floor((height() - loadingError_->height()) / 2.0)));
}

void GxGridCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Covers the whole cell, as the opaque attribute demands, and serves as the placeholder until
    // a picture is there.
    p.fillRect(rect(), QColor::fromRgbF(0.12f, 0.12f, 0.12f));
    if (image_.isNull())
        return;
    // Aspect fill: the picture covers the cell, its overflow clipped.
    const QSizeF scaled = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    // Centres the overflow: a 200 x 100 picture in a 100 x 100 cell keeps its size and starts at x
    // = -50, losing 50 at each side.
    const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
        scaled.height());
    p.setClipRect(rect());
    // The dark ground shows through the picture, so a pressed cell looks dimmed.
    p.setOpacity(pressed_ ? 0.6 : 1.0);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image_);
}

void GxGridCell::mousePressEvent(QMouseEvent *event)
{
    pressed_ = true;
    update();
    QWidget::mousePressEvent(event);
}

void GxGridCell::mouseReleaseEvent(QMouseEvent *event)
{
    pressed_ = false;
    update();
    const bool inside = rect().contains(event->position().toPoint());
    // Must stay last: didSelectItem() may close the grid, and this cell with it.
    if (inside && gridController_)
        gridController_->didSelectItem(index_);
}

// --- grid ---

GxGridViewController::Metrics GxGridViewController::metricsFor(
    platform::PlatformInfo::Idiom idiom, int screenHeight, bool portrait)
{
    // A pad is settled before the height is looked at. For the others 480 matters only in
    // landscape, as both portrait results are the same.
    if (idiom == platform::PlatformInfo::Idiom::Pad)
        return portrait ? Metrics { 6, 1, 2 } : Metrics { 8, 1, 2 };
    if (screenHeight == 480)
        return portrait ? Metrics { 3, 0, 1 } : Metrics { 4, 1, 2 };
    return portrait ? Metrics { 3, 0, 1 } : Metrics { 5, 0, 2 };
}

int GxGridViewController::cellSide(double width, const Metrics &m)
{
    // What is left after gaps and margins, shared among the columns and cut to whole pixels: 322
    // wide with 3 columns, gutter 1 and margin 0 gives 320 / 3, so 106. A width too small for its
    // gaps gives 0, which layoutCells() takes as nothing to show.
    const float side = float((width - m.gutter * (m.columns - 1) - 2 * m.margin) / m.columns);
    return std::max(0, int(std::floor(side)));
}

GxGridViewController::GxGridViewController(GxPhotoBrowser *browser, QWidget *parent)
    : QWidget(parent)
    , browser_(browser)
    , idiom_(platform::PlatformInfo::userInterfaceIdiom())
    , screenHeight_(568)
{
    setObjectName(QStringLiteral("GxGridViewController"));
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("albumGrid"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The cells span the whole width; the wheel still scrolls.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget() hands it to the scroll area.
    content_ = new QWidget;
    fillBackground(content_, Qt::white);
    scroll_->setWidget(content_);
    fillBackground(this, Qt::white);
    // Catches each change of the scroll position, whether from the wheel or from code.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutCells(); });
}

GxGridViewController::~GxGridViewController()
{
    // The cells are still alive here: Qt deletes child widgets after this body has run.
    for (auto &[index, cell] : visible_)
        if (cell->photo())
            cell->photo()->cancelAnyLoading();
}

void GxGridViewController::setIdiom(platform::PlatformInfo::Idiom idiom, int screenHeight)
{
    idiom_ = idiom;
    screenHeight_ = screenHeight;
    performLayout();
}

void GxGridViewController::setSelectionMode(bool on)
{
    // Read when a cell is configured. Cells already in view keep their mode until reloadData()
    // configures them again.
    selectionMode_ = on;
}

GxGridViewController::Metrics GxGridViewController::metrics() const
{
    // A square view counts as portrait.
    return metricsFor(idiom_, screenHeight_, height() >= width());
}

int GxGridViewController::getColumns() const
{
    return metrics().columns;
}

double GxGridViewController::getMargin() const
{
    return metrics().margin;
}

double GxGridViewController::getGutter() const
{
    return metrics().gutter;
}

QSize GxGridViewController::cellSize() const
{
    const int side = cellSide(width(), metrics());
    return QSize(side, side);
}

double GxGridViewController::topInset() const
{
    // Room at the top of the content, so that the first row starts below the title bar.
    const QWidget *bar = browser_->titleBar();
    return bar->y() + bar->height() + getGutter();
}

size_t GxGridViewController::numberOfItems() const
{
    return browser_->numberOfPhotos();
}

QRect GxGridViewController::frameForItem(size_t index) const
{
    const Metrics m = metrics();
    const int side = cellSide(width(), m);
    const size_t row = index / size_t(m.columns);
    const size_t column = index % size_t(m.columns);
    // Spread as a flow layout spreads a full row: the spare width goes
    // into the gaps.
    const double spare = width() - 2 * m.margin - side * m.columns;
    // At 322 wide with 3 columns of 106, gutter 1 and margin 0, 4 pixels are spare and each of the
    // two gaps gets 2: the cells start at 0, 108 and 216 and end at the right edge. Rows always
    // stay m.gutter apart; layoutCells() and performLayout() count on that.
    const double gap = m.columns > 1 ? std::max(m.gutter, spare / (m.columns - 1)) : 0;
    const double x = m.margin + column * (side + gap);
    const double y = topInset() + m.margin + row * (side + m.gutter);
    return QRect(int(std::floor(x)), int(std::floor(y)), side, side);
}

double GxGridViewController::maxContentOffsetY() const
{
    return std::max(0, content_->height() - scroll_->viewport()->height());
}

QPointF GxGridViewController::contentOffset() const
{
    return QPointF(0, scroll_->verticalScrollBar()->value());
}

void GxGridViewController::setContentOffset(QPointF offset)
{
    // The scroll bar holds the value within its range and signals only a real change, so the cells
    // are laid out below in either case.
    scroll_->verticalScrollBar()->setValue(int(std::lround(offset.y())));
    layoutCells();
}

bool GxGridViewController::isItemVisible(size_t index) const
{
    if (index >= numberOfItems())
        return false;
    const QRect frame = frameForItem(index);
    const int top = scroll_->verticalScrollBar()->value();
    // One pixel line in view is enough. QRect::bottom() is the last line inside the frame, hence
    // >= and not >.
    return frame.bottom() >= top && frame.top() < top + scroll_->viewport()->height();
}

void GxGridViewController::scrollToItem(size_t index)
{
    if (index >= numberOfItems() || isItemVisible(index))
        return;
    // The least move that brings it in: to the top edge from below, to the
    // bottom edge from above.
    const QRect frame = frameForItem(index);
    const int top = scroll_->verticalScrollBar()->value();
    // Upwards, topInset() keeps the row clear of the title bar. Downwards, a cell from 700 to 805
    // in a view 500 high gives 805 + 1 - 500 = 306, which puts its last line on the lower edge.
    const int target = frame.top() < top ? frame.top() - int(topInset())
                                         : frame.bottom() + 1 - scroll_->viewport()->height();
    setContentOffset(QPointF(0, target));
}

void GxGridViewController::adjustOffsetsAsRequired()
{
    // Comes first: the content's height sets the scroll range, and an offset beyond that range
    // would be cut.
    performLayout();
    if (initialContentOffset_.y() != kNoOffset)
        setContentOffset(initialContentOffset_);
    // The restored offset need not show the current photo, so the grid moves on if it is out of
    // view.
    const size_t count = numberOfItems();
    if (count > 0 && !isItemVisible(browser_->currentIndex()))
        scrollToItem(browser_->currentIndex());
}

void GxGridViewController::performLayout()
{
    scroll_->setGeometry(rect());
    const Metrics m = metrics();
    const size_t count = numberOfItems();
    const int columns = std::max(1, m.columns);
    // Rounds up: 10 items in 3 columns need (10 + 2) / 3 = 4 rows.
    const size_t rows = (count + size_t(columns) - 1) / size_t(columns);
    const int side = cellSide(width(), m);
    const double height = topInset() + 2 * m.margin + double(rows) * side + (rows > 0 ? double(rows - 1) : 0) * m.gutter;
    // Always a little taller than the view: the grid bounces as the
    // phone's does, and an offset is never cut by a short grid.
    content_->resize(width(), std::max(int(std::ceil(height)), scroll_->viewport()->height()));
    // A new size need not move the scroll bar, so its signal can't be relied on here.
    layoutCells();
}

void GxGridViewController::reloadData()
{
    for (auto &[index, cell] : visible_)
        endDisplaying(cell);
    // endDisplaying() has put these cells in the pool; left in the map as well, one could serve
    // two items.
    visible_.clear();
    performLayout();
}

void GxGridViewController::layoutCells()
{
    const size_t count = numberOfItems();
    const Metrics m = metrics();
    const int side = cellSide(width(), m);
    const int top = scroll_->verticalScrollBar()->value();
    const int bottom = top + scroll_->viewport()->height();
    size_t first = 0;
    size_t last = 0; // one past
    // Without items or width the range stays empty and the loop below gives all cells back.
    if (count > 0 && side > 0) {
        const double rowHeight = side + m.gutter;
        const double start = topInset() + m.margin;
        // With rows 107 apart from 65 on, a view from 300 to 800 gives rows 2 to 6, in 3 columns
        // the items 6 to 20. The lower bound of 0 covers a view that starts above the first row,
        // and min() a last row that isn't full.
        const long firstRow = std::max(0L, long(std::floor((top - start) / rowHeight)));
        const long lastRow = std::max(0L, long(std::floor((bottom - start) / rowHeight)));
        first = std::min(count, size_t(firstRow) * size_t(m.columns));
        last = std::min(count, size_t(lastRow + 1) * size_t(m.columns));
    }
    // Runs before the loop that adds cells, so those freed here serve the new items at once. A
    // cell of another width goes too and is configured afresh.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (it->first >= first && it->first < last && it->second->width() == side) {
            ++it;
            continue;
        }
        endDisplaying(it->second);
        it = visible_.erase(it);
    }
    for (size_t i = first; i < last; ++i) {
        GxGridCell *cell = nullptr;
        // A cell that stays in view is only placed again; configuring it would drop its picture.
        if (auto found = visible_.find(i); found != visible_.end()) {
            cell = found->second;
        } else {
            cell = dequeueCell();
            configureCell(cell, i);
            visible_[i] = cell;
        }
        cell->setGeometry(frameForItem(i));
        cell->show();
    }
}

GxGridCell *GxGridViewController::dequeueCell()
{
    // New cells belong to content_, which deletes them; the pool just lends them out. A cell from
    // the pool must go through configureCell() before use.
    if (pool_.empty())
        return new GxGridCell(content_);
    GxGridCell *cell = pool_.back();
    pool_.pop_back();
    return cell;
}

void GxGridViewController::configureCell(GxGridCell *cell, size_t index)
{
    // First, because it clears the photo and the grid that are set below.
    cell->prepareForReuse();
    GxPhotoPtr thumb = browser_->thumbPhotoAtIndex(index);
    cell->setGridController(this);
    cell->setSelectionMode(selectionMode_);
    cell->setIsSelected(browser_->photoIsSelectedAtIndex(index));
    cell->setIndex(index);
    // Before imageForPhoto(), which may start the load: the end notice is matched with the cell's
    // photo and would be missed without it.
    cell->setPhoto(thumb);
    if (thumb) {
        if (!browser_->imageForPhoto(thumb).isNull()) {
            cell->displayImage();
            cell->hideLoadingIndicator();
        }
        // Otherwise imageForPhoto started the load; the cell shows it when
        // the loading-ended notice names its item.
    }
}

void GxGridViewController::endDisplaying(GxGridCell *cell)
{
    // The load is cancelled while the cell still knows its photo; the next call drops it.
    if (cell->photo())
        cell->photo()->cancelAnyLoading();
    cell->prepareForReuse();
    cell->hide();
    pool_.push_back(cell);
}

std::vector<GxGridCell *> GxGridViewController::visibleCells() const
{
    std::vector<GxGridCell *> out;
    for (const auto &[index, cell] : visible_)
        out.push_back(cell);
    return out;
}

GxGridCell *GxGridViewController::cellForItem(size_t index) const
{
    const auto it = visible_.find(index);
    // Null for an item whose row is out of view.
    return it == visible_.end() ? nullptr : it->second;
}

void GxGridViewController::didSelectItem(size_t index)
{
    if (index >= numberOfItems())
        return;
    // While selecting, a tap anywhere on the cell acts like one on its check button.
    if (browser_->displaySelectionButtons()) {
        if (GxGridCell *cell = cellForItem(index))
            cell->selectionButtonPressed();
        return;
    }
    browser_->setCurrentPhotoIndex(index);
    browser_->updateEditingButtonsForPage();
    // The grid goes away in hideGrid: nothing of it is touched after.
    QPointer<GxPhotoBrowser> browser(browser_);
    browser_->hideGrid();
    // Tests the local pointer, not browser_, which is a member of the grid and may be gone by now.
    if (browser)
        browser->setSelectButtonUsable(false);
}

void GxGridViewController::viewWillAppear()
{
    browser_->setSelectButtonUsable(true);
}

void GxGridViewController::viewWillDisappear()
{
    // Only stops the loads; the cells keep their photos and places.
    for (const auto &[index, cell] : visible_)
        if (cell->photo())
            cell->photo()->cancelAnyLoading();
}

void GxGridViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool portrait = height() >= width();
    if (portrait != wasPortrait_) {
        // A turn changes the columns: every cell is made again.
        wasPortrait_ = portrait;
        // Ends in performLayout() itself, hence the return.
        reloadData();
        return;
    }
    performLayout();
}
