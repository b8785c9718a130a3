// Socket helpers against loopback peers made here, and the loopback-only
// policy: destinations off the machine are refused by the helpers themselves
// before a socket sends anything.
#include "platform/Net.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace platform::net;

namespace {

// Sets WQ_LOOPBACK_ONLY for one test and puts back what was there.
class LoopbackOnly {
public:
    // Reads the old value before overriding it, so the destructor can put it back. An unset
    // variable and one set to the empty string look the same afterwards, since both leave saved_
    // empty.
    explicit LoopbackOnly(bool on)
    {
        if (const char *v = std::getenv("WQ_LOOPBACK_ONLY"))
            saved_ = v;
        if (on)
            setenv("WQ_LOOPBACK_ONLY", "1", 1);
        else
            unsetenv("WQ_LOOPBACK_ONLY");
    }
    ~LoopbackOnly()
    {
        // An empty saved_ is taken to mean the variable was not set, so it is removed rather than
        // set to an empty value.
        if (saved_.empty())
            unsetenv("WQ_LOOPBACK_ONLY");
        else
            setenv("WQ_LOOPBACK_ONLY", saved_.c_str(), 1);
    }

private:
    std::string saved_;
};

in_addr addr(const char *text)
{
    auto a = parseIPv4(text);
    EXPECT_TRUE(a.has_value()) << text;
    return a.value_or(in_addr{});
}

// A TCP listener for one test. Its Socket member closes the descriptor when the struct goes out of
// scope, so it must outlive every connection attempt that is meant to succeed.
struct Listener {
    Socket socket;
    uint16_t port = 0;
    explicit Listener(const char *address = "127.0.0.1")
    {
        // Asking for port 0 lets the kernel pick a free one, which is written to port, so tests do
        // not collide on a fixed number. EXPECT is used because gtest's fatal assertions cannot
        // stand in a constructor.
        EXPECT_EQ(listenTcp(addr(address), 0, socket, &port), NetError::Ok);
    }
};

} // namespace

TEST(Net, LoopbackOnlyRefusesEveryOutsideDestinationBeforeSending)
{
    LoopbackOnly policy(true);
    const char *outside[] = {"10.0.0.1", "255.255.255.255", "192.168.1.1", "224.0.0.1", "239.255.255.250",
                             "8.8.8.8", "128.0.0.1", "0.0.0.0"};
    for (const char *a : outside) {
        SCOPED_TRACE(a);
        EXPECT_FALSE(destinationAllowed(addr(a)));

        Socket tcp;
        EXPECT_EQ(connectTcp(addr(a), 80, 5s, tcp), NetError::NotAllowed);
        EXPECT_FALSE(tcp.valid());
        // The overload that takes a host as text must refuse too, even when the text is already a
        // dotted address.
        EXPECT_EQ(connectTcp(std::string(a), 80, 5s, tcp), NetError::NotAllowed);

        in_addr resolved{};
        EXPECT_EQ(resolveIPv4(a, resolved), NetError::NotAllowed);

        // A socket ready to broadcast and multicast still sends nothing out.
        Socket udp;
        UdpOptions options;
        options.reuseAddress = true;
        options.broadcast = true;
        options.multicastTtl = 1;
        ASSERT_EQ(openUdp(udp, options), NetError::Ok);
        const char question[] = "question";
        // Starts at a value the call would not produce, so the 0 checked below shows that sendTo
        // writes the count even when it refuses.
        size_t sent = 99;
        EXPECT_EQ(sendTo(udp.fd(), addr(a), 10008, question, sizeof question, &sent), NetError::NotAllowed);
        EXPECT_EQ(sent, 0u);
    }
    // Names that do not lead to loopback are refused without asking DNS.
    in_addr resolved{};
    EXPECT_EQ(resolveIPv4("relay.example.invalid", resolved), NetError::NotAllowed);
    // Adding the entry succeeds; it is the lookup that is refused. The policy judges the address a
    // name leads to, so the process's own table is no way around it.
    ASSERT_TRUE(setHostEntry("relay.example.test", "10.1.2.3"));
    EXPECT_EQ(resolveIPv4("relay.example.test", resolved), NetError::NotAllowed);
    Socket tcp;
    EXPECT_EQ(connectTcp(std::string("relay.example.test"), 8800, 5s, tcp), NetError::NotAllowed);
    setHostEntry("relay.example.test", "");
}

TEST(Net, LoopbackNamesAndAddressesResolve)
{
    for (bool only : {true, false}) {
        SCOPED_TRACE(only ? "loopback only" : "open");
        // Built inside the loop, so each pass restores the variable before the next pass saves and
        // changes it.
        LoopbackOnly policy(only);
        const struct {
            const char *host;
            const char *expected;
        } cases[] = {
            {"127.0.0.1", "127.0.0.1"},
            {"127.0.0.2", "127.0.0.2"},
            {"localhost", "127.0.0.1"},
            {"LocalHost", "127.0.0.1"},
            {"relay.localhost", "127.0.0.1"},
            {"sim-relay.test", "127.0.0.7"}, // from the process's own table
        };
        ASSERT_TRUE(setHostEntry("sim-relay.test", "127.0.0.7"));
        for (const auto &c : cases) {
            SCOPED_TRACE(c.host);
            in_addr out{};
            ASSERT_EQ(resolveIPv4(c.host, out), NetError::Ok);
            EXPECT_EQ(toText(out), c.expected);
        }
        setHostEntry("sim-relay.test", "");
        in_addr out{};
        EXPECT_EQ(resolveIPv4("", out), NetError::BadArgument);
    }
    // Outside loopback-only mode the policy lets everything through (checked
    // on the policy itself: no test sends off the machine).
    LoopbackOnly open(false);
    EXPECT_TRUE(destinationAllowed(addr("10.0.0.1")));
    EXPECT_FALSE(setHostEntry("x.test", "not an address"));
}

TEST(Net, ParsesOnlyStrictDottedAddresses)
{
    // Beyond wrong counts and ranges, the table rejects surrounding spaces, the hexadecimal form
    // that inet_aton accepts, and a text of 16 characters, one more than the longest dotted
    // address (15).
    const struct {
        const char *text;
        bool ok;
    } cases[] = {
        {"192.168.1.1", true}, {"0.0.0.0", true}, {"255.255.255.255", true}, {"256.1.1.1", false},
        {"1.2.3", false},      {"1.2.3.4.5", false}, {" 1.2.3.4", false},    {"1.2.3.4 ", false},
        {"", false},           {"0x7f.0.0.1", false}, {"1234567890123456", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseIPv4(c.text).has_value(), c.ok);
    }
    EXPECT_EQ(toText(makeAddress(10, 20, 30, 40)), "10.20.30.40");
}

TEST(Net, ConnectToLoopbackListenerExchangesBytes)
{
    LoopbackOnly policy(true);
    // Already listening before either side runs, so the connect below can complete from the
    // backlog even if the peer thread has not yet reached its accept.
    Listener listener;
    std::atomic<bool> echoed{false};
    std::thread peer([&] {
        Socket conn;
        if (acceptConnection(listener.socket.fd(), 10s, conn) != NetError::Ok)
            return;
        char buf[64];
        size_t n = 0;
        // Echoes exactly the five bytes of "hello". A stream may deliver them in pieces, hence
        // recvExact rather than a single read.
        if (recvExact(conn.fd(), buf, 5, n, 10s) == NetError::Ok &&
            sendAll(conn.fd(), buf, n, 10s) == NetError::Ok)
            echoed = true;
    });
    Socket s;
    ASSERT_EQ(connectTcp(std::string("localhost"), listener.port, 5s, s), NetError::Ok);
    ASSERT_TRUE(s.valid());
    ASSERT_EQ(sendAll(s.fd(), "hello", 5, 5s), NetError::Ok);
    char back[5] = {};
    size_t got = 0;
    EXPECT_EQ(recvExact(s.fd(), back, sizeof back, got, 5s), NetError::Ok);
    EXPECT_EQ(std::string(back, got), "hello");
    // Joining also ends the lambda's conn, which closes the peer's side; the closing read below
    // relies on that.
    peer.join();
    EXPECT_TRUE(echoed.load());
    // The peer has closed: the next read says so.
    EXPECT_EQ(recvSome(s.fd(), back, sizeof back, got, 5s), NetError::Closed);
}

TEST(Net, ConnectToClosedLoopbackPortIsRefusedAtOnce)
{
    uint16_t port = 0;
    {
        Listener gone; // take a free port, then free it again
        port = gone.port;
    }
    Socket s;
    // A refusal, not the bound running out: nothing waits 30 s here.
    EXPECT_EQ(connectTcp(addr("127.0.0.1"), port, 30s, s), NetError::Refused);
    EXPECT_FALSE(s.valid());
    EXPECT_EQ(connectTcp(addr("127.0.0.1"), 0, 1s, s), NetError::BadArgument);
}

TEST(Net, SilentPeerWaitsEndByBoundOrByCancellation)
{
    Listener listener;
    Socket s;
    ASSERT_EQ(connectTcp(addr("127.0.0.1"), listener.port, 5s, s), NetError::Ok);
    // Kept open for the whole test: if it closed, the waits on s would end with Closed instead of
    // running to their bounds.
    Socket accepted;
    ASSERT_EQ(acceptConnection(listener.socket.fd(), 5s, accepted), NetError::Ok);

    char buf[16];
    size_t got = 7;
    EXPECT_EQ(recvSome(s.fd(), buf, sizeof buf, got, 150ms), NetError::Timeout);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(waitReadable(s.fd(), 100ms), NetError::Timeout);

    // The operation id moves on while the wait has minutes left.
    std::atomic<int> opId{1};
    // Counts the calls of the check. Reaching two shows that the wait asks again while it sleeps,
    // and also that mine was read before opId moves on.
    std::atomic<int> checks{0};
    std::atomic<int> result{-1};
    std::thread waiter([&] {
        const int mine = opId.load();
        result = int(waitReadable(s.fd(), std::chrono::minutes(5), [&] {
            ++checks;
            return opId.load() == mine;
        }));
    });
    ASSERT_TRUE(wqtest::waitUntil([&] { return checks.load() >= 2; }));
    ++opId;
    EXPECT_TRUE(wqtest::waitUntil([&] { return result.load() != -1; }));
    waiter.join();
    EXPECT_EQ(NetError(result.load()), NetError::Cancelled);

    // The same check ends a receive and a connect wait.
    EXPECT_EQ(recvSome(s.fd(), buf, sizeof buf, got, std::chrono::minutes(5), [] { return false; }),
              NetError::Cancelled);
    size_t exact = 0;
    EXPECT_EQ(recvExact(s.fd(), buf, 4, exact, 100ms), NetError::Timeout);

    // Data that does arrive ends the wait at once.
    ASSERT_EQ(sendAll(accepted.fd(), "x", 1, 1s), NetError::Ok);
    EXPECT_EQ(waitReadable(s.fd(), std::chrono::minutes(5), [] { return true; }), NetError::Ok);
}

TEST(Net, SendToClosedPeerIsAnErrorNotASignal)
{
    Listener listener;
    Socket s;
    ASSERT_EQ(connectTcp(addr("127.0.0.1"), listener.port, 5s, s), NetError::Ok);
    {
        Socket accepted;
        ASSERT_EQ(acceptConnection(listener.socket.fd(), 5s, accepted), NetError::Ok);
        // Lingering switched on with a time of 0 makes close() send a reset instead of an orderly
        // end. The close comes when accepted leaves this block.
        linger hard{1, 0}; // close with a reset
        setsockopt(accepted.fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    // Each round offers 1 MiB, four at most. An early send may still succeed into socket buffers,
    // so the loop goes on until one reports the error.
    std::vector<char> big(1 << 20, 'a');
    NetError r = NetError::Ok;
    for (int i = 0; i < 4 && r == NetError::Ok; ++i)
        r = sendAll(s.fd(), big.data(), big.size(), 2s);
    EXPECT_EQ(r, NetError::Closed); // and the process is still here
}

TEST(Net, UdpDatagramOverLoopbackWithOptions)
{
    LoopbackOnly policy(true);
    Socket receiver, sender;
    UdpOptions receiving;
    receiving.reuseAddress = true;
    receiving.broadcast = true;
    ASSERT_EQ(openUdp(receiver, receiving), NetError::Ok);
    uint16_t port = 0;
    ASSERT_EQ(bindUdp(receiver.fd(), addr("127.0.0.1"), 0, &port), NetError::Ok);
    UdpOptions sending = receiving;
    sending.multicastTtl = 1;
    sending.multicastLoop = 0;
    sending.multicastInterface = addr("127.0.0.1");
    ASSERT_EQ(openUdp(sender, sending), NetError::Ok);
    // Both option variables start at values other than the expected ones (0 against 1, then 9
    // against 0), so a match shows that getsockopt filled them in.
    int broadcastOn = 0;
    socklen_t len = sizeof broadcastOn;
    ASSERT_EQ(getsockopt(sender.fd(), SOL_SOCKET, SO_BROADCAST, &broadcastOn, &len), 0);
    EXPECT_EQ(broadcastOn, 1);
    unsigned char loop = 9;
    // getsockopt writes the length back, so it is set again for the one-byte option.
    len = sizeof loop;
    ASSERT_EQ(getsockopt(sender.fd(), IPPROTO_IP, IP_MULTICAST_LOOP, &loop, &len), 0);
    EXPECT_EQ(loop, 0);

    char buf[8];
    size_t got = 0;
    // Nothing has been sent yet, so the wait runs out; a null sender address is accepted.
    EXPECT_EQ(recvFrom(receiver.fd(), buf, sizeof buf, got, nullptr, 100ms), NetError::Timeout);

    // 15 bytes against a buffer of 8: the receive below yields "WQDEVSEA", and the rest of that
    // datagram is dropped, not kept for the next read.
    const std::string question = "WQDEVSEARCH^100";
    size_t sent = 0;
    ASSERT_EQ(sendTo(sender.fd(), addr("127.0.0.1"), port, question.data(), question.size(), &sent), NetError::Ok);
    EXPECT_EQ(sent, question.size());
    sockaddr_in from{};
    // A datagram longer than the buffer is cut to it, never over-read.
    ASSERT_EQ(recvFrom(receiver.fd(), buf, sizeof buf, got, &from, 5s), NetError::Ok);
    EXPECT_EQ(std::string(buf, got), question.substr(0, sizeof buf));
    EXPECT_TRUE(isLoopback(from.sin_addr));
    EXPECT_EQ(recvFrom(receiver.fd(), buf, sizeof buf, got, nullptr, 5s, [] { return false; }),
              NetError::Cancelled);
}

TEST(Net, SocketOwnsItsDescriptor)
{
    int fd = -1;
    {
        Socket a;
        ASSERT_EQ(openUdp(a), NetError::Ok);
        fd = a.fd();
        // The move empties a, leaving b as the only owner, so the descriptor is closed once, at
        // the end of this block.
        Socket b = std::move(a);
        EXPECT_FALSE(a.valid());
        EXPECT_EQ(b.fd(), fd);
    }
    // Must come before c is opened, because the kernel hands out the lowest free number and could
    // give c this same one.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1); // closed with its owner
    Socket c;
    ASSERT_EQ(openUdp(c), NetError::Ok);
    // release() gives up ownership without closing, so the raw descriptor is still open below and
    // the test closes it itself.
    const int raw = c.release();
    EXPECT_FALSE(c.valid());
    EXPECT_NE(fcntl(raw, F_GETFD), -1);
    close(raw);
}
