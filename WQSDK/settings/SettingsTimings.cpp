// Storage of the settings exchange's wait lengths; see SettingsTimings.h.
#include "WQSDK/settings/SettingsTimings.h"

#include <mutex>

namespace {

std::mutex &timingsMutex()
{
    static std::mutex m;
    return m;
}

SettingsTimings &timingsStore() // guarded by timingsMutex()
{
    static SettingsTimings t;
    return t;
}

} // namespace

SettingsTimings::Millis SettingsTimings::of(WaitLength length) const
{
    switch (length) {
    case WaitLength::OneSecond:
        return oneSecond;
    case WaitLength::TwoSeconds:
        return twoSeconds;
    case WaitLength::ThreeSeconds:
        return threeSeconds;
    case WaitLength::FiveSeconds:
        break;
    }
    return fiveSeconds;
}

SettingsTimings SettingsTimings::current()
{
    std::lock_guard lock(timingsMutex());
    return timingsStore();
}

void SettingsTimings::set(const SettingsTimings &timings)
{
    std::lock_guard lock(timingsMutex());
    timingsStore() = timings;
}

void SettingsTimings::reset()
{
    set(SettingsTimings {});
}
