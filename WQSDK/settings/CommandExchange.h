// The one road every settings service takes to a device: per operation a
// fresh TCP connection, one request of the 412-byte command family, its
// reply (or, for the Wi-Fi list, a series of replies), then close.
//
//   runRoads   the entry: direct road first (or the remembered road first),
//              the other road only when the first gave -257 and the
//              operation is still current; records the road that gave 256
//   runRoad    one road of one command: build (refused fields send nothing),
//              connect, write wait, send 412 bytes direct or 256 relay, read
//              tolerantly or strictly, judge the reply
//   openRoad   the first half of runRoad for commands that read replies of
//              their own layout (the Wi-Fi list): a connected link whose
//              request went out, with the same cancellation and deadline
//
// Cancellation: an operation id is current while its counter still holds it
// (OperationIds). Once it is not, nothing more is sent on any road: the write
// wait ends, the request is not sent, the other road is not tried, the
// reading stops and the reply is not judged (the result stays -257).
//
// Class operations only; they block the calling worker for at most the
// connect time-out plus SettingsTimings::roadDeadline per road. Several may
// run at once on different threads: each owns its socket and buffer.
#pragma once

#include "WQSDK/connect/OperationIds.h"
#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/settings/CommandFrame.h"
#include "WQSDK/settings/SettingsTimings.h"
#include "platform/Net.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Result codes of the exchange that only some services give.
namespace SettingsResult {
constexpr int32_t WriteNotReady = -107; // the request could not be written in time (members that say so)
} // namespace SettingsResult

enum class ReplyReading {
    Tolerant, // 5 attempts; a timed-out or empty attempt is spent; what arrived is judged
    Strict, // 5 attempts; an attempt that yields no byte ends the road with -257
};

struct RoadWaits {
    WaitLength write = WaitLength::FiveSeconds;
    WaitLength read = WaitLength::FiveSeconds; // per read attempt
};

// One command of the family as its service describes it.
struct CommandSpec {
    int32_t request = 0; // request code; the reply carries it plus 100 on both roads
    RelayForm relayForm = RelayForm::Plain;
    int32_t envelopeCode = 0; // 880 or 881 with RelayForm::Envelope
    ReplyReading reading = ReplyReading::Tolerant;
    RoadWaits direct;
    RoadWaits relay;
    // Result when the socket does not become writable in time, per road.
    int32_t directWriteFailure = -257;
    int32_t relayWriteFailure = -257;
    // Result of a reply whose code is -100 (the device does not know the
    // command); unset: such a reply is no valid reply (-257).
    std::optional<int32_t> unknownCommandResult;
    // Refusal reasons with a result of their own beyond 1011 and 1018.
    std::vector<std::pair<int32_t, int32_t>> reasonResults;
    // The relay request goes out whole (412 bytes) instead of its first 256,
    // for the commands whose relay form is a full frame.
    bool relaySendsWholeFrame = false;

    int32_t replyCode() const { return request + commandframe::kReplyOffset; }
};

// What a service adds to one road of one command.
struct CommandBody {
    // Writes the body fields (at direct offsets); false refuses the request.
    std::function<bool(CommandRequest &)> build;
    // Fills the service's record from an accepted reply (status 1001).
    std::function<void(const CommandReply &)> decode;
    // Replaces the standard judging of a counted reply (right code, current
    // id); returns the result. decode is then the judge's business.
    std::function<int32_t(const CommandReply &)> judge;
};

// How a road ended, for services whose results depart from the common ones.
enum class RoadEnd {
    Judged, // a reply with the right code was judged (result from the status)
    BuildRefused, // a body field had no place in the bytes sent; nothing was sent (-274)
    NoConnection, // the connect gave no socket (-257)
    Cancelled, // the operation stopped being current (-257)
    WriteFailed, // the socket did not become writable in time (the command's write failure)
    ReadFailed, // a wait or receive failed, or a strict attempt got nothing (-257)
    NoValidReply, // the reply was short, empty or of another code (-257)
    UnknownCommand, // reply code -100 mapped by unknownCommandResult
};

struct RoadResult {
    int32_t result = -257;
    RoadEnd end = RoadEnd::NoValidReply;
    size_t received = 0; // reply bytes that arrived
};

// Which road an entry tries first.
enum class RoadOrder {
    DirectFirst, // every entry but one
    RememberedFirst, // the relay first when AppVars remembers it for the device
};

// A connected road whose request went out, for replies of a layout of their
// own. Owns the socket; reads only within the road's deadline and while the
// operation is current.
class CommandLink {
public:
    CommandLink() = default;
    CommandLink(platform::net::Socket socket, std::chrono::steady_clock::time_point deadline,
        platform::net::StillCurrent current);

    bool valid() const { return socket_.valid(); }
    bool current() const { return !current_ || current_(); }
    bool expired() const;
    // The wait bounded by what is left of the road's deadline.
    std::chrono::milliseconds bounded(std::chrono::milliseconds wait) const;
    int fd() const { return socket_.fd(); }
    const platform::net::StillCurrent &stillCurrent() const { return current_; }

private:
    platform::net::Socket socket_;
    std::chrono::steady_clock::time_point deadline_ {};
    platform::net::StillCurrent current_;
};

class CommandExchange {
public:
    CommandExchange() = delete;

    // One road of one command. The counter and id say whether the operation
    // is still current.
    static RoadResult runRoad(const WQDevice &device, CommandRoad road, const CommandSpec &spec,
        const CommandBody &body, const OperationCounter &counter, uint32_t opID);

    // Connects, builds with `build` and sends with the write wait; end tells
    // why no link came back (BuildRefused, NoConnection, Cancelled or
    // WriteFailed). The link's deadline is SettingsTimings::roadDeadline.
    static CommandLink openRoad(const WQDevice &device, CommandRoad road, const CommandSpec &spec,
        const std::function<bool(CommandRequest &)> &build, const OperationCounter &counter, uint32_t opID,
        RoadEnd &end);

    // The entry's road order: runs road(first); when that gives -257 and the
    // id is still current, road(other). The road that gave 256 is recorded
    // for the device (when recordRoad). Returns the last road's result.
    static int32_t runRoads(int32_t devID, const OperationCounter &counter, uint32_t opID,
        const std::function<int32_t(CommandRoad)> &road, RoadOrder order = RoadOrder::DirectFirst,
        bool recordRoad = true);

    // The reason word (1011, 1012, ...) of the refusal that the last road run
    // on the calling thread was judged from; 0 when that road's reply was
    // accepted or no reply was judged. The results fold several reasons
    // into one code (-259 stands for 1012 and every other unnamed reason),
    // so a caller that names the reason to the user reads it here, right
    // after its entry returned, on the same thread.
    static int32_t lastRefusalReason();
    // Reads into the 412-byte buffer after `total` bytes: at most `attempts`
    // waits of `wait` (bounded by the link's deadline), each only while the
    // operation is current; a timed-out or empty attempt is spent. False on a
    // failed wait or receive. The tolerant reading of runRoad.
    static bool readTolerant(
        const CommandLink &link, uint8_t *buf, size_t &total, std::chrono::milliseconds wait, int attempts);

    // The common judging of a counted reply: 256 on status 1001 (after
    // decode), else the reason's result: 1018 -263, 1011 -260, the command's
    // own reasons, anything else -259.
    static int32_t standardJudge(const CommandSpec &spec, const CommandReply &reply);
};
