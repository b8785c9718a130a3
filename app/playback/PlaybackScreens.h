// Opens the recording playback screens: one FilePlaybackViewController and
// one PanoPlaybackController, made on first use and kept between openings
// (each opening hands over a new list). A device's recordings open on the
// panorama screen when the login's camera type is 1 or 2 (fisheye cameras),
// and so do cloud recordings by the camera type of the handle their list
// came with; other types (a recorder's 3 among them) have no lens circle to
// de-warp and play on the file screen. The screen is presented over the window and
// started at once; onClosed runs when it has closed itself.
//
// The owner (the main tab screen, the recording lists) keeps one of these.
// Main thread only.
#pragma once

#include "app/playback/PlaybackScreen.h"

#include <any>
#include <functional>
#include <memory>
#include <vector>

class FilePlaybackViewController;
class PanoPlaybackController;

class PlaybackScreens {
public:
    PlaybackScreens();
    ~PlaybackScreens();

    FilePlaybackViewController *filePlaybackViewController();
    PanoPlaybackController *panoPlaybackController();
    // Whether the screen has been made (without making it).
    bool hasFilePlaybackViewController() const { return !file_.isNull(); }
    bool hasPanoPlaybackController() const { return !pano_.isNull(); }

    // Whether recordings of a camera open on the panorama screen.
    static bool isPanorama(const LoginHandle &handle) { return handle.nCamType == 1 || handle.nCamType == 2; }
    // The recordings among a list handed over as values of any kind
    // (RecFileInfo, or a shared or plain pointer to one); others are left out.
    static RecFileList filesOf(const std::vector<std::any> &list);

    // Presents the screen for the device's recordings and starts the entry
    // at index. Returns the screen.
    PlaybackScreen *presentDeviceFiles(const RecFileList &list, int index, const std::shared_ptr<LoginHandle> &handle,
                                       std::function<void()> onClosed = {});
    // The same for recordings in cloud storage.
    PlaybackScreen *presentCloudFiles(const RecFileList &list, int index, const CLDUser &user,
                                      const std::shared_ptr<WQDevice> &device,
                                      const std::shared_ptr<LoginHandle> &handle,
                                      std::function<void()> onClosed = {});

private:
    void present(PlaybackScreen *screen, std::function<void()> onClosed);

    std::unique_ptr<QWidget> holder_; // the screens' parent between openings
    QPointer<FilePlaybackViewController> file_;
    QPointer<PanoPlaybackController> pano_;
};
