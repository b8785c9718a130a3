// Tests of the camera model's config reading and of the fleet: starting a set
// of peers from a config, reporting where they listen, plugging a protocol in
// by role, and refusing bad configs.
#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>
#include <arpa/inet.h>

#include "platform/JsonNesting.h"
#include "sim/AlarmServer.h"
#include "sim/Fleet.h"
#include "sim/FleetRoles.h"
#include "tests/sim/SimTestClient.h"
#include "tests/support/TestSupport.h"

using namespace std::chrono_literals;
using simtest::Bytes;
using simtest::bytesOf;
using simtest::TestClient;

// A fact that cameraFromJson dropped or put in the wrong field shows up as a mismatch with the
// JSON text. The second half loads the parsed data into a CameraModel, changes it and reads it
// back.
TEST(CameraModel, ReadsEveryFactFromConfig)
{
    const auto j = nlohmann::json::parse(R"({
        "id": 4242, "name": "Yard", "user": "viewer", "password": "pw", "channels": 4,
        "deviceType": 3, "cameraType": 2, "fisheye": {"x": 10, "y": 20, "radius": 30},
        "privileges": {"word": 2, "speak": false, "audio": false, "ptz": true,
                       "mirror": true, "presets": true},
        "presets": 16,
        "firmware": {"versionId": 7, "updateStatus": 1, "updateAvailable": true,
                     "appVersion": "A", "newVersionId": 8, "newVersion": "B"},
        "online": false, "alarm": true, "settings": {"wifi": {"ssid": "home"}}
    })");
    sim::CameraData c;
    std::string error;
    ASSERT_TRUE(sim::cameraFromJson(j, &c, &error)) << error;
    EXPECT_EQ(c.deviceId, 4242);
    EXPECT_EQ(c.name, "Yard");
    EXPECT_EQ(c.user, "viewer");
    EXPECT_EQ(c.password, "pw");
    EXPECT_EQ(c.channels, 4);
    EXPECT_EQ(c.deviceType, 3);
    EXPECT_EQ(c.cameraType, 2);
    EXPECT_EQ(c.fisheyeX, 10);
    EXPECT_EQ(c.fisheyeY, 20);
    EXPECT_EQ(c.fisheyeRadius, 30);
    EXPECT_EQ(c.privileges.word, 2);
    EXPECT_FALSE(c.privileges.speak);
    EXPECT_FALSE(c.privileges.audio);
    EXPECT_TRUE(c.privileges.ptz);
    EXPECT_TRUE(c.privileges.mirror);
    EXPECT_TRUE(c.privileges.presets);
    EXPECT_EQ(c.presetCount, 16);
    EXPECT_EQ(c.firmware.versionId, 7);
    EXPECT_EQ(c.firmware.updateStatus, 1);
    EXPECT_TRUE(c.firmware.updateAvailable);
    EXPECT_EQ(c.firmware.appVersion, "A");
    EXPECT_EQ(c.firmware.newVersionId, 8);
    EXPECT_EQ(c.firmware.newVersion, "B");
    EXPECT_FALSE(c.online);
    EXPECT_TRUE(c.alarm);
    // Settings stay JSON instead of becoming fields of their own. On this non-const value, a
    // missing key would yield null and fail the comparison, not throw.
    EXPECT_EQ(c.settings["wifi"]["ssid"], "home");

    // The model is changed in three ways: a setter for one flag, a setter for one named setting,
    // and update(), which hands the data to a function so that any field can be changed.
    sim::CameraModel model(c);
    model.setAlarm(false);
    model.setSetting("wifi", {{"ssid", "office"}});
    model.update([](sim::CameraData &d) { d.password = "changed"; });
    // Taken after the three changes, because a snapshot is a CameraData value that shows the
    // camera as it was at the call.
    const sim::CameraData now = model.snapshot();
    EXPECT_FALSE(now.alarm);
    EXPECT_EQ(now.password, "changed");
    EXPECT_EQ(model.setting("wifi")["ssid"], "office");
    // A setting that was never stored reads as null, so a caller can ask for it without testing
    // for it first.
    EXPECT_TRUE(model.setting("absent").is_null());
}

TEST(CameraModel, RefusesBadConfig)
{
    // Each row holds one mistake and a word that the error must contain. The mistakes include a
    // value of the wrong type (the id as "12"), one out of range (0 channels, or an id above the
    // 32-bit limit of 2147483647) and a misspelt key, which is refused and not ignored.
    const struct {
        const char *json;
        const char *mentions;
    } rows[] = {
        {R"({"name": "no id"})", "id"},
        {R"({"id": 0})", "id"},
        {R"({"id": "12"})", "id"},
        {R"({"id": 1, "channels": 0})", "channels"},
        {R"({"id": 1, "passwrd": "x"})", "passwrd"},
        {R"({"id": 1, "online": "yes"})", "online"},
        {R"({"id": 1, "fisheye": {"x": 1, "r": 2}})", "r"},
        {R"({"id": 99999999999})", "id"},
        {R"([1, 2])", "object"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.json);
        // Fresh for each row, so that a message left by the row before cannot satisfy the check on
        // the error.
        sim::CameraData c;
        std::string error;
        EXPECT_FALSE(sim::cameraFromJson(nlohmann::json::parse(row.json), &c, &error));
        EXPECT_NE(error.find(row.mentions), std::string::npos) << error;
    }
}

TEST(Fleet, StartsFromConfigAndReportsAddresses)
{
    const std::string config = R"({
      "cameras": [
        { "id": 501, "user": "admin", "password": "a" },
        { "id": 502, "user": "admin", "password": "b", "address": "127.0.0.3", "cameraType": 1 }
      ],
      "peers": [
        { "role": "relay", "name": "relay-a", "address": "127.0.0.2" },
        { "role": "echo", "name": "echo", "camera": 502 },
        { "role": "lan-search", "transport": "udp" }
      ]
    })";
    sim::FleetConfig fc;
    std::string error;
    ASSERT_TRUE(sim::FleetConfig::parse(config, &fc, &error)) << error;

    // A protocol joins by role; its handler sees the camera it plays.
    sim::RoleRegistry roles;
    // The outer function gets the peer's context and returns the handler that serves a connection.
    // A peer that plays no camera has a null ctx.camera, hence the fallback to 0.
    roles.addTcp("echo", [](const sim::PeerContext &ctx) -> sim::TcpServer::Handler {
        const std::string prefix = std::to_string(ctx.camera ? ctx.camera->deviceId() : 0) + ":";
        // The prefix is captured by value because the handler outlives the function that built it;
        // a reference would dangle.
        return [prefix](sim::Connection &c) {
            Bytes in;
            // Exactly three bytes are awaited, for at most three seconds. A client that sends
            // fewer gets no answer.
            if (c.readExact(3, in, 3s) == sim::ReadStatus::Ok)
                c.write(prefix + std::string(in.begin(), in.end()));
        };
    });
    sim::Fleet fleet(roles);
    ASSERT_TRUE(fleet.start(fc, &error)) << error;

    // The order matters, since the rows are compared by index: first the cameras as configured,
    // then the listed peers. Camera 0 stands for a peer that plays none.
    const struct {
        const char *role;
        const char *name;
        const char *address;
        sim::Transport transport;
        int32_t camera;
    } expected[] = {
        {"camera", "camera-501", "127.0.0.1", sim::Transport::Tcp, 501},
        {"camera", "camera-502", "127.0.0.3", sim::Transport::Tcp, 502},
        {"relay", "relay-a", "127.0.0.2", sim::Transport::Tcp, 0},
        {"echo", "echo", "127.0.0.1", sim::Transport::Tcp, 502},
        {"lan-search", "lan-search-3", "127.0.0.1", sim::Transport::Udp, 0},
    };
    const auto peers = fleet.peers();
    // Stops the test on a different count, as the loop below would otherwise read past the end of
    // the expected rows.
    ASSERT_EQ(peers.size(), std::size(expected));
    for (size_t i = 0; i < peers.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(peers[i].role, expected[i].role);
        EXPECT_EQ(peers[i].name, expected[i].name);
        EXPECT_EQ(peers[i].address, expected[i].address);
        EXPECT_EQ(peers[i].transport, expected[i].transport);
        EXPECT_EQ(peers[i].cameraId, expected[i].camera);
        // The config names no port, so the fleet has to report the one the system gave the
        // listener.
        EXPECT_NE(peers[i].port, 0);
        // Only a TCP peer can be probed by connecting; a UDP socket has no connection to accept.
        if (peers[i].transport == sim::Transport::Tcp) {
            TestClient c;
            EXPECT_EQ(c.connect(peers[i].address, peers[i].port), 0);
        }
    }

    // The role's handler answers; a role without one only accepts and records.
    const sim::PeerInfo *echo = fleet.find("echo");
    ASSERT_NE(echo, nullptr);
    TestClient e;
    ASSERT_EQ(e.connect(echo->address, echo->port), 0);
    e.send("abc");
    // Seven bytes are the whole answer: the three digits of 502, the colon and the three bytes
    // sent back.
    e.readUntil(7, 3s);
    EXPECT_EQ(e.received(), bytesOf("502:abc"));

    // find() looks a peer up by its role here, while tcp() below takes the peer's name, relay-a.
    const sim::PeerInfo *relay = fleet.find("relay");
    ASSERT_NE(relay, nullptr);
    TestClient r;
    ASSERT_EQ(r.connect(relay->address, relay->port), 0);
    r.send("hello");
    // The send can return before the server has read the bytes, so the record is polled instead of
    // being checked once.
    EXPECT_TRUE(wqtest::waitUntil([&] {
        const auto all = fleet.tcp("relay-a")->received().all();
        return std::find(all.begin(), all.end(), bytesOf("hello")) != all.end();
    }));

    ASSERT_NE(fleet.camera(502), nullptr);
    EXPECT_EQ(fleet.camera(502)->snapshot().cameraType, 1);
    // Two peers have the role "camera"; the id picks the second one.
    EXPECT_EQ(fleet.find("camera", 502)->address, "127.0.0.3");
    EXPECT_EQ(fleet.camera(999), nullptr);
    EXPECT_NE(fleet.udp("lan-search-3"), nullptr);
}

// One config entry with three addresses must give three listed peers that share a port and a
// single server behind them. The loop sends one request to each address and gathers the addresses
// in the order the fleet lists them.
TEST(Fleet, ServesAnHttpRoleOnEveryAddressOfOnePort)
{
    const std::string config = R"({
      "cameras": [ { "id": 501, "user": "admin", "password": "a&b" } ],
      "peers": [ { "role": "alarm", "transport": "http", "name": "alarm",
                   "address": [ "127.0.0.1", "127.0.0.2", "127.0.0.3" ],
                   "options": { "messagesPerDevice": 2 } } ]
    })";
    sim::FleetConfig fc;
    std::string error;
    ASSERT_TRUE(sim::FleetConfig::parse(config, &fc, &error)) << error;
    sim::RoleRegistry roles;
    sim::AlarmServer::registerRole(roles);
    sim::Fleet fleet(roles);
    ASSERT_TRUE(fleet.start(fc, &error)) << error;

    std::vector<std::string> addresses;
    for (const sim::PeerInfo &p : fleet.peers()) {
        if (p.role != "alarm")
            continue;
        addresses.push_back(p.address);
        EXPECT_EQ(p.transport, sim::Transport::Http);
        EXPECT_EQ(p.port, fleet.find("alarm")->port);
        // Each listener answers for the fleet's camera with its account.
        httplib::Client client(p.address, p.port);
        // The password a&b makes the encoding matter: a bare ampersand would end the param value
        // in the middle of the JSON.
        const auto res = client.Get("/GetAlarmMsg/AlarmSelectServletMsg?param=" +
                                    httplib::detail::encode_query_param(
                                        R"([{"dev_id":501,"last_fresh_time":0,"username":"admin","password":"a&b"}])"));
        // A failed request leaves an empty result, which must not be dereferenced in the next
        // line.
        ASSERT_TRUE(res) << p.address;
        const auto reply = nlohmann::json::parse(res->body);
        EXPECT_EQ(reply["result"], 1);
        // The count comes from the messagesPerDevice option in the config above.
        EXPECT_EQ(reply["value"][0]["msg_count"], 2);
    }
    EXPECT_EQ(addresses, (std::vector<std::string>{"127.0.0.1", "127.0.0.2", "127.0.0.3"}));
    ASSERT_NE(fleet.http("alarm"), nullptr);
    // One request per address adds up to three in a single record, which shows that the listeners
    // share one server.
    EXPECT_EQ(fleet.http("alarm")->requests().size(), 3u);
}

TEST(Fleet, RefusesBadConfig)
{
    const struct {
        const char *name;
        const char *json;
        const char *mentions;
    } rows[] = {
        {"not JSON", R"({"cameras": [)", "parse"},
        {"outside loopback", R"({"peers": [{"role": "relay", "address": "192.168.1.5"}]})", "127.0.0.0/8"},
        {"camera outside loopback", R"({"cameras": [{"id": 1, "address": "0.0.0.0"}]})", "127.0.0.0/8"},
        {"host name", R"({"peers": [{"role": "relay", "address": "localhost"}]})", "127.0.0.0/8"},
        {"camera twice", R"({"cameras": [{"id": 1}, {"id": 1}]})", "twice"},
        {"name twice", R"({"peers": [{"role": "a", "name": "x"}, {"role": "b", "name": "x"}]})", "twice"},
        {"unknown camera", R"({"peers": [{"role": "relay", "camera": 5}]})", "unknown camera"},
        {"no role", R"({"peers": [{"name": "x"}]})", "role"},
        {"bad transport", R"({"peers": [{"role": "a", "transport": "sctp"}]})", "transport"},
        {"bad port", R"({"peers": [{"role": "a", "port": 70000}]})", "port"},
        {"address list on tcp", R"({"peers": [{"role": "a", "address": ["127.0.0.1"]}]})", "address"},
        {"http address outside loopback",
         R"({"peers": [{"role": "a", "transport": "http", "address": ["127.0.0.1", "10.0.0.1"]}]})", "127.0.0.0/8"},
        {"unknown key", R"({"peers": [], "extra": 1})", "extra"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        sim::FleetConfig fc;
        std::string error;
        // No Fleet is made here: these mistakes must be found by parsing alone, before a socket is
        // opened.
        EXPECT_FALSE(sim::FleetConfig::parse(row.json, &fc, &error));
        EXPECT_NE(error.find(row.mentions), std::string::npos) << error;
    }
}

// A fleet file is read from outside: nested past the JSON bound, however
// deep, it is refused as no JSON, before anything is built; at the bound it
// is read.
TEST(Fleet, RefusesAConfigNestedPastTheJsonBound)
{
    // Four levels are already open around the value of "x": the outer object, the peers array, the
    // peer and its options. The brackets supply the rest, so levels = 6 gives 4 + 2. The argument
    // must be at least 4, or the unsigned subtraction wraps around.
    const auto nested = [](size_t levels) {
        return R"({"peers": [{"role": "relay", "options": {"x": )" + std::string(levels - 4, '[')
            + std::string(levels - 4, ']') + "}}]}";
    };
    // The first two depths pin the bound to the exact level; the last one shows that extreme depth
    // is refused with the same message.
    for (const size_t levels : { wire::kMaxJsonNesting, wire::kMaxJsonNesting + 1, size_t(1000000) }) {
        SCOPED_TRACE(levels);
        sim::FleetConfig fc;
        std::string error;
        const bool read = sim::FleetConfig::parse(nested(levels), &fc, &error);
        EXPECT_EQ(read, levels <= wire::kMaxJsonNesting) << error;
        // Checks both directions: the nesting message appears when the text is refused and is
        // absent when it is read.
        EXPECT_EQ(error.find("nested deeper than") != std::string::npos, !read) << error;
    }
}

TEST(Fleet, RolesRefuseATextOptionThatIsNotAText)
{
    // Every role reads its text options through one reader: a number where a
    // text belongs stops the peer's start and names the option.
    const struct {
        // A piece of a JSON object, without braces, that is pasted into the config below.
        const char *peer;
        const char *option;
    } rows[] = {
        {R"("role": "advert", "transport": "http")", "title"},
        {R"("role": "shop", "transport": "http")", "desKey"},
        {R"("role": "payapp", "transport": "http")", "spKey"},
        {R"("role": "cloud-api", "transport": "http")", "ecsPort"},
        {R"("role": "relay")", "loginKey"},
        {R"("role": "lan-search", "transport": "udp", "camera": 1)", "mac"},
    };
    sim::RoleRegistry roles;
    sim::registerFleetRoles(roles);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.option);
        // Both values are JSON source, so the text carries its own quotes. The loop runs each
        // option once with a number, which must fail, and once with a text, which must start; this
        // shows that the type alone causes the refusal.
        for (const char *value : {"7", "\"seven\""}) {
            // For the relay row and the value 7 the peer becomes {"role": "relay", "name": "p",
            // "options": {"loginKey": 7}}. Camera 1 is in each config because the lan-search row
            // refers to it.
            const std::string config = std::string(R"({"cameras": [{"id": 1}], "peers": [{)") + row.peer
                + R"(, "name": "p", "options": {")" + row.option + R"(": )" + value + "}}]}";
            sim::FleetConfig fc;
            std::string error;
            // Parsing accepts the number too: what an option may hold is known to the role, so the
            // refusal comes from start().
            ASSERT_TRUE(sim::FleetConfig::parse(config, &fc, &error)) << error;
            sim::Fleet fleet(roles);
            const bool isText = value[0] == '"';
            EXPECT_EQ(fleet.start(fc, &error), isText) << value << ": " << error;
            if (!isText) {
                EXPECT_NE(error.find(std::string("\"") + row.option + "\" must be a text"), std::string::npos) << error;
            }
        }
    }
}

TEST(Fleet, FailedStartLeavesNothingRunning)
{
    // Two peers on one fixed port: the second cannot bind, and the first must
    // be stopped again so that its port is free.
    sim::TcpServer probe;
    // Started without a port, the probe gets a free one from the system. It has to be stopped
    // before the fleet starts, or the first peer would already fail on that port.
    ASSERT_TRUE(probe.start());
    const uint16_t port = probe.port();
    probe.stop();
    const std::string config = R"({"peers": [
        {"role": "a", "name": "first", "port": )" + std::to_string(port) + R"(},
        {"role": "b", "name": "second", "port": )" + std::to_string(port) + R"(}]})";
    sim::FleetConfig fc;
    std::string error;
    ASSERT_TRUE(sim::FleetConfig::parse(config, &fc, &error)) << error;
    sim::Fleet fleet;
    EXPECT_FALSE(fleet.start(fc, &error));
    // The error must name the peer that could not bind, not the one that started before it.
    EXPECT_NE(error.find("second"), std::string::npos) << error;
    EXPECT_TRUE(fleet.peers().empty());
    sim::TcpServer again;
    // Binding the same address and port again succeeds only if the first peer's listener has
    // really been closed.
    EXPECT_TRUE(again.start("127.0.0.1", port, &error)) << error;
}

TEST(Fleet, DemoAndBuiltinFleetsStart)
{
    sim::FleetConfig demo;
    std::string error;
    ASSERT_TRUE(sim::FleetConfig::load(wqtest::sourceDir() + "/sim/fleet.json", &demo, &error)) << error;
    sim::FleetConfig builtin = sim::FleetConfig::builtinDefault();
    EXPECT_EQ(builtin.cameras.size(), 2u);
    // Each pass builds its own Fleet, which is destroyed before the next one starts, so the two
    // fleets never run side by side.
    for (const sim::FleetConfig *fc : {&demo, &builtin}) {
        sim::Fleet fleet;
        ASSERT_TRUE(fleet.start(*fc, &error)) << error;
        // An http peer is listed once per address it listens on.
        size_t listeners = 0;
        // One for the main address plus one for each further address: an entry with three
        // addresses counts 1 + 2 = 3. The sum matches only because the config's peers already
        // include those made for the cameras.
        for (const sim::PeerSpec &p : fc->peers)
            listeners += 1 + p.moreAddresses.size();
        EXPECT_EQ(fleet.peers().size(), listeners);
        EXPECT_EQ(fleet.cameras().size(), fc->cameras.size());
    }
}
