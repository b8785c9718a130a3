// LAN device search: a UDP question ("WQDEVSEARCH^100") to the search
// address and port, answers ("WQDEVRESULT^...") on the answer port, each
// answer turned into a device entry. Two blocking searches:
//   - getLocalDeviceFromLan collects every device that answers;
//   - getLocalDeviceFromLanWithConfigID runs until a device that reports the
//     sought smart-link config ID answers, and hands each such device to its
//     receiver on the main queue.
// Addresses and ports come from SdkSettings (question address and port,
// answer port, the access-point fallback); the wait lengths from
// LanSearchTimings, which tests shorten.
//
// Threads: the searches block their worker thread and are never run on the
// main thread. reset() and stopLocalDeviceFromLanWithConfigID() may be called
// from any thread: they raise the process-wide generation counters, and a
// running search ends at its next check (within one wait slice).
#pragma once

#include "WQSDK/connect/DeviceScanReceiverDelegate.h"
#include "WQSDK/connect/WQDevice.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Wait lengths and counts of the searches.
struct LanSearchTimings {
    std::chrono::milliseconds answerWait { 1500 }; // one wait for an answer
    std::chrono::milliseconds resendPause { 10 }; // after a time-out, before asking again
    int answerTimeouts = 5; // time-outs that end an answer loop
    int bindTries = 4; // tries to bind the answer port
    std::chrono::milliseconds bindPause { 1000 }; // between bind tries
    std::chrono::milliseconds fallbackWait { 2000 }; // one wait in the access-point fallback
    int fallbackTimeouts = 3; // time-outs that end the fallback
    std::chrono::milliseconds failedPassPause { 100 }; // before a new pass after a failed set-up

    static LanSearchTimings current();
    static void set(const LanSearchTimings &timings);
    static void reset();
};

class DeviceScanner {
public:
    DeviceScanner() = delete;

    using DeviceList = std::vector<std::shared_ptr<WQDevice>>;

    // The plain search: every device that answered, in no particular order
    // (possibly none); nothing when a socket cannot be set up or the answer
    // port cannot be bound. A search that runs its course takes five answer
    // waits, and the fallback's waits when the broadcast found nothing.
    static std::optional<DeviceList> getLocalDeviceFromLan();

    // The search by config ID (0 to 10): the number of devices handed to the
    // receiver (0 when stopped before any was found); -274 for a missing
    // receiver or a config ID out of range. Ends every other search first.
    static int32_t getLocalDeviceFromLanWithConfigID(int32_t configID,
        std::shared_ptr<DeviceScanReceiverDelegate> receiver);

    // A single-pass variant of the search by config ID; its access-point
    // fallback hands over the first device found whatever its config ID.
    static int32_t getLocalDeviceFromLanWithConfigID2(int32_t configID,
        std::shared_ptr<DeviceScanReceiverDelegate> receiver);

    // Stops every running search.
    static void reset();
    // Stops the searches by config ID only.
    static void stopLocalDeviceFromLanWithConfigID();

    // One answer text decoded into a new entry (found by LAN search, user
    // "admin", empty password); nothing for a wrong tag, fewer than 13
    // fields, an answer code other than 100 or 200, a device ID of 0 or less,
    // or any field longer than 127 characters. Reads at most `size` bytes and
    // stops at the first NUL.
    static std::shared_ptr<WQDevice> decodeLoginInfoFromBytes(const uint8_t *bytes, size_t size);

    // The question on the wire (15 bytes, no NUL).
    static constexpr char kQuestion[] = "WQDEVSEARCH^100";
    static constexpr size_t kQuestionSize = sizeof(kQuestion) - 1;
    static constexpr size_t kMaxAnswer = 2048; // bytes read of one answer
    static constexpr size_t kMaxField = 127; // characters of one answer field
};
