// Tests of the simulated UDP peer: answers with its misbehaviours applied,
// loopback-only binding, the record of datagrams received.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sim/UdpServer.h"
#include "tests/sim/SimTestClient.h"
#include "tests/support/TestSupport.h"

using namespace std::chrono_literals;
using simtest::Bytes;
using simtest::bytesOf;

namespace {

// The length matters to the split row: sizes of 4 and 10 leave a third datagram of 3 bytes.
const std::string kAnswer = "RESULT-0123456789";   // 17 bytes

// A loopback UDP socket that collects the datagrams sent back to it.
class UdpClient {
public:
    // Binds at once instead of waiting for the first send, so the port is known early and a socket
    // that never sends can still be named as a target.
    UdpClient()
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        // The bind asked for port 0, so the number the system chose has to be read back.
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~UdpClient() { ::close(fd_); }

    void sendTo(const std::string &address, uint16_t port, const Bytes &data)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &to.sin_addr);
        ::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    }
    // Collects datagrams until count arrived or timeout.
    std::vector<Bytes> receive(size_t count, std::chrono::milliseconds timeout)
    {
        // Lives outside the polled function, so datagrams add up from one poll to the next.
        std::vector<Bytes> got;
        wqtest::waitUntil(
            [&] {
                // recv cuts off a datagram longer than the buffer; the longest one in these tests
                // has 17 bytes.
                uint8_t buf[2048];
                ssize_t n;
                // Zero counts as a success because a UDP datagram may be empty; only -1, here
                // meaning nothing is waiting, ends the loop. All waiting datagrams are taken, so
                // the result can exceed count and an extra reply fails the caller's size check.
                while ((n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT)) >= 0)
                    got.emplace_back(buf, buf + n);
                return got.size() >= count;
            },
            timeout);
        // After a timeout this holds whatever did arrive, perhaps nothing, so callers compare the
        // size.
        return got;
    }
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// Two replies to one request make it visible whether a behaviour works on each datagram or on the
// whole answer.
void answer(const sim::Datagram &, sim::UdpReply &reply)
{
    reply.send(bytesOf(kAnswer));
    reply.send(bytesOf("second"));
}

} // namespace

TEST(UdpServer, MisbehavesAsTold)
{
    struct Row {
        const char *name;
        sim::Behaviour behaviour;
        std::vector<std::string> expect;   // datagrams, in order
        bool garbage = false;
    };
    // A cut after 5 bytes leaves "RESUL" and drops the second reply entirely. A split applies to
    // each reply anew: 17 bytes become 4, 10 and 3, and the 6 bytes of "second" become 4 and 2.
    const Row rows[] = {
        {"normal", sim::Behaviour::normal(), {kAnswer, "second"}},
        {"one reply only", sim::Behaviour::closingAfterReply(), {kAnswer}},
        {"cut after 5 bytes", sim::Behaviour::cutAfter(5), {kAnswer.substr(0, 5)}},
        {"split", sim::Behaviour::split({4, 10}, 10ms), {"RESU", "LT-0123456", "789", "seco", "nd"}},
        {"silent", sim::Behaviour::silence(), {}},
        {"refused", sim::Behaviour::refusing(), {}},
        {"garbage", sim::Behaviour::garbled(), {kAnswer, "second"}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        sim::UdpServer server(answer);
        ASSERT_TRUE(server.start("127.0.0.2"));
        server.setBehaviour(row.behaviour);
        UdpClient client;
        client.sendTo(server.address(), server.port(), bytesOf("SEARCH"));
        // Silence is judged by the client's own timeout.
        const auto got = client.receive(row.expect.empty() ? 1 : row.expect.size(),
                                        row.expect.empty() ? 300ms : 3s);
        // Must stop the test on a mismatch, because the loop uses the same index for both lists.
        ASSERT_EQ(got.size(), row.expect.size());
        for (size_t i = 0; i < got.size(); ++i) {
            if (!row.garbage) {
                EXPECT_EQ(got[i], bytesOf(row.expect[i]));
                continue;
            }
            // Garbling may change the bytes but not the length, and the loop below relies on equal
            // lengths.
            ASSERT_EQ(got[i].size(), row.expect[i].size());
            for (size_t k = 0; k < got[i].size(); ++k)
                EXPECT_NE(got[i][k], uint8_t(row.expect[i][k]));
        }
        // Holds for the silent and refused rows too: a request is recorded even when nobody
        // answers it.
        EXPECT_EQ(server.received().all(), std::vector<Bytes>{bytesOf("SEARCH")});
        // The client is bound to one address and a known port, so here the whole peer text can be
        // compared, not just its start.
        EXPECT_EQ(server.received().entries()[0].peer, "127.0.0.1:" + std::to_string(client.port()));
    }
}

TEST(UdpServer, RepliesToOtherLoopbackPortsOnly)
{
    // This socket sends nothing. The server can reach it only by naming its port, not by replying
    // to the sender.
    UdpClient listener;
    std::atomic<int> results{0};
    // Atomic because the server's handler sets it while the test's thread reads it.
    std::atomic<bool> lanRefused{false};
    const uint16_t listenerPort = listener.port();
    sim::UdpServer server([&](const sim::Datagram &, sim::UdpReply &reply) {
        // The forbidden send comes first. Once "found" has reached the listener, lanRefused is
        // already set, so the check at the end needs no wait of its own.
        lanRefused = !reply.sendTo("192.168.1.255", listenerPort, bytesOf("leak"));
        reply.sendTo("127.0.0.1", listenerPort, bytesOf("found"));
        ++results;
    });
    ASSERT_TRUE(server.start());
    UdpClient searcher;
    searcher.sendTo(server.address(), server.port(), bytesOf("SEARCH"));
    // The comparison covers the whole list, so a "leak" datagram collected along with the expected
    // one would fail it.
    EXPECT_EQ(listener.receive(1, 3s), std::vector<Bytes>{bytesOf("found")});
    EXPECT_TRUE(lanRefused);
}

TEST(UdpServer, RefusesToBindOutsideLoopback)
{
    for (const char *address : {"0.0.0.0", "192.168.1.10", "255.255.255.255", "localhost"}) {
        SCOPED_TRACE(address);
        sim::UdpServer server;
        std::string error;
        EXPECT_FALSE(server.start(address, 0, &error));
        // Naming the permitted range shows that the address was the reason, not a port or socket
        // error.
        EXPECT_NE(error.find("127.0.0.0/8"), std::string::npos) << error;
    }
}
