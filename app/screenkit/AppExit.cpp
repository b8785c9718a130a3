#include "app/screenkit/AppExit.h"

#include "app/screenkit/MainWindow.h"
#include "app/screenkit/Presenter.h"

#include "WQSDK/pano/WQPanoPlayer.h"
#include "WQSDK/player/WQMediaPlayer.h"
#include "WQSDK/player/YUVRenderer.h"

#include <QCoreApplication>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

namespace AppExit {

namespace {

Handler handler;
bool requested = false;

void runHandler(int status)
{
    requested = true;
    if (handler)
        handler(status);
    else
        QCoreApplication::exit(status);
}

// Every player in the window stops before the window starts to shrink.
// Each step of the shrink resizes the players' views, and a view drawing its
// picture at every size on its way to nothing feeds its scaler sizes down
// to a pixel, for a second no one watches. The workers are suspended as when
// the application leaves the foreground (no more pictures, no sound), and
// the views are hidden, so that no paint draws a held picture again.
void stopPictures(QWidget *window)
{
    for (WQMediaPlayer *player : window->findChildren<WQMediaPlayer *>())
        player->onApplicationWillResignActive();
    for (WQPanoPlayer *player : window->findChildren<WQPanoPlayer *>())
        player->onApplicationWillResignActive();
    for (YUVRenderer *view : window->findChildren<YUVRenderer *>())
        view->hide();
    for (ZqFisheyePanoView *view : window->findChildren<ZqFisheyePanoView *>())
        view->hide();
}

} // namespace

void exitApplication(int status)
{
    MainWindow *window = MainWindow::instance();
    if (window)
        stopPictures(window);
    if (!window || !Presenter::animationsEnabled()) {
        runHandler(status);
        return;
    }
    auto *group = new QParallelAnimationGroup(window);
    auto *fade = new QPropertyAnimation(window, "windowOpacity", group);
    fade->setDuration(1000);
    fade->setEndValue(0.0);
    auto *shrink = new QPropertyAnimation(window, "geometry", group);
    shrink->setDuration(1000);
    const QRect g = window->geometry();
    // The window's size is fixed to the phone's; leaving, it may shrink.
    window->setMinimumSize(0, 0);
    shrink->setEndValue(QRect(g.center(), QSize(0, 0)));
    QObject::connect(group, &QAbstractAnimation::finished, [status] { runHandler(status); });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void setHandler(Handler h)
{
    handler = std::move(h);
}

bool wasRequested()
{
    return requested;
}

void resetRequested()
{
    requested = false;
}

} // namespace AppExit
