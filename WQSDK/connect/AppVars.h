// Route memory of the settings services: for one device ID, whether the last
// successful exchange went direct (1) or through a relay (2). One entry,
// overwritten by each record, valid for 60 s of the platform clock.
// Class operations only; any thread (the entry is read and replaced whole
// under a lock).
#pragma once

#include <cstdint>

namespace Route {
constexpr int32_t Unknown = 0;
constexpr int32_t Direct = 1;
constexpr int32_t Relay = 2;
} // namespace Route

class AppVars {
public:
    AppVars() = delete;

    // Overwrites the entry with the device, the route and the current time.
    static void setConnectMRMode(int32_t devID, int32_t route);
    // The recorded route; 0 for another device or after more than 60 s.
    static int32_t getConnectMRMode(int32_t devID);
    // Forgets the entry (start-up and tests).
    static void reset();
};
