// The relay's command forwarding (see RelayCommands.h).
#include "sim/RelayCommands.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sim/CameraCloudCommands.h"
#include "sim/CameraCommands.h"
#include "sim/Loopback.h"

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// Applies to each read of the client's request in serve separately, so a request that comes in two
// parts may take up to twice this long.
constexpr Millis kRequestWait { 5000 };
// Bounds the wait for the connection, and in sendAllTo the time after which a send that makes no
// progress gives up.
constexpr Millis kConnectWait { 3000 };
// The longest single poll in the loops below, and so how late a loop may notice its deadline, a
// client that left or a stopping server.
constexpr Millis kSlice { 50 };
// The device may pause between the replies of a list; a device silent for
// this long is given up, so a forwarding never outlives its use.
constexpr Millis kDeviceIdle { 15000 };
constexpr int32_t kMarker = 1001;
constexpr size_t kSeenKept = 1000; // the newest requests kept for tests and logs

// An owned client socket to the device.
struct DeviceSocket {
    // -1 means no socket. Pass this by reference: a copy would close the same descriptor a second
    // time.
    int fd = -1;
    ~DeviceSocket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Connects without blocking and waits for the outcome. out owns the socket as soon as it exists,
// so the failure paths need not close it.
bool connectDevice(const std::string &address, uint16_t port, DeviceSocket &out, std::string *problem)
{
    sockaddr_in sa {};
    if (!loopbackAddress(address, port, &sa, problem))
        return false;
    out.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (out.fd < 0) {
        *problem = "socket";
        return false;
    }
    // EINPROGRESS is the normal result for a non-blocking socket: the connection is still being
    // made and the poll below waits for it.
    if (::connect(out.fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 && errno != EINPROGRESS) {
        *problem = "device refused the connection";
        return false;
    }
    pollfd p { out.fd, POLLOUT, 0 };
    int err = 0;
    socklen_t len = sizeof err;
    // A writable socket only says that the attempt has ended; SO_ERROR says whether it succeeded.
    // A timeout (0) and a failed poll (-1) both count as no answer.
    if (::poll(&p, 1, int(kConnectWait.count())) != 1
        || getsockopt(out.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
        *problem = "device did not answer the connection";
        return false;
    }
    return true;
}

// Repeats send until the kernel has taken every byte, since a non-blocking socket may take only
// part. Empty data succeeds at once. The deadline is looked at only when a send takes nothing, so
// a transfer that keeps moving is not cut off.
bool sendAllTo(int fd, const Bytes &data)
{
    size_t done = 0;
    const auto deadline = Clock::now() + kConnectWait;
    while (done < data.size()) {
        // Without MSG_NOSIGNAL, a device that has closed its end would raise SIGPIPE, which by
        // default ends the process.
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (Clock::now() >= deadline)
            return false;
        // The poll's result does not matter: the next send shows whether there is room now.
        pollfd p { fd, POLLOUT, 0 };
        ::poll(&p, 1, int(kSlice.count()));
    }
    return true;
}

} // namespace

// Shared by all copies of a RelayCommands, including those inside handlers. routes and keys are
// set in the constructor and only read afterwards, so they need no lock; seen does.
struct RelayCommands::State {
    RouteLookup routes;
    LoginPeerKeys keys;
    mutable std::mutex mutex;
    std::vector<RelayCommandSeen> seen; // guarded by mutex; the newest kSeenKept

    void record(const RelayCommandSeen &s)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Dropping the oldest entry first keeps the list at 1000: request 1001 pushes out request
        // 1.
        if (seen.size() >= kSeenKept)
            seen.erase(seen.begin());
        seen.push_back(s);
    }
};

RelayCommands::RelayCommands(RouteLookup routes, LoginPeerKeys keys)
    : state_(std::make_shared<State>())
{
    state_->routes = std::move(routes);
    state_->keys = std::move(keys);
}

std::vector<int32_t> RelayCommands::codes()
{
    std::vector<int32_t> c = CameraCommands::familyCodes();
    c.push_back(kEnvelopeRead);
    c.push_back(kEnvelopeWrite);
    return c;
}

std::vector<RelayCommandSeen> RelayCommands::seen() const
{
    // The list is copied under the lock, so the caller's copy stays as it is while connection
    // threads go on recording.
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->seen;
}

// Checks the header step by step, then moves the fields to their direct offsets. On failure it
// gives nothing and a reason; *deviceId is set once the domain has passed, even if the envelope
// check then fails.
std::optional<Bytes> RelayCommands::directRequest(
    const Bytes &q, int32_t *deviceId, std::string *problem) const
{
    if (q.size() < kRelaySize) {
        *problem = "short relay request";
        return std::nullopt;
    }
    if (wire::getLE32s(q, 4) != kMarker) {
        *problem = "marker at 4";
        return std::nullopt;
    }
    const std::string domain = wire::getText(q, 8, 50);
    const std::string suffix = "." + state_->keys.relayDomainSuffix;
    const size_t dot = domain.find('.');
    // The npos test must come first, because substr would throw on it. The last test makes every
    // character before the first dot a digit: "12345" plus the suffix passes with dot at 5, while
    // "12a45" stops at 2 and fails.
    if (dot == std::string::npos || dot == 0 || dot > 10 || domain.substr(dot) != suffix
        || domain.find_first_not_of("0123456789") != dot) {
        *problem = "relay domain";
        return std::nullopt;
    }
    *deviceId = int32_t(std::stoll(domain.substr(0, dot)));

    const int32_t code = wire::getLE32s(q, 0);
    const bool envelope = code == kEnvelopeRead || code == kEnvelopeWrite;
    // Zero-filled, so whatever is not copied below reaches the device as zero: the plain form
    // fills the frame up to byte 198, the envelope up to 194.
    Bytes d(CameraCommands::kFrameSize, 0);
    wire::putLE32(d, 0, uint32_t(envelope ? wire::getLE32s(q, 130) : code));
    std::copy(q.begin() + 62, q.begin() + 126, d.begin() + 4); // user and password
    if (envelope) {
        // The ID is named twice, in the domain and in the envelope, and both must agree before
        // anything is sent.
        if (wire::getLE32s(q, 126) != *deviceId) {
            *problem = "envelope device ID at 126";
            return std::nullopt;
        }
        std::copy(q.begin() + 126, q.begin() + 130, d.begin() + 68);
        // The copy skips the real command at 130, which already stands at 0 in the direct frame. A
        // field at 140 therefore lands at 78 here, but at 82 in the plain form.
        std::copy(q.begin() + 134, q.begin() + kRelaySize, d.begin() + 72);
    } else {
        std::copy(q.begin() + 126, q.begin() + kRelaySize, d.begin() + 68);
    }
    return d;
}

// Reads the rest of the request, builds the device's form, connects, sends, and then passes the
// answer back. A call records its request once, before any answer byte is passed on, and closes
// the client on every way out.
void RelayCommands::serve(Connection &c, const Bytes &head) const
{
    RelayCommandSeen seen;
    // head must already hold at least the 4 bytes of the code.
    seen.code = wire::getLE32s(head, 0);
    Bytes request = head;
    // The read appends to what head brought: with 4 bytes in hand it asks for the other 252.
    if (request.size() < kRelaySize
        && c.readExact(kRelaySize - request.size(), request, kRequestWait) != ReadStatus::Ok) {
        seen.problem = "short relay request";
        state_->record(seen);
        c.close();
        return;
    }
    // The sensor commands (130 to 134, in the envelope or, to learn, plain)
    // send the whole 412-byte frame.
    const int32_t asked = seen.code == kEnvelopeRead || seen.code == kEnvelopeWrite ? wire::getLE32s(request, 130)
                                                                                    : seen.code;
    // With 256 bytes in, this asks for the missing 156.
    if (asked >= 130 && asked <= 134 && request.size() < CameraCommands::kFrameSize
        && c.readExact(CameraCommands::kFrameSize - request.size(), request, kRequestWait) != ReadStatus::Ok) {
        seen.problem = "short relay request";
        state_->record(seen);
        c.close();
        return;
    }
    const bool envelope = seen.code == kEnvelopeRead || seen.code == kEnvelopeWrite;
    seen.command = envelope ? wire::getLE32s(request, 130) : seen.code;
    // The cloud commands have a device form of their own, 146 a longer request.
    const bool cloud = seen.code == kEnvelopeWrite && isCloudCommand(seen.command);
    const size_t cloudSize = cloud ? CameraCloudCommands::requestSize(seen.command) : 0;
    // Command 146 needs 520 bytes, so 264 more are read after the first 256. A failure here only
    // sets the problem; the shared exit below records it and closes.
    if (cloud && request.size() < cloudSize
        && c.readExact(cloudSize - request.size(), request, kRequestWait) != ReadStatus::Ok)
        seen.problem = "short relay request";

    // A request already known to be short is not parsed, which keeps its first problem text.
    const std::optional<Bytes> direct = !seen.problem.empty() ? std::nullopt
        : cloud ? cloudDirectRequest(request, &seen.deviceId, &seen.problem)
                : directRequest(request, &seen.deviceId, &seen.problem);
    // The lookup runs only after a successful parse, when the device ID is valid. An empty routes
    // function counts as no route, since calling it would throw.
    const std::optional<RelayRoute> route
        = direct && state_->routes ? state_->routes(seen.deviceId) : std::nullopt;
    seen.port = wire::getLE32s(request, 58);
    if (direct && (!route || !route->camera || !route->camera->online()))
        seen.problem = "no route to the device";
    // Declared at this level so that the socket stays open through the forwarding loop and closes
    // when serve returns.
    DeviceSocket device;
    if (seen.problem.empty() && !connectDevice(route->address, route->port, device, &seen.problem))
        seen.problem = "device: " + seen.problem;
    if (seen.problem.empty() && !sendAllTo(device.fd, *direct))
        seen.problem = "device did not take the request";
    state_->record(seen);
    if (!seen.problem.empty()) {
        c.close();
        return;
    }

    // Pass the device's answer through until it closes; stop early when the
    // client has gone (a cancelled operation) or the server stops.
    uint8_t chunk[1024];
    auto lastByte = Clock::now();
    // The limit is on silence, not on the total time: a device that sends something every 10
    // seconds is followed until it closes, while one quiet for 15 seconds is dropped.
    while (!c.stopping() && Clock::now() - lastByte < kDeviceIdle) {
        pollfd p { device.fd, POLLIN, 0 };
        const int n = ::poll(&p, 1, int(kSlice.count()));
        if (n > 0) {
            const ssize_t got = ::recv(device.fd, chunk, sizeof chunk, 0);
            // Zero means the device closed, the normal end of an answer. EAGAIN and EINTR only
            // mean that nothing was read this time.
            if (got <= 0 && !(got < 0 && (errno == EAGAIN || errno == EINTR)))
                break;
            if (got > 0) {
                lastByte = Clock::now();
                if (!c.write(chunk, size_t(got)))
                    break;
            }
            continue;
        }
        // Reached only while the device is quiet. The zero wait just looks whether the client has
        // closed, and anything it sent is dropped. While data flows, a failed write shows the
        // same.
        Bytes ignored;
        if (c.readSome(64, ignored, Millis(0)) == ReadStatus::Closed)
            break;
    }
    c.close();
}

RequestHandler RelayCommands::requestHandler() const
{
    // The handler holds its own copy and with it the shared state, so it may outlive the object
    // that made it.
    const RelayCommands self = *this;
    return [self](Connection &c, const Bytes &head) { self.serve(c, head); };
}

} // namespace sim
