// The alarm-area editor: a full-screen view over the window with a title
// bar, the camera's live preview (the live player, or the panorama player
// for fisheye cameras of type 1 and 2) with the grid of AlarmAreaView over
// it, and a white panel below with the two colour legends and the clear,
// select-all and save buttons. The configuration screen makes one after
// logging in to the camera and hands it the login; the editor starts the
// preview and takes the grid model stored under "area" one second later.
//
// Save hands the edited cells back into that model (nothing is sent to the
// camera: the alarm panel's own save does that); back drops the edits. Both
// stop the preview and remove the editor, which deletes itself. Main thread
// only; the players run their own workers.
#pragma once

#include "WQSDK/connect/LoginHandle.h"

#include <QWidget>

#include <memory>

class AlarmAreaView;
class UIButton;
class UILabel;
class WQMediaPlayer;
class WQPanoPlayer;

class alarmAreaContainer : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPreviewDelayMs = 1000;

    // The frame is the main screen's bounds, in the parent's points.
    explicit alarmAreaContainer(const QRect &frame, QWidget *parent = nullptr);
    ~alarmAreaContainer() override;

    // Lays the views out; after a second starts the preview with the login
    // and gives the grid the stored model.
    void showSettingViewWithloginparam(const std::shared_ptr<LoginHandle> &login);
    void StartPlay(const std::shared_ptr<LoginHandle> &login);
    void stopPlay();
    void saveClick();
    void backandCancel();
    void setsubviewframe();
    // Texts from the string tables.
    void initSurfacelanguage();

    bool isPanoPlayer() const { return isPanoPlayer_; }
    WQMediaPlayer *normalplayer() const { return normalplayer_; }
    WQPanoPlayer *panoplayer() const { return panoplayer_; }
    QWidget *player() const { return player_; }
    AlarmAreaView *alarmAreaView() const { return alarmAreaView_; }
    QWidget *topView() const { return topView_; }
    UILabel *lblTitle() const { return lblTitle_; }
    UIButton *btnback() const { return btnback_; }
    QWidget *bottomView() const { return bottomView_; }
    UIButton *selectColor() const { return selectColor_; }
    UIButton *unselectColor() const { return unselectColor_; }
    UIButton *btnresetAlarmArea() const { return btnresetAlarmArea_; }
    UIButton *btnSelectAllArea() const { return btnSelectAllArea_; }
    UIButton *btnSave() const { return btnSave_; }
    // The preview has been started (the second has passed).
    bool isPreviewStarted() const { return previewStarted_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void close();

    bool isPanoPlayer_ = false;
    bool previewStarted_ = false;
    bool closing_ = false;
    WQMediaPlayer *normalplayer_ = nullptr; // owned (child of the preview), made on first use
    WQPanoPlayer *panoplayer_ = nullptr; // owned (child of the preview), made on first use
    QWidget *player_; // owned (child)
    AlarmAreaView *alarmAreaView_; // owned (child of the preview)
    QWidget *topView_; // owned (child)
    UILabel *lblTitle_; // owned (child of the bar)
    UIButton *btnback_; // owned (child of the bar)
    QWidget *bottomView_; // owned (child)
    UIButton *selectColor_; // owned (child of the panel), a legend
    UIButton *unselectColor_; // owned (child of the panel), a legend
    UIButton *btnresetAlarmArea_; // owned (child of the panel)
    UIButton *btnSelectAllArea_; // owned (child of the panel)
    UIButton *btnSave_; // owned (child of the panel)
};
