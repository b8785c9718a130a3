// The cloud account's TCP exchanges, run by CLDNetworkOperation: the device
// token (command 145) and the service activation (146) sent to a camera
// straight or through its relay, and the cloud recording list (150) asked of
// the cloud file server. All three block the calling worker and call their
// handler on it before they return; each call opens and closes its own
// connection and keeps nothing.
//
// Device commands: a 520-byte request, zero-filled, little-endian.
//   direct  [0] command, [4] device ID, [8] user (32), [40] password (32),
//           [72] access token (64), [136] user ID, [140] service ID
//   relay   [0] 881, [4] 1001, [8] relay domain (50), [58] port, [62] user,
//           [94] password, [126] device ID, [130] command, [134] token,
//           [198] user ID, [202] service ID
// 145 sends the first 256 bytes, 146 all 520. The reply is read into the
// zero-filled 520-byte buffer over a fixed number of waits (145 direct: 5 of
// 3 s; 146 direct: 10 of 3 s; either through the relay: 10 of 2.5 s). The
// reader does not stop early: a device closes after its reply, so the
// remaining waits end at once. 145 needs exactly 412 bytes, 146 more than 256.
//
// Cloud recording list: a 412-byte request to the file server, then 16-byte
// headers ([0] code, [4] v, [8] n): 260 keep-alive, 351 fisheye parameters,
// 350 with v >= 1 followed by n records of 48 bytes; v -2 ends the list,
// v -1 means no recordings.
//
// Texts are cut to their slots with a terminating zero, except the access
// token: one that does not fit its 64-byte slot whole is refused and nothing
// is sent (a cut token would only be refused by the peer, or worse, match
// another). Nothing of the requests or replies, no token and no password is
// logged; only codes and lengths.
#pragma once

#include "app/cloud/CLDService.h"
#include "app/cloud/CLDUser.h"

#include "WQSDK/connect/LoginHandle.h"
#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/settings/RecFileSearchDelegate.h"

#include <QDateTime>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace cloudexchange {
constexpr int32_t kDeviceToken = 145;
constexpr int32_t kActivateService = 146;
constexpr int32_t kFileList = 150;
constexpr int32_t kRelayCommand = 881;
constexpr int32_t kRelayMarker = 1001;
constexpr size_t kCommandBuffer = 520; // request and reply buffer of 145 and 146
constexpr size_t kTokenRequestSent = 256; // bytes of a 145 request that are sent
constexpr size_t kTokenReplySize = 412; // the one length of a valid 145 reply
constexpr size_t kActivationReplyMin = 257; // a 146 reply needs more than 256 bytes
constexpr size_t kTokenSlot = 64;
constexpr size_t kUserSlot = 32;
constexpr size_t kPasswordSlot = 32;
constexpr size_t kDomainSlot = 50;
constexpr size_t kFileListRequestSize = 412;
constexpr size_t kFileListHeaderSize = 16;
constexpr int32_t kKeepAlive = 260;
constexpr int32_t kFileBatch = 350;
constexpr int32_t kFisheyeHeader = 351;
constexpr int32_t kListEnd = -2; // v of the header that ends the list
constexpr int32_t kNoRecordings = -1; // v of a header that says there is nothing
constexpr int32_t kMaxBatch = 39; // records one batch may carry
constexpr int kDeviceReplyBuffer = 1040; // receive buffer of a device command socket
constexpr int kFileListReplyBuffer = 16384;
} // namespace cloudexchange

// Results of the device commands (145, 146).
namespace DeviceCommandResult {
constexpr int32_t Success = 1001;
constexpr int32_t BadUser = 1011;
constexpr int32_t BadPassword = 1012;
constexpr int32_t Failure = 2002; // the device failed for another reason
constexpr int32_t NoAnswer = 2001; // no connection, not writable, read error, wrong length, token refused
constexpr int32_t UnknownCommand = -100;
} // namespace DeviceCommandResult

// Results of the cloud recording list.
namespace CloudFileListResult {
constexpr int32_t Listed = 0;
constexpr int32_t NoRecordings = 1;
constexpr int32_t Failed = 2;
} // namespace CloudFileListResult

// 145: result and the device token as decimal text ("0" when none came).
using DeviceTokenHandler = std::function<void(int32_t result, const std::string &token)>;
// 146: result and the device-list timestamp the reply carried (none when the
// reply was missing or too short).
using ActivationHandler = std::function<void(int32_t result, std::optional<int64_t> listTimestamp)>;
// 150: result, the recordings in the order received and the handle with the
// fisheye parameters (both only for result 0).
using CloudFileListHandler = std::function<void(
    int32_t result, const RecFileList &files, const std::shared_ptr<LoginHandle> &handle)>;

// What a recording list asks for. The day is the local date of `date`, the
// span the local times of day of `start_time` and `end_time`.
struct CloudFileListInfo {
    int32_t record_type = 0; // its low 8 bits are sent
    CLDUser user; // userID and accessToken
    WQDevice device; // NDevID
    QDateTime date;
    QDateTime start_time;
    QDateTime end_time;
};

// Every wait of the three exchanges; the defaults are the product's. Tests
// and fuzz targets shorten them. Thread-safe: current() hands out a copy.
struct CloudExchangeTimings {
    using Millis = std::chrono::milliseconds;

    Millis directWrite { 3000 }; // device commands, straight to the device
    Millis relayWrite { 5000 };
    Millis directReadWait { 3000 };
    int tokenDirectReads = 5; // 145 straight to the device
    // 146 straight to the device: a device that starts a service may take
    // half a minute to answer, and one given up on too soon would be asked
    // a second time through the relay.
    int activationDirectReads = 10;
    Millis relayReadWait { 2500 };
    int relayReads = 10; // 145 and 146 through the relay
    Millis shortReplyPause { 500 }; // after a read that leaves a reply of 411 bytes or fewer
    Millis fileListWrite { 3000 };
    Millis fileHeaderWait { 2800 };
    Millis fileRecordWait { 2200 };
    Millis keepAlivePause { 100 };
    int fileIdleLimit = 2; // header waits in a row that may pass empty before one more ends the list
    int recordTimeouts = 10; // empty record waits of one batch that end the list
    // The list without a record arriving, from its request, a batch that
    // announces records or the last record on: a server that keeps sending
    // keep-alives or headers of no meaning would otherwise hold the search
    // (and the progress overlay over the window) for ever; past this the
    // list ends as failed. A list whose records keep coming is not cut. It
    // is longer than a batch's ten empty record waits (22 s), which end a
    // silent batch first.
    Millis fileListLimit { 25000 };

    static CloudExchangeTimings current();
    static void set(const CloudExchangeTimings &timings);
    static void reset();
};

// The pieces of the exchanges, apart from their sockets (tests, fuzzing).
namespace CloudExchanges {

enum class Road { Direct, Relay };

// A token the 64-byte slot holds with its terminating zero.
bool tokenFits(const std::string &accessToken);

// The 520-byte request of 145 or 146 on a road (nothing when the token does
// not fit), and how many of its bytes are sent.
std::optional<std::array<uint8_t, cloudexchange::kCommandBuffer>> deviceCommandRequest(
    Road road, int32_t command, const WQDevice &device, const CLDService &service, const CLDUser &user);
size_t deviceCommandSentSize(int32_t command);

struct TokenReply {
    int32_t result = DeviceCommandResult::NoAnswer;
    std::string token = "0";
};
// buffer holds kCommandBuffer bytes, zero past received.
TokenReply judgeTokenReply(const uint8_t *buffer, size_t received);

struct ActivationReply {
    int32_t result = DeviceCommandResult::NoAnswer;
    std::optional<int64_t> listTimestamp;
};
ActivationReply judgeActivationReply(const uint8_t *buffer, size_t received);

// The 412-byte request of 150 (nothing when the token does not fit or a
// date is not valid).
std::optional<std::array<uint8_t, cloudexchange::kFileListRequestSize>> fileListRequest(
    const CloudFileListInfo &info);

// Copies the fisheye parameters of a 351 header into the handle.
void takeFisheyeHeader(const uint8_t *header, LoginHandle &handle);

} // namespace CloudExchanges
