// Waits the device protocols give as "N s 500 µs": N seconds and 500
// microseconds, not N.5 seconds. The socket waits count whole milliseconds,
// so such a wait is rounded up to the next one (N s 1 ms).
#pragma once

#include <chrono>

namespace linkwaits {

constexpr std::chrono::milliseconds secondsAnd500us(int seconds)
{
    return std::chrono::ceil<std::chrono::milliseconds>(std::chrono::seconds(seconds)
                                                        + std::chrono::microseconds(500));
}

} // namespace linkwaits
