// One accepted TCP connection with bounded reads and misbehaving writes
// (see Connection.h). Runs on the connection's own thread only.
#include "sim/Connection.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

// After our side closes, how long we keep reading so that the client's
// unread request does not turn our FIN into a reset that could discard the
// reply it has not read yet.
constexpr std::chrono::milliseconds kLinger{500};

} // namespace

// Takes over fd, which finish() closes; stopFd is only polled. The garbage seed depends on the log
// index alone, so a connection with the same index starts from the same state in every run.
Connection::Connection(int fd, int stopFd, Behaviour behaviour, ReceivedLog *log, size_t logIndex,
                       std::string peer)
    : fd_(fd), stopFd_(stopFd), behaviour_(std::move(behaviour)), log_(log), logIndex_(logIndex),
      peer_(std::move(peer)), garbageState_(0x9E3779B9u ^ uint32_t(logIndex))
{
}

Connection::~Connection()
{
    finish();
}

// Polls without waiting and does not read from stopFd, so the stop signal stays visible to later
// checks.
bool Connection::stopping() const
{
    pollfd p{stopFd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// Waits for the socket or the stop signal, and a stop wins when both are ready. The deadline is
// tested after the poll, so a timeout of zero still looks once.
Connection::Wait Connection::waitFor(short events, Millis timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        pollfd fds[2] = {{fd_, events, 0}, {stopFd_, POLLIN, 0}};
        // Rounded up, so that a remainder of 0.4 ms waits 1 ms and does not spin with zero
        // timeouts.
        const auto left = std::chrono::ceil<Millis>(deadline - Clock::now());
        const int ms = int(std::max<Millis::rep>(0, std::min<Millis::rep>(left.count(), 1000)));
        const int n = ::poll(fds, 2, ms);
        if (n < 0 && errno != EINTR)
            return Wait::Error;
        if (n > 0 && fds[1].revents)
            return Wait::Stopped;
        if (n > 0 && fds[0].revents)
            return Wait::Ready;   // errors and hang-ups show up in the next call
        if (Clock::now() >= deadline)
            return Wait::Timeout;
    }
}

// Both readSome() and absorb() come through here, so bytes thrown away while draining are counted
// and logged too.
void Connection::record(const uint8_t *data, size_t size)
{
    read_ += size;
    if (log_ && size > 0)
        log_->append(logIndex_, data, size);
}

// Appends what one recv() gives, at most 4096 bytes, and leaves earlier content of out alone. Once
// the client's end or an error was seen, later calls return Closed without touching the socket.
ReadStatus Connection::readSome(size_t max, Bytes &out, Millis timeout)
{
    if (closed_ || peerClosed_ || fd_ < 0)
        return ReadStatus::Closed;
    if (max == 0)
        return ReadStatus::Ok;
    for (;;) {
        const Wait w = waitFor(POLLIN, timeout);
        if (w == Wait::Stopped)
            return ReadStatus::Stopped;
        if (w == Wait::Timeout)
            return ReadStatus::Timeout;
        if (w == Wait::Error) {
            peerClosed_ = true;
            return ReadStatus::Closed;
        }
        uint8_t buf[4096];
        const ssize_t n = ::recv(fd_, buf, std::min(max, sizeof buf), 0);
        if (n > 0) {
            record(buf, size_t(n));
            out.insert(out.end(), buf, buf + n);
            return ReadStatus::Ok;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        // This marks the reading side only; write() does not look at it, so a client that has
        // finished sending can still get its reply.
        peerClosed_ = true;
        return ReadStatus::Closed;
    }
}

// One deadline covers all the reads, so a client that trickles bytes cannot extend it. On any
// failure the bytes read so far stay in out.
ReadStatus Connection::readExact(size_t n, Bytes &out, Millis timeout)
{
    const auto deadline = Clock::now() + timeout;
    size_t got = 0;
    while (got < n) {
        const auto left = std::chrono::ceil<Millis>(deadline - Clock::now());
        if (left.count() <= 0)
            return ReadStatus::Timeout;
        const size_t before = out.size();
        // Asking only for the rest leaves bytes of a following message in the socket: 5000 bytes
        // take at least two reads, of 4096 and 904.
        const ReadStatus s = readSome(n - got, out, left);
        if (s != ReadStatus::Ok)
            return s;
        got += out.size() - before;
    }
    return ReadStatus::Ok;
}

// Returns true when the time has passed and false on a stop. It polls stopFd instead of sleeping,
// so a stop ends it at once, and even a zero pause checks for one.
bool Connection::pause(Millis d)
{
    if (d.count() <= 0)
        return !stopping();
    pollfd p{stopFd_, POLLIN, 0};
    const auto deadline = Clock::now() + d;
    for (;;) {
        const auto left = std::chrono::ceil<Millis>(deadline - Clock::now());
        if (left.count() <= 0)
            return true;
        const int n = ::poll(&p, 1, int(std::min<Millis::rep>(left.count(), 1000)));
        if (n > 0)
            return false;
    }
}

void Connection::recordSentBytes(const std::string &path)
{
    sentRecord_ = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
}

bool Connection::sendAll(const uint8_t *data, size_t size)
{
    size_t sent = 0;
    while (sent < size) {
        // MSG_NOSIGNAL turns a write to a vanished client into an error; without it SIGPIPE could
        // end the whole process.
        const ssize_t n = ::send(fd_, data + sent, size - sent, MSG_NOSIGNAL);
        if (n > 0) {
            if (sentRecord_)
                sentRecord_->write(reinterpret_cast<const char *>(data + sent), std::streamsize(n));
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The limit applies to each wait, so a slow client that keeps taking bytes is not cut
            // off. A stop also ends the send.
            if (waitFor(POLLOUT, writeTimeout) != Wait::Ready)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

// Applies the scripted behaviour in turn: silence, delay, garbage, byte limit, splitting, close. A
// silent connection reports success, so callers carry on as if the data had gone out.
bool Connection::write(const uint8_t *data, size_t size)
{
    if (closed_ || fd_ < 0)
        return false;
    if (behaviour_.silent)
        return true;
    if (behaviour_.writeDelay.count() > 0 && !pause(behaviour_.writeDelay))
        return false;

    // Works on a copy, so garbling and cutting leave the caller's data intact.
    Bytes out(data, data + size);
    if (behaviour_.garbage)
        garble(out.data(), out.size(), garbageState_);

    bool cut = false;
    if (behaviour_.closeAfterBytes) {
        // The limit covers the whole connection. With 100 allowed and 90 written, a write of 30
        // sends 10, closes and returns false; a write of exactly 10 sends all, closes and returns
        // true.
        const size_t budget = *behaviour_.closeAfterBytes;
        const size_t left = budget > written_ ? budget - written_ : 0;
        if (out.size() >= left) {
            out.resize(left);
            cut = true;
        }
    }

    size_t off = 0;
    bool ok = true;
    for (size_t i = 0; ok && off < out.size(); ++i) {
        size_t piece = out.size() - off;
        // Sizes apply by position and start over with each write: {4, 2} splits 16 bytes into 4, 2
        // and 10. A zero or missing entry takes all that is left.
        if (i < behaviour_.splitSizes.size() && behaviour_.splitSizes[i] > 0)
            piece = std::min(piece, behaviour_.splitSizes[i]);
        if (i > 0 && !pause(behaviour_.splitPause)) {
            ok = false;
            break;
        }
        ok = sendAll(out.data() + off, piece);
        if (ok)
            off += piece;
    }
    written_ += off;

    if (cut || behaviour_.closeAfterReply)
        close();
    return ok && off == size;
}

// Ends only the sending side, so drain() and finish() can still read; the descriptor itself stays
// open until finish(). Repeated calls do nothing.
void Connection::close()
{
    if (closed_ || fd_ < 0)
        return;
    closed_ = true;
    ::shutdown(fd_, SHUT_WR);
}

// Reads and discards one chunk. An interrupted or empty read counts as Ready so that callers try
// again, while the client's end comes back as Error.
Connection::Wait Connection::absorb(Millis timeout)
{
    const Wait w = waitFor(POLLIN, timeout);
    if (w != Wait::Ready)
        return w;
    uint8_t buf[4096];
    const ssize_t got = ::recv(fd_, buf, sizeof buf, 0);
    if (got > 0) {
        record(buf, size_t(got));
        return Wait::Ready;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return Wait::Ready;
    peerClosed_ = true;
    return Wait::Error;
}

// A positive limit ends the wait after that much silence and starts again with each chunk.
// Otherwise it goes on in one-second turns until the client closes, an error occurs or a stop
// comes.
void Connection::drain(Millis idleLimit)
{
    if (fd_ < 0)
        return;
    while (!peerClosed_) {
        const Wait w = absorb(idleLimit.count() > 0 ? idleLimit : Millis(1000));
        if (w == Wait::Stopped || w == Wait::Error)
            return;
        if (w == Wait::Timeout && idleLimit.count() > 0)
            return;
    }
}

void Connection::finish()
{
    if (fd_ < 0)
        return;
    close();
    // Read what the client still sends for a moment, so that closing with
    // unread bytes does not reset the connection under the reply it has not
    // read yet.
    const auto deadline = Clock::now() + kLinger;
    while (!peerClosed_) {
        const auto left = std::chrono::ceil<Millis>(deadline - Clock::now());
        if (left.count() <= 0 || absorb(left) != Wait::Ready)
            break;
    }
    ::close(fd_);
    // Makes a second finish(), such as the destructor's, do nothing, and later reads and writes
    // fail without using a descriptor number the system may have given out again.
    fd_ = -1;
}

} // namespace sim
