/*
 * Both ways of opening take the same path: the login handle picks one of two reusable screens, the
 * list and index are handed over, the screen is presented, and only then is playback started. The
 * starts take no list of their own, so the hand-over has to come before them. The destructor
 * undoes this for whichever screens exist.
 */
#include "app/playback/PlaybackScreens.h"

#include "app/playback/FilePlaybackViewController.h"
#include "app/playback/PanoPlaybackController.h"
#include "app/screenkit/Presenter.h"

PlaybackScreens::PlaybackScreens() : holder_(std::make_unique<QWidget>()) {}

PlaybackScreens::~PlaybackScreens()
{
    // The screens go with the holder, or with the window while presented.
    for (PlaybackScreen *screen : {static_cast<PlaybackScreen *>(file_.data()),
                                   static_cast<PlaybackScreen *>(pano_.data())}) {
        if (!screen)
            continue;
        screen->tearDown();
        // Comes after the tear-down, so no timer tick or tap reaches a screen that is being
        // stopped.
        screen->StopPlay();
        screen->setOnClosed({});
        if (Presenter::isPresented(screen))
            Presenter::dismiss(screen, false);
        // Deletion detaches the screen from its parent, so holder_, destroyed after this body,
        // does not delete it a second time.
        delete screen;
    }
}

FilePlaybackViewController *PlaybackScreens::filePlaybackViewController()
{
    // The QPointer turns null if the screen is destroyed along with a parent, so the next call
    // builds a new one instead of returning a dangling pointer.
    if (!file_) {
        file_ = new FilePlaybackViewController(holder_.get());
        file_->hide();
    }
    return file_;
}

PanoPlaybackController *PlaybackScreens::panoPlaybackController()
{
    if (!pano_) {
        pano_ = new PanoPlaybackController(holder_.get());
        pano_->hide();
    }
    return pano_;
}

// Order is kept but dropped entries close up: with a null second of three, the third entry (index
// 2) becomes index 1 in the result.
RecFileList PlaybackScreens::filesOf(const std::vector<std::any> &list)
{
    RecFileList files;
    for (const std::any &entry : list) {
        if (const auto *shared = std::any_cast<std::shared_ptr<RecFileInfo>>(&entry)) {
            if (*shared)
                files.push_back(*shared);
        } else if (const auto *constShared = std::any_cast<std::shared_ptr<const RecFileInfo>>(&entry)) {
            if (*constShared)
                files.push_back(std::make_shared<RecFileInfo>(**constShared));
        } else if (const auto *value = std::any_cast<RecFileInfo>(&entry)) {
            files.push_back(std::make_shared<RecFileInfo>(*value));
        }
    }
    return files;
}

void PlaybackScreens::present(PlaybackScreen *screen, std::function<void()> onClosed)
{
    // Replaced at every opening, so an empty callback also drops the previous opener's.
    screen->setOnClosed(std::move(onClosed));
    if (!Presenter::isPresented(screen))
        Presenter::present(screen, true);
}

PlaybackScreen *PlaybackScreens::presentDeviceFiles(const RecFileList &list, int index,
                                                    const std::shared_ptr<LoginHandle> &handle,
                                                    std::function<void()> onClosed)
{
    // A null handle is tested before it is dereferenced and leads to the file screen.
    PlaybackScreen *screen = handle && isPanorama(*handle)
                                 ? static_cast<PlaybackScreen *>(panoPlaybackController())
                                 : static_cast<PlaybackScreen *>(filePlaybackViewController());
    screen->SetPlayList(&list, handle, index);
    present(screen, std::move(onClosed));
    screen->StartPlayInArea(0);
    return screen;
}

PlaybackScreen *PlaybackScreens::presentCloudFiles(const RecFileList &list, int index, const CLDUser &user,
                                                   const std::shared_ptr<WQDevice> &device,
                                                   const std::shared_ptr<LoginHandle> &handle,
                                                   std::function<void()> onClosed)
{
    PlaybackScreen *screen;
    if (handle && isPanorama(*handle)) {
        // The concrete type is needed here, as PlaybackScreen declares no setList that takes a
        // handle.
        PanoPlaybackController *pano = panoPlaybackController();
        pano->setList(list, index, user, device, handle);
        screen = pano;
    } else {
        FilePlaybackViewController *file = filePlaybackViewController();
        file->setList(list, index, user, device);
        screen = file;
    }
    present(screen, std::move(onClosed));
    screen->startPlayCloudFileInArea(0);
    return screen;
}
