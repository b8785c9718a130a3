// What the owner of the live-view screens offers them: the screens call
// PlayDelegateStopPlay each time they close themselves. The owner (the main
// tab screen once it exists; LivePlayLauncher until then) opens them through
// PlayDelegateStartPlay with the handle of a successful login.
#pragma once

#include "WQSDK/connect/LoginHandle.h"

#include <memory>

class PlayDelegate {
public:
    virtual ~PlayDelegate() = default;
    virtual void PlayDelegateStartPlay(const std::shared_ptr<LoginHandle> &handle) = 0;
    virtual void PlayDelegateStopPlay() = 0;
};
