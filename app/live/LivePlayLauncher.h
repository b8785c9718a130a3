// Opens the live view for a device: logs in on a worker with the spinner
// up, then, on the main thread, either presents a live-view screen with the
// handle (PlayDelegateStartPlay: the panorama screen for fisheye cameras,
// else the plain one) or says why the login failed (a wrong password and an
// unknown user have their own messages; everything else is "connection
// failed"). The spinner goes in every case. It is the screens'
// PlayDelegate: when a live view closes, it stops both (stop with the face
// picture), as the main tab screen will once it exists.
//
// One launcher for the run (shared()); it keeps one screen of each kind.
// Main thread only.
#pragma once

#include "WQSDK/connect/WQDevice.h"
#include "app/screenkit/PlayDelegate.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class PanoPlayViewController;
class PlayViewController;

class LivePlayLauncher : public QObject, public PlayDelegate {
    Q_OBJECT

public:
    LivePlayLauncher();
    ~LivePlayLauncher() override;

    static LivePlayLauncher &shared();

    // The one live-view screen, made on first use.
    PlayViewController *playViewController();
    // The one panorama live-view screen, made on first use.
    PanoPlayViewController *panoPlayViewController();
    // Whether a login's device opens on the panorama screen (camera types 1
    // and 2, the fisheye cameras) rather than the live view.
    static bool isPanorama(const LoginHandle &handle);

    // Logs in to the device and opens its live view; a newer call drops the
    // result of an older one.
    void openDevice(const std::shared_ptr<WQDevice> &device);

    void PlayDelegateStartPlay(const std::shared_ptr<LoginHandle> &handle) override;
    void PlayDelegateStopPlay() override;

    // Presents the one live-view screen for the handle with the given
    // delegate (told PlayDelegateStopPlay when the screen closes) and starts
    // play right after the presentation is asked for. The tab screen and
    // this launcher both open the live view this way.
    void presentLiveView(const std::shared_ptr<LoginHandle> &handle, PlayDelegate *delegate);

    // The message key for a failed login's result code.
    // Called after PlayDelegateStopPlay (the device list becomes active again).
    void setOnStopped(std::function<void()> f) { onStopped_ = std::move(f); }

private:
    std::unique_ptr<QWidget> holder_; // the screen's parent between openings
    QPointer<PlayViewController> screen_;
    QPointer<PanoPlayViewController> panoScreen_;
    int loginGeneration_ = 0;
    std::function<void()> onStopped_;
};
