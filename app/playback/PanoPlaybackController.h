// The recording playback screen of fisheye (panorama) cameras, the twin of
// FilePlaybackViewController on the panorama player (WQPanoPlayer): the same
// list, starts, seek, progress, bars, sound, snapshot and back (all in
// PlaybackScreen), plus a display-mode pop-up opened by the mode button
// under the picture, the picture's time in a label the player fills (hidden
// each time the screen is about to show, until the first stamped picture),
// and its own portrait layout: a taller picture with the mode button, the
// file name and the slider under it. Camera type 2 draws mode 12 in
// landscape and the chosen mode again in portrait. Main thread only.
#pragma once

#include "app/playback/PlaybackScreen.h"

class PanoPlaybackPopView;
class WQPanoPlayer;

class PanoPlaybackController : public PlaybackScreen {
    Q_OBJECT
public:
    static constexpr int kLandscapeMode = 12; // camera type 2 in landscape

    explicit PanoPlaybackController(QWidget *parent = nullptr);
    ~PanoPlaybackController() override;

    // The cloud hand-over: as the file screen's, and the login handle (the
    // camera type and the fisheye circle) is kept too.
    void setList(const RecFileList &list, int index, const CLDUser &user, const std::shared_ptr<WQDevice> &device,
                 const std::shared_ptr<LoginHandle> &loginhandle);

    // The pop-up, made on the first call for the login's camera type and
    // placed on each call (right edge on the picture's, 60 points above its
    // bottom); placing does not show it.
    PanoPlaybackPopView *panoModeView();
    // The mode button: shows the pop-up, or removes it when shown.
    void onBtnSetmodeClick();
    // A pop-up item: its mode becomes the current one.
    void panoModeButtonPressed(UIButton *item);

    WQPanoPlayer *mediaPlayer() const { return mediaPlayer_; }
    UIButton *btnSetMode() const { return btnSetMode_; }
    QLabel *panoTimeLabel() const { return PanoTimeLabel_; }
    int currentMode() const { return _currentMode; }
    // The mode last handed to the renderer (-1 before the first).
    int rendererMode() const { return rendererMode_; }
    bool isModeViewShown() const;

protected:
    QWidget *player() const override;
    void playerSetDelegate(PlaybackDelegate *delegate) override;
    void playerSetAudio(bool on) override;
    void playerStopPlayBack() override;
    void playerStartDevice(const std::shared_ptr<LoginHandle> &handle, const RecFileInfo &file) override;
    void playerBeforeCloudStart() override {}
    void playerStartCloud(const CLDUser &user, const WQDevice &device, const RecFileInfo &file) override;
    int playerSeek(int percent) override;
    std::shared_ptr<MediaPlayerCore> playerCore() override;
    void onConfirmedBack() override;
    std::pair<const char *, const char *> portraitSoundImages(bool on) const override;
    void layoutScreen() override;
    void showEvent(QShowEvent *event) override;

private:
    int camType() const;
    void setMode(int mode);
    void removeModeView();

    int _currentMode = 0;
    int rendererMode_ = -1;
    WQPanoPlayer *mediaPlayer_ = nullptr;
    UIButton *btnSetMode_ = nullptr;
    QLabel *PanoTimeLabel_ = nullptr;
    PanoPlaybackPopView *_panoModeView = nullptr;
};
