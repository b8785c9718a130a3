// The cloud commands of a simulated camera: the device token (145) and the
// start of a bound storage service (146). Their request is the first 256
// bytes (145) or all 520 bytes (146) of a zero-filled buffer: [0] command,
// [4] device ID, [8] user (32), [40] password (32), [72] the account's
// access token (64, ending in a zero byte), [136] user ID, [140] service ID.
// The relay forwards the same request to the camera (RelayCommands).
//
// The camera checks the device ID (refusal 2002 with reason 1018), the user
// name (1011), the password (1012), then the token (a zero byte within its
// slot, not empty, and the scripted one when a test names it), the user ID
// and for 146 the service ID (2002 with 1018). It answers 412 bytes and
// closes: [0] the command plus 100, [4] 1001, [8] the device token (145, a
// number made from the device and user IDs) or the account's device-list
// timestamp (146, 64 bits); a started service is kept under settings
// "cloud" { userId, serviceId }. A test scripts an unknown command (-100),
// a result of its choice, replies of the wrong length and silence.
//
// Shared by value (its state is shared); the handler runs on connection
// threads, setScript() and seen() from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/CameraLogin.h"
#include "sim/CameraModel.h"
#include "sim/Connection.h"

namespace sim {

struct CloudCommandScript {
    bool unknown = false; // answer with reply command -100
    std::optional<int32_t> result; // this status word instead of the camera's own answer
    std::optional<int32_t> activationResult; // the same for 146 only (a camera that fails to start a service)
    int32_t reason = 0; // the word at 8 that goes with a scripted result
    size_t replySize = 412; // bytes of the reply (411, 413 for a wrong length)
    bool silent = false; // read the request, answer nothing, keep the connection open
    std::optional<std::string> token; // the only access token accepted; unset: any
    int64_t listTimestamp = 0; // 146's timestamp; 0: seconds since 1970
};

// One request as the camera read it.
struct CloudCommandSeen {
    int32_t code = 0;
    size_t size = 0; // bytes of the request read
    int32_t deviceId = 0;
    int32_t userId = 0;
    int32_t serviceId = 0;
    std::string problem; // what did not check out; empty when all did
    std::chrono::steady_clock::time_point at; // when the whole request had been read
};

class CameraCloudCommands {
public:
    explicit CameraCloudCommands(std::shared_ptr<CameraModel> camera);

    void setScript(const CloudCommandScript &script);
    CloudCommandScript script() const;
    std::vector<CloudCommandSeen> seen() const;

    // Reads the rest of the request whose first 4 bytes were read, answers
    // and closes.
    void serve(Connection &c, const Bytes &head) const;
    RequestHandler requestHandler() const;
    // The reply to a whole request (empty when silent); records it as seen.
    Bytes answer(const Bytes &request) const;

    static const std::vector<int32_t> &codes();
    // Bytes of the request of a command: 256 for 145, 520 for 146.
    static size_t requestSize(int32_t code);
    // The token the camera gives this account.
    static int32_t deviceToken(int32_t deviceId, int32_t userId);

    static constexpr int32_t kDeviceToken = 145;
    static constexpr int32_t kActivateService = 146;
    static constexpr size_t kReplySize = 412;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace sim
