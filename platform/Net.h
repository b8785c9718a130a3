// Socket and resolver helpers that every connection of the client goes
// through: an owning socket handle, IPv4 resolution, bounded TCP connect,
// bounded send and receive, bounded readability waits that a caller's
// cancellation check can end early, and UDP helpers with broadcast and
// multicast options. Results are values (NetError), never exceptions; errno
// keeps the system's reason after an Io result.
//
// Loopback-only mode: with WQ_LOOPBACK_ONLY=1 in the environment (tests, the
// demo), every destination outside 127.0.0.0/8 - a TCP connect, a UDP send,
// the result of a resolution - is refused with NotAllowed before any packet
// leaves; host names are then looked up only in the process's own table and
// the hosts file, never through DNS (a DNS query would itself leave the
// machine). Callers report NotAllowed as their connect failure.
//
// No SIGPIPE: every send uses MSG_NOSIGNAL, and the first socket made here
// also ignores SIGPIPE for the whole process, as the client does at start.
//
// Every function may be called from any thread; a Socket belongs to one
// thread at a time.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

enum class NetError {
    Ok = 0,
    NotAllowed,  // destination outside 127.0.0.0/8 in loopback-only mode; nothing was sent
    BadArgument, // empty host, port 0, no buffer, closed socket
    Resolve,     // the name has no IPv4 address
    Socket,      // a socket or one of its options could not be set up
    Refused,     // the peer refused the connection (nothing listens there)
    Unreachable, // no route to the destination
    Timeout,     // the bound passed
    Cancelled,   // the caller's check said the operation is no longer current
    Closed,      // the peer closed or reset the connection
    Io,          // another system error; errno tells which
};

// A short English name of the error for logs ("timeout", "not allowed", ...).
const char *errorText(NetError error);

// Asked between the slices of a wait; false ends the wait with Cancelled. The
// SDK passes "my operation id is still the current one".
using StillCurrent = std::function<bool()>;

using Millis = std::chrono::milliseconds;

// Length of one slice of a wait that has a StillCurrent check.
constexpr Millis kWaitSlice{50};

// A check whose owner rings platform::CancelBell whenever it turns false (the
// stop that moves its generation rings). A wait given one sleeps until its
// descriptor is ready, its bound passes or the bell rings, instead of asking
// the check every kWaitSlice.
struct RingingCheck {
    std::function<bool()> check;
    bool operator()() const { return check(); }
};
inline StillCurrent ringingCheck(std::function<bool()> check)
{
    return RingingCheck { std::move(check) };
}

// Owns one file descriptor; closes it when destroyed. Move-only.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { reset(); }
    Socket(Socket &&other) noexcept : fd_(other.release()) {}
    Socket &operator=(Socket &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    // Gives up ownership; the caller closes the descriptor.
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// Ignores SIGPIPE for the whole process (idempotent).
void ignoreSigpipe();

// ---- addresses and policy ----------------------------------------------------

bool loopbackOnly(); // WQ_LOOPBACK_ONLY is "1", read at every call
bool isLoopback(in_addr address);
// False only in loopback-only mode for an address outside 127.0.0.0/8.
bool destinationAllowed(in_addr address);

// Strict dotted-decimal IPv4 ("a.b.c.d", each 0-255).
std::optional<in_addr> parseIPv4(std::string_view text);
std::string toText(in_addr address);
in_addr makeAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d);

// Resolves host to one IPv4 address: a dotted address as it stands; then the
// process's own table (setHostEntry); then "localhost" and "*.localhost" to
// 127.0.0.1; then the system resolver's first IPv4 answer (the hosts file only
// in loopback-only mode). Results outside loopback are NotAllowed in
// loopback-only mode. The system resolver's own time-outs bound the call.
NetError resolveIPv4(const std::string &host, in_addr &out);

// Adds (or with an empty address removes) a name of the process's own table,
// consulted before the system resolver; settings and tests point built-in
// host names at simulated servers with it. False for an address that is not
// dotted IPv4.
bool setHostEntry(const std::string &name, const std::string &address);

// ---- TCP ---------------------------------------------------------------------

// Connects a new non-blocking TCP socket, waiting at most bound. On Ok, out
// holds the connected socket (still non-blocking).
NetError connectTcp(in_addr address, uint16_t port, Millis bound, Socket &out,
                    const StillCurrent &stillCurrent = {});
// The same after resolveIPv4(host).
NetError connectTcp(const std::string &host, uint16_t port, Millis bound, Socket &out,
                    const StillCurrent &stillCurrent = {});

// Waits at most bound until fd can be read (data, end of stream or an error to
// collect). Ok, Timeout, Cancelled or Io.
NetError waitReadable(int fd, Millis bound, const StillCurrent &stillCurrent = {});
NetError waitWritable(int fd, Millis bound, const StillCurrent &stillCurrent = {});

// Sends every byte, waiting at most bound in all; sent (when given) tells how
// many went out before a failure.
NetError sendAll(int fd, const void *data, size_t size, Millis bound, const StillCurrent &stillCurrent = {},
                 size_t *sent = nullptr);
// Receives at most capacity bytes once some are there, waiting at most bound.
// Closed when the peer ended the stream (received 0).
NetError recvSome(int fd, void *buffer, size_t capacity, size_t &received, Millis bound,
                  const StillCurrent &stillCurrent = {});
// Receives exactly size bytes within bound in all; received tells how many
// arrived when it fails.
NetError recvExact(int fd, void *buffer, size_t size, size_t &received, Millis bound,
                   const StillCurrent &stillCurrent = {});

// A listening TCP socket (non-blocking) on address:port (0 = any free port,
// reported in boundPort). For the client's own loopback endpoints and tests.
NetError listenTcp(in_addr address, uint16_t port, Socket &out, uint16_t *boundPort = nullptr, int backlog = 16);
// Accepts one connection within bound; the new socket is non-blocking.
NetError acceptConnection(int listenFd, Millis bound, Socket &out, const StillCurrent &stillCurrent = {});

NetError setNonBlocking(int fd, bool on);

// ---- UDP ---------------------------------------------------------------------

struct UdpOptions {
    bool reuseAddress = false;
    bool broadcast = false;
    int multicastTtl = -1;                    // -1 leaves the system default
    int multicastLoop = -1;                   // 0 or 1 (one byte, as IP_MULTICAST_LOOP takes); -1 leaves it
    // Local address multicast leaves through (none: the system's choice). Its
    // initializer lets callers leave it out of { .reuseAddress = ... } without
    // -Wmissing-field-initializers, as the members above.
    std::optional<in_addr> multicastInterface {};
};

// A new non-blocking IPv4 UDP socket with the given options; Socket when one
// cannot be made or set.
NetError openUdp(Socket &out, const UdpOptions &options = {});

NetError setReuseAddress(int fd, bool on);
NetError setBroadcast(int fd, bool on);
NetError setMulticastTtl(int fd, int ttl);
NetError setMulticastLoop(int fd, bool on);
NetError setMulticastInterface(int fd, in_addr localAddress);

// Binds to address:port (port 0: any free port, reported in boundPort).
NetError bindUdp(int fd, in_addr address, uint16_t port, uint16_t *boundPort = nullptr);
// Sends one datagram; NotAllowed (nothing sent) in loopback-only mode for a
// destination outside loopback, broadcast and multicast included.
NetError sendTo(int fd, in_addr address, uint16_t port, const void *data, size_t size, size_t *sent = nullptr);
// Receives one datagram within bound (cut to capacity); from (when given)
// gets the sender.
NetError recvFrom(int fd, void *buffer, size_t capacity, size_t &received, sockaddr_in *from, Millis bound,
                  const StillCurrent &stillCurrent = {});

} // namespace platform::net
