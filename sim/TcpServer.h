// A simulated TCP peer: listens on a loopback address (127.0.0.0/8 only, an
// ephemeral port unless one is given), hands each accepted connection to the
// handler on a thread of its own, records what every connection received,
// and misbehaves on request (Behaviour.h).
//
// Owned by a test or by the Fleet. start(), stop() and the setters may be
// called from any thread; the handler runs on the connection threads and
// must wait only through its Connection, so that stop() ends it promptly.
// stop() closes the listener and every connection and joins all threads;
// the destructor stops. Never call stop() from a handler (it joins the
// handler's own thread).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <netinet/in.h>

#include "sim/Behaviour.h"
#include "sim/Connection.h"
#include "sim/PeerLogger.h"
#include "sim/ReceivedLog.h"

namespace sim {

class TcpServer {
public:
    using Handler = std::function<void(Connection &)>;
    using Logger = PeerLogger::Logger;

    // An empty handler accepts, records and logs what arrives until the
    // client closes: the stand-in for a peer whose protocol is not built.
    explicit TcpServer(Handler handler = {}, std::string name = "tcp");
    ~TcpServer();
    TcpServer(const TcpServer &) = delete;
    TcpServer &operator=(const TcpServer &) = delete;

    // Binds address:port (port 0 = ephemeral) and starts accepting. Refuses
    // any address outside 127.0.0.0/8. Returns false with a reason in *error.
    bool start(const std::string &address = "127.0.0.1", uint16_t port = 0,
               std::string *error = nullptr);
    void stop();

    bool running() const { return running_; }
    const std::string &name() const { return name_; }
    std::string address() const;
    uint16_t port() const;

    // Behaviour of every connection accepted from now on.
    void setBehaviour(const Behaviour &b);
    // Behaviour of the next connection only; queued calls apply to the
    // following connections in turn, then the server's behaviour again.
    void pushNextBehaviour(const Behaviour &b);

    // false: the port stays reserved (bound) but nobody listens, so a client
    // gets "connection refused". Waits until the listener changed; returns
    // false when the port could not be bound again.
    bool setListening(bool listening);

    // What each connection received, in accept order.
    const ReceivedLog &received() const { return log_; }
    ReceivedLog &received() { return log_; }
    // Connections whose handler thread has not ended yet.
    size_t openConnections() const;

    void setLogger(Logger logger);

private:
    struct Live {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void acceptLoop();
    void acceptOne();
    void applyListening();
    void reap(bool all);
    void log(const std::string &line);

    const std::string name_;
    Handler handler_;

    BehaviourPlan behaviours_;
    PeerLogger logger_;

    mutable std::mutex mutex_;
    // guarded by mutex_
    std::list<std::unique_ptr<Live>> live_;
    bool wantListening_ = true;
    bool listening_ = true;
    bool listenOk_ = true;
    uint64_t listenGeneration_ = 0;    // counts applied listener changes
    std::condition_variable listenChanged_;
    // end guarded by mutex_

    std::atomic<bool> running_{false};
    std::mutex startStop_;             // serialises start() and stop()
    int listenFd_ = -1;                // owned by the accept thread while running
    int stopFd_ = -1;                  // eventfd, readable once stopping
    int wakeFd_ = -1;                  // eventfd, wakes the accept thread for a listener change
    sockaddr_in bound_{};              // address and port actually bound
    std::thread acceptThread_;
    ReceivedLog log_;
};

} // namespace sim
