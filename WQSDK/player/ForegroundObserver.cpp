// A player's watch on the foreground; see ForegroundObserver.h.
#include "WQSDK/player/ForegroundObserver.h"

#include "platform/Dispatch.h"

#include <QObject>
#include <QPointer>

namespace {

// The notification callback does no work itself; it only queues a main-queue task, and that task
// calls the handler.
platform::NotificationCenter::Token observeOnMain(const char *name, QObject *receiver, std::function<void()> handler)
{
    // QPointer turns null when the receiver is destroyed. The task tests it just before the call,
    // because the receiver may go between the notification and the task's turn.
    QPointer<QObject> self(receiver);
    return platform::NotificationCenter::defaultCenter().addObserver(
        name, [self, handler = std::move(handler)](const platform::Notification &) {
            platform::Dispatch::mainAsync([self, handler] {
                if (self)
                    handler();
            });
        });
}

} // namespace

ForegroundObserver::ForegroundObserver(QObject *receiver, std::function<void()> willResignActive,
                                       std::function<void()> didBecomeActive)
    : resign(observeOnMain("ON_RESIGN_ACTIVE", receiver, std::move(willResignActive))),
      become(observeOnMain("ON_BECOME_ACTIVE", receiver, std::move(didBecomeActive)))
{
}
