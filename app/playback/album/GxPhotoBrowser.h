// The album browser: a grid of thumbnails in two segments (0 photos,
// 1 videos) with a page view of one item, a selection mode with select-all,
// and delete and share buttons. It holds no data of its own: it asks its
// GxPhotoBrowserDelegate for counts, items, thumbnails and selection flags
// each time it redraws, and tells it about selection changes, deletes and
// shares. Items (GxPhoto) are album files loaded at a target size on demand.
//
// Presented over the main tab screen; its back button dismisses it and
// runs the close handler. Main thread only, apart from the image loads,
// which run on global blocks and hand their picture back to the main queue.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QScrollArea;
class UIButton;
class UILabel;

// One browser item: an album file (picture or video) and the pixel size it
// is loaded at. A video's picture is the video marker, not a frame.
class GxPhoto : public std::enable_shared_from_this<GxPhoto> {
public:
    using Notify = std::function<void()>;

    static std::shared_ptr<GxPhoto> photoWithAsset(const QString &path, QSize targetSize);

    QString path() const { return path_; }
    QSize targetSize() const { return targetSize_; }
    bool isVideo() const { return isVideo_; }
    void setIsVideo(bool video) { isVideo_ = video; }

    // The loaded picture; null while not loaded.
    QImage underlyingImage() const { return image_; }
    // Returns at once when loaded; else starts loading (once) and runs the
    // notify handler on the main queue when the picture is there.
    void loadUnderlyingImageAndNotify();
    // Releases the picture; a load still running is dropped when it ends.
    void unloadUnderlyingImage();
    void setNotify(Notify notify) { notify_ = std::move(notify); }

private:
    GxPhoto(const QString &path, QSize targetSize);

    QString path_;
    QSize targetSize_;
    bool isVideo_ = false;
    QImage image_; // main thread
    bool loading_ = false; // main thread
    int loadID_ = 0; // main thread; unload moves it on
    Notify notify_;
};

using GxPhotoPtr = std::shared_ptr<GxPhoto>;

class GxPhotoBrowser;

// What the browser asks of its data side, by segment (0 photos, 1 videos).
class GxPhotoBrowserDelegate {
public:
    virtual ~GxPhotoBrowserDelegate() = default;
    virtual size_t numberOfPhotosInPhotoBrowser(GxPhotoBrowser *browser) = 0;
    virtual size_t numberOfVideosInPhotoBrowser(GxPhotoBrowser *browser) = 0;
    virtual GxPhotoPtr photoAtIndex(GxPhotoBrowser *browser, size_t index) = 0;
    virtual GxPhotoPtr VideoAtIndex(GxPhotoBrowser *browser, size_t index) = 0;
    virtual GxPhotoPtr thumbPhotoAtIndex(GxPhotoBrowser *browser, size_t index) = 0;
    virtual GxPhotoPtr VideoThumbAtIndex(GxPhotoBrowser *browser, size_t index) = 0;
    virtual bool isPhotoSelectedAtIndex(GxPhotoBrowser *browser, size_t index) = 0;
    virtual bool isVideoSelectedAtIndex(GxPhotoBrowser *browser, size_t index) = 0;
    virtual void photoAtIndexSelectedChanged(GxPhotoBrowser *browser, size_t index, bool selected) = 0;
    virtual void VideoAtIndexSelectedChanged(GxPhotoBrowser *browser, size_t index, bool selected) = 0;
    virtual bool SelectAllphotosOfBrowser() = 0;
    virtual bool SelectAllVideosOfBrowser() = 0;
    virtual bool isSelectAllphotos() = 0;
    virtual bool isSelectAllVideos() = 0;
    virtual void resetSelections() = 0;
    virtual void resetVideoSelections() = 0;
    virtual bool shouldShowDeleteButton() = 0;
    virtual bool shouldShowVideoDeleteButton() = 0;
    virtual void deleteSelectedPhotos(size_t currentIndex) = 0;
    virtual void deleteSelectedVideos(size_t currentIndex) = 0;
    virtual void actionButtonPressedForPhotoAtIndex(GxPhotoBrowser *browser, size_t index) = 0;
};

class GxPhotoBrowser : public QWidget {
    Q_OBJECT

public:
    static constexpr int kColumns = 4;

    explicit GxPhotoBrowser(GxPhotoBrowserDelegate *delegate, QWidget *parent = nullptr);

    // Display options (the album sets them before showing the browser).
    void setDisplayActionButton(bool on) { displayActionButton_ = on; }
    void setDisplayNavArrows(bool) { }
    void setDisplaySelectionButtons(bool) { }
    void setAlwaysShowControls(bool) { }
    void setZoomPhotosToFill(bool) { }
    void setEnableGrid(bool) { }
    void setStartOnGrid(bool on) { showingGrid_ = on; }
    void setEnableSwipeToDismiss(bool) { }
    void setAutoPlayOnAppear(bool) { }
    void setCurrentPhotoIndex(size_t index) { currentIndex_ = index; }

    // Runs when the back button has closed the browser.
    void setOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }

    // What the buttons do.
    void showSegment(int segment);
    void toggleSelectionMode();
    void selectAll();
    // Asks the user to confirm; deleteConfirmed() on yes.
    void deletePressed();
    void deleteConfirmed();
    void actionPressed();
    void back();
    // A tap on a grid item: its flag in selection mode, else its page.
    void tapItem(size_t index);
    // Back from a page to the grid.
    void showGrid();
    // Asks the delegate for everything again and redraws.
    void reloadData();

    int segment() const { return segment_; }
    bool selectionMode() const { return selectionMode_; }
    bool showingGrid() const { return showingGrid_; }
    size_t currentIndex() const { return currentIndex_; }
    // The grid's cells in index order (object name "albumCell", property
    // "index"; "selected" while its flag is set).
    std::vector<QWidget *> cells() const { return cells_; }
    UIButton *btnPhotos() const { return btnPhotos_; }
    UIButton *btnVideos() const { return btnVideos_; }
    UIButton *btnSelect() const { return btnSelect_; }
    UIButton *btnSelectAll() const { return btnSelectAll_; }
    UIButton *btnDelete() const { return btnDelete_; }
    UIButton *btnAction() const { return btnAction_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    size_t itemCount();
    GxPhotoPtr thumbAt(size_t index);
    GxPhotoPtr pageAt(size_t index);
    bool isSelected(size_t index);
    void rebuildGrid();
    void refreshControls();
    void layoutViews();

    GxPhotoBrowserDelegate *delegate_; // not owned; outlives the browser
    std::function<void()> onClose_;
    bool displayActionButton_ = true;
    bool showingGrid_ = true;
    bool selectionMode_ = false;
    int segment_ = 0;
    size_t currentIndex_ = 0;

    QWidget *titleBar_;
    UILabel *title_;
    UIButton *btnBack_;
    UIButton *btnPhotos_;
    UIButton *btnVideos_;
    QScrollArea *grid_;
    QWidget *gridContent_;
    std::vector<QWidget *> cells_;
    QLabel *page_;
    QWidget *toolbar_;
    UIButton *btnSelect_;
    UIButton *btnSelectAll_;
    UIButton *btnDelete_;
    UIButton *btnAction_;
};
