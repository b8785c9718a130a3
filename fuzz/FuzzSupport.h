// Shared pieces of the fuzz targets whose parsers read a peer's bytes from a
// socket inside a receive loop: a peer on loopback that says the fuzz input
// to every connection the code under test makes, and a Qt application object
// for the code that hands results to the main queue.
//
// The loops run as they do in the player and the settings services, with
// their waits shortened by the timing settings each target sets once.
#pragma once

#include "WQSDK/connect/SdkSettings.h"
#include "WQSDK/connect/WQDevice.h"
#include "tests/support/SimulatedRoads.h"

#include <QCoreApplication>
#include <QDir>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fuzzsupport {

// Listens on address (an ephemeral port) for the life of the process.
class LoopbackPeer {
public:
    explicit LoopbackPeer(const char *address = "127.0.0.1") : address_(address)
    {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &a.sin_addr);
        if (::bind(listenFd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listenFd_, 16) != 0)
            std::abort(); // no loopback: nothing can be fuzzed here
        socklen_t len = sizeof a;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    LoopbackPeer(const LoopbackPeer &) = delete;
    LoopbackPeer &operator=(const LoopbackPeer &) = delete;

    const std::string &address() const { return address_; }
    uint16_t port() const { return port_; }

    // Runs client() while every connection it makes here is given `size`
    // bytes of `data` (as fast as it takes them), then the end of the
    // stream; what the client sends is read and dropped.
    void serve(const uint8_t *data, size_t size, const std::function<void()> &client)
    {
        std::atomic<bool> done{false};
        std::thread peer([&] {
            while (!done.load()) {
                pollfd p{listenFd_, POLLIN, 0};
                if (::poll(&p, 1, 2) <= 0)
                    continue;
                const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd >= 0)
                    answer(fd, data, size, done);
            }
        });
        client();
        done = true;
        peer.join();
        // Connections the client left in the backlog get nothing.
        for (;;) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                break;
            ::close(fd);
        }
    }

private:
    static void answer(int fd, const uint8_t *data, size_t size, const std::atomic<bool> &done)
    {
        size_t sent = 0;
        bool halfClosed = false;
        while (!done.load()) {
            if (sent == size && !halfClosed) {
                ::shutdown(fd, SHUT_WR);
                halfClosed = true;
            }
            pollfd p{fd, short(POLLIN | (halfClosed ? 0 : POLLOUT)), 0};
            if (::poll(&p, 1, 2) <= 0)
                continue;
            if (p.revents & POLLOUT) {
                const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
                if (n > 0)
                    sent += size_t(n);
                else if (n < 0 && errno != EAGAIN && errno != EINTR)
                    break;
            }
            if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
                uint8_t sink[4096];
                const ssize_t n = ::recv(fd, sink, sizeof sink, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                    break;
            }
        }
        ::close(fd);
    }

    std::string address_;
    int listenFd_ = -1;
    uint16_t port_ = 0;
};

// The device's peer on 127.0.0.1 and the relay's on 127.0.0.2 (the client
// refuses a relay at 127.0.0.1), one of each per process.
inline LoopbackPeer &devicePeer()
{
    static LoopbackPeer peer("127.0.0.1");
    return peer;
}

inline LoopbackPeer &relayPeer()
{
    static LoopbackPeer peer("127.0.0.2");
    return peer;
}

// Every relay road of the settings (relay hosts, online check, dispatch)
// leads to the relay peer; a dispatch request goes to the device peer.
inline void leadRoadsToThePeers()
{
    SdkSettings s = wqtest::simulatedRoadSettings(relayPeer().port(), devicePeer().port());
    s.onlineCheckPort = relayPeer().port();
    SdkSettings::set(s);
    wqtest::resolveSimulatedHosts(relayPeer().address());
}

// A device entry at the device peer, whose relay is the relay peer.
inline std::shared_ptr<WQDevice> peerDevice()
{
    auto d = std::make_shared<WQDevice>();
    d->strServer = devicePeer().address();
    d->nPort = devicePeer().port();
    d->strUsername = std::string("admin");
    d->strPassword = std::string("pw");
    d->setDevID(10001);
    d->strMRServer = relayPeer().address();
    d->nMRPort = relayPeer().port();
    return d;
}

// Once per process: the SDK refuses destinations outside loopback, and the
// main queue has an application to post to.
inline void initialise()
{
    ::setenv("WQ_LOOPBACK_ONLY", "1", 1);
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// Once per process, before anything reads a folder: the home and the XDG
// folders point into a fresh temporary folder, so a target that reads the
// stores (keychain, databases, settings) never touches the user's own files.
// Returns that folder.
inline const std::string &privateHome()
{
    static const std::string home = [] {
        char pattern[] = "/tmp/wqfuzz-XXXXXX";
        const char *dir = ::mkdtemp(pattern);
        if (!dir)
            std::abort();
        const std::string h = dir;
        ::setenv("HOME", h.c_str(), 1);
        for (const char *var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const std::string d = h + "/" + var;
            QDir().mkpath(QString::fromStdString(d));
            ::setenv(var, d.c_str(), 1);
        }
        return h;
    }();
    static const bool cleanedAtExit = std::atexit([] { QDir(QString::fromStdString(privateHome())).removeRecursively(); }) == 0;
    (void)cleanedAtExit;
    return home;
}

// Writes the bytes as the whole file at path.
inline void writeFile(const std::string &path, const uint8_t *data, size_t size)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// Runs what the code under test posted to the main queue.
inline void runMainQueue()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace fuzzsupport
