// Storage of the settings exchange's wait lengths; see SettingsTimings.h.
#include "WQSDK/settings/SettingsTimings.h"
#include "WQSDK/connect/SharedSettings.h"

#include <mutex>

// FiveSeconds leaves the switch rather than returning inside it, so the last return also answers a
// value outside the enumeration, with the five-second wait.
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
    return SharedSettings<SettingsTimings>::get();
}

void SettingsTimings::set(const SettingsTimings &timings)
{
    SharedSettings<SettingsTimings>::put(timings);
}

// Goes through set() with a default-constructed record, so all fields return to their defaults in
// one replacement.
void SettingsTimings::reset()
{
    set(SettingsTimings {});
}
