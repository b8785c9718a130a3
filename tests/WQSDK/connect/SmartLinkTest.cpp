// Wi-Fi smart link: argument refusals, the group address sequences as a
// camera would see them (recorded from real multicast datagrams inside a
// network namespace of the test's own), stopping, and the GB 18030 bytes
// checked against iconv.
#include "LanSearchNamespace.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/Gb18030.h"
#include "WQSDK/connect/NSWQWifiSmartConfig.h"
#include "WQSDK/connect/SdkSettings.h"
#include "platform/Dispatch.h"
#include "platform/Net.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>

namespace net = platform::net;
using namespace std::chrono_literals;

namespace {

// What a camera listening for smart link sees: every datagram to port 12345
// of the joined groups, with the group it was sent to.
class GroupRecorder {
public:
    struct Datagram {
        std::string group;
        std::vector<uint8_t> bytes;
    };

    bool open(const std::vector<std::string> &groups, uint16_t port)
    {
        if (net::openUdp(sock_, { .reuseAddress = true }) != net::NetError::Ok)
            return false;
        const int on = 1;
        if (setsockopt(sock_.fd(), IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0)
            return false;
        if (net::bindUdp(sock_.fd(), net::makeAddress(0, 0, 0, 0), port) != net::NetError::Ok)
            return false;
        for (const auto &g : groups) {
            ip_mreq m {};
            if (inet_pton(AF_INET, g.c_str(), &m.imr_multiaddr) != 1)
                return false;
            m.imr_interface = net::makeAddress(127, 0, 0, 1);
            // A group may repeat within a sequence; joining it twice fails.
            if (setsockopt(sock_.fd(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0 && errno != EADDRINUSE)
                return false;
        }
        return true;
    }

    // Takes in what has arrived; the number recorded so far.
    size_t drain()
    {
        for (;;) {
            uint8_t buffer[512];
            alignas(cmsghdr) char control[256];
            iovec iov { buffer, sizeof buffer };
            msghdr msg {};
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            const ssize_t n = recvmsg(sock_.fd(), &msg, MSG_DONTWAIT);
            if (n < 0)
                break;
            Datagram d;
            d.bytes.assign(buffer, buffer + n);
            for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                    in_pktinfo info {};
                    std::memcpy(&info, CMSG_DATA(c), sizeof info);
                    d.group = net::toText(info.ipi_addr);
                }
            }
            recorded_.push_back(std::move(d));
        }
        return recorded_.size();
    }

    const std::vector<Datagram> &recorded() const { return recorded_; }

private:
    net::Socket sock_;
    std::vector<Datagram> recorded_;
};

// Runs the blocking sender on a worker; never outlives it.
struct Sender {
    std::atomic<bool> started { false };
    std::atomic<bool> done { false };
    std::atomic<int32_t> result { 0 };
    ~Sender()
    {
        if (started && !done) {
            NSWQWifiSmartConfig::StopSmartConnection();
            wqtest::waitUntil([this] { return done.load(); }, std::chrono::seconds(10));
        }
    }
    void start(std::optional<std::string> ssid, std::optional<std::string> password, int32_t configID)
    {
        started = true;
        platform::Dispatch::globalAsync([this, ssid, password, configID] {
            result = NSWQWifiSmartConfig::StartSmartConnectionSSID(ssid, password, configID);
            done = true;
        });
    }
};

std::vector<uint8_t> iconvGb18030(const std::string &utf8)
{
    QProcess p;
    p.start("iconv", { "-f", "UTF-8", "-t", "GB18030" });
    if (!p.waitForStarted(5000))
        return {};
    p.write(utf8.data(), qint64(utf8.size()));
    p.closeWriteChannel();
    if (!p.waitForFinished(5000) || p.exitCode() != 0)
        return {};
    const QByteArray out = p.readAllStandardOutput();
    return std::vector<uint8_t>(out.begin(), out.end());
}

} // namespace

TEST(SmartLink, RefusesBadArgumentsAtOnce)
{
    struct Case {
        const char *what;
        std::optional<std::string> ssid;
        std::optional<std::string> password;
        int32_t configID;
        int32_t expected;
    };
    const Case cases[] = {
        { "config ID 0", "abc", std::nullopt, 0, ResultCode::SmartLinkBadConfigId },
        { "config ID 10", "abc", std::nullopt, 10, ResultCode::SmartLinkBadConfigId },
        { "password of 7 characters", "abc", "1234567", 5, ResultCode::SmartLinkShortPassword },
        { "password of 7 Chinese characters", "abc", "密码密码密码密", 5, ResultCode::SmartLinkShortPassword },
        { "password of 1 character", "abc", "x", 5, ResultCode::SmartLinkShortPassword },
        { "SSID of 128 bytes", std::string(128, 's'), std::nullopt, 5, ResultCode::BadArgument },
        { "SSID of 64 Chinese characters (128 bytes)", [] {
              std::string t;
              for (int i = 0; i < 64; ++i)
                  t += "网";
              return t;
          }(),
            std::nullopt, 5, ResultCode::BadArgument },
        { "groups past 255", std::string(127, 's'), std::string(400, 'p'), 5, ResultCode::BadArgument },
        { "SSID not UTF-8", std::string("\xff\xfe"), std::nullopt, 5, ResultCode::BadArgument },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // On a worker, so that a case that wrongly starts sending is stopped
        // instead of hanging the test.
        Sender sender;
        sender.start(c.ssid, c.password, c.configID);
        // Generous: a loaded machine may be slow to give the worker a thread.
        const bool returned = wqtest::waitUntil([&] { return sender.done.load(); }, 10s);
        if (!returned) {
            NSWQWifiSmartConfig::StopSmartConnection();
            ASSERT_TRUE(wqtest::waitUntil([&] { return sender.done.load(); }, 5s));
        }
        EXPECT_TRUE(returned) << "started sending";
        EXPECT_EQ(sender.result.load(), c.expected);
    }
}

TEST(SmartLink, SendsTheGroupSequenceUntilStopped)
{
    // Lifts loopback-only mode in the child alone: the groups are real
    // multicast addresses, sent out of lo in a namespace that has only lo.
    WQ_RUN_IN_OWN_NETNS(true);
    SdkSettings s;
    s.multicastInterface = "127.0.0.1";
    SdkSettings::set(s);

    struct Case {
        const char *what;
        std::optional<std::string> ssid;
        std::optional<std::string> password;
        int32_t configID;
        std::vector<std::string> groups;
    };
    const Case cases[] = {
        { "abc, config 5, no password", "abc", "", 5,
            { "228.84.85.6", "228.17.97.98", "228.18.99.0", "228.19.0.0", "228.20.53.0", "228.21.0.0",
                "228.22.0.0" } },
        { "absent SSID", std::nullopt, std::nullopt, 3,
            { "228.84.85.4", "228.17.0.0", "228.18.51.0", "228.19.0.0", "228.20.0.0" } },
        { "password of 8 characters: 9 payload bytes", "ab", "12345678", 5,
            { "228.84.85.9", "228.17.97.98", "228.18.0.0", "228.19.53.49", "228.20.50.51", "228.21.52.53",
                "228.22.54.55", "228.23.56.0", "228.24.0.0", "228.25.0.0" } },
        // GB 18030: 中 = D6 D0, 文 = CE C4.
        { "Chinese SSID", "中文", "", 1,
            { "228.84.85.6", "228.17.214.208", "228.18.206.196", "228.19.0.0", "228.20.49.0", "228.21.0.0",
                "228.22.0.0" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GroupRecorder camera;
        ASSERT_TRUE(camera.open(c.groups, 12345));
        Sender sender;
        sender.start(c.ssid, c.password, c.configID);
        // Two whole sequences, each group twice.
        const size_t want = 4 * c.groups.size();
        ASSERT_TRUE(wqtest::waitUntil([&] { return camera.drain() >= want; }, 10s));
        NSWQWifiSmartConfig::StopSmartConnection();
        ASSERT_TRUE(wqtest::waitUntil([&] { return sender.done.load(); }, 5s));
        EXPECT_EQ(sender.result.load(), ResultCode::SmartLinkStopped);

        const auto &seen = camera.recorded();
        for (size_t i = 0; i < want; ++i) {
            SCOPED_TRACE("datagram " + std::to_string(i));
            EXPECT_EQ(seen[i].group, c.groups[(i / 2) % c.groups.size()]);
            EXPECT_EQ(seen[i].bytes, std::vector<uint8_t>(200, 0));
        }
    }
}

TEST(SmartLink, NewStartEndsTheRunningSender)
{
    SdkSettings::reset();
    // Loopback-only mode refuses the groups, so the sender only loops; what
    // matters here is that it ends.
    const int32_t idle = NSWQWifiSmartConfig::currentGeneration();
    Sender first;
    first.start("abc", "", 5);
    // The second start must come after the first has begun, or it is the
    // first that ends the second.
    ASSERT_TRUE(wqtest::waitUntil([&] { return NSWQWifiSmartConfig::currentGeneration() != idle; }, 10s));
    Sender second;
    second.start("abc", "", 6);
    ASSERT_TRUE(wqtest::waitUntil([&] { return first.done.load(); }, 5s));
    EXPECT_EQ(first.result.load(), ResultCode::SmartLinkStopped);
    const int32_t before = NSWQWifiSmartConfig::StopSmartConnection();
    EXPECT_EQ(NSWQWifiSmartConfig::StopSmartConnection(), before + 1);
    ASSERT_TRUE(wqtest::waitUntil([&] { return second.done.load(); }, 5s));
    EXPECT_EQ(second.result.load(), ResultCode::SmartLinkStopped);
}

TEST(SmartLink, UdpBroadcastRefusesABadSocketOrAddress)
{
    const uint8_t data[4] = {};
    EXPECT_EQ(NSWQWifiSmartConfig::udpBroadcast(0, "127.0.0.1", 12345, data, 4), -1);
    EXPECT_EQ(NSWQWifiSmartConfig::udpBroadcast(-1, "127.0.0.1", 12345, data, 4), -1);
    net::Socket sock;
    ASSERT_EQ(net::openUdp(sock), net::NetError::Ok);
    EXPECT_EQ(NSWQWifiSmartConfig::udpBroadcast(sock.fd(), "not an address", 12345, data, 4), -1);
    EXPECT_EQ(NSWQWifiSmartConfig::udpBroadcast(sock.fd(), nullptr, 12345, data, 4), -1);
}

TEST(SmartLinkGb18030, BytesEqualIconv)
{
    const std::string texts[] = {
        "abc",
        "中文 Wi-Fi",
        "咖啡店€",
        "café ñ",
        "😀 emoji",
        "",
    };
    for (const auto &text : texts) {
        SCOPED_TRACE(text);
        const auto ours = gb18030::fromUtf8(text);
        ASSERT_TRUE(ours.has_value());
        EXPECT_EQ(*ours, iconvGb18030(text));
        const auto back = gb18030::toUtf8(ours->data(), ours->size());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, text);
    }
    EXPECT_FALSE(gb18030::fromUtf8("\xc3").has_value());
    const uint8_t cut[] = { 0x81 }; // first byte of a two-byte character
    EXPECT_FALSE(gb18030::toUtf8(cut, sizeof cut).has_value());
}
