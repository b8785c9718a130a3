// Storage of the connection core's configuration record; see SdkSettings.h.
#include "WQSDK/connect/SdkSettings.h"
#include "WQSDK/connect/SharedSettings.h"

#include <mutex>

SdkSettings SdkSettings::current()
{
    return SharedSettings<SdkSettings>::get();
}

void SdkSettings::set(const SdkSettings &settings)
{
    SharedSettings<SdkSettings>::put(settings);
}

void SdkSettings::reset()
{
    set(SdkSettings {});
}
