// Roads, reading and judging of the settings command exchange; see
// CommandExchange.h.
#include "WQSDK/settings/CommandExchange.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/AppVars.h"
#include "WQSDK/connect/FunctionTools.h"
#include "platform/Log.h"

#include <algorithm>

namespace {

using platform::net::NetError;
using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

const char *const kLog = "settings";

// The device's reason of the last refused reply judged on this thread (0 when
// the last road was accepted or brought no judged reply). Each road starts
// from 0, so after an entry it tells about the road that gave its result.
thread_local int32_t t_refusalReason = 0;

// The result refers into spec, so spec must outlive its use; both callers read a single wait from
// it at once.
const RoadWaits &waitsOf(const CommandSpec &spec, CommandRoad road)
{
    return road == CommandRoad::Direct ? spec.direct : spec.relay;
}

// Tolerant reading: every attempt runs only while the operation is current;
// a timed-out wait or an empty receive spends the attempt. Returns false on a
// failed wait or receive.
bool readTolerant(const CommandLink &link, uint8_t *buf, size_t &total, milliseconds wait, int attempts)
{
    // total carries over from one attempt to the next, so a reply split over several segments is
    // joined in buf; the loop stops early once all 412 bytes are there.
    for (int i = 0; i < attempts && total < commandframe::kFrameSize; ++i) {
        // Going stale or running out of time is no failure here: true leaves runRoad to judge what
        // has arrived, after its own check that the operation is still current.
        if (!link.current() || link.expired())
            return true;
        const NetError w = platform::net::waitReadable(link.fd(), link.bounded(wait), link.stillCurrent());
        if (w == NetError::Cancelled)
            return true;
        if (w == NetError::Timeout)
            continue;
        if (w != NetError::Ok)
            return false;
        size_t got = 0;
        const NetError r = platform::net::recvSome(
            link.fd(), buf + total, commandframe::kFrameSize - total, got, milliseconds(0));
        // A close by the peer only spends the attempt, so a reply that came in before the close is
        // still judged.
        if (r == NetError::Ok)
            total += got;
        else if (r != NetError::Closed && r != NetError::Timeout)
            return false;
    }
    return true;
}

// Strict reading: every attempt must bring bytes, even after a wait that
// timed out; after a partial receive it goes on only while current.
bool readStrict(const CommandLink &link, uint8_t *buf, size_t &total, milliseconds wait, int attempts)
{
    for (int i = 0; i < attempts && total < commandframe::kFrameSize; ++i) {
        // True rather than false, so that runRoad reaches its own check and reports Cancelled
        // instead of ReadFailed.
        if (!link.current())
            return true;
        // Unlike the tolerant reading, a passed deadline fails the road even when part of the
        // reply is already in buf.
        if (link.expired())
            return false;
        const NetError w = platform::net::waitReadable(link.fd(), link.bounded(wait), link.stillCurrent());
        if (w == NetError::Cancelled)
            return true;
        // A timeout falls through to the receive, which does not wait and so decides by itself
        // whether the attempt brought bytes.
        if (w != NetError::Ok && w != NetError::Timeout)
            return false;
        size_t got = 0;
        if (platform::net::recvSome(
                link.fd(), buf + total, commandframe::kFrameSize - total, got, milliseconds(0))
                != NetError::Ok
            || got == 0)
            return false;
        total += got;
    }
    // Also reached with a partial frame: five attempts of 80 bytes each leave total at 400, and
    // those bytes are judged. A peer that sends 80 bytes and then nothing fails at the second
    // attempt.
    return true;
}

} // namespace

CommandLink::CommandLink(
    platform::net::Socket socket, SteadyClock::time_point deadline, platform::net::StillCurrent current)
    : socket_(std::move(socket))
    , deadline_(deadline)
    , current_(std::move(current))
{
}

bool CommandLink::expired() const
{
    return SteadyClock::now() >= deadline_;
}

milliseconds CommandLink::bounded(milliseconds wait) const
{
    // Past the deadline the difference is negative, hence the clamp to 0. A wait of 5000 ms with
    // 1200 ms left gives 1200, with -30 ms left it gives 0.
    const auto left = std::chrono::duration_cast<milliseconds>(deadline_ - SteadyClock::now());
    return std::max(milliseconds(0), std::min(wait, left));
}

CommandLink CommandExchange::openRoad(const WQDevice &device, CommandRoad road, const CommandSpec &spec,
    const std::function<bool(CommandRequest &)> &build, const OperationCounter &counter, uint32_t opID,
    RoadEnd &end)
{
    // The closure holds counter by reference and is stored in the returned link, so the counter
    // must outlive that link.
    const platform::net::StillCurrent current = [&counter, opID] { return counter.isCurrent(opID); };
    if (!current()) {
        end = RoadEnd::Cancelled;
        return {};
    }

    // Built before connecting, so a request that cannot be sent whole never
    // opens a connection.
    CommandRequest request(road, spec.relayForm, spec.request, spec.envelopeCode, device);
    // build runs first because refused() can only tell about fields already written; a build that
    // returns false without a refused field is logged as "values".
    if ((build && !build(request)) || request.refused()) {
        platform::log::warning(kLog,
            "command " + std::to_string(spec.request) + " not sent: field "
                + (request.refused() ? request.refusedField() : std::string("values")) + " refused");
        end = RoadEnd::BuildRefused;
        return {};
    }

    platform::net::Socket socket = road == CommandRoad::Direct
        ? FunctionTools::connectToServer(device.strServer, device.nPort)
        : FunctionTools::connectToMRServerWithdeviceID(device.nDevID);
    if (!socket) {
        end = RoadEnd::NoConnection;
        return {};
    }
    // From here on the waits with their time limits and cancel checks do the blocking; a blocking
    // socket call could hold the thread past them.
    platform::net::setNonBlocking(socket.fd(), true);

    const SettingsTimings t = SettingsTimings::current();
    // The deadline starts after the connect, so connect time is not taken from the time for
    // writing and reading.
    CommandLink link(std::move(socket), SteadyClock::now() + t.roadDeadline, current);
    const milliseconds writeWait = link.bounded(t.of(waitsOf(spec, road).write));
    const NetError w = platform::net::waitWritable(link.fd(), writeWait, current);
    // Asked again after the wait, since the operation can go stale just as the socket becomes
    // writable; this is the last check before the send begins.
    if (w == NetError::Cancelled || !current()) {
        end = RoadEnd::Cancelled;
        return {};
    }
    if (w != NetError::Ok) {
        end = RoadEnd::WriteFailed;
        return {};
    }
    // A failed or short send shows as a missing reply.
    const size_t sendSize = road == CommandRoad::Relay && spec.relaySendsWholeFrame ? commandframe::kFrameSize
                                                                                   : request.sendSize();
    platform::net::sendAll(link.fd(), request.data(), sendSize, writeWait, current);
    // Judged only marks that the send step was reached; no reply has been read yet, and runRoad
    // sets the final end.
    end = RoadEnd::Judged;
    return link;
}

RoadResult CommandExchange::runRoad(const WQDevice &device, CommandRoad road, const CommandSpec &spec,
    const CommandBody &body, const OperationCounter &counter, uint32_t opID)
{
    RoadResult out;
    t_refusalReason = 0;
    RoadEnd end = RoadEnd::NoConnection;
    CommandLink link = openRoad(device, road, spec, body.build, counter, opID, end);
    if (!link.valid()) {
        out.end = end;
        // Other ends keep the default -257, which lets runRoads try the other road. A refused
        // build gives -274 and stops there, as does a write failure whose spec sets a code such as
        // -107.
        if (end == RoadEnd::BuildRefused)
            out.result = ResultCode::BadArgument;
        else if (end == RoadEnd::WriteFailed)
            out.result = road == CommandRoad::Direct ? spec.directWriteFailure : spec.relayWriteFailure;
        return out;
    }

    const SettingsTimings t = SettingsTimings::current();
    const milliseconds wait = t.of(waitsOf(spec, road).read);
    uint8_t buf[commandframe::kFrameSize] = {};
    size_t total = 0;
    const bool ok = spec.reading == ReplyReading::Tolerant
        ? readTolerant(link, buf, total, wait, t.readAttempts)
        : readStrict(link, buf, total, wait, t.readAttempts);
    // Set before the checks below, so the caller learns how much arrived even when the road ends
    // as ReadFailed or Cancelled.
    out.received = total;
    if (!ok) {
        out.end = RoadEnd::ReadFailed;
        return out;
    }
    if (!link.current()) {
        out.end = RoadEnd::Cancelled;
        return out;
    }

    const CommandReply reply(buf, total);
    // Must come before the reply code check, which would turn -100 into NoValidReply; without a
    // mapped result it does end there.
    if (reply.code() == ResultCode::CommandUnknown && spec.unknownCommandResult) {
        out.end = RoadEnd::UnknownCommand;
        out.result = *spec.unknownCommandResult;
        return out;
    }
    // Request 130, for example, is answered by 230; a late or foreign reply with another code
    // leaves the result at -257.
    if (total == 0 || reply.code() != spec.replyCode()) {
        out.end = RoadEnd::NoValidReply;
        return out;
    }
    out.end = RoadEnd::Judged;
    // Noted before either way of judging, so lastRefusalReason also works for commands with a
    // judge of their own.
    if (reply.status() != commandframe::kStatusDone)
        t_refusalReason = reply.reason();
    if (body.judge) {
        out.result = body.judge(reply);
        return out;
    }
    out.result = standardJudge(spec, reply);
    if (out.result == ResultCode::LoginSuccess && body.decode)
        body.decode(reply);
    return out;
}

int32_t CommandExchange::runRoads(int32_t devID, const OperationCounter &counter, uint32_t opID,
    const std::function<int32_t(CommandRoad)> &road, RoadOrder order, bool recordRoad)
{
    CommandRoad first = CommandRoad::Direct;
    // The remembered road is looked up only for RememberedFirst; anything but a remembered relay
    // starts direct.
    if (order == RoadOrder::RememberedFirst && AppVars::getConnectMRMode(devID) == Route::Relay)
        first = CommandRoad::Relay;
    const CommandRoad second = first == CommandRoad::Direct ? CommandRoad::Relay : CommandRoad::Direct;

    int32_t result = road(first);
    // The number stored here is compared with Route::Relay on a later call, so CommandRoad and
    // Route must keep the same numbering.
    if (result == ResultCode::LoginSuccess && recordRoad)
        AppVars::setConnectMRMode(devID, int32_t(first));
    // A refusal ends the entry, as the device did answer. -257 also covers a request that went out
    // without a valid reply, so the device may get the same command over both roads.
    if (result != ResultCode::ConnectFailed || !counter.isCurrent(opID))
        return result;
    result = road(second);
    if (result == ResultCode::LoginSuccess && recordRoad)
        AppVars::setConnectMRMode(devID, int32_t(second));
    return result;
}

int32_t CommandExchange::lastRefusalReason()
{
    return t_refusalReason;
}

bool CommandExchange::readTolerant(
    const CommandLink &link, uint8_t *buf, size_t &total, milliseconds wait, int attempts)
{
    // The leading :: selects the file's own function; without it this method would call itself
    // without end.
    return ::readTolerant(link, buf, total, wait, attempts);
}

int32_t CommandExchange::standardJudge(const CommandSpec &spec, const CommandReply &reply)
{
    if (reply.status() == commandframe::kStatusDone)
        return ResultCode::LoginSuccess;
    const int32_t reason = reply.reason();
    // The command's own reasons are searched before the common ones, so a spec can override those
    // too; of duplicate entries the first wins.
    for (const auto &[known, result] : spec.reasonResults)
        if (known == reason)
            return result;
    if (reason == ResultCode::DeviceError)
        return ResultCode::RefusedDeviceError;
    if (reason == ResultCode::DeviceBadUser)
        return ResultCode::RefusedBadUser;
    return ResultCode::RefusedOther;
}
