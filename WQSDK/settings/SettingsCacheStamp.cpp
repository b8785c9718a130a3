// Cache stamp checks of the settings records; see SettingsCacheStamp.h.
#include "WQSDK/settings/SettingsCacheStamp.h"

#include "platform/Clock.h"

namespace cachestamp {

bool matches(int32_t stampedID, const OptText &savedUser, const OptText &savedPassword, int32_t devID,
    const OptText &user, const OptText &password)
{
    // optional's == is true for two absent values and for two equal texts only.
    return stampedID == devID && savedUser == user && savedPassword == password;
}

bool isFresh(double refreshTime)
{
    const double age = platform::Clock::now() - refreshTime;
    return age >= 0.0 && age <= kReuseSeconds;
}

} // namespace cachestamp
