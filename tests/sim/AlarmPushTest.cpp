// The simulated alarm server's pushes: a new alarm goes to the push endpoint
// that a phone's registration names, for the devices that phone registered
// with their accounts and alarm messages wanted; on demand over HTTP and at a
// steady pace.
#include "sim/AlarmServer.h"
#include "sim/Base64Text.h"
#include "sim/HttpServer.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <httplib.h>

#include <cstdio>

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

constexpr int32_t kFront = 10001;

std::string percentEncoded(const std::string &text)
{
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c)) {
            out += char(c);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            out += escape;
        }
    }
    return out;
}

// The push endpoint of one phone: it keeps what is POSTed to "/push".
struct Phone {
    Phone()
        : server([this](const sim::HttpRequest &r) {
              std::lock_guard<std::mutex> lock(mutex);
              bodies.push_back(r.body);
              return sim::HttpReply{200, "text/plain", "ok\n"};
          },
              "phone")
    {
        std::string why;
        EXPECT_TRUE(server.start({"127.0.0.1"}, 0, &why)) << why;
    }
    std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(server.port()) + "/push"; }
    size_t received() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return bodies.size();
    }
    mutable std::mutex mutex;
    std::vector<std::string> bodies;
    sim::HttpServer server;
};

class AlarmPush : public ::testing::Test {
protected:
    void SetUp() override { alarm->addAccount({kFront, "admin", "pw"}); }

    json call(const std::string &operation, const json &param)
    {
        sim::HttpRequest r;
        r.method = "GET";
        r.path = "/GetAlarmMsg/" + operation;
        // The message lists take their parameter in Base64.
        const std::string text = operation == "AlarmGetMessageList" ? sim::toBase64(param.dump()) : param.dump();
        r.target = r.path + "?param=" + percentEncoded(text);
        return json::parse(handler(r).body);
    }
    // A phone registration and its device list, as the client sends them.
    void registerPhone(const std::string &client, const std::string &endpoint, int phoneWants = 1,
                       int deviceWants = 1, const std::string &password = "pw")
    {
        json phone = {{"client_id", client}, {"recv_msg_pri", phoneWants}, {"sys_lan", "en"}};
        if (!endpoint.empty())
            phone["push_endpoint"] = endpoint;
        ASSERT_EQ(call("XGPhoneClientRegistered", phone)["result"], 1);
        const json devices = {{"client_id", client},
                              {"dev_list",
                               {{{"dev_id", kFront},
                                 {"recv_msg_pri", deviceWants},
                                 {"username", "admin"},
                                 {"password", password}}}}};
        ASSERT_EQ(call("ClientWithDeivceArrayRegistered", devices)["result"], 1);
    }

    std::shared_ptr<sim::AlarmServer> alarm = std::make_shared<sim::AlarmServer>();
    sim::HttpServer::Handler handler = alarm->handler();
};

} // namespace

TEST_F(AlarmPush, ANewAlarmReachesTheEndpointsOfThePhonesThatRegisteredTheDevice)
{
    Phone wanted, phoneOff, deviceOff, wrongPassword, replaced;
    registerPhone("a1", wanted.endpoint());
    registerPhone("b2", phoneOff.endpoint(), 0);
    registerPhone("c3", deviceOff.endpoint(), 1, 0);
    registerPhone("d4", wrongPassword.endpoint(), 1, 1, "nope");
    registerPhone("e5", replaced.endpoint());
    registerPhone("e5", wanted.endpoint() + "?again"); // the newest registration counts
    registerPhone("f6", ""); // no endpoint: a phone that cannot be pushed to
    registerPhone("g7", "http://192.0.2.1:80/push"); // off loopback: never sent

    const std::vector<sim::AlarmPush> made = alarm->raiseAlarm(kFront);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0].endpoint, wanted.endpoint());
    EXPECT_EQ(made[0].status, 200);
    EXPECT_EQ(made[1].endpoint, wanted.endpoint() + "?again");
    EXPECT_EQ(made[1].status, 200);
    EXPECT_EQ(made[2].endpoint, "http://192.0.2.1:80/push");
    EXPECT_EQ(made[2].status, 0);
    EXPECT_EQ(wanted.received(), 2u);
    for (const Phone *none : {&phoneOff, &deviceOff, &wrongPassword, &replaced})
        EXPECT_EQ(none->received(), 0u);

    // The push: an alarm of type 1 about the device, dated now.
    const json delivery = json::parse(wanted.bodies.at(0));
    const json payload = json::parse(sim::fromBase64(delivery.at("cont").get<std::string>()).value_or("null"));
    EXPECT_EQ(payload.at("T"), 1);
    EXPECT_EQ(payload.at("B").at("did"), kFront);
    EXPECT_EQ(payload.at("B").at("aty"), 200);
    const int64_t att = std::stoll(payload.at("B").at("att").get<std::string>());
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_LE(att, now);
    EXPECT_GT(att, now - 60000);

    // The alarm is kept with its picture for the message list.
    const json list = call("AlarmGetMessageList",
        {{"dev_id", kFront}, {"username", "admin"}, {"password", "pw"}, {"last_fresh_time", att - 1}});
    ASSERT_EQ(list.at("value").size(), 1u);
    EXPECT_EQ(list["value"][0]["last_fresh_time"], att);
    EXPECT_EQ(list["value"][0]["alarm_image"], sim::AlarmServer::kSamplePictureBase64);
}

TEST_F(AlarmPush, OnDemandOverHttpAndAtASteadyPace)
{
    Phone phone;
    registerPhone("a1", phone.endpoint());
    sim::HttpServer http(handler, "alarm");
    std::string why;
    ASSERT_TRUE(http.start({"127.0.0.1"}, 0, &why)) << why;
    httplib::Client client("127.0.0.1", http.port());

    const struct {
        const char *name;
        bool post;
        std::string target;
        int status;
        size_t pushes;
    } asks[] = {
        {"a device", true, "/wqsim/alarm?dev=10001", 200, 1},
        {"no rotation yet", true, "/wqsim/alarm", 200, 0},
        {"an unknown device", true, "/wqsim/alarm?dev=4242", 200, 0},
        {"not a device ID", true, "/wqsim/alarm?dev=x1", 400, 0},
        {"not a POST", false, "/wqsim/alarm?dev=10001", 405, 0},
    };
    for (const auto &ask : asks) {
        SCOPED_TRACE(ask.name);
        const httplib::Result reply = ask.post ? client.Post(ask.target, "", "text/plain") : client.Get(ask.target);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, ask.status);
        if (ask.status == 200) {
            EXPECT_EQ(json::parse(reply->body).at("pushes").size(), ask.pushes);
        }
    }
    EXPECT_EQ(phone.received(), 1u);

    // In turn, at a pace: every alarm of the rotation reaches the phone.
    alarm->setRotation({kFront});
    alarm->pushEvery(20ms);
    EXPECT_TRUE(wqtest::waitUntil([&] { return phone.received() >= 4; }, 20s));
    http.stop();
    handler = {};
    alarm.reset(); // ends the pushing thread with the server
}
