// A simulated UDP peer: a socket bound to a loopback address (127.0.0.0/8
// only, ephemeral port unless one is given) whose handler answers each
// datagram, with the same misbehaviours as the TCP peers applied to the
// replies (Behaviour.h). Every datagram received is recorded.
//
// The address "127.0.0.0/8" binds the port on every loopback address at
// once: the socket is tied to the loopback interface, so nothing from another
// interface reaches it, and each datagram names the address it was sent to
// (a peer that reads data from the destination address, as smart link's
// receiver does).
//
// Owned by a test or by the Fleet. start(), stop() and the setters may be
// called from any thread; the handler runs on the server's one receive
// thread, one datagram at a time, and must wait only through UdpReply::pause
// so that stop() ends it promptly. The destructor stops.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <netinet/in.h>

#include "sim/Behaviour.h"
#include "sim/PeerLogger.h"
#include "sim/ReceivedLog.h"

namespace sim {

struct Datagram {
    Bytes bytes;
    std::string fromAddress;   // dotted IPv4 of the sender
    uint16_t fromPort = 0;
    std::string toAddress;     // dotted IPv4 it was sent to
};

// The handler's way to answer one datagram.
class UdpReply {
public:
    using Millis = std::chrono::milliseconds;

    UdpReply(int fd, int stopFd, Behaviour behaviour, sockaddr_in to);

    // Answers the sender as the behaviour says; false when (part of) the
    // answer was dropped or could not be sent.
    bool send(const Bytes &data);
    // Sends to another loopback address and port (a device answers a LAN
    // search on a fixed port of the searcher, not its source port). Refuses
    // addresses outside 127.0.0.0/8.
    bool sendTo(const std::string &address, uint16_t port, const Bytes &data);
    // Sleeps for d unless the server stops first (returns false then).
    bool pause(Millis d);

private:
    bool sendOne(const sockaddr_in &to, const Bytes &data);

    int fd_;                 // the server's socket, not owned
    int stopFd_;             // the server's stop event, not owned
    Behaviour behaviour_;
    sockaddr_in to_;
    size_t sent_ = 0;        // reply bytes so far, for the byte budget
    bool ended_ = false;     // close-after-reply or budget reached
    uint32_t garbageState_ = 0x2545F491u;
};

class UdpServer {
public:
    static constexpr const char *kWholeLoopback = "127.0.0.0/8";

    using Handler = std::function<void(const Datagram &, UdpReply &)>;
    using Logger = PeerLogger::Logger;

    // An empty handler only records and logs what arrives.
    explicit UdpServer(Handler handler = {}, std::string name = "udp");
    ~UdpServer();
    UdpServer(const UdpServer &) = delete;
    UdpServer &operator=(const UdpServer &) = delete;

    bool start(const std::string &address = "127.0.0.1", uint16_t port = 0,
               std::string *error = nullptr);
    void stop();

    bool running() const { return running_; }
    const std::string &name() const { return name_; }
    std::string address() const;
    uint16_t port() const;

    // Behaviour for every datagram from now on / for the next one only.
    void setBehaviour(const Behaviour &b);
    void pushNextBehaviour(const Behaviour &b);

    // One entry per datagram, in arrival order.
    const ReceivedLog &received() const { return log_; }
    ReceivedLog &received() { return log_; }

    void setLogger(Logger logger);

private:
    void receiveLoop();
    void log(const std::string &line);

    const std::string name_;
    Handler handler_;

    BehaviourPlan behaviours_;
    PeerLogger logger_;

    std::atomic<bool> running_{false};
    std::mutex startStop_;   // serialises start() and stop()
    int fd_ = -1;            // the bound socket
    int stopFd_ = -1;        // eventfd, readable once stopping
    sockaddr_in bound_{};
    bool wholeLoopback_ = false; // bound as "127.0.0.0/8"

    std::thread thread_;
    ReceivedLog log_;
};

} // namespace sim
