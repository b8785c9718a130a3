// Storage of the login and relay wait lengths; see LoginTimings.h.
#include "WQSDK/connect/LoginTimings.h"
#include "WQSDK/connect/SharedSettings.h"

#include <mutex>

LoginTimings LoginTimings::current()
{
    return SharedSettings<LoginTimings>::get();
}

void LoginTimings::set(const LoginTimings &timings)
{
    SharedSettings<LoginTimings>::put(timings);
}

void LoginTimings::reset()
{
    set(LoginTimings {});
}
