// A simulated TCP peer on loopback (see TcpServer.h).
#include "sim/TcpServer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sim/Loopback.h"

namespace sim {

namespace {

// How long setListening() waits for the accept thread to swap the listener.
constexpr std::chrono::seconds kListenSwapWait{5};

// Makes a non-blocking IPv4 socket bound to addr, listening or merely holding the port. start()
// uses it for the first listener and applyListening() for each replacement. Returns -1 on failure
// with the descriptor closed; error may be null.
int makeStreamSocket(const sockaddr_in &addr, bool listen, std::string *error)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error)
            *error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    // Lets the port be bound again while earlier connections on it linger, which a listener swap
    // or a quick restart depends on.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        if (error)
            *error = "cannot bind " + addressText(addr) + ":" + std::to_string(addressPort(addr)) +
                     ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (listen && ::listen(fd, 64) != 0) {
        if (error)
            *error = std::string("listen: ") + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// Adds one to an eventfd, making it readable. Several notifications before a read merge into one
// wake-up.
void notifyEvent(int eventFd)
{
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(eventFd, &one, sizeof one);
}

} // namespace

TcpServer::TcpServer(Handler handler, std::string name)
    : name_(std::move(name)), handler_(std::move(handler))
{
}

TcpServer::~TcpServer()
{
    stop();
}

// Can be called again after a failure or after stop(). Sockets, events and flags are all in place
// before the accept thread starts, because that thread uses them without further checks.
bool TcpServer::start(const std::string &address, uint16_t port, std::string *error)
{
    std::lock_guard<std::mutex> guard(startStop_);
    if (running_) {
        if (error)
            *error = name_ + " is already running";
        return false;
    }
    sockaddr_in addr{};
    if (!loopbackAddress(address, port, &addr, error))
        return false;
    const int fd = makeStreamSocket(addr, true, error);
    if (fd < 0)
        return false;
    // With port 0 the system picks the port. The real one is kept here for port() and so that
    // applyListening() can later bind the same one.
    socklen_t len = sizeof bound_;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&bound_), &len);

    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0 || wakeFd_ < 0) {
        if (error)
            *error = std::string("eventfd: ") + std::strerror(errno);
        ::close(fd);
        if (stopFd_ >= 0)
            ::close(stopFd_);
        if (wakeFd_ >= 0)
            ::close(wakeFd_);
        // Back to -1, so that a later start() doesn't close stale descriptor numbers.
        stopFd_ = wakeFd_ = -1;
        return false;
    }
    listenFd_ = fd;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wantListening_ = listening_ = listenOk_ = true;
    }
    running_ = true;
    acceptThread_ = std::thread([this] { acceptLoop(); });
    log(name_ + " listening on " + address + ":" + std::to_string(this->port()));
    return true;
}

// The order matters: signal, join the accept thread so no connection can be added, join the
// connection threads, and close the events last because those threads still poll them. Does
// nothing when not running.
void TcpServer::stop()
{
    std::lock_guard<std::mutex> guard(startStop_);
    if (!running_)
        return;
    running_ = false;
    // The stop event is never drained: every poll of the accept thread and of
    // every connection sees it until the threads are gone.
    notifyEvent(stopFd_);
    if (acceptThread_.joinable())
        acceptThread_.join();
    reap(true);
    ::close(stopFd_);
    ::close(wakeFd_);
    stopFd_ = wakeFd_ = -1;
    std::lock_guard<std::mutex> lock(mutex_);
    // Wakes a setListening() caller still waiting for a swap that the ended accept thread will not
    // make; it sees running_ false and returns.
    listenChanged_.notify_all();
}

std::string TcpServer::address() const
{
    return addressText(bound_);
}

uint16_t TcpServer::port() const
{
    return addressPort(bound_);
}

void TcpServer::setBehaviour(const Behaviour &b)
{
    behaviours_.setBehaviour(b);
}

void TcpServer::pushNextBehaviour(const Behaviour &b)
{
    behaviours_.pushNextBehaviour(b);
}

// Hands the wish to the accept thread, which owns the listening socket, and waits for its answer.
// Asking for the current state still completes, since the generation advances even when no socket
// changes. Returns false on timeout, on stop, after a failed bind, or if another caller changed
// the state meanwhile.
bool TcpServer::setListening(bool listening)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!running_)
        return false;
    wantListening_ = listening;
    // Read under the lock that applyListening() needs, so a swap can't slip in between this
    // reading and the wait.
    const uint64_t generation = listenGeneration_;
    notifyEvent(wakeFd_);
    listenChanged_.wait_for(lock, kListenSwapWait,
                            [&] { return listenGeneration_ != generation || !running_; });
    return listenGeneration_ != generation && listenOk_ && listening_ == listening;
}

// Skips entries marked done, because a finished thread stays in the list until the next reap().
size_t TcpServer::openConnections() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const auto &l : live_)
        n += l->done ? 0 : 1;
    return n;
}

void TcpServer::setLogger(Logger logger)
{
    logger_.set(std::move(logger));
}

void TcpServer::log(const std::string &line)
{
    logger_(line);
}

// The accept thread: waits for a stop, a listener change or a client, handles them in that order,
// and then joins connection threads that have ended. It is the one place that opens, swaps or
// closes the listener while the server runs.
void TcpServer::acceptLoop()
{
    for (;;) {
        bool listening;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            listening = listening_;
        }
        pollfd fds[3] = {{stopFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
        // A bound socket that does not listen reports a hang-up at once;
        // poll it only while it listens.
        const nfds_t count = listening && listenFd_ >= 0 ? 3 : 2;
        // The timeout makes the loop reach reap() about once a second even when no client comes.
        const int n = ::poll(fds, count, 1000);
        if (n < 0 && errno != EINTR)
            break;
        if (n > 0 && fds[0].revents)
            break;
        if (n > 0 && fds[1].revents) {
            uint64_t value;
            [[maybe_unused]] ssize_t r = ::read(wakeFd_, &value, sizeof value);
            applyListening();
        }
        // The listener may have been replaced just above, making this result stale. That is
        // harmless: the sockets don't block, so accepting on one with no client simply returns.
        if (n > 0 && count == 3 && fds[2].revents)
            acceptOne();
        reap(false);
    }
    if (listenFd_ >= 0)
        ::close(listenFd_);
    listenFd_ = -1;
}

// Runs on the accept thread. The generation counts requests handled, not sockets swapped, so
// waiting callers are released in every case.
void TcpServer::applyListening()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A failed bind leaves listenOk_ false, so the next request tries again even if the wanted
    // state is unchanged.
    if (wantListening_ != listening_ || !listenOk_) {
        if (listenFd_ >= 0)
            ::close(listenFd_);
        // The port stays bound while nobody listens, so no other program can
        // take it and a client is refused rather than reaching someone else.
        listenFd_ = makeStreamSocket(bound_, wantListening_, nullptr);
        listenOk_ = listenFd_ >= 0;
        listening_ = wantListening_;
    }
    ++listenGeneration_;
    listenChanged_.notify_all();
}

// Takes every client already queued, until accept4() reports none left, and starts a thread for
// each one not refused.
void TcpServer::acceptOne()
{
    for (;;) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr *>(&peer), &len,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // Pieces of a split reply must leave as separate segments.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

        // Taken once per accepted connection, refused ones included, so a queued behaviour is used
        // up by a refusal. Refused connections also get an entry in the received log.
        const Behaviour b = behaviours_.takeNext();
        const std::string peerText = addressText(peer) + ":" + std::to_string(addressPort(peer));
        const size_t index = log_.open(peerText);
        log(name_ + ": connection " + std::to_string(index) + " from " + peerText + " (" +
            b.describe() + ")");
        if (b.refuse) {
            ::close(fd);
            continue;
        }

        // Held by pointer so its address stays fixed while the thread uses raw and the entry moves
        // between lists.
        auto live = std::make_unique<Live>();
        Live *raw = live.get();
        std::lock_guard<std::mutex> lock(mutex_);
        live->thread = std::thread([this, fd, b, index, peerText, raw] {
            {
                Connection conn(fd, stopFd_, b, &log_, index, peerText);
                if (const char *dir = std::getenv("WQSIM_RECORD_DIR")) {
                    // Counted across the process because several servers may share a name;
                    // together with the process ID it keeps the recordings' file names apart.
                    static std::atomic<unsigned> recorded{0}; // every server of the process
                    conn.recordSentBytes(std::string(dir) + "/" + name_ + "-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(recorded.fetch_add(1)) + ".bin");
                }
                // An exception leaving a thread function would end the whole process, so a
                // handler's failure is logged and costs just its own connection.
                try {
                    if (handler_)
                        handler_(conn);
                    else
                        conn.drain();
                    // A silent peer keeps the connection open and answers
                    // nothing until the client gives up.
                    if (conn.behaviour().silent)
                        conn.drain();
                } catch (const std::exception &e) {
                    log(name_ + ": handler failed: " + e.what());
                }
                log(name_ + ": connection " + std::to_string(index) + " ended after " +
                    std::to_string(conn.bytesRead()) + " bytes received");
            }
            // Set after the scope above has destroyed the Connection, so openConnections() counts
            // the connection until its object is gone.
            raw->done = true;
        });
        live_.push_back(std::move(live));
    }
}

// Joins ended connection threads, or all of them when stopping. The entries are first moved out
// under the lock and joined after it is released: a handler calling openConnections() needs that
// lock, and joining while holding it would deadlock.
void TcpServer::reap(bool all)
{
    std::list<std::unique_ptr<Live>> finished;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = live_.begin(); it != live_.end();) {
            if (all || (*it)->done) {
                finished.push_back(std::move(*it));
                it = live_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto &l : finished)
        if (l->thread.joinable())
            l->thread.join();
}

} // namespace sim
