// The live-view screen of fisheye (panorama) cameras, the twin of
// PlayViewController: the first channel's stream de-warped by the panorama
// player, the picture's time in a label, a view-mode picker and a
// mount-type picker, the sound switch, the snapshot, hold-to-talk, the
// preset panel (opened from the top bar), and a record toggle in the top bar
// that records through the player. The PTZ pad is laid out but never shown
// (dragging moves the de-warped view); its loop runs with play all the same.
//
// One instance for the run; each opening hands it a login handle
// (SetLoginParam; camera type 1 or 2 is the mount type), presents it and
// starts it. It always plays stream type 1. Portrait: the picture between
// the top bar and the bottom bar. Landscape: only the picture and its time;
// mount type 2 switches the renderer to mode 12 there, and with mount type 1
// a tap toggles the view-mode picker on the picture, which closes itself
// five ticks of the one-second timer after the last tap. The screen turns
// except while the talk button is held. Main thread only.
#pragma once

#include "WQSDK/connect/LoginHandle.h"
#include "app/live/PresetPanel.h"
#include "app/live/PtzPad.h"
#include "app/live/TalkButton.h"
#include "app/screenkit/Orientation.h"
#include "platform/NotificationCenter.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class CamTypePopView;
class DataBaseManager;
class PanoModeView;
class PlayDelegate;
class QLabel;
class TwoButtonAlertView;
class UIWQMicPhoneView;
class UIButton;
class UILabel;
class UIWQMiniImageButton;
class WQPanoPlayer;

class PanoPlayViewController : public QWidget, public RotationPolicy {
    Q_OBJECT

public:
    static constexpr int kStreamType = 1;          // the only stream this screen plays
    static constexpr int kLandscapeMode = 12;      // mount type 2 in landscape
    static constexpr int kPickerTicks = 5;         // the landscape picker's life after a tap
    static constexpr int kAddTypeDemo = 13;        // the demonstration device: no flip

    explicit PanoPlayViewController(QWidget *parent = nullptr);
    ~PanoPlayViewController() override;

    // --- opening, playing, closing ---
    void setPlayDelegate(PlayDelegate *delegate) { playDelegate_ = delegate; }
    void SetLoginParam(const std::shared_ptr<LoginHandle> &handle);
    void StartPlay(int channel = 1, int area = 0); // both ignored: channel 0, stream type 1
    // Stops the stream; with saveFace, keeps the current picture as the
    // device's face picture first (not for the demonstration device).
    void StopPlay(bool saveFace);
    void onBackAnStopClick();

    // --- view mode and mount type ---
    // The pickers, made on first use; each call lays them out for now.
    PanoModeView *panoModeView();
    CamTypePopView *camtypePopView();
    void onImageQLClick();          // the view-mode button
    void ShowCamtypeSettingView();  // the mount-type button
    void panoModeButtonPressed(UIButton *sender);
    void panoCamtypeModeButtonPressed(UIButton *sender);
    void ResetPopviewStatu();
    void handelTap() { onPlayAreaClick(); }
    void onPlayAreaClick();
    // One tick of the one-second timer (tests tick it themselves).
    void onTickCountTimer();

    // --- sound and snapshot ---
    // Turns the received sound on or off at once and keeps the choice for
    // both live views.
    void SoundEnableClick();
    bool soundEnable() const { return m_bSoundEnable; }
    // Puts the current picture into the album and says how that went.
    void onScreenShotClick();

    // --- recording ---
    // Starts a recording through the player, or stops the running one; the
    // finished file goes to the album.
    void onRecordingClick();
    QString recordingPath() const { return strurl; }

    // --- talk-back ---
    // The talk control's touches; the controls that would disturb the talk
    // are locked until the finger lifts.
    void micTouchBegan() { talk_->began(); }
    void micTouchMoved() { talk_->moved(); }
    void micTouchEnded() { talk_->ended(); }
    bool isAudioRecording() const { return talk_->isAudioRecording(); }
    void setDelay(TalkButton::Delay delay) { talk_->setDelay(std::move(delay)); }

    // --- presets and PTZ ---
    void onShowPTZLocationSettingView();
    void onHidePTZLocationSettingView() { presetPanel_->closeSliding(); }
    void topMoreStatChange() { presetPanel_->closeNow(); }
    void onPTZXLocatingClick(int tag) { presetPanel_->onPTZXLocatingClick(tag); }
    void onPTZXSettingClick(int tag) { presetPanel_->onPTZXSettingClick(tag); }
    void startPtzCtrlThread() { ptzPad_->startLoop(); }
    void setLoopWait(PtzPad::LoopWait wait) { ptzPad_->setLoopWait(std::move(wait)); }

    // --- layout and turning ---
    void initInferface();
    bool mayRotateTo(InterfaceOrientation orientation) const override;
    bool isLandscape() const { return width() > height(); }

    // --- state, for the owner and tests ---
    const std::shared_ptr<LoginHandle> &loginParam() const { return _loginParam; }
    WQPanoPlayer *mediaPlayer() const { return mediaPlayer_; }
    bool isPlaying() const { return isPlaying_; }
    bool isRecording() const { return isRecording_; }
    bool isReverse() const { return isReverse_; }
    int currentMode() const { return _currentMode; }
    int currentCamType() const { return _currentCamType; }
    int streamType() const { return nStreamType; }
    // The view mode last handed to the renderer (-1 before the first).
    int rendererMode() const { return rendererMode_; }
    QLabel *panoTimeLabel() const { return PanoTimeLabel_; }
    QWidget *topView() const { return topView_; }
    QWidget *bottomView() const { return bottomView_; }
    QWidget *imagePlayView() const { return imagePlayView_; }
    UIButton *btnBackToList() const { return btnBackToList_; }
    UIWQMiniImageButton *btnImgQL() const { return btnImgQL_; }
    UIWQMiniImageButton *btnReverseImage() const { return btnReverseImage_; }
    UIWQMiniImageButton *btnRecord() const { return btnRecord_; }
    UIWQMiniImageButton *btnSoundEnable() const { return btnSoundEnable_; }
    UIWQMiniImageButton *btnScreenShot() const { return btnScreenShot_; }
    UIWQMiniImageButton *btnShowMore() const { return btnShowMore_; }
    UIWQMicPhoneView *btnMicView() const { return talk_->view(); }
    PresetPanel *presetPanel() const { return presetPanel_; }
    PtzPad *ptzPad() const { return ptzPad_; }
    TwoButtonAlertView *backAlert() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void viewDidLoad();
    void setMode(int mode);
    void setRecordToggle(bool on);
    void setSoundImages();
    void recordingFinished(const QString &path, bool complete);
    void showStopAlert(bool afterRotation);
    void removePickers();
    // Closes other, then shows or hides shown (laidOut gives it placed).
    void togglePicker(QWidget *other, QWidget *shown, const std::function<QWidget *()> &laidOut);
    void showToast(const char *key);
    void buildTools();
    void setTalkLocks(bool talking);
    std::array<QWidget *, 5> lockedWhileTalking() const;
    void layoutTopBar(double width);
    void layoutBottomBar(double width, double height);

    std::shared_ptr<LoginHandle> _loginParam;
    PlayDelegate *playDelegate_ = nullptr;
    bool isPlaying_ = false;
    bool isRecording_ = false;
    bool isReverse_ = false;
    bool isBackAlertShow_ = false;
    bool m_bSoundEnable = true;
    int nStreamType = kStreamType;
    int _currentMode = 0;
    int _currentCamType = 1;
    int rendererMode_ = -1;
    int nToolViewShowTickCount = 0;
    QString strurl;
    QString stoppedByUser_; // the recording the user ended; its file goes to the album
    QRectF m_rectNormal{0, 0, 320, 240};
    QRectF m_rectFull{0, 0, 320, 240};
    bool laidOut_ = false;
    bool lastLandscape_ = false;
    QPointF pressAt_;
    QTimer tickTimer_;
    QPointer<TwoButtonAlertView> backAlert_;

    WQPanoPlayer *mediaPlayer_ = nullptr;
    QWidget *topView_ = nullptr;
    UILabel *headerNote_ = nullptr;
    UIButton *btnBackToList_ = nullptr;
    QWidget *imagePlayView_ = nullptr;
    QLabel *PanoTimeLabel_ = nullptr;
    QWidget *bottomView_ = nullptr;
    UIWQMiniImageButton *btnRecord_ = nullptr;
    UIWQMiniImageButton *btnSoundEnable_ = nullptr;
    UIWQMiniImageButton *btnScreenShot_ = nullptr;
    std::unique_ptr<DataBaseManager> databaseManager_;
    UIWQMiniImageButton *btnReverseImage_ = nullptr; // the mount-type button
    UIWQMiniImageButton *btnImgQL_ = nullptr;        // the view-mode button
    UIWQMiniImageButton *btnShowMore_ = nullptr;     // the preset button in the top bar
    TalkButton *talk_ = nullptr;
    PresetPanel *presetPanel_ = nullptr;
    PtzPad *ptzPad_ = nullptr;
    PanoModeView *_panoModeView = nullptr;
    CamTypePopView *_camtypePopView = nullptr;

    platform::NotificationCenter::Token resignToken_;
    platform::NotificationCenter::Token becomeToken_;
};
