// The album's thumbnail grid: the shown set's thumbnails (photos or videos)
// in a vertically scrolling grid of square cells. The browser makes a new
// one each time the grid slides in and drops it once it has slid out; it
// asks the browser for everything (count, thumbnails, selection flags) and
// tells it about taps: outside selection mode a tap opens the item's page,
// in selection mode it toggles the item's check mark.
//
// Columns, margin and gutter come from a table by device and orientation
// (portrait: the view at least as high as wide). Only the cells of the
// visible rows exist: a cell leaving the view cancels its thumbnail's load
// and goes back to a pool for reuse.
//
// Owned by the browser (a child of its view) while shown. Main thread only.
#pragma once

#include "app/screenkit/album/GxPhoto.h"
#include "platform/NotificationCenter.h"
#include "platform/PlatformInfo.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <limits>
#include <map>
#include <vector>

class GxCircularProgressView;
class GxGridViewController;
class GxPhotoBrowser;
class QScrollArea;
class UIButton;
class UIImageView;

// One thumbnail: the picture (aspect-filled), the "VideoOverlay" badge of a
// video, the check button (selection mode only), a progress ring while the
// thumbnail loads and "ImageError" when it could not be loaded. Object name
// "albumCell" with the properties "index" and "selected" for tests.
class GxGridCell : public QWidget {
    Q_OBJECT

public:
    static constexpr const char *kReuseIdentifier = "GridCell";

    explicit GxGridCell(QWidget *parent = nullptr);
    ~GxGridCell() override;

    void setPhoto(const GxPhotoPtr &photo);
    GxPhotoPtr photo() const { return photo_; }
    void setGridController(GxGridViewController *grid);
    void setIndex(size_t index);
    size_t index() const { return index_; }
    void setSelectionMode(bool on);
    bool selectionMode() const { return selectionMode_; }
    void setIsSelected(bool selected);
    bool isSelected() const { return isSelected_; }

    void displayImage();
    void showLoadingIndicator();
    void hideLoadingIndicator();
    void showImageFailure();
    void hideImageFailure();
    // The check button's action: inverts the mark and tells the browser.
    void selectionButtonPressed();
    void prepareForReuse();

    QImage image() const { return image_; }
    UIImageView *videoIndicator() const { return videoIndicator_; }
    UIButton *selectedButton() const { return selectedButton_; }
    GxCircularProgressView *loadingIndicator() const { return loadingIndicator_; }
    UIImageView *loadingError() const { return loadingError_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void layoutSubviews();
    void handleLoadingDidEnd(const GxPhotoPtr &photo);

    GxPhotoPtr photo_;
    QPointer<GxGridViewController> gridController_;
    size_t index_ = 0;
    bool selectionMode_ = false;
    bool isSelected_ = false;
    bool pressed_ = false; // touch feedback: the picture dims while pressed
    QImage image_;
    UIImageView *videoIndicator_;
    UIButton *selectedButton_;
    GxCircularProgressView *loadingIndicator_;
    UIImageView *loadingError_ = nullptr; // made on demand
    platform::NotificationCenter::Token progressObserver_;
    platform::NotificationCenter::Token endObserver_;
};

class GxGridViewController : public QWidget {
    Q_OBJECT

public:
    // No offset to restore.
    static constexpr double kNoOffset = std::numeric_limits<double>::max();

    // Columns, margin (the inset on all four sides) and gutter (the space
    // between cells both ways) for one orientation.
    struct Metrics {
        int columns;
        double margin;
        double gutter;
    };
    // The table: a tablet 6/8 columns, margin 1/1, gutter 2/2; a phone
    // whose screen is 480 points high 3/4, 0/1, 1/2; other phones 3/5,
    // 0/0, 1/2 (portrait/landscape).
    static Metrics metricsFor(platform::PlatformInfo::Idiom idiom, int screenHeight, bool portrait);
    // A cell's side: floor((width - gutter (columns - 1) - 2 margin) / columns).
    static int cellSide(double width, const Metrics &metrics);

    explicit GxGridViewController(GxPhotoBrowser *browser, QWidget *parent = nullptr);
    ~GxGridViewController() override;

    GxPhotoBrowser *browser() const { return browser_; }
    void setSelectionMode(bool on);
    bool selectionMode() const { return selectionMode_; }
    // The offset to restore when the grid is laid out (y kNoOffset: none).
    void setInitialContentOffset(QPointF offset) { initialContentOffset_ = offset; }
    QPointF initialContentOffset() const { return initialContentOffset_; }
    // The device the table is read for (the platform's by default).
    void setIdiom(platform::PlatformInfo::Idiom idiom, int screenHeight);

    int getColumns() const;
    double getMargin() const;
    double getGutter() const;
    Metrics metrics() const;
    QSize cellSize() const;
    // The top inset: below the browser's title bar, plus the gutter.
    double topInset() const;

    // Restores the initial offset, then scrolls (without animation) to the
    // browser's current item when that item is not visible.
    void adjustOffsetsAsRequired();
    void performLayout();
    // Cells are made again for the browser's items and flags.
    void reloadData();
    QPointF contentOffset() const;
    void setContentOffset(QPointF offset);
    // The largest offset the content allows.
    double maxContentOffsetY() const;
    QRect frameForItem(size_t index) const;
    bool isItemVisible(size_t index) const;
    void scrollToItem(size_t index);

    // A tap on the item: in selection mode its check mark, else its page.
    void didSelectItem(size_t index);
    // The visible cells, in index order.
    std::vector<GxGridCell *> visibleCells() const;
    GxGridCell *cellForItem(size_t index) const;
    size_t numberOfItems() const;
    QScrollArea *collectionView() const { return scroll_; }

    // The browser's right bar item (Select) is usable while the grid shows.
    void viewWillAppear();
    // Every visible cell's load is cancelled.
    void viewWillDisappear();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutCells();
    GxGridCell *dequeueCell();
    void configureCell(GxGridCell *cell, size_t index);
    void endDisplaying(GxGridCell *cell);

    GxPhotoBrowser *browser_; // not owned; outlives the grid
    bool selectionMode_ = false;
    QPointF initialContentOffset_ { 0, kNoOffset };
    platform::PlatformInfo::Idiom idiom_;
    int screenHeight_;
    QScrollArea *scroll_;
    QWidget *content_;
    std::map<size_t, GxGridCell *> visible_;
    std::vector<GxGridCell *> pool_; // hidden, kept for reuse
    bool wasPortrait_ = true;
};
