// The simulated cloud account server as the fleet's role "cloud-api", spoken
// to by hand: its reading of the form body and its checks (sign, timestamp
// window, keys, token), and the demo account it holds the fleet's cameras in.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <map>
#include <set>

#include "sim/CloudApiServer.h"
#include "sim/CloudStorage.h"
#include "sim/Fleet.h"
#include "sim/HttpServer.h"

namespace {

using nlohmann::json;
using Params = std::map<std::string, std::string>;

// Whole seconds since 1970, the unit the tests put in the timestamp field. Signed 64 bits, so an
// older time can be had by plain subtraction.
int64_t now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A form body signed as the role expects, or with a sign given.
std::string body(Params p, const std::string &apiKey, const char *sign = nullptr)
{
    // Two texts grow side by side: raw keeps the values as they are and is what gets signed, wire
    // carries them escaped for sending. Params is a std::map, so both come out in key order
    // however the caller lists the fields: username "a" and timestamp "5" give
    // "timestamp=5&username=a".
    std::string raw;
    std::string wire;
    for (const auto &[k, v] : p) {
        raw += (raw.empty() ? "" : "&") + k + "=" + v;
        wire += (wire.empty() ? "" : "&") + k + "=" + httplib::detail::encode_query_param(v);
    }
    // The sign is the MD5 of the unescaped text with the API key straight behind it. It goes last
    // and is not part of the text it signs.
    return wire + "&sign=" + (sign ? sign : sim::CloudApiServer::md5Hex(raw + apiKey));
}

class CloudApiRole : public ::testing::Test {
protected:
    // Each test gets a fleet of its own. An ASSERT that fails in here also keeps the test body
    // from running, so the tests can use fleet and client without checking them.
    void SetUp() override
    {
        // Camera 601's password holds '+' and '&', and camera 602's is empty; the device list test
        // checks both. The two keys set here must match those given to body() and cipher().
        const std::string config = R"({
          "cameras": [ { "id": 601, "name": "Gate", "user": "admin", "password": "p+w&1" },
                       { "id": 602, "user": "guest", "password": "" } ],
          "peers": [ { "role": "cloud-storage", "name": "cloud-storage" },
                     { "role": "cloud-api", "transport": "http", "name": "cloud-api",
                       "options": { "apiKey": "roleky1234", "passwordKey": "1111222233334444" } } ]
        })";
        sim::FleetConfig fc;
        std::string error;
        ASSERT_TRUE(sim::FleetConfig::parse(config, &fc, &error)) << error;
        // The settings name both roles, so both are registered before the fleet starts.
        sim::RoleRegistry roles;
        sim::CloudStorage::registerRole(roles);
        sim::CloudApiServer::registerRole(roles);
        fleet = std::make_unique<sim::Fleet>(roles);
        ASSERT_TRUE(fleet->start(fc, &error)) << error;
        // Address and port are read from the running fleet, as the settings fix neither.
        const sim::PeerInfo *api = fleet->find("cloud-api");
        ASSERT_NE(api, nullptr);
        client = std::make_unique<httplib::Client>(api->address, api->port);
    }

    // Posts a signed form and returns the parsed reply. Refusals come with HTTP status 200 too and
    // differ only in the body's error_code, hence the fixed status check.
    json post(const std::string &path, const std::string &form)
    {
        const auto res = client->Post(path, form, "application/x-www-form-urlencoded");
        EXPECT_TRUE(res);
        // The checks are EXPECT because an ASSERT cannot leave a function that returns a value;
        // the missing reply is therefore handled by hand.
        if (!res)
            return json();
        EXPECT_EQ(res->status, 200);
        // With exceptions off, a body that is not JSON gives a discarded value instead of throwing
        // at this point.
        return json::parse(res->body, nullptr, false);
    }

    std::string cipher(const std::string &password)
    {
        // This server object is never started and serves only to encrypt. Its second key has to
        // equal the role's passwordKey, or the role could not read the password.
        return sim::CloudApiServer(sim::CloudApiServer::Keys { "", "1111222233334444", 0, {} }).encryptPassword(password);
    }

    std::unique_ptr<sim::Fleet> fleet;
    // Declared after fleet and so destroyed before it: the client goes while its server still
    // exists.
    std::unique_ptr<httplib::Client> client;
};

} // namespace

TEST_F(CloudApiRole, ChecksEveryRequestBeforeItsOperation)
{
    const std::string ts = std::to_string(now());
    // The one good login. Rows below reuse it with a bad sign or key, and the last row sends it
    // unspoiled.
    const Params login { { "username", "13800138000" }, { "password", cipher("demo1234") }, { "phonetoken", "7" },
        { "timestamp", ts } };
    // Each refused row spoils one thing and is otherwise well formed, so its code points to one
    // check. The "no sign" form is written by hand because body() always adds a sign. The old
    // timestamp lies 3600 seconds back and is still signed correctly, which keeps the sign check
    // out of the result.
    const struct {
        const char *what;
        std::string path;
        std::string form;
        int64_t code;
    } cases[] = {
        { "no sign", "/user/login", "username=13800138000&timestamp=" + ts, 10003 },
        { "a wrong sign", "/user/login", body(login, "roleky1234", "00000000000000000000000000000000"), 10001 },
        { "signed with another key", "/user/login", body(login, "otherkey12"), 10001 },
        { "an old timestamp", "/user/login",
            body({ { "username", "13800138000" }, { "password", cipher("demo1234") }, { "phonetoken", "7" },
                     { "timestamp", std::to_string(now() - 3600) } },
                "roleky1234"),
            10002 },
        { "a missing key", "/user/login", body({ { "username", "13800138000" }, { "timestamp", ts } }, "roleky1234"),
            10003 },
        { "an unknown token", "/device/list",
            body({ { "accesstoken", "nope" }, { "updatetimestamp", "0" }, { "timestamp", ts } }, "roleky1234"), 401 },
        { "a password that is no cipher text", "/user/login",
            body({ { "username", "13800138000" }, { "password", "zz" }, { "phonetoken", "7" }, { "timestamp", ts } },
                "roleky1234"),
            21004 },
        { "the demo account", "/user/login", body(login, "roleky1234"), 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A reply without error_code reads as -1, which no row expects, so it fails instead of
        // passing for success.
        EXPECT_EQ(post(c.path, c.form).value("error_code", int64_t(-1)), c.code);
    }
    // Sent past post(), which expects status 200: an unknown path is refused by HTTP status, not
    // by an error_code.
    const auto missing = client->Post("/user/nothing", "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

TEST_F(CloudApiRole, TheDemoAccountHoldsTheFleetsCameras)
{
    const std::string ts = std::to_string(now());
    const json login = post("/user/login",
        body({ { "username", "13800138000" }, { "password", cipher("demo1234") }, { "phonetoken", "7" },
                 { "timestamp", ts } },
            "roleky1234"));
    ASSERT_EQ(login.value("error_code", -1), 0);
    const json user = login.at("data");
    EXPECT_EQ(user.at("user_id"), 900001);
    // The port comes as text, and it is that of the cloud-storage peer running in the same fleet.
    EXPECT_EQ(user.at("ecs_port"), std::to_string(fleet->find("cloud-storage")->port));
    const std::string token = user.at("access_token");

    // An updatetimestamp of 0 stands for a client that has no list yet, so the full list comes
    // back.
    const json list = post("/device/list",
        body({ { "accesstoken", token }, { "updatetimestamp", "0" }, { "timestamp", ts } }, "roleky1234"));
    ASSERT_EQ(list.value("error_code", -1), 0);
    ASSERT_EQ(list.at("data").size(), 2u);
    EXPECT_EQ(list.at("data")[0].at("device_id"), 601);
    EXPECT_EQ(list.at("data")[0].at("device_password"), "cCt3JjE="); // Base64 of "p+w&1"
    EXPECT_EQ(list.at("data")[1].at("device_password"), "");
    // Handing back the list's own update_timestamp says the client is up to date; the answer is
    // then code 10007.
    const std::string stamp = std::to_string(list.at("update_timestamp").get<int64_t>());
    EXPECT_EQ(post("/device/list",
                  body({ { "accesstoken", token }, { "updatetimestamp", stamp }, { "timestamp", ts } }, "roleky1234"))
                  .value("error_code", -1),
        10007);
    const json services
        = post("/service/list", body({ { "accesstoken", token }, { "timestamp", ts } }, "roleky1234"));
    ASSERT_EQ(services.value("error_code", -1), 0);
    // One service for two cameras: without boundDevices neither camera brings one of its own.
    EXPECT_EQ(services.at("data").size(), 1u);
}

// A fleet started again with the same settings keeps its users logged in:
// a token is accepted by any server holding the key that signed it, and by
// no other; a forged or altered one never; expiring the tokens ends the
// signed ones too.
TEST(CloudApiTokens, ASignedTokenOutlivesItsServerOnlyUnderTheSameKey)
{
    // Builds a new server on each call, with the same account and camera, so only the token key
    // can make two of them judge a token differently.
    const auto serve = [](const std::string &tokenKey) {
        auto server = std::make_shared<sim::CloudApiServer>(
            sim::CloudApiServer::Keys { "tokkey1234", "1111222233334444", 300, tokenKey });
        server->addAccount(sim::CloudAccount { 900001, "13800138000", "demo1234" });
        server->addDevice(900001, sim::CloudDevice { 601, "admin", "", 0, "Gate" });
        return server;
    };
    // Asks for the device list over a real HTTP port and returns the error_code, or -1 when there
    // was no reply. Port 0 lets the system pick a free one.
    const auto listCode = [](const std::shared_ptr<sim::CloudApiServer> &server, const std::string &token) {
        sim::HttpServer http(server->handler(), "cloud-api");
        std::string error;
        EXPECT_TRUE(http.start({ "127.0.0.1" }, 0, &error)) << error;
        httplib::Client client("127.0.0.1", http.port());
        const auto res = client.Post("/device/list",
            body({ { "accesstoken", token }, { "updatetimestamp", "0" }, { "timestamp", std::to_string(now()) } },
                "tokkey1234"),
            "application/x-www-form-urlencoded");
        EXPECT_TRUE(res);
        return res ? json::parse(res->body, nullptr, false).value("error_code", int64_t(-1)) : int64_t(-1);
    };
    // The issuing server is dropped at the end of this statement, so later servers cannot know the
    // token from memory.
    const std::string token = serve("fleet-key")->issueToken(900001);
    std::string altered = token;
    // Swaps the last character for one that surely differs: '0' becomes '1', anything else becomes
    // '0'.
    altered.back() = altered.back() == '0' ? '1' : '0';
    std::string otherUser = token;
    // The six characters from offset 4 are the user ID. 900001 becomes 900002 at the same length,
    // and the signature stays as it was.
    otherUser.replace(4, 6, "900002");
    // The first row is the only one accepted. An empty tokenKey leaves the server with a key of
    // its own, and the last row cuts the token at its final hyphen, where the signature begins.
    const struct {
        const char *what;
        std::string tokenKey;
        std::string token;
        int64_t code;
    } cases[] = {
        { "the same key after a restart", "fleet-key", token, 0 },
        { "another key", "other-key", token, 401 },
        { "a key of its own", "", token, 401 },
        { "an altered signature", "fleet-key", altered, 401 },
        { "another user's ID under the signature", "fleet-key", otherUser, 401 },
        { "no signature", "fleet-key", token.substr(0, token.rfind('-')), 401 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(listCode(serve(c.tokenKey), c.token), c.code);
    }
    const auto restarted = serve("fleet-key");
    // This server is built like the one in the accepted first row, so the 401 can come only from
    // expiring the tokens.
    restarted->expireTokens();
    EXPECT_EQ(listCode(restarted, token), 401);
}

// "boundDevices": the listed camera holds a running service of its own,
// the others none; the service to bind stays.
TEST(CloudApiBoundDevices, ACameraNamedHoldsARunningServiceOfItsOwn)
{
    // No API key or password key is set, so the role's defaults apply. The token key is set
    // because the test signs its token outside the fleet.
    const std::string config = R"({
      "cameras": [ { "id": 601, "name": "Gate" }, { "id": 602, "name": "Shed" } ],
      "peers": [ { "role": "cloud-api", "transport": "http", "name": "cloud-api",
                   "options": { "tokenKey": "fleet-key", "boundDevices": [ 602 ] } } ]
    })";
    sim::FleetConfig fc;
    std::string error;
    ASSERT_TRUE(sim::FleetConfig::parse(config, &fc, &error)) << error;
    sim::RoleRegistry roles;
    sim::CloudApiServer::registerRole(roles);
    sim::Fleet fleet(roles);
    ASSERT_TRUE(fleet.start(fc, &error)) << error;
    const sim::PeerInfo *api = fleet.find("cloud-api");
    ASSERT_NE(api, nullptr);
    httplib::Client client(api->address, api->port);
    // Signed by a separate server object holding the same token key, which spares the test a
    // login.
    const std::string token
        = sim::CloudApiServer(sim::CloudApiServer::Keys { "", "1111222233334444", 0, "fleet-key" }).issueToken(900001);
    const std::string ts = std::to_string(now());
    // The role's default API key.
    const std::string key = sim::CloudApiServer::Keys {}.apiKey;
    auto post = [&](const std::string &path, Params p) {
        const auto res = client.Post(path, body(std::move(p), key), "application/x-www-form-urlencoded");
        EXPECT_TRUE(res);
        return res ? json::parse(res->body, nullptr, false) : json();
    };
    const json list = post("/device/list", { { "accesstoken", token }, { "updatetimestamp", "0" }, { "timestamp", ts } });
    ASSERT_EQ(list.value("error_code", -1), 0);
    ASSERT_EQ(list.at("data").size(), 2u);
    // Camera 601 is not in boundDevices; a service_id of 0 marks it as having none.
    EXPECT_EQ(list.at("data")[0].at("service_id"), 0);
    const int64_t bound = list.at("data")[1].at("service_id").get<int64_t>();
    EXPECT_GT(bound, 0);
    const json services = post("/service/list", { { "accesstoken", token }, { "timestamp", ts } });
    ASSERT_EQ(services.value("error_code", -1), 0);
    // Two services: the one bound to camera 602 and the one still to bind.
    ASSERT_EQ(services.at("data").size(), 2u);
    int boundTo602 = 0;
    for (const json &s : services.at("data"))
        boundTo602 += s.value("service_id", int64_t(0)) == bound ? 1 : 0;
    // Exactly one entry may carry the ID the camera reported; 0 would mean a dangling ID, 2 a
    // shared one.
    EXPECT_EQ(boundTo602, 1);
}

// Verification codes are six random digits: a server started again does
// not send the codes of its last run, and a new code never repeats the one
// it replaces.
TEST(CloudApiCodes, EveryRunSendsCodesOfItsOwn)
{
    // Requests three codes in a row from one new server, calling its handler directly without a
    // port.
    const auto firstCodes = [] {
        auto server = std::make_shared<sim::CloudApiServer>(
            sim::CloudApiServer::Keys { "codekey123", "1111222233334444", 300, {} });
        std::vector<std::string> codes;
        for (int i = 0; i < 3; ++i) {
            sim::HttpRequest r;
            r.method = "POST";
            r.path = "/tool/send-valid-code";
            r.body = body({ { "target", "13900000009" }, { "codetype", "reg" }, { "timestamp", std::to_string(now()) } },
                "codekey123");
            EXPECT_EQ(json::parse(server->handler()(r).body).value("error_code", -1), 0);
            // If no code was recorded, the empty string fails the length check below.
            codes.push_back(server->validCodeSentTo("13900000009").value_or(""));
            EXPECT_EQ(codes.back().size(), 6u);
            if (i > 0) {
                EXPECT_NE(codes[size_t(i)], codes[size_t(i) - 1]) << "a new code replaces the last";
            }
        }
        return codes;
    };
    // Two of five runs sending the same three codes: a chance of about one
    // in 10^16.
    std::set<std::vector<std::string>> runs;
    for (int run = 0; run < 5; ++run)
        runs.insert(firstCodes());
    // Equal runs collapse in the set, so five entries mean that no two runs sent the same
    // sequence.
    EXPECT_EQ(runs.size(), 5u);
}
