// The relay's live stream forwarding (see RelayStream.h).
#include "sim/RelayStream.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sim/Loopback.h"

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// Used for each read from the client and also for the device's answer to the login.
constexpr Millis kRequestWait{5000};
constexpr Millis kConnectWait{3000};
// Also the longest that the client's bytes wait in the forwarding loop while the device is silent.
constexpr Millis kSlice{20};
constexpr size_t kRequestSize = 256;
constexpr size_t kReplySize = 32;
constexpr size_t kPacketSize = 412;
constexpr int32_t kMarker = 1001;
constexpr int32_t kStartCode = 1003;
constexpr int32_t kStartArgument = 12289;
constexpr int32_t kDeviceLogin = 4097;
constexpr int32_t kDeviceStart = 8193;
// Markers for byte 0 of the packets sent to the client after the 32-byte reply. The two size
// markers go with the two framings: long for fixed packets, short for packets with a length.
constexpr uint8_t kData = 127, kSizeLong = 143, kSizeShort = 31, kIdle = 111;

// An owned client socket to the device.
struct DeviceSocket {
    // -1 means no socket. The destructor closes the device's side on every return from serve.
    int fd = -1;
    ~DeviceSocket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Starts a non-blocking connect and waits up to 3 seconds for its outcome. On failure *problem
// gets the reason, and out still closes whatever socket was made.
bool connectDevice(const std::string &address, uint16_t port, DeviceSocket &out, std::string *problem)
{
    sockaddr_in sa{};
    if (!loopbackAddress(address, port, &sa, problem))
        return false;
    out.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (out.fd < 0 || (::connect(out.fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 && errno != EINPROGRESS)) {
        *problem = "device refused the connection";
        return false;
    }
    pollfd p{out.fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    // The poll reports a failed attempt as ready too, so SO_ERROR has to be read before the socket
    // is used.
    if (::poll(&p, 1, int(kConnectWait.count())) != 1 || getsockopt(out.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0
        || err != 0) {
        *problem = "device did not answer the connection";
        return false;
    }
    return true;
}

// Returns true only when all size bytes were taken by the kernel, which does not mean that the
// device has read them.
bool sendAllTo(int fd, const uint8_t *data, size_t size)
{
    size_t done = 0;
    const auto deadline = Clock::now() + kConnectWait;
    while (done < size) {
        const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        // A hard error ends the sending at once. A full buffer is retried until the deadline,
        // which is set once for the whole call.
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || Clock::now() >= deadline)
            return false;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, int(kSlice.count()));
    }
    return true;
}

// Reads into out until it holds `want` bytes, the device closes, or the
// deadline passes; after `enough` bytes a short quiet spell also ends it.
void readDevice(int fd, Bytes &out, size_t want, size_t enough, Millis bound)
{
    const auto deadline = Clock::now() + bound;
    while (out.size() < want && Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Before enough bytes are in, the short slice only lets the loop look at its deadline.
        // Afterwards, 200 ms of silence ends the read: with want 20 and enough 16, a 16-byte
        // answer returns after that pause and a 20-byte one at once.
        const int n = ::poll(&p, 1, out.size() >= enough ? 200 : int(kSlice.count()));
        if (n == 0) {
            if (out.size() >= enough)
                return;
            continue;
        }
        uint8_t buf[512];
        // Never takes more than is still wanted, so bytes that follow the answer stay in the
        // socket for the forwarding loop.
        const ssize_t got = ::recv(fd, buf, std::min(sizeof buf, want - out.size()), 0);
        if (got > 0)
            out.insert(out.end(), buf, buf + got);
        else if (!(got < 0 && (errno == EAGAIN || errno == EINTR)))
            return;
    }
}

// Framing of a header mode: header size, offset of the 16-bit length (0 for
// fixed packets), or nothing for modes without framing.
struct Framing {
    // For packets with a length, the whole packet is header plus the 16-bit value at lengthAt.
    // Fixed packets are kPacketSize bytes in all and do not use either field for their size.
    size_t header = 0;
    size_t lengthAt = 0;
    bool fixed = false;
    bool valid = false;
};
// Negative modes and 3 to 12 come back with valid false, and serve then refuses the stream.
Framing framingOf(int32_t mode)
{
    if (mode == 0 || mode == 1)
        return {8, 0, true, true};
    if (mode == 2)
        return {8, 5, false, true};
    if (mode >= 13)
        return {12, 7, false, true};
    return {};
}

// The scripted junk of a plan: headers with a meaningless marker, then data
// headers whose length is above any chunk; none has payload.
bool writeJunk(Connection &c, size_t headerSize, const RelayStreamPlan &plan)
{
    // Must agree with framingOf, which puts the length at 5 in an 8-byte header and at 7 in a
    // 12-byte one.
    const size_t lengthAt = headerSize == 8 ? 5 : 7;
    // One loop writes both groups in order: with 2 stray markers and 1 bad header, rounds 0 and 1
    // are stray and round 2 is the bad one.
    for (size_t i = 0; i < plan.strayMarkers + plan.badDataHeaders; ++i) {
        Bytes h(headerSize, 0);
        const bool stray = i < plan.strayMarkers;
        h[0] = stray ? 77 : kData;
        if (!stray)
            wire::putLE16(h, lengthAt, 600);
        if (!c.write(h))
            return false;
    }
    return true;
}

} // namespace

// Shared by all copies and by the handlers. routes, keys and plans are only read after
// construction. logins only grows, which keeps the index each connection holds into it valid.
struct RelayStream::State {
    RouteLookup routes;
    LoginPeerKeys keys;
    std::vector<RelayStreamPlan> plans;
    mutable std::mutex mutex;
    // guarded by mutex
    std::vector<RelayStreamLoginSeen> logins;
    // The total over all connections; serve keeps its own count for the plan.
    size_t fragments = 0;
};

RelayStream::RelayStream(RouteLookup routes, LoginPeerKeys keys, std::vector<RelayStreamPlan> plans)
    : state_(std::make_shared<State>())
{
    state_->routes = std::move(routes);
    state_->keys = std::move(keys);
    state_->plans = std::move(plans);
}

RequestHandler RelayStream::requestHandler() const
{
    const RelayStream self = *this;
    return [self](Connection &c, const Bytes &head) { self.serve(c, head); };
}

std::vector<RelayStreamLoginSeen> RelayStream::logins() const
{
    // Returns a copy made under the lock. An entry may still change later, as serve adds the
    // device ID, the problem or the started flag.
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->logins;
}

size_t RelayStream::fragmentsForwarded() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->fragments;
}

// Answers the client's request only after logging in to the device, because the reply carries the
// device's header mode. It then waits for the client's start request, starts the device and
// forwards both ways until one side ends or the server stops.
void RelayStream::serve(Connection &c, const Bytes &head) const
{
    // At most the first 256 bytes of head are used, and the read below adds what is missing.
    Bytes q(head.begin(), head.begin() + std::ptrdiff_t(std::min(head.size(), kRequestSize)));
    if (q.size() < kRequestSize && c.readExact(kRequestSize - q.size(), q, kRequestWait) != ReadStatus::Ok) {
        c.close();
        return;
    }
    RelayStreamLoginSeen seen;
    seen.port = wire::getLE32s(q, 58);
    seen.user = wire::getText(q, 62, 50);
    seen.password = wire::getText(q, 112, 50);
    seen.channel = wire::getLE32s(q, 162);
    // Only noted: a request that fails this test is still served.
    seen.wellFormed = wire::getLE32s(q, 4) == kMarker && q[166] == 13;
    seen.sound = wire::getLE32s(q, 167);
    seen.streamType = wire::getLE32s(q, 171);
    seen.ptzByte = q[175];
    RelayStreamPlan plan;
    size_t index;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // The index is the number of earlier logins and picks the plan; once the plans run out,
        // the last one repeats. With 2 plans, the third login has index 2 and gets plan 1. Taking
        // the index and adding the entry under one lock keeps two connections from sharing either.
        index = state_->logins.size();
        if (!state_->plans.empty())
            plan = state_->plans[std::min(index, state_->plans.size() - 1)];
        state_->logins.push_back(seen);
    }
    // Writes the local seen over this connection's entry. Later changes to seen show in logins()
    // only after a call to this.
    auto record = [&] {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->logins[index] = seen;
    };

    const std::string domain = wire::getText(q, 8, 50);
    const std::string suffix = "." + state_->keys.relayDomainSuffix;
    const size_t dot = domain.find('.');
    std::optional<RelayRoute> route;
    // npos is tested first because substr would throw on it. At most 9 digits are allowed, so the
    // largest ID, 999999999, fits in 32 bits.
    if (dot == std::string::npos || dot == 0 || dot > 9 || domain.substr(dot) != suffix
        || domain.find_first_not_of("0123456789") != dot) {
        seen.problem = "relay domain";
    } else {
        seen.deviceId = int32_t(std::stol(domain.substr(0, dot)));
        route = state_->routes ? state_->routes(seen.deviceId) : std::nullopt;
        // A route without a camera model counts as reachable here, which routeTo relies on; only a
        // model that says offline blocks it.
        if (!route || (route->camera && !route->camera->online()))
            seen.problem = "no route to the device";
    }

    Bytes reply(kReplySize, 0);
    wire::putLE32(reply, 0, 2002);
    // Comes before any contact with the device: the client gets 31 of the 32 bytes and then the
    // close.
    if (plan.shortReply) {
        seen.problem = "short reply (scripted)";
        record();
        c.write(reply.data(), kReplySize - 1);
        c.close();
        return;
    }

    DeviceSocket device;
    int32_t mode = 0;
    if (seen.problem.empty() && !connectDevice(route->address, route->port, device, &seen.problem))
        seen.problem = "device: " + seen.problem;
    if (seen.problem.empty()) {
        // The relay logs in to the device with the user, password, channel and stream type from
        // the client's request, laid out in the device's own form.
        Bytes login(kRequestSize, 0);
        wire::putLE32(login, 0, uint32_t(kDeviceLogin));
        wire::putLE32(login, 4, uint32_t(seen.channel));
        login[8] = 13;
        wire::putText(login, 9, 32, seen.user, false);
        wire::putText(login, 41, 32, seen.password, false);
        wire::putLE32(login, 73, 1);
        wire::putLE32(login, 77, uint32_t(seen.streamType));
        // 16 bytes make a complete answer. The header mode at 16 is optional, and without it the
        // mode is 0, fixed packets.
        Bytes answer;
        if (!sendAllTo(device.fd, login.data(), login.size()))
            seen.problem = "device did not take the login";
        else
            readDevice(device.fd, answer, 20, 16, kRequestWait);
        if (seen.problem.empty() && (answer.size() < 16 || wire::getLE32s(answer, 0) != kDeviceLogin))
            seen.problem = "device refused the stream";
        else if (seen.problem.empty())
            mode = answer.size() >= 20 ? wire::getLE32s(answer, 16) : 0;
    }
    const Framing framing = framingOf(mode);
    // Both tests are needed: when an earlier step failed, mode is still 0, which is a valid mode.
    // The client gets a full reply with 101 before the close.
    if (!seen.problem.empty() || !framing.valid) {
        if (seen.problem.empty())
            seen.problem = "header mode " + std::to_string(mode);
        record();
        wire::putLE32(reply, 4, 101);
        c.write(reply);
        c.close();
        return;
    }
    wire::putLE32(reply, 4, uint32_t(plan.relayResult));
    // A scripted mode changes only what the client is told; framing still follows the device's
    // real mode.
    reply[12] = uint8_t(int8_t(plan.announcedMode.value_or(mode)));
    // A scripted 101 ends here as a refusal, although the device accepted the login.
    if (!c.write(reply) || plan.relayResult == 101) {
        record();
        c.close();
        return;
    }

    Bytes start;
    if (c.readExact(kRequestSize, start, kRequestWait) != ReadStatus::Ok || wire::getLE32s(start, 0) != kStartCode
        || wire::getLE32s(start, 4) != kStartArgument) {
        seen.problem = "start request";
        record();
        c.close();
        return;
    }
    seen.started = true;
    // Recorded before the forwarding, so logins() shows the start while the stream is still
    // running.
    record();
    // With a scripted mode nothing is forwarded and the device is never started. The read waits up
    // to 5 seconds for the client to close, and its result does not matter.
    if (plan.announcedMode) {
        Bytes rest;
        c.readExact(1, rest, kRequestWait); // the client's close
        c.close();
        return;
    }
    // The device is started only after the client has asked for it. What it sends meanwhile waits
    // in the socket, so the size packet below still goes out first.
    Bytes deviceStart(kRequestSize, 0);
    wire::putLE32(deviceStart, 0, uint32_t(kDeviceStart));
    wire::putLE32(deviceStart, 4, uint32_t(kStartArgument));
    if (!sendAllTo(device.fd, deviceStart.data(), deviceStart.size())) {
        c.close();
        return;
    }
    const int32_t width = 320, height = 240; // the picture size the relay announces
    if (plan.sizeMarker) {
        // Both forms are one whole packet in the stream's framing. In the short form the sizes
        // fill bytes 1 to 4, and the length field at 5 or 7 stays zero, so no payload is expected.
        Bytes m(framing.fixed ? kPacketSize : framing.header, 0);
        if (framing.fixed) {
            m[0] = kSizeLong;
            wire::putLE32(m, 1, uint32_t(width));
            wire::putLE32(m, 5, uint32_t(height));
        } else {
            m[0] = kSizeShort;
            wire::putLE16(m, 1, uint16_t(width));
            wire::putLE16(m, 3, uint16_t(height));
        }
        if (!c.write(m)) {
            c.close();
            return;
        }
    }

    // Forward: the device's fragments with the data marker, the client's
    // bytes to the device.
    Bytes pending;
    // Counts this connection's fragments and gives the number of the current one for the plan,
    // starting at 0.
    size_t forwarded = 0;
    while (!c.stopping() && c.isOpen()) {
        pollfd p{device.fd, POLLIN, 0};
        if (::poll(&p, 1, int(kSlice.count())) > 0) {
            uint8_t buf[4096];
            const ssize_t got = ::recv(device.fd, buf, sizeof buf, 0);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
                break;
            if (got > 0)
                pending.insert(pending.end(), buf, buf + got);
        }
        bool failed = false;
        // One read may bring several packets or only part of one, so this sends each complete
        // packet and leaves the rest in pending. With a header of 8, a length of 100 and 150 bytes
        // pending, 108 go out and 42 wait for more.
        for (;;) {
            size_t size = kPacketSize;
            if (!framing.fixed) {
                // The length can be read only once the whole header is there.
                if (pending.size() < framing.header)
                    break;
                size = framing.header + wire::getLE16(pending, framing.lengthAt);
            }
            if (pending.size() < size)
                break;
            Bytes frag(pending.begin(), pending.begin() + std::ptrdiff_t(size));
            pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(size));
            // Only the marker is replaced. The length and payload stay as the device sent them, so
            // the client can cut packets by the same rule.
            frag[0] = kData;
            if (!c.write(frag)) {
                failed = true;
                break;
            }
            // forwarded is not yet raised here, so 0 means right after the first fragment. The
            // idle packet is all zero but for its marker, which gives it a length of zero.
            if (plan.idleAfterFragment == forwarded) {
                Bytes idle(framing.fixed ? kPacketSize : framing.header, 0);
                idle[0] = kIdle;
                if (!c.write(idle)) {
                    failed = true;
                    break;
                }
            }
            // Skipped for fixed packets, which have no length field to falsify.
            if (plan.junkAfterFragment == forwarded && !framing.fixed && !writeJunk(c, framing.header, plan)) {
                failed = true;
                break;
            }
            // A fragment counts only after it and its scripted extras were written.
            ++forwarded;
            std::lock_guard<std::mutex> lock(state_->mutex);
            ++state_->fragments;
        }
        // The break above leaves only the inner loop, so the flag is needed to end the forwarding.
        if (failed)
            break;
        Bytes up;
        // The zero wait keeps a silent client from holding up the device's data. What the client
        // did send goes to the device unchanged.
        const ReadStatus st = c.readSome(4096, up, Millis(0));
        if (st == ReadStatus::Closed || st == ReadStatus::Stopped)
            break;
        if (!up.empty() && !sendAllTo(device.fd, up.data(), up.size()))
            break;
    }
    c.close();
}

// For a server that does nothing but streams: it reads the first 4 bytes itself, so serve gets a
// head as it would from a login port.
std::function<void(Connection &)> RelayStream::connectionHandler() const
{
    return [self = *this](Connection &c) {
        Bytes head;
        if (c.readExact(4, head, kRequestWait) == ReadStatus::Ok)
            self.serve(c, head);
    };
}

// Makes a lookup that knows a single device. The port function is called at each lookup, so the
// device's port need not be known when the route is made.
RouteLookup RelayStream::routeTo(int32_t deviceId, std::function<uint16_t()> port)
{
    return [deviceId, port = std::move(port)](int32_t id) -> std::optional<RelayRoute> {
        if (id != deviceId)
            return std::nullopt;
        // There is no camera model here, so serve skips its online test for this route.
        return RelayRoute{nullptr, "127.0.0.1", port()};
    };
}

} // namespace sim
