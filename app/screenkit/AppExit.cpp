#include "app/screenkit/AppExit.h"

#include "app/screenkit/MainWindow.h"
#include "app/screenkit/Presenter.h"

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

} // namespace

void exitApplication(int status)
{
    MainWindow *window = MainWindow::instance();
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
