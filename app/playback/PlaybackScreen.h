// What the two recording playback screens (FilePlaybackViewController on the
// live player, PanoPlaybackController on the panorama player) do alike: one
// list of recordings played one entry at a time, from a device's memory card
// (with its login handle) or from cloud storage (with the cloud account and
// the device); the top bar with the back button, the file name, the seek
// slider that follows the playing position, and the bottom bar with
// snapshot, previous, play/stop, next and sound.
//
// The twins differ only in their player (reached through the hooks below),
// their portrait layout and what the panorama screen adds; everything here
// is shared. One instance per opener, reused for every list it hands over
// (PlaybackScreens keeps one of each).
//
// Playing: a start enters playing only when there is something to play (a
// device start needs a login handle, both need an entry inside the list);
// otherwise the screen stays stopped and says "noticePlaybackNoFile". A
// progress report moves the slider unless the finger is on it or it belongs
// to another seek (its id differs from the last seek's; id 0 is the player
// saying that a seek has been played through, see onProgressChange); 100 stops the
// playback, puts the slider back to 0 and switches it off, and nothing moves
// on to the next entry. A release on the track seeks (the player seeks only
// for 1 to 99); a release away from it does not. A recording that no
// connection could open for a while (a cloud storage address of an earlier
// run, a peer that refuses or says nothing) stops the screen with
// "noticePlaybackUnreachable".
//
// Landscape: the picture fills the screen; turning hides the bars, a tap on
// the picture shows or hides them, and ten ticks of the one-second timer
// after the last tap or layout hide them again. In portrait they stay.
//
// The players follow "ON_RESIGN_ACTIVE" and "ON_BECOME_ACTIVE" themselves
// (they halt their workers and later resume the file they were playing), so
// the screens do not forward the notices a second time.
//
// Main thread only; the snapshot asks for its picture from a worker through
// the main queue (PlayerScreen::snapshotToAlbum).
#pragma once

#include "WQSDK/connect/LoginHandle.h"
#include "WQSDK/player/PlaybackDelegate.h"
#include "WQSDK/settings/RecFileInfo.h"
#include "app/cloud/CLDUser.h"
#include "app/screenkit/Orientation.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct MediaPlayerCore;
class GestureRecognizer;
class PlaybackSlider;
class QLabel;
class TwoButtonAlertView;
class UIButton;
class UIImageView;
class UILabel;

using RecFileList = std::vector<std::shared_ptr<RecFileInfo>>;

class PlaybackScreen : public QWidget, public PlaybackDelegate, public RotationPolicy {
    Q_OBJECT
public:
    // A recording turns with the device, as the live view does: the
    // landscape layout is full screen with bars that hide.
    bool mayRotateTo(InterfaceOrientation) const override { return true; }

    static constexpr int kTicksAfterTap = 10;      // the landscape bars' life after a tap or layout
    static constexpr int kTicksAtLoad = 8;
    static constexpr double kTopBar = 44;
    static constexpr double kSliderRow = 31;
    static constexpr double kBottomBar = 100;
    static constexpr const char *kNothingToPlay = "noticePlaybackNoFile";
    static constexpr const char *kUnreachable = "noticePlaybackUnreachable";

    ~PlaybackScreen() override;

    // --- hand-over and starting ---
    // A device's recordings with its login handle; a null list changes nothing.
    void SetPlayList(const RecFileList *list, const std::shared_ptr<LoginHandle> &handle, int index);
    // Recordings kept in cloud storage, with the account and the device they
    // belong to; the login handle stays as it was.
    void setList(const RecFileList &list, int index, const CLDUser &user, const std::shared_ptr<WQDevice> &device);
    // Starts the current entry from the device's card (area is not used).
    void StartPlayInArea(int area = 0);
    // Starts the current entry from cloud storage (area is not used).
    void startPlayCloudFileInArea(int area = 0);
    void StopPlay();
    // Cuts the screen loose from its tick timer and the tap on the picture
    // (an owner letting the screen go calls it first).
    void tearDown();
    // Called when the screen has closed itself (back button); may be empty.
    void setOnClosed(std::function<void()> closed) { onClosed_ = std::move(closed); }

    // --- PlaybackDelegate (main thread) ---
    void onProgressChange(int percent, int timeIndexID) override;
    // The player gave the recording up (nothing opened it for a while): the
    // screen stops and says so, rather than spin on without a word.
    void onPlaybackUnreachable() override;

    // --- actions ---
    void onBackAnStopClick();
    void onPlayAndStopClick();
    void onPlayPrevClick();
    void onPlayNextClick();
    void onSoundEnableClick();
    void onScreenShotClick();
    void onSliderTouchDown();
    void TouchUpInside();
    void TouchUpOutside();
    void TouchCancel();
    void onAlertButtonClick(QWidget *sender);
    void onPlayAreaClick();
    // One tick of the one-second timer (tests tick it themselves).
    void onTickCountTimer();
    // Lays the screen out for its size and orientation, with the texts of
    // the language loaded now.
    void viewWillLayoutSubviews();

    // --- state, for the owner and tests ---
    bool isPlaying() const { return isPlaying_; }
    bool isPlayingCloudFile() const { return isPlayingClouldFile; }
    bool soundEnable() const { return m_bSoundEnable; }
    bool isBackAlertShow() const { return isBackAlertShow_; }
    bool isEditingSlider() const { return isEditingSlider_; }
    bool barsShown() const { return barsShown_; }
    int fileSelectedIndex() const { return nFileSelectedIndex; }
    int playIndexId() const { return nPlayIndexId; }
    int toolViewShowTickCount() const { return nToolViewShowTickCount; }
    const RecFileList &recFileList() const { return recFileList_; }
    const std::shared_ptr<LoginHandle> &loginHandle() const { return lLoginHandel; }
    bool isLandscape() const { return width() > height(); }
    QTimer &tickTimer() { return toolViewShowTickCountTimmer; }
    TwoButtonAlertView *backAlert() const;

    QWidget *topView() const { return topView_; }
    UIButton *btnBackToList() const { return btnBackToList_; }
    UILabel *headerNote() const { return headerNote_; }
    QWidget *imagePlayView() const { return imagePlayView_; }
    QWidget *vRecFileNameView() const { return vRecFileNameView_; }
    UILabel *lblRceFileName() const { return lblRceFileName_; }
    QWidget *vSliderContainer() const { return vSliderContainer_; }
    PlaybackSlider *playSlider() const { return playSlider_; }
    QWidget *bottomView() const { return bottomView_; }
    UIButton *btnScreenShot() const { return btnScreenShot_; }
    UIButton *btnPlayPrev() const { return btnPlayPrev_; }
    UIButton *btnStopAndPlay() const { return btnStopAndPlay_; }
    UIButton *btnPlayNext() const { return btnPlayNext_; }
    UIButton *btnSoundEnable() const { return btnSoundEnable_; }
    QWidget *vPlayBackAlertView() const { return vPlayBackAlertView_; }
    UIButton *btnAlertOK() const { return btnAlertOK_; }
    UIButton *btnAlertCancel() const { return btnAlertCancel_; }

protected:
    explicit PlaybackScreen(const QString &objectName, QWidget *parent);
    // The rest of loading, once the subclass has made its player.
    void viewDidLoad();

    // --- the player (the twins differ here) ---
    virtual QWidget *player() const = 0;
    virtual void playerSetDelegate(PlaybackDelegate *delegate) = 0;
    virtual void playerSetAudio(bool on) = 0;
    virtual void playerStopPlayBack() = 0;
    virtual void playerStartDevice(const std::shared_ptr<LoginHandle> &handle, const RecFileInfo &file) = 0;
    // What comes before a cloud start (the live player ends its cloud
    // playback; the panorama player's cloud start does that itself).
    virtual void playerBeforeCloudStart() = 0;
    virtual void playerStartCloud(const CLDUser &user, const WQDevice &device, const RecFileInfo &file) = 0;
    virtual int playerSeek(int percent) = 0;
    // The player's core: its current picture is the snapshot.
    virtual std::shared_ptr<MediaPlayerCore> playerCore() = 0;
    // After previous or next has started the new entry.
    virtual void afterStepStart() {}
    // The confirmed back question (not the one shown again after a turn).
    virtual void onConfirmedBack() {}
    // The sound button's images for the switch in portrait: normal, highlighted.
    virtual std::pair<const char *, const char *> portraitSoundImages(bool on) const;
    // viewWillLayoutSubviews.
    virtual void layoutScreen() = 0;

    // --- shared pieces of layout ---
    // The top bar, back button and title across width w.
    void layoutTopBar(double w);
    // The five buttons in the bottom bar (container bounds w x h) with
    // s = (min(W, H) - 60) / 5 of the screen.
    void layoutButtons(double w, double h, double s);
    // Landscape: the bars at their shown or hidden places, the tick count
    // back to ten; entering landscape starts them hidden.
    void layoutLandscapeBars(double w, double h);
    // Colours and button images for the orientation.
    void applyLook(bool landscape);

    // The current entry, or null when the index lies outside the list.
    const RecFileInfo *currentFile() const;
    void showFileName();
    void showToast(const char *key);

    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

    // --- state (names as the screens have always called them) ---
    RecFileList recFileList_;
    int nFileSelectedIndex = 0;
    std::shared_ptr<LoginHandle> lLoginHandel;
    std::optional<CLDUser> user_;
    std::shared_ptr<WQDevice> device_;
    bool isPlayingClouldFile = false;
    bool isPlaying_ = false;
    int nPlayIndexId = 0;
    bool isEditingSlider_ = false;
    bool m_bSoundEnable = true;
    bool isBackAlertShow_ = false;
    bool barsShown_ = true;       // the landscape bars stand at their shown places
    bool laidOut_ = false;
    bool lastLandscape_ = false;
    int nToolViewShowTickCount = 0;
    QRectF m_rectNormal{0, 0, 320, 240};
    QTimer toolViewShowTickCountTimmer;
    GestureRecognizer *gesture_ = nullptr;
    QPointF touchStart_;
    bool touchMoved_ = false;
    QPointer<TwoButtonAlertView> backAlert_;
    std::function<void()> onClosed_;

    // --- views ---
    QWidget *topView_ = nullptr;
    UIButton *btnBackToList_ = nullptr;
    UILabel *headerNote_ = nullptr;
    QWidget *imagePlayView_ = nullptr;
    QWidget *vRecFileNameView_ = nullptr;
    UIImageView *imgRecFileIconView_ = nullptr;
    UILabel *lblRceFileName_ = nullptr;
    QWidget *vSliderContainer_ = nullptr;
    PlaybackSlider *playSlider_ = nullptr;
    QWidget *bottomView_ = nullptr;
    QWidget *vButtonsContainer_ = nullptr;
    UIButton *btnScreenShot_ = nullptr;
    UIButton *btnPlayPrev_ = nullptr;
    UIButton *btnStopAndPlay_ = nullptr;
    UIButton *btnPlayNext_ = nullptr;
    UIButton *btnSoundEnable_ = nullptr;
    QWidget *vPlayBackAlertView_ = nullptr;
    QLabel *lnlAlertNotice_ = nullptr;
    UIButton *btnAlertOK_ = nullptr;
    UIButton *btnAlertCancel_ = nullptr;

private:
    // Common to both starts; false (stopped, with the notice) when there is
    // nothing to play.
    bool beginStart(bool cloud);
    void enterPlaying();
    // Stopped: play images, no delegate, slider at 0 and off.
    void enterStopped();
    void onFinish();
    void startCurrent();
    void stepTo(int index);
    void showStopAlert(bool afterRotation);
    void closeScreen();
    void setPlayImages();
    void setSoundImages();
    void setBarsShown(bool shown);
};
