// Socket and resolver helpers (see Net.h). Waits are poll() calls on one
// descriptor; a wait with a StillCurrent check polls in slices of kWaitSlice
// and asks the check between them, so a superseded operation ends within one
// slice; a wait with a RingingCheck polls the descriptor and CancelBell's
// descriptor together, and asks the check only when the bell rang. The loopback-only policy is checked at each place a destination is
// chosen, before a socket is even made.
#include "platform/Net.h"

#include "platform/CancelBell.h"
#include "platform/Log.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

namespace platform::net {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr size_t kMaxHostsFileBytes = 256 * 1024; // the hosts file is read no further

// Allocated once and not freed, so a thread still resolving a name while static objects are torn
// down at exit finds a live mutex.
std::mutex &hostTableMutex()
{
    static auto *m = new std::mutex;
    return *m;
}

// Keys are lower-case names: setHostEntry and resolveIPv4 both pass names through lower() first,
// which makes the look-up ignore case.
std::map<std::string, in_addr> &hostTable() // guarded by hostTableMutex()
{
    static auto *t = new std::map<std::string, in_addr>;
    return *t;
}

std::string lower(std::string s)
{
    // The cast matters: tolower is undefined for a negative char, which a byte above 127 is where
    // char is signed.
    for (char &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Milliseconds for one poll: the time left, cut to a slice when a check must
// be asked between slices; rounded up so that a wait never ends early.
int pollMillis(SteadyClock::time_point deadline, bool sliced)
{
    auto left = deadline - SteadyClock::now();
    // Zero makes poll return at once, so a wait whose time is up still tests the descriptor one
    // last time.
    if (left <= SteadyClock::duration::zero())
        return 0;
    if (sliced && left > kWaitSlice)
        left = kWaitSlice;
    // With 0.3 ms left this gives 1; cutting to 0 would make the caller's loop spin until the
    // deadline. The cap keeps the value inside an int, and a wait longer than the cap just polls
    // again.
    const auto ms = std::chrono::ceil<Millis>(left).count();
    return ms > 1'000'000'000 ? 1'000'000'000 : int(ms);
}

// A wait whose check rings the bell when it turns false: one poll on the
// descriptor and the bell until the deadline.
NetError waitRinging(int fd, short events, SteadyClock::time_point deadline, const StillCurrent &stillCurrent)
{
    for (;;) {
        // The bell is taken before the check is asked. A check that turns false after its answer
        // then rings a bell this loop already holds and is about to poll; in the other order that
        // ring could be missed.
        const std::shared_ptr<const CancelBell::Handle> bell = CancelBell::current();
        if (!stillCurrent())
            return NetError::Cancelled;
        pollfd p[2] { { fd, events, 0 }, { bell->fd(), POLLIN, 0 } };
        // Without a bell (no descriptor left) the check is asked in slices.
        const int r = poll(p, bell->fd() >= 0 ? 2 : 1, pollMillis(deadline, bell->fd() < 0));
        // The descriptor is looked at first, so when it and the bell are ready together the wait
        // succeeds. When the bell alone rang, no return below applies and the loop goes round to
        // ask the check again.
        if (r > 0 && p[0].revents) {
            if (p[0].revents & POLLNVAL)
                return NetError::BadArgument;
            return NetError::Ok;
        }
        if (r < 0 && errno != EINTR)
            return NetError::Io;
        // Tested only when poll ran out of time: a ring that arrives right at the deadline goes
        // round once more and can still end as Cancelled instead of Timeout.
        if (r == 0 && SteadyClock::now() >= deadline)
            return NetError::Timeout;
    }
}

// The one wait beneath the TCP and UDP helpers. A negative bound counts as zero, which makes the
// call a plain readiness test. Ok means that the next socket call will not find the descriptor
// idle, not that this call will succeed.
NetError waitFor(int fd, short events, Millis bound, const StillCurrent &stillCurrent)
{
    if (fd < 0)
        return NetError::BadArgument;
    const auto deadline = SteadyClock::now() + std::max(bound, Millis(0));
    // target() matches only when the function object holds a RingingCheck itself. One wrapped in a
    // lambda still works, but is asked in slices like a plain check.
    if (stillCurrent && stillCurrent.target<RingingCheck>())
        return waitRinging(fd, events, deadline, stillCurrent);
    for (;;) {
        // Asked before the first poll too, so an operation already superseded ends as Cancelled
        // even if its descriptor is ready.
        if (stillCurrent && !stillCurrent())
            return NetError::Cancelled;
        pollfd p{fd, events, 0};
        const int r = poll(&p, 1, pollMillis(deadline, bool(stillCurrent)));
        if (r > 0) {
            if (p.revents & POLLNVAL)
                return NetError::BadArgument;
            return NetError::Ok; // ready, or an error/hang-up the next call reports
        }
        if (r < 0 && errno != EINTR)
            return NetError::Io;
        // The deadline is tested after the poll, so readiness seen in the last slice wins over the
        // timeout. Before the deadline, an empty slice or a signal leads back to the check.
        if (SteadyClock::now() >= deadline)
            return NetError::Timeout;
    }
}

NetError fromErrno(int err)
{
    switch (err) {
    case ECONNREFUSED:
        return NetError::Refused;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
        return NetError::Unreachable;
    case ETIMEDOUT:
        return NetError::Timeout;
    case EPIPE:
    case ECONNRESET:
    case ECONNABORTED:
        return NetError::Closed;
    default:
        // Callers may hand in a code that was not in errno, such as one read from SO_ERROR;
        // storing it lets whoever gets Io look up the exact cause.
        errno = err;
        return NetError::Io;
    }
}

// The address is already in network byte order and is copied as it is; the port comes in host
// order and is swapped here.
sockaddr_in makeSockaddr(in_addr address, uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = address;
    sa.sin_port = htons(port);
    return sa;
}

NetError setIntOption(int fd, int level, int name, int value)
{
    if (fd < 0)
        return NetError::BadArgument;
    return setsockopt(fd, level, name, &value, sizeof value) == 0 ? NetError::Ok : NetError::Socket;
}

// The first IPv4 address the hosts file gives the name, without any query
// leaving the machine.
std::optional<in_addr> lookInHostsFile(const std::string &name)
{
    std::ifstream in("/etc/hosts");
    if (!in)
        return std::nullopt;
    const std::string wanted = lower(name);
    std::string line;
    size_t readBytes = 0;
    while (readBytes < kMaxHostsFileBytes && std::getline(in, line)) {
        readBytes += line.size() + 1;
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        size_t pos = 0;
        std::optional<in_addr> address;
        bool first = true;
        while (pos < line.size()) {
            while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos])))
                ++pos;
            size_t end = pos;
            while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])))
                ++end;
            // Only blanks were left, or the line was empty once its comment was cut off.
            if (end == pos)
                break;
            const std::string token = line.substr(pos, end - pos);
            pos = end;
            if (first) {
                first = false;
                address = parseIPv4(token);
                if (!address)
                    break; // IPv6 or garbage
            } else if (lower(token) == wanted) {
                return address;
            }
        }
    }
    return std::nullopt;
}

} // namespace

const char *errorText(NetError error)
{
    switch (error) {
    case NetError::Ok: return "ok";
    case NetError::NotAllowed: return "destination not allowed (loopback only)";
    case NetError::BadArgument: return "bad argument";
    case NetError::Resolve: return "name not resolved";
    case NetError::Socket: return "socket set-up failed";
    case NetError::Refused: return "connection refused";
    case NetError::Unreachable: return "unreachable";
    case NetError::Timeout: return "timeout";
    case NetError::Cancelled: return "cancelled";
    case NetError::Closed: return "closed by peer";
    case NetError::Io: return "i/o error";
    }
    return "unknown";
}

void Socket::reset(int fd)
{
    // Closes the descriptor held so far, since the Socket owns it. Handing in the same one again
    // must not close it, or the object would keep a dead number that the system may soon give to
    // another file.
    if (fd_ >= 0 && fd_ != fd)
        ::close(fd_);
    fd_ = fd;
}

void ignoreSigpipe()
{
    // The signal's setting belongs to the whole process. Doing this once means that a handler
    // installed later is not overwritten by the next connection.
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

bool loopbackOnly()
{
    // Read from the environment at each call. Only the exact text "1" turns the policy on; "true",
    // "0" or an empty value leave it off.
    const char *v = std::getenv("WQ_LOOPBACK_ONLY");
    return v && std::strcmp(v, "1") == 0;
}

bool isLoopback(in_addr address) { return (ntohl(address.s_addr) >> 24) == 127; }

bool destinationAllowed(in_addr address) { return !loopbackOnly() || isLoopback(address); }

std::optional<in_addr> parseIPv4(std::string_view text)
{
    if (text.empty() || text.size() > 15)
        return std::nullopt;
    char buf[16] = {};
    std::memcpy(buf, text.data(), text.size());
    in_addr a{};
    if (inet_pton(AF_INET, buf, &a) != 1)
        return std::nullopt;
    return a;
}

std::string toText(in_addr address)
{
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, buf, sizeof buf);
    return buf;
}

in_addr makeAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    in_addr out{};
    out.s_addr = htonl((uint32_t(a) << 24) | (uint32_t(b) << 16) | (uint32_t(c) << 8) | uint32_t(d));
    return out;
}

// Adds, replaces or removes a name that resolveIPv4 answers without a query. An empty address
// removes the entry and succeeds even if there was none; an address that does not parse returns
// false and keeps the old entry.
bool setHostEntry(const std::string &name, const std::string &address)
{
    std::lock_guard<std::mutex> lock(hostTableMutex());
    if (address.empty()) {
        hostTable().erase(lower(name));
        return true;
    }
    const auto a = parseIPv4(address);
    if (!a)
        return false;
    hostTable()[lower(name)] = *a;
    return true;
}

// Tries the sources from nearest to farthest: a literal address, the table of setHostEntry, the
// localhost names, then either the hosts file (loopback only) or the system's resolver. The first
// answer wins and must still pass the policy. out is written only on success.
NetError resolveIPv4(const std::string &host, in_addr &out)
{
    if (host.empty())
        return NetError::BadArgument;
    std::optional<in_addr> found = parseIPv4(host);
    const std::string name = lower(host);
    if (!found) {
        // Held for this look-up alone, so a slow getaddrinfo further down does not block other
        // threads at the table.
        std::lock_guard<std::mutex> lock(hostTableMutex());
        auto it = hostTable().find(name);
        if (it != hostTable().end())
            found = it->second;
    }
    // ".localhost" has 10 characters, so the size test asks for at least one more in front:
    // "a.localhost" passes, ".localhost" does not. The table was asked before, so an entry for
    // localhost takes precedence.
    if (!found && (name == "localhost" || (name.size() > 10 && name.ends_with(".localhost"))))
        found = makeAddress(127, 0, 0, 1);
    if (!found && loopbackOnly()) {
        // Under the policy getaddrinfo is not reached, since it could send the name to a DNS
        // server. A name the hosts file lacks ends here.
        found = lookInHostsFile(host);
        if (!found) {
            log::debug("net", "not resolving " + host + ": loopback only");
            return NetError::NotAllowed;
        }
    }
    if (!found) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *res = nullptr;
        const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &res);
        if (rc != 0 || !res) {
            log::debug("net", "resolve " + host + ": " + gai_strerror(rc));
            return NetError::Resolve;
        }
        for (addrinfo *ai = res; ai; ai = ai->ai_next) {
            if (ai->ai_family == AF_INET && ai->ai_addrlen >= sizeof(sockaddr_in)) {
                // The address is copied out before freeaddrinfo releases the list it sits in.
                found = reinterpret_cast<const sockaddr_in *>(ai->ai_addr)->sin_addr;
                break;
            }
        }
        freeaddrinfo(res);
        if (!found)
            return NetError::Resolve;
    }
    if (!destinationAllowed(*found)) {
        log::debug("net", "refused " + host + " -> " + toText(*found) + ": loopback only");
        return NetError::NotAllowed;
    }
    out = *found;
    return NetError::Ok;
}

NetError setNonBlocking(int fd, bool on)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return NetError::BadArgument;
    // Starts from the flags read above, so that the descriptor's other status flags survive the
    // change.
    const int wanted = on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    return fcntl(fd, F_SETFL, wanted) == 0 ? NetError::Ok : NetError::Socket;
}

NetError connectTcp(in_addr address, uint16_t port, Millis bound, Socket &out, const StillCurrent &stillCurrent)
{
    // Drops the caller's old connection first, so after a failure out holds no socket that could
    // be mistaken for a new one.
    out.reset();
    ignoreSigpipe();
    if (!destinationAllowed(address)) {
        log::debug("net", "refused connect to " + toText(address) + ": loopback only");
        return NetError::NotAllowed;
    }
    if (port == 0)
        return NetError::BadArgument;
    // Non-blocking, so that connect returns at once and the waiting is done by waitFor, where the
    // bound and the check apply. Until the move at the end, s owns the descriptor and closes it on
    // each early return.
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!s)
        return NetError::Socket;
    const sockaddr_in sa = makeSockaddr(address, port);
    int rc;
    do {
        rc = ::connect(s.fd(), reinterpret_cast<const sockaddr *>(&sa), sizeof sa);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno != EINPROGRESS)
            return fromErrno(errno);
        const NetError waited = waitFor(s.fd(), POLLOUT, bound, stillCurrent);
        if (waited != NetError::Ok)
            return waited;
        // Writable means that the attempt is over, not that it worked. A refused connection also
        // ends the wait with Ok, and SO_ERROR then yields ECONNREFUSED, which becomes Refused.
        int err = 0;
        socklen_t len = sizeof err;
        if (getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            return NetError::Io;
        if (err != 0)
            return fromErrno(err);
    }
    out = std::move(s);
    return NetError::Ok;
}

// Resolves the name, then connects to the one address found. The bound starts after the look-up,
// which takes its own time before it.
NetError connectTcp(const std::string &host, uint16_t port, Millis bound, Socket &out,
                    const StillCurrent &stillCurrent)
{
    out.reset();
    in_addr address{};
    const NetError r = resolveIPv4(host, address);
    if (r != NetError::Ok)
        return r;
    return connectTcp(address, port, bound, out, stillCurrent);
}

NetError waitReadable(int fd, Millis bound, const StillCurrent &stillCurrent)
{
    return waitFor(fd, POLLIN, bound, stillCurrent);
}

NetError waitWritable(int fd, Millis bound, const StillCurrent &stillCurrent)
{
    return waitFor(fd, POLLOUT, bound, stillCurrent);
}

// Sends first and waits only when the socket's buffer is full, so the check is asked only then.
// One deadline covers all parts. sent is kept up to date after each part: if 4000 of 10000 bytes
// went out before a timeout, it says 4000.
NetError sendAll(int fd, const void *data, size_t size, Millis bound, const StillCurrent &stillCurrent,
                 size_t *sent)
{
    size_t done = 0;
    if (sent)
        *sent = 0;
    if (fd < 0 || (!data && size))
        return NetError::BadArgument;
    const auto deadline = SteadyClock::now() + std::max(bound, Millis(0));
    const auto *bytes = static_cast<const uint8_t *>(data);
    while (done < size) {
        // MSG_DONTWAIT keeps the call from blocking even on a descriptor in blocking mode;
        // MSG_NOSIGNAL turns a closed peer into EPIPE, reported as Closed, instead of a SIGPIPE.
        const ssize_t n = ::send(fd, bytes + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += size_t(n);
            if (sent)
                *sent = done;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return fromErrno(errno);
        // Rounded down, so less than a millisecond left counts as time up.
        const auto left = std::chrono::duration_cast<Millis>(deadline - SteadyClock::now());
        if (left <= Millis(0))
            return NetError::Timeout;
        const NetError w = waitWritable(fd, left, stillCurrent);
        if (w != NetError::Ok)
            return w;
    }
    return NetError::Ok;
}

// Returns as soon as some bytes are there, perhaps fewer than capacity. Data already waiting is
// taken before the deadline or the check is looked at, so a bound of zero reads what is there.
NetError recvSome(int fd, void *buffer, size_t capacity, size_t &received, Millis bound,
                  const StillCurrent &stillCurrent)
{
    received = 0;
    // A capacity of zero has to be refused: recv would then return 0, which is read below as the
    // peer's orderly close.
    if (fd < 0 || !buffer || capacity == 0)
        return NetError::BadArgument;
    const auto deadline = SteadyClock::now() + std::max(bound, Millis(0));
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, capacity, MSG_DONTWAIT);
        if (n > 0) {
            received = size_t(n);
            return NetError::Ok;
        }
        if (n == 0)
            return NetError::Closed;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return fromErrno(errno);
        const auto left = std::chrono::duration_cast<Millis>(deadline - SteadyClock::now());
        if (left <= Millis(0))
            return NetError::Timeout;
        const NetError w = waitReadable(fd, left, stillCurrent);
        if (w != NetError::Ok)
            return w;
    }
}

// Gathers exactly size bytes through repeated recvSome calls. On failure received tells how many
// bytes at the front of the buffer are valid, so a peer that closes after 3 of 8 bytes gives
// Closed with received 3.
NetError recvExact(int fd, void *buffer, size_t size, size_t &received, Millis bound,
                   const StillCurrent &stillCurrent)
{
    received = 0;
    if (size == 0)
        return NetError::Ok;
    const auto deadline = SteadyClock::now() + std::max(bound, Millis(0));
    auto *bytes = static_cast<uint8_t *>(buffer);
    while (received < size) {
        // The parts share one deadline: with a bound of 1000 ms and a first part after 300 ms, the
        // next call gets about 700 ms. Past the deadline it gets zero, which still picks up bytes
        // that have already arrived.
        const auto left = std::chrono::duration_cast<Millis>(deadline - SteadyClock::now());
        size_t got = 0;
        const NetError r = recvSome(fd, bytes + received, size - received, got, std::max(left, Millis(0)),
                                    stillCurrent);
        received += got;
        if (r != NetError::Ok)
            return r;
    }
    return NetError::Ok;
}

NetError listenTcp(in_addr address, uint16_t port, Socket &out, uint16_t *boundPort, int backlog)
{
    out.reset();
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    // SO_REUSEADDR has to be set before bind, where it takes effect; it lets a restarted listener
    // take its port again while old connections linger in TIME_WAIT.
    if (!s || setReuseAddress(s.fd(), true) != NetError::Ok)
        return NetError::Socket;
    const sockaddr_in sa = makeSockaddr(address, port);
    if (::bind(s.fd(), reinterpret_cast<const sockaddr *>(&sa), sizeof sa) != 0 || ::listen(s.fd(), backlog) != 0)
        return NetError::Socket;
    // With port 0 the system picks a free port, and getsockname is how the caller learns which.
    if (boundPort) {
        sockaddr_in got{};
        socklen_t len = sizeof got;
        if (getsockname(s.fd(), reinterpret_cast<sockaddr *>(&got), &len) != 0)
            return NetError::Socket;
        *boundPort = ntohs(got.sin_port);
    }
    out = std::move(s);
    return NetError::Ok;
}

NetError acceptConnection(int listenFd, Millis bound, Socket &out, const StillCurrent &stillCurrent)
{
    out.reset();
    const auto deadline = SteadyClock::now() + std::max(bound, Millis(0));
    for (;;) {
        // The flags apply to the accepted socket, not to the listening one. listenFd must itself
        // be non-blocking, as listenTcp makes it, or this call could block past the bound.
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            out.reset(fd);
            return NetError::Ok;
        }
        // ECONNABORTED means that one waiting peer gave up before it was accepted; the listener is
        // still good, so the next one is tried.
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return fromErrno(errno);
        const auto left = std::chrono::duration_cast<Millis>(deadline - SteadyClock::now());
        if (left <= Millis(0))
            return NetError::Timeout;
        const NetError w = waitReadable(listenFd, left, stillCurrent);
        if (w != NetError::Ok)
            return w;
    }
}

// Makes an unbound datagram socket; bindUdp comes after it, as address reuse must be set before
// the bind. If one option fails the socket is closed and out stays empty.
NetError openUdp(Socket &out, const UdpOptions &options)
{
    out.reset();
    ignoreSigpipe();
    Socket s(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!s)
        return NetError::Socket;
    if (options.reuseAddress && setReuseAddress(s.fd(), true) != NetError::Ok)
        return NetError::Socket;
    if (options.broadcast && setBroadcast(s.fd(), true) != NetError::Ok)
        return NetError::Socket;
    // A negative value leaves the system's default in place. For multicastLoop below, 0 turns the
    // loop off and a positive value turns it on.
    if (options.multicastTtl >= 0 && setMulticastTtl(s.fd(), options.multicastTtl) != NetError::Ok)
        return NetError::Socket;
    if (options.multicastLoop >= 0 && setMulticastLoop(s.fd(), options.multicastLoop != 0) != NetError::Ok)
        return NetError::Socket;
    if (options.multicastInterface && setMulticastInterface(s.fd(), *options.multicastInterface) != NetError::Ok)
        return NetError::Socket;
    out = std::move(s);
    return NetError::Ok;
}

NetError setReuseAddress(int fd, bool on) { return setIntOption(fd, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0); }
NetError setBroadcast(int fd, bool on) { return setIntOption(fd, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0); }
NetError setMulticastTtl(int fd, int ttl) { return setIntOption(fd, IPPROTO_IP, IP_MULTICAST_TTL, ttl); }

NetError setMulticastLoop(int fd, bool on)
{
    if (fd < 0)
        return NetError::BadArgument;
    // Passed as a single byte, the type BSD-derived systems expect for this option, so it does not
    // go through setIntOption.
    const unsigned char v = on ? 1 : 0;
    return setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &v, sizeof v) == 0 ? NetError::Ok : NetError::Socket;
}

NetError setMulticastInterface(int fd, in_addr localAddress)
{
    if (fd < 0)
        return NetError::BadArgument;
    return setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &localAddress, sizeof localAddress) == 0 ? NetError::Ok
                                                                                                  : NetError::Socket;
}

// Binds a descriptor that stays the caller's, also on failure. Port 0 lets the system choose, and
// boundPort then receives the choice in host order.
NetError bindUdp(int fd, in_addr address, uint16_t port, uint16_t *boundPort)
{
    if (fd < 0)
        return NetError::BadArgument;
    const sockaddr_in sa = makeSockaddr(address, port);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) != 0)
        return NetError::Socket;
    if (boundPort) {
        sockaddr_in got{};
        socklen_t len = sizeof got;
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&got), &len) != 0)
            return NetError::Socket;
        *boundPort = ntohs(got.sin_port);
    }
    return NetError::Ok;
}

// Sends one datagram without waiting: a full buffer comes back as Io with errno at EAGAIN, and
// repeating is up to the caller. Size 0 is allowed and sends an empty datagram.
NetError sendTo(int fd, in_addr address, uint16_t port, const void *data, size_t size, size_t *sent)
{
    if (sent)
        *sent = 0;
    if (!destinationAllowed(address)) {
        log::debug("net", "refused datagram to " + toText(address) + ": loopback only");
        return NetError::NotAllowed;
    }
    if (fd < 0 || port == 0 || (!data && size))
        return NetError::BadArgument;
    const sockaddr_in sa = makeSockaddr(address, port);
    for (;;) {
        const ssize_t n = ::sendto(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT,
                                   reinterpret_cast<const sockaddr *>(&sa), sizeof sa);
        if (n >= 0) {
            if (sent)
                *sent = size_t(n);
            return NetError::Ok;
        }
        if (errno != EINTR)
            return fromErrno(errno);
    }
}

NetError recvFrom(int fd, void *buffer, size_t capacity, size_t &received, sockaddr_in *from, Millis bound,
                  const StillCurrent &stillCurrent)
{
    received = 0;
    if (fd < 0 || !buffer || capacity == 0)
        return NetError::BadArgument;
    const auto deadline = SteadyClock::now() + std::max(bound, Millis(0));
    for (;;) {
        sockaddr_in peer{};
        // recvfrom overwrites the length, so it is set afresh for each attempt.
        socklen_t len = sizeof peer;
        const ssize_t n = ::recvfrom(fd, buffer, capacity, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&peer), &len);
        // Unlike in recvSome, zero is a success here: an empty datagram is a real one, and UDP has
        // no close to report. A datagram longer than capacity is cut and its rest lost, so
        // received equal to capacity may mean a cut one.
        if (n >= 0) {
            received = size_t(n);
            if (from)
                *from = peer;
            return NetError::Ok;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return fromErrno(errno);
        const auto left = std::chrono::duration_cast<Millis>(deadline - SteadyClock::now());
        if (left <= Millis(0))
            return NetError::Timeout;
        // Ready does not promise a datagram: another reader may take it, or the system may drop it
        // for a bad checksum. The loop then meets EAGAIN again and waits for the time left.
        const NetError w = waitReadable(fd, left, stillCurrent);
        if (w != NetError::Ok)
            return w;
    }
}

} // namespace platform::net
