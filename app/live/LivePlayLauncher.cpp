/*
 * Takes a device from login to a playing live view and stops the screens afterwards. openDevice
 * logs in on a worker and returns to the main thread, where a good handle goes through
 * PlayDelegateStartPlay to presentLiveView. A generation counter, touched only on the main thread,
 * decides whether a login's result still counts.
 */
#include "app/live/LivePlayLauncher.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/LoginHelper.h"
#include "app/live/PanoPlayViewController.h"
#include "app/live/PlayViewController.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/Presenter.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/shell/AppDelegate.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ResultText.h"
#include "app/widgets/ToastView.h"
#include "platform/Dispatch.h"

using platform::Dispatch;

LivePlayLauncher::LivePlayLauncher() : holder_(std::make_unique<QWidget>()) {}

LivePlayLauncher::~LivePlayLauncher()
{
    ++loginGeneration_;
}

LivePlayLauncher &LivePlayLauncher::shared()
{
    // Never deleted, so its widgets are not torn down during static destruction at exit.
    static LivePlayLauncher *launcher = new LivePlayLauncher; // lives for the run
    return *launcher;
}

PlayViewController *LivePlayLauncher::playViewController()
{
    // The QPointer turns null if the screen is destroyed elsewhere, and the next call then makes a
    // new one.
    if (!screen_) {
        screen_ = new PlayViewController(holder_.get());
        screen_->hide();
        screen_->setPlayDelegate(this);
    }
    return screen_;
}

PanoPlayViewController *LivePlayLauncher::panoPlayViewController()
{
    if (!panoScreen_) {
        panoScreen_ = new PanoPlayViewController(holder_.get());
        panoScreen_->hide();
        panoScreen_->setPlayDelegate(this);
    }
    return panoScreen_;
}

bool LivePlayLauncher::isPanorama(const LoginHandle &handle)
{
    return handle.nCamType == 1 || handle.nCamType == 2;
}

void LivePlayLauncher::openDevice(const std::shared_ptr<WQDevice> &device)
{
    // If a second opening raises the counter from 1 to 2 while the first login runs, the first
    // result finds 1 against 2 and is dropped.
    const int generation = ++loginGeneration_;
    ProgressOverlay::showWithStatus(L("noticeConnecting"));
    QPointer<LivePlayLauncher> self(this);
    Dispatch::globalAsync([self, device, generation] {
        std::shared_ptr<LoginHandle> handle = LoginHelper::getDeviceParam(device);
        Dispatch::mainAsync([self, handle, generation] {
            if (!self || generation != self->loginGeneration_)
                return; // a newer opening owns the spinner now
            ProgressOverlay::dismiss();
            if (!handle || handle->nResult != ResultCode::LoginSuccess) {
                // A missing handle is reported as a failed connection.
                const int32_t result = handle ? handle->nResult : ResultCode::ConnectFailed;
                ToastView::showToast(MainWindow::instance(), L(resulttext::reasonKey(result)), ToastView::Center, 2000);
                return;
            }
            self->PlayDelegateStartPlay(handle);
        });
    });
}

void LivePlayLauncher::PlayDelegateStartPlay(const std::shared_ptr<LoginHandle> &handle)
{
    presentLiveView(handle, this);
}

void LivePlayLauncher::presentLiveView(const std::shared_ptr<LoginHandle> &handle, PlayDelegate *delegate)
{
    // The delegate is set at each opening, since the previous one may have named another. Delegate
    // and handle must be in place before StartPlay.
    auto open = [&](auto *screen) {
        screen->setPlayDelegate(delegate);
        screen->SetLoginParam(handle);
        AppDelegate::setAppPlaying(true);
        Presenter::present(screen, true);
        // A null handle goes to the plain screen.
        screen->StartPlay(1, 0);
    };
    // Fisheye cameras (types 1 and 2) open on the panorama screen.
    if (handle && isPanorama(*handle))
        open(panoPlayViewController());
    else
        open(playViewController());
}

void LivePlayLauncher::PlayDelegateStopPlay()
{
    // Tests the pointers instead of calling the accessors, which would create a screen just to
    // stop it.
    if (screen_)
        screen_->StopPlay(true);
    if (panoScreen_)
        panoScreen_->StopPlay(true);
    if (onStopped_)
        onStopped_();
}
