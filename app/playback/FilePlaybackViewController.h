// The recording playback screen of ordinary cameras: one list of recordings
// of a device's memory card or of cloud storage played in the live player
// (WQMediaPlayer). Everything it shares with its panorama twin is in
// PlaybackScreen; here are the player calls, the re-login hand-over and the
// layout: in portrait the picture (0.82 of the width high) under the top
// bar, the file name and the slider below it and the bottom bar lower
// down; in landscape the picture fills the screen. Main thread only.
#pragma once

#include "app/playback/PlaybackScreen.h"

class WQMediaPlayer;

class FilePlaybackViewController : public PlaybackScreen {
    Q_OBJECT
public:
    explicit FilePlaybackViewController(QWidget *parent = nullptr);
    ~FilePlaybackViewController() override;

    // A new login handle of the same device after a re-login (a null one
    // is ignored); the player opens the next connection with it.
    void ReSetHandle(const std::shared_ptr<LoginHandle> &handle);

    WQMediaPlayer *mediaPlayer() const { return mediaPlayer_; }

protected:
    QWidget *player() const override;
    void playerSetDelegate(PlaybackDelegate *delegate) override;
    void playerSetAudio(bool on) override;
    void playerStopPlayBack() override;
    void playerStartDevice(const std::shared_ptr<LoginHandle> &handle, const RecFileInfo &file) override;
    void playerBeforeCloudStart() override;
    void playerStartCloud(const CLDUser &user, const WQDevice &device, const RecFileInfo &file) override;
    int playerSeek(int percent) override;
    std::shared_ptr<MediaPlayerCore> playerCore() override;
    void afterStepStart() override;
    void layoutScreen() override;

private:
    WQMediaPlayer *mediaPlayer_ = nullptr;
};
