// The cache stamp of the settings records that configuration screens show
// again without asking the device: the device ID, user name and password a
// record was read with, and when. A record is reused only for exactly those
// three (texts compared byte for byte, so letter case counts; an absent text
// matches only an absent one) and for at most 30 s of the platform clock.
// Stateless; any thread.
#pragma once

#include "WQSDK/connect/WQDevice.h"

#include <cstdint>

namespace cachestamp {

constexpr double kReuseSeconds = 30.0; // a stamp older than this is stale

// The stamped device ID and credentials are exactly the given ones.
bool matches(int32_t stampedID, const OptText &savedUser, const OptText &savedPassword, int32_t devID,
    const OptText &user, const OptText &password);

// The stamp time lies between now - 30 s and now (platform::Clock). A stamp
// in the future (the clock was set back) is stale, so that it can never make
// an old record look fresh for longer than 30 s.
bool isFresh(double refreshTime);

} // namespace cachestamp
