// The PTZ preset service; see PTZXController.h.
#include "WQSDK/settings/PTZXController.h"

#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/settings/CommandFrame.h"
#include "platform/Net.h"

#include <array>
#include <mutex>
#include <thread>

#include <cerrno>
#include <sys/socket.h>

namespace net = platform::net;

namespace {

// Guards timingsNow as a whole: readers take a copy under the lock, so an exchange keeps one
// consistent set of waits even when set() runs halfway through it.
std::mutex timingsMutex;
PTZXTimings timingsNow; // guarded by timingsMutex

// The reply buffer has this size on both roads, so the relay length below must not exceed it.
constexpr size_t kDirectReply = 412;
constexpr size_t kRelayReply = 64;

WQDevice deviceOf(const LoginHandle &h)
{
    WQDevice d;
    d.strUsername = h.strUsername;
    d.strPassword = h.strPassword;
    d.strDomain = h.strDomain;
    d.nPort = h.nPort;
    d.nDevID = h.nDevID;
    return d;
}

// Every way out before the reply is judged returns Failed, so a caller cannot tell a refused
// connection from a failed send.
int32_t exchange(const LoginHandle &h, CommandRoad road, int32_t presetID, int32_t action)
{
    const PTZXTimings t = PTZXTimings::current();
    const bool direct = road == CommandRoad::Direct;
    // The LAN and the outside address share nPort; only the relay has a port of its own.
    net::Socket s = direct ? FunctionTools::connectToServer(h.isSameLan ? h.strLanIP : h.strIP, h.nPort)
                           : FunctionTools::connectToServer(h.strMRServer, h.nMRPort);
    if (!s.valid())
        return PTZXResult::Failed;

    CommandRequest request(road, RelayForm::Plain, PTZXController::kCommand, 0, deviceOf(h));
    request.putInt32("action", 68, action);
    request.putInt32("preset", 72, presetID);
    request.putInt32("device ID", 76, h.nDevID);
    // One check covers the three puts above, so an incomplete request is never sent.
    if (request.refused())
        return PTZXResult::Failed;
    if (net::sendAll(s.fd(), request.data(), request.sendSize(), t.writeWait) != net::NetError::Ok)
        return PTZXResult::Failed;

    // At most readAttempts waits; what arrived is judged, the rest reads as zero.
    std::array<uint8_t, kDirectReply> reply{};
    const size_t want = direct ? kDirectReply : kRelayReply;
    size_t got = 0;
    // Every pass uses up an attempt, also one that brought data: with the defaults a silent peer
    // costs 5 x 5 s = 25 s, and a direct reply arriving as 200 + 212 bytes ends the loop after two
    // passes.
    for (int attempt = 0; attempt < t.readAttempts && got < want; ++attempt) {
        size_t n = 0;
        const net::NetError e = net::recvSome(s.fd(), reply.data() + got, want - got, n, t.readWait);
        if (e == net::NetError::Timeout)
            continue;
        if (e != net::NetError::Ok)
            break; // an error or the peer closed: judge what came
        // Without the pause, empty successful reads could use up all attempts within moments.
        if (n == 0)
            std::this_thread::sleep_for(t.emptyPause);
        got += n;
    }
    const CommandReply r(reply.data(), got);
    // The action plays no part here: an accepted kActionCall returns Stored as well.
    return r.code() == PTZXController::kReply && r.status() == commandframe::kStatusDone ? PTZXResult::Stored
                                                                                       : PTZXResult::Failed;
}

} // namespace

PTZXTimings PTZXTimings::current()
{
    std::lock_guard<std::mutex> lock(timingsMutex);
    return timingsNow;
}

void PTZXTimings::set(const PTZXTimings &timings)
{
    std::lock_guard<std::mutex> lock(timingsMutex);
    timingsNow = timings;
}

// Takes no lock itself, because set() locks the same non-recursive mutex.
void PTZXTimings::reset()
{
    set(PTZXTimings{});
}

int32_t PTZXController::setPTZXPoint(const std::shared_ptr<const LoginHandle> &handle, int32_t presetID,
                                     int32_t action)
{
    // An empty shared_ptr yields null here, which the overload below turns into BadArguments.
    return setPTZXPoint(handle.get(), presetID, action);
}

int32_t PTZXController::setPTZXPoint(const LoginHandle *handle, int32_t presetID, int32_t action)
{
    // Preset 0 is valid, and the action goes to the device unchecked.
    if (!handle || presetID < 0)
        return PTZXResult::BadArguments;
    return handle->isMRMode ? ptzxSetFromMRID(*handle, presetID, action) : ptzxSetDirectID(*handle, presetID, action);
}

int32_t PTZXController::ptzxSetDirectID(const LoginHandle &handle, int32_t presetID, int32_t action)
{
    return exchange(handle, CommandRoad::Direct, presetID, action);
}

int32_t PTZXController::ptzxSetFromMRID(const LoginHandle &handle, int32_t presetID, int32_t action)
{
    return exchange(handle, CommandRoad::Relay, presetID, action);
}
