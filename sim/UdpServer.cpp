// A simulated UDP peer on loopback (see UdpServer.h).
#include "sim/UdpServer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sim/Loopback.h"

namespace sim {

// Receives datagrams on one thread, logs each, and passes it to the handler with a reply object
// that sends through the same socket and applies the scripted misbehaviour. The handler runs on
// the receiving thread, so a delayed or split reply also holds up the datagrams behind it.
// Stopping signals an event that both the receive loop and the reply's pauses poll, then joins the
// thread before closing the descriptors. A reply object carries its byte budget and ended state
// across all sends for one datagram.
UdpReply::UdpReply(int fd, int stopFd, Behaviour behaviour, sockaddr_in to)
    : fd_(fd), stopFd_(stopFd), behaviour_(std::move(behaviour)), to_(to)
{
}

// Sleeps by polling the stop event, so that stop() isn't held up by a scripted delay. Returns
// false once the server is stopping, true when the time has passed.
bool UdpReply::pause(Millis d)
{
    pollfd p{stopFd_, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + d;
    for (;;) {
        // Rounded up, because a remainder below one millisecond would otherwise become 0 and end
        // the pause early.
        const auto left =
            std::chrono::ceil<Millis>(deadline - std::chrono::steady_clock::now());
        // Even a zero pause looks at the stop event once, without waiting.
        if (left.count() <= 0)
            return ::poll(&p, 1, 0) == 0;
        if (::poll(&p, 1, int(std::min<Millis::rep>(left.count(), 1000))) > 0)
            return false;
    }
}

bool UdpReply::send(const Bytes &data)
{
    return sendOne(to_, data);
}

// Sends to another port or loopback address than the sender's, as when a peer answers from a
// request's contents. It shares delay, budget and ended state with send(); an address that
// loopbackAddress() refuses gives false.
bool UdpReply::sendTo(const std::string &address, uint16_t port, const Bytes &data)
{
    sockaddr_in to{};
    if (!loopbackAddress(address, port, &to, nullptr))
        return false;
    return sendOne(to, data);
}

// Applies the behaviour in a fixed order: silence, delay, garbling, byte budget, splitting.
// Returns true when the whole of data went out, or when silence swallowed it, so a handler can't
// tell a silent peer from a working one.
bool UdpReply::sendOne(const sockaddr_in &to, const Bytes &data)
{
    if (ended_)
        return false;
    if (behaviour_.silent)
        return true;
    if (behaviour_.writeDelay.count() > 0 && !pause(behaviour_.writeDelay))
        return false;
    // Garbling and cutting work on a copy; the caller's bytes stay intact.
    Bytes out = data;
    if (behaviour_.garbage)
        garble(out.data(), out.size(), garbageState_);
    if (behaviour_.closeAfterBytes) {
        const size_t budget = *behaviour_.closeAfterBytes;
        // The budget spans all sends of this reply object. With a budget of 10 and 6 bytes already
        // sent, an 8-byte reply is cut to 4, the reply ends and the result is false.
        const size_t left = budget > sent_ ? budget - sent_ : 0;
        // Reaching the budget exactly also ends the reply, though this send is complete and still
        // returns true.
        if (out.size() >= left) {
            out.resize(left);
            ended_ = true;
        }
    }
    // A split reply leaves as several datagrams, one per piece; an empty
    // reply is one empty datagram unless the budget cut it to nothing.
    bool ok = true;
    // The loop below sends nothing for empty data, so the empty datagram needs its own call.
    // Testing data as well keeps a reply cut to nothing from going out as an empty one.
    if (out.empty() && data.empty()) {
        ok = ::sendto(fd_, out.data(), 0, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0;
    }
    size_t off = 0;
    for (size_t i = 0; ok && off < out.size(); ++i) {
        // Sizes are used in turn and what remains goes as one last piece: 50 bytes with sizes 10
        // and 20 leave as 10, 20 and 20. A size of 0 also means all that remains.
        size_t piece = out.size() - off;
        if (i < behaviour_.splitSizes.size() && behaviour_.splitSizes[i] > 0)
            piece = std::min(piece, behaviour_.splitSizes[i]);
        // Pauses fall between pieces, not before the first; a stop during one abandons the rest.
        if (i > 0 && !pause(behaviour_.splitPause))
            return false;
        const ssize_t n = ::sendto(fd_, out.data() + off, piece, 0,
                                   reinterpret_cast<const sockaddr *>(&to), sizeof to);
        ok = n == ssize_t(piece);
        off += piece;
    }
    sent_ += out.size();
    if (behaviour_.closeAfterReply)
        ended_ = true;
    return ok && out.size() == data.size();
}

UdpServer::UdpServer(Handler handler, std::string name)
    : name_(std::move(name)), handler_(std::move(handler))
{
}

UdpServer::~UdpServer()
{
    stop();
}

// Binds either a single loopback address or, for kWholeLoopback, the whole loopback interface.
// Each failure closes what was opened and leaves the server stopped, so start() can be tried
// again.
bool UdpServer::start(const std::string &address, uint16_t port, std::string *error)
{
    std::lock_guard<std::mutex> guard(startStop_);
    if (running_) {
        if (error)
            *error = name_ + " is already running";
        return false;
    }
    sockaddr_in addr{};
    // The special name skips loopbackAddress() and its check, so the interface binding below is
    // what confines the socket.
    const bool whole = address == kWholeLoopback;
    if (whole) {
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (!loopbackAddress(address, port, &addr, error)) {
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error)
            *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (whole) {
        // Tied to the loopback interface before binding the wildcard
        // address, so the port is never open to another network.
        static const char lo[] = "lo";
        // IP_PKTINFO makes each datagram report the address it was sent to, which the wildcard
        // binding alone would not reveal.
        if (::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, lo, sizeof lo) != 0
            || ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &one, sizeof one) != 0) {
            if (error)
                *error = std::string("cannot tie the socket to loopback: ") + std::strerror(errno);
            ::close(fd);
            return false;
        }
    }
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        if (error)
            *error = "cannot bind " + address + ":" + std::to_string(port) + ": " +
                     std::strerror(errno);
        ::close(fd);
        return false;
    }
    // Reads back the port the system chose when 0 was asked for, so that port() reports the real
    // one.
    socklen_t len = sizeof bound_;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&bound_), &len);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) {
        if (error)
            *error = std::string("eventfd: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // Set before the thread starts, since the receive loop reads both descriptors from its first
    // poll.
    fd_ = fd;
    wholeLoopback_ = whole;
    running_ = true;
    thread_ = std::thread([this] { receiveLoop(); });
    log(name_ + " listening on " + address + ":" + std::to_string(this->port()) + " (udp)");
    return true;
}

// Waits for a running handler to return. The descriptors are closed after the join because the
// loop and any reply in progress still use them. A second call does nothing.
void UdpServer::stop()
{
    std::lock_guard<std::mutex> guard(startStop_);
    if (!running_)
        return;
    running_ = false;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
    if (thread_.joinable())
        thread_.join();
    ::close(fd_);
    ::close(stopFd_);
    fd_ = stopFd_ = -1;
}

// Bound to the whole interface, the socket's own address is the wildcard, so the name given to
// start() is returned instead.
std::string UdpServer::address() const
{
    return wholeLoopback_ ? std::string(kWholeLoopback) : addressText(bound_);
}

uint16_t UdpServer::port() const
{
    return addressPort(bound_);
}

void UdpServer::setBehaviour(const Behaviour &b)
{
    behaviours_.setBehaviour(b);
}

void UdpServer::pushNextBehaviour(const Behaviour &b)
{
    behaviours_.pushNextBehaviour(b);
}

void UdpServer::setLogger(Logger logger)
{
    logger_.set(std::move(logger));
}

void UdpServer::log(const std::string &line)
{
    logger_(line);
}

// Handles one datagram per round, from receipt to the end of its handler, and so needs no lock for
// the buffer. It ends on the stop event, which is checked before any waiting datagram.
void UdpServer::receiveLoop()
{
    // The largest datagram IPv4 can carry; nothing longer can arrive.
    Bytes buf(65535);
    for (;;) {
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {fd_, POLLIN, 0}};
        const int n = ::poll(fds, 2, 1000);
        if (n < 0 && errno != EINTR)
            return;
        if (n > 0 && fds[0].revents)
            return;
        if (n <= 0 || !fds[1].revents)
            continue;
        sockaddr_in from{};
        iovec iov{buf.data(), buf.size()};
        // Aligned because the kernel's control headers are read in place from this array.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
        msghdr msg{};
        msg.msg_name = &from;
        msg.msg_namelen = sizeof from;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(fd_, &msg, 0);
        // The socket doesn't block, so a datagram that vanished after the poll lands here and the
        // loop waits again. A result of 0 is a real, empty datagram and goes on to the handler.
        if (got < 0)
            continue;
        Datagram d;
        d.bytes.assign(buf.begin(), buf.begin() + got);
        d.fromAddress = addressText(from);
        d.fromPort = addressPort(from);
        // A default that holds for a single bound address; on the whole interface the packet
        // information below replaces it with the address the client really used.
        d.toAddress = addressText(bound_);
        for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info;
                // Copied out, because the data in a control message need not be aligned for
                // in_pktinfo.
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_addr = info.ipi_addr;
                d.toAddress = addressText(to);
            }
        }
        // UDP has no connections, so every datagram opens its own log entry, even when one sender
        // sends several.
        const size_t index = log_.open(d.fromAddress + ":" + std::to_string(d.fromPort));
        log_.append(index, d.bytes.data(), d.bytes.size());

        // Taken once per datagram, so queued behaviours apply to successive datagrams, including
        // those refused or left without a handler.
        const Behaviour b = behaviours_.takeNext();
        log(name_ + ": datagram " + std::to_string(index) + " of " + std::to_string(got) +
            " bytes from " + d.fromAddress + ":" + std::to_string(d.fromPort) + " (" +
            b.describe() + ")");
        // The datagram is already logged at this point, so a refusing server still shows what it
        // received.
        if (b.refuse || !handler_)
            continue;
        // A fresh object for each datagram, so a budget or an ended reply doesn't carry over to
        // the next one.
        UdpReply reply(fd_, stopFd_, b, from);
        // A handler that throws loses its own reply; the loop goes on serving later datagrams.
        try {
            handler_(d, reply);
        } catch (const std::exception &e) {
            log(name_ + ": handler failed: " + e.what());
        }
    }
}

} // namespace sim
