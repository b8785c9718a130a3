// Tests of the simulated camera's LAN search answerer: the answer's fields
// from the camera model, where it answers, its misbehaviours, and option
// checking through the fleet.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sim/Fleet.h"
#include "sim/LanSearchResponder.h"
#include "tests/support/TestSupport.h"

using namespace std::chrono_literals;

namespace {

// A loopback UDP socket on an ephemeral port that asks and collects answers.
class Asker {
public:
    // The address has port 0, so bind() picks a free port and getsockname() reads it back. It is
    // kept in host byte order because a test writes it into the fleet's configuration as a number.
    Asker()
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~Asker() { ::close(fd_); }
    // The question leaves from the bound socket, so an answer sent back to its source arrives at
    // the same place as one sent to port().
    void ask(const sim::PeerInfo &peer, const std::string &text)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(peer.port);
        inet_pton(AF_INET, peer.address.c_str(), &to.sin_addr);
        ::sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    }
    // `count` is a total since the socket was made, not a number of new answers, because got_ is
    // never emptied. After two answers, waiting for two more means asking for 4. On timeout it
    // returns what has come so far, so callers check the size.
    std::vector<std::string> answers(size_t count, std::chrono::milliseconds timeout)
    {
        wqtest::waitUntil(
            [&] {
                char buf[4096];
                ssize_t n;
                // Each recv() takes one datagram, so answers are never joined together. A length
                // of 0 is a valid empty datagram and is kept; the loop ends on -1, when nothing is
                // waiting.
                while ((n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT)) >= 0)
                    got_.emplace_back(buf, size_t(n));
                return got_.size() >= count;
            },
            timeout);
        return got_;
    }
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    std::vector<std::string> got_;
};

// Empty fields are kept so that positions stay true: "a^^b" gives three fields, and an empty text
// gives one empty field.
std::vector<std::string> fields(const std::string &text)
{
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == '^')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// Returns null with the reason in `error` whether the configuration does not parse or the fleet
// does not start.
std::unique_ptr<sim::Fleet> startFleet(const std::string &config, std::string *error)
{
    sim::FleetConfig fc;
    if (!sim::FleetConfig::parse(config, &fc, error))
        return nullptr;
    sim::RoleRegistry roles;
    // The role has to be registered before the registry is moved into the fleet, which needs it to
    // start the "lan-search" peer.
    sim::registerLanSearchResponder(roles);
    auto fleet = std::make_unique<sim::Fleet>(std::move(roles));
    if (!fleet->start(fc, error))
        return nullptr;
    return fleet;
}

} // namespace

TEST(LanSearchResponder, AnswersTheQuestionWithTheCameraFacts)
{
    // Created before the fleet, because its port goes into the configuration as answerPort.
    Asker asker;
    std::string error;
    auto fleet = startFleet(R"({
      "cameras": [ { "id": 10001, "name": "Porch", "address": "127.0.0.31", "alarm": true } ],
      "peers": [ { "role": "lan-search", "name": "ls", "transport": "udp", "address": "127.0.0.31",
                   "camera": 10001,
                   "options": { "mac": "AA:BB:CC:00:00:01", "configId": 6, "reply": "answer-port",
                                "answerPort": )" + std::to_string(asker.port()) + R"(, "repeat": 2 } } ] })",
        &error);
    ASSERT_TRUE(fleet) << error;
    const sim::PeerInfo *peer = fleet->find("lan-search");
    ASSERT_NE(peer, nullptr);

    // This text begins with the whole question, so a responder comparing only the prefix would
    // answer it.
    asker.ask(*peer, "WQDEVSEARCH^1000"); // not the question: ignored
    asker.ask(*peer, "WQDEVSEARCH^100");
    // One question brings two answers, as "repeat" is 2, and both must be the same.
    const auto got = asker.answers(2, 3s);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], got[1]);
    const auto f = fields(got[0]);
    ASSERT_EQ(f.size(), 15u);
    EXPECT_EQ(f[0], "WQDEVRESULT");
    EXPECT_EQ(f[1], "100");
    EXPECT_EQ(f[2], "AA:BB:CC:00:00:01");
    EXPECT_EQ(f[3], "127.0.0.31");
    // The configuration gives the camera no port, so the expected one is taken from the running
    // camera peer.
    EXPECT_EQ(f[9], std::to_string(fleet->find("camera", 10001)->port));
    EXPECT_EQ(f[12], "10001");
    EXPECT_EQ(f[13], "6");
    EXPECT_EQ(f[14], "1");

    // The alarm state is read at each question.
    fleet->camera(10001)->setAlarm(false);
    asker.ask(*peer, "WQDEVSEARCH^100");
    // Four is the two earlier answers plus the two new ones, which makes index 2 the first answer
    // given after the alarm was switched off.
    const auto later = asker.answers(4, 3s);
    ASSERT_EQ(later.size(), 4u);
    EXPECT_EQ(fields(later[2])[14], "0");
}

TEST(LanSearchResponder, MisshapenAnswersAsTold)
{
    // The usual longest field is the MAC address at 17 characters. The overlong form has one of
    // 200, and the short form stops after 12 fields but still includes the MAC.
    struct Case {
        const char *form;
        size_t fieldCount;
        size_t longest;
    };
    const Case cases[] = { { "overlong", 15, 200 }, { "short", 12, 17 }, { "wrong-tag", 15, 17 },
        { "no-device-id", 15, 17 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.form);
        Asker asker;
        std::string error;
        // There is no camera in this fleet, so the device id and MAC come from the options alone.
        auto fleet = startFleet(R"({ "peers": [ { "role": "lan-search", "name": "ls", "transport": "udp",
            "options": { "reply": "source", "deviceId": 30001, "mac": "AA:BB:CC:00:00:09", "leadingCrLf": true,
                         "form": ")" + std::string(c.form) + R"(" } } ] })",
            &error);
        ASSERT_TRUE(fleet) << error;
        asker.ask(*fleet->find("lan-search"), "WQDEVSEARCH^100");
        const auto got = asker.answers(1, 3s);
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(got[0].substr(0, 2), "\r\n");
        // The line break is cut off before splitting; otherwise it would be part of the first
        // field and the tag would never match.
        const auto f = fields(got[0].substr(2));
        EXPECT_EQ(f.size(), c.fieldCount);
        size_t longest = 0;
        for (const auto &x : f)
            longest = std::max(longest, x.size());
        EXPECT_EQ(longest, c.longest);
        // Compares two truths: the tag is right in each form except "wrong-tag", where it must
        // differ.
        EXPECT_EQ(f[0] == "WQDEVRESULT", std::string(c.form) != "wrong-tag");
        // Field 12 is the device id. The check stays inside the condition because the short form
        // has no field at that index.
        if (std::string(c.form) == "no-device-id") {
            EXPECT_EQ(f[12], "0");
        }
    }
}

TEST(LanSearchResponder, WrongOptionFailsTheFleetStart)
{
    std::string error;
    auto fleet = startFleet(R"({ "peers": [ { "role": "lan-search", "name": "ls-bad", "transport": "udp",
        "options": { "form": "sideways" } } ] })",
        &error);
    EXPECT_FALSE(fleet);
    // The message must name both the peer and the rejected value, so that the faulty entry can be
    // found in a larger configuration.
    EXPECT_NE(error.find("ls-bad"), std::string::npos);
    EXPECT_NE(error.find("sideways"), std::string::npos);
}
