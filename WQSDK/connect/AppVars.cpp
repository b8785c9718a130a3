// Route memory of the settings services; see AppVars.h.
#include "WQSDK/connect/AppVars.h"

#include "platform/Clock.h"

#include <mutex>
#include <optional>

namespace {

constexpr double kRouteMaxAge = 60.0; // seconds a recorded route stays valid

struct Entry {
    int32_t devID = 0;
    int32_t route = Route::Unknown;
    double recordedAt = 0.0; // platform::Clock seconds
};

std::mutex routeMutex;
std::optional<Entry> routeEntry; // guarded by routeMutex

} // namespace

void AppVars::setConnectMRMode(int32_t devID, int32_t route)
{
    const double now = platform::Clock::now();
    std::lock_guard lock(routeMutex);
    routeEntry = Entry { devID, route, now };
}

int32_t AppVars::getConnectMRMode(int32_t devID)
{
    std::optional<Entry> entry;
    {
        std::lock_guard lock(routeMutex);
        entry = routeEntry;
    }
    if (!entry || entry->devID != devID)
        return Route::Unknown;
    if (platform::Clock::now() - entry->recordedAt > kRouteMaxAge)
        return Route::Unknown;
    return entry->route;
}

void AppVars::reset()
{
    std::lock_guard lock(routeMutex);
    routeEntry.reset();
}
