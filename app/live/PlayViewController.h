// The live-view screen for ordinary (non-fisheye) cameras: the first channel
// of a device's live stream in the player view, the top bar with the
// device's name and the back button, and the tool panel (quality, sound,
// flip, presets, PTZ, snapshot, talk-back, recording).
//
// One instance lives for the whole run (its owner gives it a parent before
// presenting it); each opening hands it a new login handle (SetLoginParam),
// presents it and starts it (StartPlay). It closes itself through the back
// button and tells its PlayDelegate.
//
// Portrait: the picture under the top bar, the tool panel below it, always
// shown. Landscape: the picture fills the screen; a tap shows the tool panel
// and the quality panel, which hide again on a tap or after ten ticks of the
// one-second timer. The screen does not turn while recording or talking.
//
// Every operation runs on the main thread. The PTZ loop runs on a global
// queue and reads only the shared PtzState (atomics); its commands come back
// to the main queue.
#pragma once

#include "WQSDK/connect/LoginHandle.h"
#include "app/live/PresetPanel.h"
#include "app/live/PtzPad.h"
#include "app/live/TalkButton.h"
#include "app/screenkit/Orientation.h"
#include "app/stores/DataBaseManager.h"
#include "platform/NotificationCenter.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <vector>
#include <memory>

class DataBaseManager;
class PlayDelegate;
class TwoButtonAlertView;
class UIButton;
class UIImageView;
class UILabel;
class ClockTimer;
class UIWQMiniImageButton;
class UIWQMicPhoneView;
class UIPTZLocationNote;
struct PTZXPicture;
class WQMediaPlayer;

class PlayViewController : public QWidget, public RotationPolicy {
    Q_OBJECT

public:
    // The quality values of nStreamType.
    static constexpr int kStreamSmooth = 0;
    static constexpr int kStreamHD = 1;
    static constexpr int kTicksAfterTap = 10;

    // The PTZ pad's held arrows and loop generation, and how its loop waits.
    using PtzState = PtzPad::State;
    using LoopWait = PtzPad::LoopWait;

    explicit PlayViewController(QWidget *parent = nullptr);
    ~PlayViewController() override;

    // --- opening, playing, closing ---
    void setPlayDelegate(PlayDelegate *delegate) { playDelegate_ = delegate; }
    void SetLoginParam(const std::shared_ptr<LoginHandle> &handle);
    // Starts the stream of channel 0 (both arguments are ignored).
    void StartPlay(int channel = 1, int area = 0);
    // Stops the stream; with saveFace, keeps the current picture as the
    // device's face picture first.
    void StopPlay(bool saveFace);
    void SavePlayScreenShot();
    void SaveSettings();
    void GetSettings();
    // The sound switch both live views share ("sound_enable"; missing: on).
    void onBackAnStopClick();
    void onApplicationDidBecomeActiveHandle();
    void onApplicationWillResignActiveHandle();

    // --- tool bars, quality, sound, flip, layout ---
    void initInferface();
    void onImageQLClick();
    void onImageQLSelectClick(UIButton *sender);
    void SoundEnableClick();
    void onReverseImageClick();
    void handelTap() { onPlayAreaClick(); }
    void onPlayAreaClick();
    void onTickCountTimer();
    void setPlayViewOrentation();
    void showLanPTZXButton(bool show);
    bool mayRotateTo(InterfaceOrientation orientation) const override;

    // --- recording ---
    // Starts a recording into the documents folder, or stops the running one
    // and hands the file to the album once the writer has closed it.
    void onRecordingClick();
    void SetbtnEnable(bool enable);
    static void deleteTempVideoWithPath(const QString &path);
    // Where the last recording was written (empty before the first).
    QString recordingPath() const { return strurl; }
    // The file name a recording started now would get (unique in the folder).
    QString newRecordingPath() const;

    // --- PTZ pad ---
    using Arrow = PtzPad::Arrow;
    void showPTZPanel();
    void SetHiddenPTZPanel();
    // A touch on an arrow of the pad: began, moved or ended.
    void arrowTouch(Arrow arrow, int phase);
    QWidget *ptzPanel() const { return ptzPad_; }
    UIImageView *arrowView(Arrow arrow) const;

    // --- talk-back and snapshot ---
    // How the screen waits before acting later (the talk-back's 0.4 s);
    // tests run it at once. Empty: a timer on the main thread.
    using Delay = TalkButton::Delay;
    void setDelay(Delay delay) { talk_->setDelay(std::move(delay)); }
    void micTouchBegan();
    void micTouchMoved();
    void micTouchEnded();
    bool isAudioRecording() const { return talk_->isAudioRecording(); }
    void onScreenShotClick();
    void screenShot();

    // --- presets ---
    void canShowPTZLocationSetting();
    void onShowPTZLocationSettingView();
    void onHidePTZLocationSettingView();
    void topMoreStatChange(bool = false);
    void onPTZXLocatingClick(int tag);
    void onPTZXSettingClick(int tag);
    void ptzcxSet(int presetID);
    bool updatePTZXPic(int presetID, const QImage &image);
    void initPTZXUI();
    QWidget *presetPanel() const { return presetPanel_; }
    QWidget *presetContainer() const { return presetPanel_->container(); }
    QWidget *presetListContent() const { return presetPanel_->listContent(); }
    UIPTZLocationNote *presetTile(int number) const { return presetPanel_->tile(number); }
    const PTZXPictureList &presetPictures() const { return presetPanel_->pictures(); }

    // --- PTZ ---
    enum class PanState { Began, Changed, Ended };
    // A swipe over the picture (translation in points since it began).
    void handlePan(PanState state, QPointF translation);
    // A pinch's scale since it began (Ctrl+wheel on a desktop).
    void handlePinch(double scale);
    // Pan direction codes.
    static constexpr long kPanNone = 0, kPanUp = 1, kPanDown = 2, kPanRight = 3, kPanLeft = 4;
    static constexpr double kPanThreshold = 20; // points before a swipe has a direction
    long determineCameraDirectionIfNeeded(QPointF translation);
    int getStep(QPointF translation) const;
    long panDirection() const { return direction; }
    int lastStep() const { return nStep; }
    void startPtzCtrlThread();
    void setLoopWait(LoopWait wait) { ptzPad_->setLoopWait(std::move(wait)); }

    // --- state, for the owner and for tests ---
    const std::shared_ptr<LoginHandle> &loginParam() const { return _loginParam; }
    WQMediaPlayer *mediaPlayer() const { return mediaPlayer_; }
    bool isPlaying() const { return isPlaying_; }
    bool isRecording() const { return isRecording_; }
    bool isBackAlertShow() const { return isBackAlertShow_; }
    bool soundEnable() const { return m_bSoundEnable; }
    int streamType() const { return nStreamType; }
    bool isReverse() const { return isReverse_; }
    int toolViewShowTickCount() const { return nToolViewShowTickCount; }
    bool isLandscape() const;
    QRectF rectNormal() const { return m_rectNormal; }
    QRectF rectFull() const { return m_rectFull; }
    TwoButtonAlertView *backAlert() const;
    const std::shared_ptr<PtzState> &ptzState() const { return ptzPad_->state(); }

    UILabel *headerNote() const { return headerNote_; }
    QWidget *topView() const { return topView_; }
    QWidget *bottomView() const { return bottomView_; }
    QWidget *imagePlayView() const { return imagePlayView_; }
    QWidget *playBottomView() const { return PlayBottomView_; }
    QWidget *qlPanel() const { return vQLPanel_; }
    UIButton *btnBackToList() const { return btnBackToList_; }
    UIButton *btnSoundEnable() const { return btnSoundEnable_; }
    UIButton *btnImgQL() const { return btnImgQL_; }
    UIButton *btnQualityHD() const { return btnQualityHD_; }
    UIButton *btnQualitySmooth() const { return btnQualitySmooth_; }
    UIWQMiniImageButton *btnReverseImage() const { return btnReverseImage_; }
    UIWQMiniImageButton *btnScreenShot() const { return btnScreenShot_; }
    UIWQMiniImageButton *btnStartRecord() const { return btnStartRecord_; }
    UIWQMiniImageButton *btnShowMore() const { return btnShowMore_; }
    UIWQMiniImageButton *btnShowPTZ() const { return btnShowPTZ_; }
    UILabel *lblPTZNotice() const { return lblPTZNotice_; }
    // How long the swipe hint shows after a start, on the replaceable clock.
    static constexpr double kPtzHintSeconds = 5;
    QWidget *lanPTZXButton() const { return vPTZXLanBtnContanner_; }
    UIWQMicPhoneView *btnMicView() const { return talk_->view(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void viewDidLoad();
    void didRotate();
    void restartForQuality();
    void showStopAlert(bool afterRotation);
    void closeScreen();
    void placePlayerInRect();
    void setSoundImages();
    void hideLandscapeBars();
    void showToast(const char *key);
    void sendPtzCommand(bool left, bool right, bool up, bool down, int step);
    void stopRecording(const char *savedKey);
    void stopRecordingForClose();
    void recordingFinished(const QString &path, bool complete);
    void setRecordButtonIdle(bool idle);
    void buildTools();
    void setTalkLocks(bool talking);

    std::shared_ptr<LoginHandle> _loginParam;
    PlayDelegate *playDelegate_ = nullptr;
    std::unique_ptr<DataBaseManager> databaseManager;
    bool isPlaying_ = false;
    bool isBackAlertShow_ = false;
    bool m_bSoundEnable = true;
    int nStreamType = kStreamSmooth;
    bool isReverse_ = false;
    bool isRecording_ = false;
    QString strurl;
    // Recordings stopped by the user whose file goes to the album once the
    // writer reports it closed: path -> key of the toast after the save.
    std::map<QString, const char *> pendingAlbumSaves_;
    QRectF m_rectNormal{0, 0, 320, 240};
    QRectF m_rectFull{0, 0, 320, 240};
    QTimer toolViewShowTickCountTimmer;
    int nToolViewShowTickCount = 8;
    bool isPTZLeft = false, isPTZRight = false, isPTZUP = false, isPTZDown = false; // the last command
    int nStep = 0;
    long direction = kPanNone;
    double fStepDistance = 320.0 / 3; // the screen's shorter side / 3
    bool lastLandscape_ = false;
    static constexpr double kTapSlop = 10; // points a touch may move and still be a tap
    QPointF touchStart_;
    bool touchMoved_ = false;
    bool laidOut_ = false;
    QPointer<TwoButtonAlertView> backAlert_;

    // views (children)
    WQMediaPlayer *mediaPlayer_ = nullptr;
    QWidget *vScreenShotView_ = nullptr;
    QWidget *topView_ = nullptr;
    UIImageView *ivTopViewBg_ = nullptr;
    UILabel *headerNote_ = nullptr;
    UIButton *btnBackToList_ = nullptr;
    QWidget *imagePlayView_ = nullptr;
    UIImageView *ivImagePlayViewBg_ = nullptr;
    QWidget *bottomView_ = nullptr;
    QWidget *ivBottomViewBg_ = nullptr;
    QWidget *PlayBottomView_ = nullptr;
    UIButton *btnSoundEnable_ = nullptr;
    UIButton *btnPreviousCam_ = nullptr;
    UIButton *btnNextCam_ = nullptr;
    UIButton *btnImgQL_ = nullptr;
    UIWQMiniImageButton *btnShowMore_ = nullptr;
    UIWQMiniImageButton *btnShowPTZ_ = nullptr;
    UIWQMiniImageButton *btnScreenShot_ = nullptr;
    UIWQMiniImageButton *btnReverseImage_ = nullptr;
    UIWQMiniImageButton *btnStartRecord_ = nullptr;
    UIWQMiniImageButton *btnBack_ = nullptr;
    QWidget *vQLPanel_ = nullptr;
    QWidget *ivQLPanelSpiter_ = nullptr;
    UIButton *btnQualityHD_ = nullptr;
    UIButton *btnQualitySmooth_ = nullptr;
    UILabel *lblPTZNotice_ = nullptr;
    // The hint shows for a while after a start, not for the whole view: it
    // lies over the picture, where the notices (a snapshot's) show too.
    ClockTimer *ptzHintTimer_ = nullptr;
    bool ptzHintUp_ = false;
    void endPtzHint();
    QWidget *vPTZXLanBtnContanner_ = nullptr;
    UIButton *btnPTZXLan_ = nullptr;

    PtzPad *ptzPad_ = nullptr;
    TalkButton *talk_ = nullptr;
    QPointer<QWidget> screenShotHUD_;
    PresetPanel *presetPanel_ = nullptr;

    platform::NotificationCenter::Token becomeToken_;
    platform::NotificationCenter::Token resignToken_;
};
