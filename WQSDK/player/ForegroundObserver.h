// A player's watch on the application leaving and re-entering the
// foreground: "ON_RESIGN_ACTIVE" and "ON_BECOME_ACTIVE" on the default
// notification centre, each handled by a task on the main queue while the
// receiver still exists. The players observe them themselves so that screens
// need not forward them. Made and dropped on the main thread; the tokens end
// the observation when they go.
#pragma once

#include "platform/NotificationCenter.h"

#include <functional>

class QObject;

struct ForegroundObserver {
    ForegroundObserver() = default;
    ForegroundObserver(QObject *receiver, std::function<void()> willResignActive,
                       std::function<void()> didBecomeActive);
    void remove()
    {
        resign.remove();
        become.remove();
    }
    platform::NotificationCenter::Token resign;
    platform::NotificationCenter::Token become;
};
