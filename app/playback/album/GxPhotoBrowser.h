// The album browser: the full-window viewer of the application's album.
// It shows one item per page in a horizontally paging view (pages are
// tiled for the visible range only and recycled, at most two kept), with a
// title bar on top and a tool bar below that hide a few seconds after the
// last touch and come back on a tap; a thumbnail grid in two segments
// (0 photos, 1 videos) with a selection mode, select-all, delete and share.
//
// It owns no items: its GxPhotoBrowserDelegate answers counts, items,
// thumbnails and selection flags, fetched lazily into caches that live until
// the next reloadData. Only the current item's picture and its neighbours'
// are kept: moving to a page unloads those further away and, once the
// current picture is there, starts loading the two beside it.
//
// Presented over the main tab screen; its back button closes a page to the
// grid and the grid to the caller (the close handler). It turns with the
// window (the grid too), keeping its bars' look, and turns the window
// upright again as it closes, for the portrait screens below it. The bars
// fade over 0.35 s on the replaceable clock, the tool bar and captions
// sinking 20 points as they go. A browser that was
// once removed from a parent refuses to be added to another (logged, never
// thrown). Main thread only; items load on global blocks and announce their
// end on the main thread (GxPhoto.h), which the browser matches against the
// pages and cells that show that item.
#pragma once

#include "app/playback/album/GxGridViewController.h"
#include "app/screenkit/album/GxPhoto.h"
#include "app/screenkit/album/GxPhotoBrowserDelegate.h"
#include "app/playback/album/GxZoomingScrollView.h"
#include "app/screenkit/Orientation.h"
#include "platform/NotificationCenter.h"

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class ActivityIndicatorView;
class ClockAnimation;
class ClockTimer;
class QVariantAnimation;
class GxMoviePlayer;
class QAbstractButton;
class UIButton;
class UILabel;

class GxPhotoBrowser : public QWidget, public RotationPolicy {
    Q_OBJECT

public:
    static constexpr int kPadding = 10; // the gap each side of a page
    static constexpr int kToolbarHeight = 44;
    static constexpr int kToolbarHeightLandscape = 32;
    static constexpr size_t kMaxRecycledPages = 2;
    static constexpr size_t kNoIndex = GxZoomingScrollView::kNoIndex;
    static constexpr const char *kReuseError = "GxPhotoBrowser Instance Reuse";
    // The bars: their fade, how far the tool bar and captions sink while
    // fading out, their colour and how much of it covers what lies under.
    static constexpr double kControlsFadeSeconds = 0.35;
    static constexpr int kControlsDrop = 20;
    static constexpr double kBarOpacity = 0.9;
    // The busy HUD of the browser's own share: shown when the sheet is still
    // open this long after it was asked for; once shown it stays at least
    // kHUDMinShowSeconds.
    static constexpr double kShareHUDDelaySeconds = 2.0;
    static constexpr double kHUDMinShowSeconds = 1.0;

    explicit GxPhotoBrowser(GxPhotoBrowserDelegate *delegate, QWidget *parent = nullptr);
    ~GxPhotoBrowser() override;

    // --- options (set before the browser is first shown) ---
    void setDisplayActionButton(bool on) { displayActionButton_ = on; }
    void setDisplayNavArrows(bool on) { displayNavArrows_ = on; }
    // Also retitles the Select button ("btnCancel" in selection mode).
    void setDisplaySelectionButtons(bool on);
    void setAlwaysShowControls(bool on) { alwaysShowControls_ = on; }
    void setZoomPhotosToFill(bool on) { zoomPhotosToFill_ = on; }
    void setEnableGrid(bool on) { enableGrid_ = on; }
    void setStartOnGrid(bool on) { startOnGrid_ = on; }
    void setEnableSwipeToDismiss(bool on) { enableSwipeToDismiss_ = on; }
    void setAutoPlayOnAppear(bool on) { autoPlayOnAppear_ = on; }
    void setDelayToHideElements(double seconds) { delayToHideElements_ = seconds; }
    bool displayActionButton() const { return displayActionButton_; }
    bool displayNavArrows() const { return displayNavArrows_; }
    bool displaySelectionButtons() const { return displaySelectionButtons_; }
    bool alwaysShowControls() const { return alwaysShowControls_; }
    bool zoomPhotosToFill() const { return zoomPhotosToFill_; }
    bool enableGrid() const { return enableGrid_; }
    bool startOnGrid() const { return startOnGrid_; }
    bool enableSwipeToDismiss() const { return enableSwipeToDismiss_; }
    bool autoPlayOnAppear() const { return autoPlayOnAppear_; }
    double delayToHideElements() const { return delayToHideElements_; }
    GxPhotoBrowserDelegate *delegate() const { return delegate_; }

    // Clamped to the items (the last one for an index past the end, 0 with
    // none); moves the paging view there.
    void setCurrentPhotoIndex(size_t index);

    // Runs when the back button has closed the browser.
    void setOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }

    // --- items ---
    size_t numberOfPhotos();
    // Null past the end or when the delegate has none.
    GxPhotoPtr photoAtIndex(size_t index);
    GxPhotoPtr thumbPhotoAtIndex(size_t index);
    // The item's picture when loaded; else starts its load and answers null.
    QImage imageForPhoto(const GxPhotoPtr &photo);
    GxCaptionView *captionViewForPhotoAtIndex(size_t index);
    // Unloads every fetched item's picture of the shown set (but the
    // current item's when preserveCurrent) and every thumbnail's.
    void releaseAllUnderlyingPhotos(bool preserveCurrent);

    // --- the grid, segments and editing ---
    // The shown set: 0 photos, 1 videos; counts and items are asked anew,
    // selection mode ends and the action button goes off.
    void changePhotoType(int segment);
    void showSegment(int segment) { changePhotoType(segment); }
    // Select/Cancel: enters or leaves selection mode; every flag is cleared.
    void selectButtonPressed();
    // Select-all: every item of the set checked, or (all checked) none.
    void selectAllPhotos();
    // Deletes the checked items (or the shown page's item) through the
    // delegate, which asks the album; a refused or failed change leaves
    // every list and flag as it was and shows the same items again.
    void deleteButtonPressed();
    // Shares the checked photos (or the shown one) through the delegate, or,
    // when the delegate does not share, the current item's loaded picture and
    // caption through the share sheet (nothing without a loaded picture).
    // The bars then show and stay.
    void actionButtonPressed();
    // The browser's own share sheet is open (until its completion ran).
    bool isShareSheetOpen() const { return shareSheetOpen_; }
    // A page's check button in selection mode.
    void selectedButtonTapped(size_t index);
    // The flag of an item of the shown set; nothing (no) outside selection
    // mode.
    bool photoIsSelectedAtIndex(size_t index);
    void setPhotoSelected(bool selected, size_t index);
    // After a check mark changed on the grid: Delete and the action button
    // follow the selection, select-all's title whether all are checked.
    void updateEditingButtonsForSelection();
    // On a page: the buttons of the item shown (Delete on, the action
    // button on for a photo, select-all off), as the grid leaves them when
    // it opens that page.
    void updateEditingButtonsForPage();
    void switchDeleteButtonMode(bool on);
    // Off: disabled and invisible.
    void switchActionButtonMode(bool on);
    // Off: disabled and invisible; either way titled "pbselectall".
    void switchSelectAllButtonMode(bool on);
    // "pbselectnone" when every item is checked, else "pbselectall".
    void selectAllButtonStatu(bool all);
    // The Select button (the title bar's right item): usable and visible,
    // or disabled and invisible.
    void setSelectButtonUsable(bool on);
    // After a deletion: counts again, leaves selection mode when the set is
    // empty (and, from a page, slides the grid in), clamps the current
    // index and rebuilds pages and grid.
    void resetData();
    // Done: on a page with the grid, the grid slides in; on the grid (or
    // without one) the browser closes.
    void doneButtonPressed();
    void back() { doneButtonPressed(); }
    // Slides the grid in over the pages (0.3 s when animated), reopening it
    // at the offset it had when it last slid out.
    void showGrid(bool animated = true);
    void showGridAnimated() { showGrid(true); }
    // Slides the grid out to the page of the current index.
    void hideGrid();
    // Counts again, empties the caches and lays out pages and grid again.
    void reloadData();
    // The grid while it is shown (also during its slide in), else null.
    GxGridViewController *gridController() const { return gridController_; }
    // The grid's visible cells in index order (object name "albumCell",
    // property "index"; "selected" while its flag is set).
    std::vector<QWidget *> cells() const;
    // The grid slides in or out.
    bool isGridSliding() const;

    // --- paging ---
    void showNextPhotoAnimated(bool animated);
    void showPreviousPhotoAnimated(bool animated);
    void gotoNextPage() { showNextPhotoAnimated(false); }
    void gotoPreviousPage() { showPreviousPhotoAnimated(false); }
    // Ignored past the end; re-arms the hide timer in every case.
    void jumpToPageAtIndex(size_t index, bool animated);
    void tilePages();
    bool isDisplayingPageForIndex(size_t index) const;
    GxZoomingScrollView *pageDisplayedAtIndex(size_t index) const;
    GxZoomingScrollView *pageDisplayingPhoto(const GxPhotoPtr &photo) const;
    std::vector<GxZoomingScrollView *> visiblePages() const;
    size_t recycledPageCount() const { return recycledPages_.size(); }
    void didStartViewingPageAtIndex(size_t index);
    void loadAdjacentPhotosIfNecessary(const GxPhotoPtr &photo);
    void updateVisiblePageStates();
    void updateNavigation();
    // The paging view's content offset; setting it scrolls (tiles, follows
    // the page under the middle).
    QPointF pagingContentOffset() const;
    void setPagingContentOffset(QPointF offset);
    QWidget *pagingScrollView() const;
    // A drag on a page that the page does not use: the paging view follows
    // it and settles on a page when it ends (dx: how far the finger moved
    // left overall).
    void pagingWillBeginDragging();
    void pagingDragBy(double dx);
    void pagingEndDragging(double dx);

    // --- frames (paging view's or browser's coordinates) ---
    QRect frameForPagingScrollView() const;
    QRect frameForPageAtIndex(size_t index) const;
    QSize contentSizeForPagingScrollView() const;
    QPointF contentOffsetForPageAtIndex(size_t index) const;
    QRect frameForCaptionView(GxCaptionView *caption, size_t index) const;
    QRect frameForSelectedButton(QWidget *button, size_t index) const;
    QRect frameForPlayButton(QWidget *button, size_t index) const;

    // --- bars ---
    // Forced shown with no items, on the grid and with alwaysShowControls.
    // Animated: the title bar fades, the tool bar, the captions fade while
    // sinking by kControlsDrop (or rise from there); the pages' check
    // buttons follow the title bar. areControlsHidden answers the state
    // asked for at once; a bar is hidden (takes no tap) once it faded out.
    void setControlsHidden(bool hidden, bool animated, bool permanent);
    void hideControlsAfterDelay();
    void cancelControlHiding();
    bool areControlsHidden() const { return controlsHidden_; }
    void hideControls() { setControlsHidden(true, true, false); }
    void showControls() { setControlsHidden(false, true, false); }
    void toggleControls() { setControlsHidden(!areControlsHidden(), true, false); }
    bool areControlsFading() const;
    // How opaque a bar or caption is drawn now: 0 hidden ... 1.
    static double alphaOf(const QWidget *view);
    // The tool bar's frame when shown (the landscape height when wider than
    // high).
    QRect frameForToolbar() const;

    // --- the bars' look ---
    struct BarAppearance {
        QColor barTint; // the bar's colour, opaque
        QColor tint; // its titles and buttons
        bool translucent = false; // what lies under shows through
        bool operator==(const BarAppearance &) const = default;
    };
    // What the title bar and the tool bar look like now, read from them.
    BarAppearance titleBarAppearance() const;
    BarAppearance toolbarAppearance() const;
    // Every orientation: the window may turn while the browser is on top.
    bool mayRotateTo(InterfaceOrientation) const override { return true; }

    // --- the busy HUD (made on first use, over the whole browser) ---
    void showProgressHUDWithMessage(const QString &message);
    void hideProgressHUD(bool animated);
    // Null until first shown; visible while shown.
    QWidget *progressHUD() const;
    // The pages' delayed request to toggle the bars, and its withdrawal.
    void performToggleControlsAfterDelay(double seconds);
    void cancelDelayedCalls();
    bool hasDelayedToggle() const;

    // --- parents: a browser once removed from one is never added again ---
    // False (and logged) when refused.
    bool willMoveToParentViewController(QWidget *parent);
    void didMoveToParentViewController(QWidget *parent);
    // Both around setParent; false and nothing changed when refused.
    bool moveToParentViewController(QWidget *parent);

    int segment() const { return segment_; }
    int segmenIndex() const { return segment_; }
    bool selectionMode() const { return displaySelectionButtons_; }
    bool showingGrid() const { return gridController_ != nullptr; }
    size_t currentIndex() const { return currentIndex_; }
    UILabel *titleLabel() const { return title_; }
    QWidget *titleBar() const { return titleBar_; }
    QWidget *toolbar() const { return toolbar_; }
    UIButton *btnPhotos() const { return btnPhotos_; }
    UIButton *btnVideos() const { return btnVideos_; }
    UIButton *btnSelect() const { return btnSelect_; }
    UIButton *btnSelectAll() const { return btnSelectAll_; }
    UIButton *btnDelete() const { return btnDelete_; }
    UIButton *btnAction() const { return btnAction_; }
    UIButton *previousButton() const { return previousButton_; }
    UIButton *nextButton() const { return nextButton_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    class PagingView;
    // Builds what the options ask for, once, before the first layout.
    void viewDidLoad();
    void performLayout();
    void layoutVisiblePages();
    void scrollViewDidScroll();
    void configurePage(GxZoomingScrollView *page, size_t index);
    GxZoomingScrollView *dequeueRecycledPage();
    void handleLoadingDidEnd(const GxPhotoPtr &photo);
    std::vector<GxPhotoPtr> &itemCache();
    void refreshControls();
    void reloadGrid();
    // Removes every page and what lies on it (then tiles again).
    void removeAllPages();
    void rebuildPages();
    // Ends a running slide of the grid at once, with its completion.
    void finishSlide();
    // Where the grid's view lies when shown; off-screen by h up or down.
    QRect frameForGrid(int shift) const;
    void slide(QWidget *grid, QRect gridTo, QRect pagingTo, bool animated, std::function<void()> done);
    void setBarItemUsable(UIButton *button, bool on);
    void setNavBarAppearance();
    void shareCurrentItem();
    void layoutViews();
    void placeOnPaging(QWidget *view, const QRect &frame);

    GxPhotoBrowserDelegate *delegate_; // not owned; outlives the browser
    std::function<void()> onClose_;

    // options
    bool displayActionButton_ = true;
    bool displayNavArrows_ = false;
    bool displaySelectionButtons_ = false;
    bool alwaysShowControls_ = false;
    bool zoomPhotosToFill_ = true;
    bool enableGrid_ = true;
    bool startOnGrid_ = true;
    bool enableSwipeToDismiss_ = true;
    bool autoPlayOnAppear_ = false;
    double delayToHideElements_ = 5;

    // items: one slot per item of the shown set, null until fetched
    size_t photoCount_ = kNoIndex; // kNoIndex until counted
    std::vector<GxPhotoPtr> photos_;
    std::vector<GxPhotoPtr> thumbPhotos_;
    std::vector<GxPhotoPtr> videos_;
    std::vector<GxPhotoPtr> thumbVideos_;

    // pages
    PagingView *pagingScrollView_ = nullptr;
    std::set<GxZoomingScrollView *> visiblePages_;
    std::set<GxZoomingScrollView *> recycledPages_; // hidden, kept for reuse
    size_t currentIndex_ = 0;
    size_t previousPageIndex_ = kNoIndex;
    QSize previousLayoutBounds_;
    bool performingLayout_ = true;
    bool viewLoaded_ = false;
    bool viewIsActive_ = false;
    bool hasBelongedToViewController_ = false;
    double dragStartX_ = 0; // the paging offset when a drag began

    // bars and grid
    QPointer<GxGridViewController> gridController_;
    QPointer<QVariantAnimation> slideAnimation_;
    std::function<void()> slideDone_; // the running slide's completion
    QPointF currentGridContentOffset_; // y kNoOffset until the grid first slid out
    bool viewHasAppearedInitially_ = false;
    bool controlsHidden_ = false;
    int segment_ = 0;
    ClockTimer *controlVisibilityTimer_;
    ClockTimer *delayedToggle_;
    ClockAnimation *barsFade_;
    // The browser's own share: the sheet open now, and which one (a late
    // completion or HUD check of an earlier sheet changes nothing).
    bool shareSheetOpen_ = false;
    uint64_t shareSheet_ = 0;
    QPointer<QWidget> progressHUD_;
    double progressHUDShownAt_ = 0; // on the replaceable clock
    uint64_t progressHUDShow_ = 0; // the showing a delayed hide belongs to
    QWidget *titleBar_;
    UILabel *title_;
    UIButton *btnBack_;
    UIButton *btnPhotos_;
    UIButton *btnVideos_;
    QWidget *toolbar_;
    UIButton *btnSelect_;
    UIButton *btnSelectAll_;
    UIButton *btnDelete_;
    UIButton *btnAction_;
    UIButton *previousButton_ = nullptr;
    UIButton *nextButton_ = nullptr;
    platform::NotificationCenter::Token loadingObserver_;

    // ===== video playback (GxPhotoBrowser_Video.cpp) =====
public:
    // A page's play button: plays that page's video unless a movie is current.
    void playButtonTapped(QAbstractButton *button);
    // Asks the item at index for its video file and plays it; an item with
    // none only hides the loading indicator.
    void playVideoAtIndex(size_t index);
    // The movie finished (reason: GxMoviePlayer::FinishReason); the player is
    // dismissed 0.4 s later, 1.0 s after a playback error.
    void videoFinishedCallback(GxMoviePlayer *player, int reason);
    // Forgets the current movie and its loading indicator.
    void clearCurrentVideo();
    void setVideoLoadingIndicatorVisible(bool visible, size_t index);
    void positionVideoLoadingIndicator();
    // Who runs the delayed dismissal of a finished movie (seconds, block);
    // the replaceable clock's single shot unless a test sets another.
    using VideoDelay = std::function<void(double seconds, std::function<void()> block)>;
    void setVideoDismissDelay(VideoDelay delay) { videoDismissDelay_ = std::move(delay); }
    GxMoviePlayer *currentVideoPlayer() const;
    size_t currentVideoIndex() const { return currentVideoIndex_; }
    QWidget *videoLoadingIndicator() const;
    static constexpr double kVideoDismissDelay = 0.4;
    static constexpr double kVideoErrorDismissDelay = 1.0;

private:
    void playVideo(const QUrl &url, size_t index);
    QPointer<GxMoviePlayer> currentVideoPlayer_;
    size_t currentVideoIndex_ = kNoIndex;
    QPointer<ActivityIndicatorView> currentVideoLoadingIndicator_;
    uint64_t videoRequest_ = 0; // the URL request whose answer may still play
    VideoDelay videoDismissDelay_;
    // ===== end of video playback =====
};
