// The simulated command peers: the relay's conversion of its two request
// forms into the device's direct request, and one device port shared by
// several protocols through a request router.
#include "sim/CameraCommands.h"
#include "sim/CameraLogin.h"
#include "sim/RelayCommands.h"
#include "sim/RequestRouter.h"
#include "sim/TcpServer.h"

#include "platform/ByteOrder.h"
#include "tests/sim/SimTestClient.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using sim::Bytes;

namespace {

// The device ID used throughout. The relay domain row below spells it out as text, so the two have
// to change together.
constexpr int32_t kId = 10001;

// The head that both relay forms share. The password field ends at 94 + 32 = 126, and the
// parameters begin there; they stay zero for the caller to fill.
Bytes relayRequest(int32_t code, const std::string &domain)
{
    Bytes q(256, 0);
    wire::putLE32(q, 0, uint32_t(code));
    wire::putLE32(q, 4, 1001);
    wire::putText(q, 8, 50, domain);
    wire::putLE32(q, 58, 5656);
    wire::putText(q, 62, 32, "admin");
    wire::putText(q, 94, 32, "pw");
    return q;
}

// What a client sends straight to the camera: the login comes first, then the device ID at 68. The
// bytes behind it stay zero.
Bytes directRequest(int32_t code)
{
    Bytes q(412, 0);
    wire::putLE32(q, 0, uint32_t(code));
    wire::putText(q, 4, 32, "admin");
    wire::putText(q, 36, 32, "pw");
    wire::putLE32(q, 68, kId);
    return q;
}

} // namespace

TEST(RelayCommands, RebuildsTheDirectRequestFromBothForms)
{
    const sim::RelayCommands relay({});
    // The relay learns the device from the number ahead of its domain suffix, here 10001.
    const std::string domain = std::to_string(kId) + "." + sim::LoginPeerKeys {}.relayDomainSuffix;

    // The plain form keeps its code, and its parameters move down by 58 bytes: 126 to 68, 130 to
    // 72, 226 to 168.
    Bytes plain = relayRequest(120, domain);
    wire::putLE32(plain, 126, 1002); // direct 68
    wire::putText(plain, 130, 64, "Cafe"); // direct 72
    wire::putLE32(plain, 226, kId); // direct 168
    int32_t id = 0;
    std::string problem;
    const auto fromPlain = relay.directRequest(plain, &id, &problem);
    ASSERT_TRUE(fromPlain) << problem;
    EXPECT_EQ(id, kId);
    EXPECT_EQ(wire::getLE32s(*fromPlain, 0), 120);
    EXPECT_EQ(wire::getText(*fromPlain, 4, 32), "admin");
    EXPECT_EQ(wire::getText(*fromPlain, 36, 32), "pw");
    EXPECT_EQ(wire::getLE32s(*fromPlain, 68), 1002);
    EXPECT_EQ(wire::getText(*fromPlain, 72, 64), "Cafe");
    EXPECT_EQ(wire::getLE32s(*fromPlain, 168), kId);

    // In the envelope form 881 is only the wrapper. The real code, 143, sits at 130 and becomes
    // the direct request's code, while the device ID at 126 goes to 68. Everything from 134 on
    // moves down by 62 bytes, so 135 lands at 73.
    Bytes envelope = relayRequest(881, domain);
    wire::putLE32(envelope, 126, kId);
    wire::putLE32(envelope, 130, 143);
    envelope[134] = 1; // direct 72
    wire::putText(envelope, 135, 16, "10.0.0.5"); // direct 73
    const auto fromEnvelope = relay.directRequest(envelope, &id, &problem);
    ASSERT_TRUE(fromEnvelope) << problem;
    EXPECT_EQ(wire::getLE32s(*fromEnvelope, 0), 143);
    EXPECT_EQ(wire::getLE32s(*fromEnvelope, 68), kId);
    EXPECT_EQ((*fromEnvelope)[72], 1);
    EXPECT_EQ(wire::getText(*fromEnvelope, 73, 16), "10.0.0.5");

    // Three rows break one field of a request and the last is too short to hold the 126-byte head.
    // In the envelope row the ID inside is 10002 while the domain still says 10001, so the two
    // disagree.
    struct Bad {
        const char *what;
        Bytes request;
    } bad[] = {
        { "marker",
            [&] {
                Bytes q = plain;
                wire::putLE32(q, 4, 0);
                return q;
            }() },
        { "relay domain", relayRequest(111, "10001.elsewhere.example") },
        { "envelope device ID",
            [&] {
                Bytes q = envelope;
                wire::putLE32(q, 126, kId + 1);
                return q;
            }() },
        { "short", Bytes(100, 0) },
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.what);
        // Cleared for each row, or the text left by the row before would satisfy the check for a
        // reason.
        problem.clear();
        EXPECT_FALSE(relay.directRequest(b.request, &id, &problem));
        EXPECT_FALSE(problem.empty());
    }
}

TEST(RequestRouter, SharesOneDevicePortByCommandCode)
{
    sim::CameraData data;
    data.deviceId = kId;
    data.user = "admin";
    data.password = "pw";
    // The login and the command handler share this one camera, so both check against the same user
    // and password.
    auto camera = std::make_shared<sim::CameraModel>(data);
    sim::CameraCommands commands(camera);
    sim::RequestRouter router;
    router.route(sim::CameraCommands::familyCodes(), commands.requestHandler());
    // Stands in for a stream service: it writes six bytes and closes, enough to show which handler
    // got the request.
    router.route(4097, [](sim::Connection &c, const Bytes &) {
        c.write(std::string_view("stream"));
        c.close();
    });
    // The login handler sits in front and passes on what is not a login to the router, which picks
    // by code.
    sim::TcpServer server(sim::CameraLogin(camera).handler(router.handler()), "camera");
    std::string why;
    ASSERT_TRUE(server.start("127.0.0.1", 0, &why)) << why;

    {
        SCOPED_TRACE("a command");
        simtest::TestClient c;
        ASSERT_EQ(c.connect(server.address(), server.port()), 0);
        ASSERT_TRUE(c.send(directRequest(111)));
        c.readUntil(412, 3000ms);
        const Bytes r = c.received();
        ASSERT_EQ(r.size(), 412u);
        // The reply code is the request's plus 100: 111 is answered with 211.
        EXPECT_EQ(wire::getLE32s(r, 0), 211);
        EXPECT_EQ(wire::getLE32s(r, 4), 1001);
        // Checked before the later blocks send more, so the one entry can only be this request.
        ASSERT_EQ(commands.seen().size(), 1u);
        EXPECT_EQ(commands.seen()[0].problem, "");
    }
    {
        SCOPED_TRACE("a stream login");
        simtest::TestClient c;
        ASSERT_EQ(c.connect(server.address(), server.port()), 0);
        // Four bytes holding nothing but the code: the router must choose the handler without
        // waiting for a full command.
        Bytes head(4, 0);
        wire::putLE32(head, 0, 4097);
        ASSERT_TRUE(c.send(head));
        c.readUntil(6, 3000ms);
        const Bytes r = c.received();
        EXPECT_EQ(std::string(r.begin(), r.end()), "stream");
    }
    {
        SCOPED_TRACE("a code nobody serves");
        simtest::TestClient c;
        ASSERT_EQ(c.connect(server.address(), server.port()), 0);
        ASSERT_TRUE(c.send(directRequest(999)));
        // Waiting for the close first makes the empty check below final: nothing was sent before
        // the connection ended.
        EXPECT_TRUE(c.waitForClose(3000ms));
        EXPECT_TRUE(c.received().empty());
    }
    {
        SCOPED_TRACE("a command the camera does not know");
        sim::CommandScript script;
        script.unknown = { 119 };
        // The script is changed while the server runs and counts for the request that follows.
        commands.setScript(script);
        simtest::TestClient c;
        ASSERT_EQ(c.connect(server.address(), server.port()), 0);
        ASSERT_TRUE(c.send(directRequest(119)));
        c.readUntil(412, 3000ms);
        // Unlike code 999, which ends in a silent close, 119 has a route: the camera gets it and
        // answers -100.
        EXPECT_EQ(wire::getLE32s(c.received(), 0), -100);
    }
    server.stop();
}
