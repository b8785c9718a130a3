// Storage of the login and relay wait lengths; see LoginTimings.h.
#include "WQSDK/connect/LoginTimings.h"

#include <mutex>

namespace {

std::mutex &timingsMutex()
{
    static std::mutex m;
    return m;
}

LoginTimings &timingsStore() // guarded by timingsMutex()
{
    static LoginTimings t;
    return t;
}

} // namespace

LoginTimings LoginTimings::current()
{
    std::lock_guard lock(timingsMutex());
    return timingsStore();
}

void LoginTimings::set(const LoginTimings &timings)
{
    std::lock_guard lock(timingsMutex());
    timingsStore() = timings;
}

void LoginTimings::reset()
{
    set(LoginTimings {});
}
