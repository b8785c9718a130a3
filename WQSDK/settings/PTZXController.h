// The PTZ preset service: stores a pan-tilt camera's current position as a
// numbered preset (command 129, answered by 229), straight to the device or
// through the relay server, as the login handle says; and PTZXPicture, the
// record of a stored preset's picture for the preset panel.
//
// Class operations only; each call blocks its caller (a background task, never
// the main thread) for one exchange on a socket of its own and keeps no state,
// so several may run at once.
#pragma once

#include "WQSDK/connect/LoginHandle.h"

#include <chrono>
#include <cstdint>
#include <memory>

class QImage;

namespace PTZXResult {
constexpr int32_t Stored = 256;      // reply 229 with status 1001
constexpr int32_t Failed = -257;     // no connection, no, short or other reply, another status
constexpr int32_t BadArguments = -274; // missing handle or negative preset number
} // namespace PTZXResult

// The waits of one exchange; the defaults are the product's, tests shorten them.
struct PTZXTimings {
    std::chrono::milliseconds writeWait{5000};
    std::chrono::milliseconds readWait{5000};  // one read attempt
    std::chrono::milliseconds emptyPause{200}; // after an attempt that brought nothing
    int readAttempts = 5;

    static PTZXTimings current();
    static void set(const PTZXTimings &timings);
    static void reset();
};

class PTZXController {
public:
    PTZXController() = delete;

    static constexpr int32_t kCommand = 129;
    static constexpr int32_t kReply = 229;
    static constexpr int32_t kActionStore = 102;
    static constexpr int32_t kActionCall = 103;

    // -274 for a missing handle or a negative preset, else the relay route
    // when the handle is in relay mode, the direct route otherwise.
    static int32_t setPTZXPoint(const std::shared_ptr<const LoginHandle> &handle, int32_t presetID, int32_t action);
    static int32_t setPTZXPoint(const LoginHandle *handle, int32_t presetID, int32_t action);
    // One exchange on one route.
    static int32_t ptzxSetDirectID(const LoginHandle &handle, int32_t presetID, int32_t action);
    static int32_t ptzxSetFromMRID(const LoginHandle &handle, int32_t presetID, int32_t action);
};

// A stored preset's picture (row of the local "ptzx_picture" table).
struct PTZXPicture {
    int32_t nID = -1;      // row id
    int32_t nDevID = -1;   // device the preset belongs to
    int32_t nPTZXID = -1;  // preset number
    std::shared_ptr<const QImage> imageData; // the preset's picture; none after creation
};
