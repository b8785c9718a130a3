// Storage of the connection core's configuration record; see SdkSettings.h.
#include "WQSDK/connect/SdkSettings.h"

#include <mutex>

namespace {

std::mutex &settingsMutex()
{
    static std::mutex m;
    return m;
}

SdkSettings &settingsStore() // guarded by settingsMutex()
{
    static SdkSettings s;
    return s;
}

} // namespace

SdkSettings SdkSettings::current()
{
    std::lock_guard lock(settingsMutex());
    return settingsStore();
}

void SdkSettings::set(const SdkSettings &settings)
{
    std::lock_guard lock(settingsMutex());
    settingsStore() = settings;
}

void SdkSettings::reset()
{
    set(SdkSettings {});
}
