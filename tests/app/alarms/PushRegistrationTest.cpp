// Push reception and the phone's registration at the alarm server, against
// the simulated alarm server on loopback; deliveries reach the loopback push
// endpoint as a push service would send them. Waits between attempts run on
// the manual clock.
#include "app/alarms/AlarmServerClient.h"
#include "app/alarms/PushRegistration.h"
#include "platform/Dispatch.h"
#include "platform/JsonNesting.h"
#include "platform/NotificationCenter.h"
#include "platform/Push.h"
#include "sim/AlarmServer.h"
#include "sim/HttpServer.h"
#include "tests/app/shell/ShellFixture.h"

#include "WQSDK/connect/SdkSettings.h"

#include <httplib.h>

#include <QCoreApplication>

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// Each test gets its own simulated server and registration. The settings, the push endpoint and
// the notification center are process-wide, so whatever a test changes there has to be put back in
// TearDown or it reaches the next test.
class PushRegistrationTest : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        alarm = std::make_shared<sim::AlarmServer>();
        http = std::make_unique<sim::HttpServer>(alarm->handler(), "alarm");
        std::string why;
        ASSERT_TRUE(http->start({"127.0.0.1"}, 0, &why)) << why;
        SdkSettings s;
        s.alarmServer = "127.0.0.1";
        // The server is started with port 0 and its real port is known only afterwards, so the
        // settings are written after the start and before the registration object that works with
        // them is made.
        s.alarmPort = http->port();
        SdkSettings::set(s);
        AlarmServerSettings a;
        a.longTimeout = 3s;
        AlarmServerSettings::set(a);
        registration = std::make_unique<PushRegistration>();
        // Only the sound preference is switched on. The parameter test relies on this: it expects
        // sound 1 with a sound file name, and vibrate 0 from the untouched default.
        registration->preferences = [] {
            PushRegistration::Preferences p;
            p.sound = true;
            return p;
        };
        // The observers capture this fixture, so their tokens are kept as members and given up in
        // TearDown while the counters they write to still exist.
        tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            PushRegistration::kRegistOK, [this](const platform::Notification &) { ++registeredNotices; }));
        tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            PushRegistration::kAlarmMsg, [this](const platform::Notification &n) {
                // The cast throws unless the notification carries exactly a shared pointer to
                // AlarmMessage, so a change of the posted type shows up here and not as a missing
                // alarm.
                alarms.push_back(std::any_cast<std::shared_ptr<AlarmMessage>>(n.object));
            }));
    }
    void TearDown() override
    {
        // The order matters. The registration goes first so that it starts nothing more, then the
        // fault is lifted so that a stalled request can finish, and only when the workers are idle
        // does the server stop. The settings are reset last, when no worker is left to read them.
        registration.reset();
        platform::Push::shared().unregisterDevice();
        http->setFault(0, sim::HttpFault::None);
        platform::Dispatch::waitForIdle(5s);
        http->stop();
        tokens.clear();
        SdkSettings::reset();
        AlarmServerSettings::reset();
        platform::PushSettings::reset();
        ShellTest::TearDown();
    }

    // Requests as they reached the server, answered or held by a fault.
    size_t phoneRequests() const { return http->requests().size(); }
    // Every worker has ended and its hand-backs have run.
    static bool settled()
    {
        // Waiting comes before processing events: a worker may queue its hand-back as its last
        // act, and events processed earlier would miss it. The result is false when workers are
        // still busy after five seconds.
        const bool idle = platform::Dispatch::waitForIdle(5s);
        QCoreApplication::processEvents();
        return idle;
    }

    std::shared_ptr<sim::AlarmServer> alarm;
    std::unique_ptr<sim::HttpServer> http;
    std::unique_ptr<PushRegistration> registration;
    std::vector<platform::NotificationCenter::Token> tokens;
    int registeredNotices = 0;
    std::vector<std::shared_ptr<AlarmMessage>> alarms;
};

} // namespace

TEST(PushClientId, TokenBytesAsLowerCaseHex)
{
    // Each byte gives exactly two digits with leading zeros kept, so 0x0a becomes "0a" and 0x00
    // becomes "00". An empty token gives an empty id.
    const struct {
        std::vector<uint8_t> token;
        const char *id;
    } cases[] = {{{0x0a, 0xff}, "0aff"}, {{}, ""}, {{0x00, 0x10, 0xab, 0x9c}, "0010ab9c"}};
    for (const auto &c : cases)
        EXPECT_EQ(PushRegistration::clientIdFromToken(c.token), c.id);
}

TEST_F(PushRegistrationTest, RegistrationUrlCarriesTheParameterStrictlyEscaped)
{
    // Handing in the token directly skips the push endpoint, so the client id is known beforehand:
    // the bytes 0a ff must arrive as "0aff".
    registration->didRegisterForRemoteNotificationsWithDeviceToken({0x0a, 0xff});
    ASSERT_TRUE(wqtest::waitUntil([&] { return registration->_isDevcieRegisted(); }));
    EXPECT_EQ(registeredNotices, 1);

    ASSERT_EQ(alarm->requests().size(), 1u);
    const std::string target = alarm->requests()[0].target; // raw, as it arrived
    const std::string prefix = "/GetAlarmMsg/XGPhoneClientRegistered?param=";
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    ASSERT_EQ(target.rfind(prefix, 0), 0u) << target;
    // The path's own "GetAlarmMsg/" begins at index 1, so a search from index 2 finds only a
    // second one, as would appear if the path were joined on twice.
    EXPECT_EQ(target.find("GetAlarmMsg/", 2), std::string::npos) << target;
    const std::string escaped = target.substr(prefix.size());
    // The percent sign is let through as the start of an escape. Braces, quotes, colons and commas
    // of the JSON must therefore arrive escaped, and a plus sign standing for a space would fail
    // as well. The cast keeps isalnum defined for bytes above 127.
    for (char c : escaped)
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || std::string_view("%-._~").find(c) != std::string_view::npos)
            << "unescaped " << c;
    const AlarmServerSettings keys = AlarmServerSettings::current();
    const json expected = {
        {"sys_lan", "en"},        {"client_id", "0aff"},         {"phone_type", 1001},
        {"phone_num", "unknow"},  {"apikey", keys.pushAccessKey}, {"secretkey", keys.pushSecretKey},
        {"channel_id", keys.pushAccessId}, {"user_id", keys.pushAccessKey}, {"recv_msg_pri", 1},
        {"vibrate", 0},           {"sound", 1},                  {"sound_file", "alarm_1.wav"},
    };
    // Comparing parsed JSON ignores the order of the keys but not their types: phone_type must be
    // the number 1001, and the text "1001" would fail.
    EXPECT_EQ(json::parse(sim::decodeQuery(target.substr(target.find('?') + 1)).at("param")), expected);

    // Registered: nothing is sent.
    EXPECT_TRUE(registration->registDeviceToServer());
    EXPECT_EQ(alarm->requests().size(), 1u);
}

TEST_F(PushRegistrationTest, OnlyTheNewestWorkerRetriesEveryFiveSeconds)
{
    http->setFault(0, sim::HttpFault::EmptyBody);
    registration->didRegisterForRemoteNotificationsWithDeviceToken({0x0a, 0xff}); // worker 1
    // The call returns false because the phone is not registered yet; the request itself runs on a
    // worker. It also makes worker 1 outdated, although that one's request is already on its way.
    EXPECT_FALSE(registration->registDeviceToServer()); // worker 2
    // Both requests must have arrived and worker 2 must already be waiting before the clock moves.
    // If the clock were advanced earlier, the wait would start from the later time and the five
    // seconds would not add up.
    ASSERT_TRUE(wqtest::waitUntil([&] { return phoneRequests() == 2 && registration->waitingWorker() == 2; }));
    clock.advance(4.9);
    // This wait is in real time: it gives a retry that came too early 200 ms to reach the server.
    // At 4.9 seconds on the manual clock none may, and the next 0.1 completes the interval.
    EXPECT_FALSE(wqtest::waitUntil([&] { return phoneRequests() > 2; }, 200ms));
    clock.advance(0.1);
    ASSERT_TRUE(wqtest::waitUntil([&] { return phoneRequests() == 3 && registration->waitingWorker() == 3; }));
    EXPECT_EQ(registration->_nRegistClientThreadID(), 3); // one retry, from the newer worker

    // An answer that is not JSON is treated like an empty one: another attempt follows after five
    // seconds, again under the next worker number.
    http->setFault(0, sim::HttpFault::NotJson);
    clock.advance(5);
    ASSERT_TRUE(wqtest::waitUntil([&] { return phoneRequests() == 4 && registration->waitingWorker() == 4; }));
    // The fault is lifted while worker 4 waits, so its retry is the first to get a proper answer.
    // That makes five requests: two at the start, then one for each of the three intervals.
    http->setFault(0, sim::HttpFault::None);
    clock.advance(5);
    ASSERT_TRUE(wqtest::waitUntil([&] { return registration->_isDevcieRegisted(); }));
    EXPECT_EQ(phoneRequests(), 5u);
    EXPECT_EQ(registeredNotices, 1);
}

TEST_F(PushRegistrationTest, RefusalIsNotRetriedAndASupersededSuccessIsIgnored)
{
    // Here the server answers properly but refuses. Unlike an empty or unreadable answer, this
    // ends the attempt for good, until something calls for registration again.
    alarm->setResultZero(0, true);
    registration->didRegisterForRemoteNotificationsWithDeviceToken({0x0a, 0xff});
    ASSERT_TRUE(wqtest::waitUntil([&] { return phoneRequests() == 1; }));
    ASSERT_TRUE(settled()); // the worker ended without waiting to retry
    // Sixty seconds would be room for twelve retries. The count can be checked at once because no
    // worker is left that could send later.
    clock.advance(60);
    EXPECT_EQ(phoneRequests(), 1u);
    EXPECT_FALSE(registration->_isDevcieRegisted());
    EXPECT_EQ(registeredNotices, 0);

    // Two workers held by the server; both are then accepted. Only the newer
    // one's answer counts: it carries the preferences of now.
    alarm->setResultZero(0, false);
    // A stalled request is counted on arrival although it gets no answer, which lets the test see
    // both workers waiting at the server at the same time.
    http->setFault(0, sim::HttpFault::Stall);
    registration->registDeviceToServer();
    // The first request must have arrived before the second is started; otherwise it would be open
    // which of the two is the newer when the answers come.
    ASSERT_TRUE(wqtest::waitUntil([&] { return phoneRequests() == 2; }));
    registration->registDeviceToServer();
    ASSERT_TRUE(wqtest::waitUntil([&] { return phoneRequests() == 3; }));
    http->setFault(0, sim::HttpFault::None);
    ASSERT_TRUE(wqtest::waitUntil([&] { return registration->_isDevcieRegisted(); }));
    // The registered flag can be set while the older worker still has its answer to handle. Only
    // after all workers have ended is it certain that no second notice follows.
    ASSERT_TRUE(settled());
    EXPECT_EQ(alarm->phoneRegistrations().size(), 2u); // both held ones were accepted
    EXPECT_EQ(registeredNotices, 1);
}

TEST_F(PushRegistrationTest, DeliveriesOnTheLoopbackEndpointBecomeAlarmMessages)
{
    // This takes the whole path: the endpoint starts and supplies a token, the token becomes the
    // client id, and the id is registered at the alarm server.
    registration->initPush(true);
    ASSERT_TRUE(wqtest::waitUntil([&] { return registration->_isDevcieRegisted(); }));
    // At two digits a byte, 64 characters stand for a token of 32 bytes.
    EXPECT_EQ(registration->_strClientID().size(), 64u);
    EXPECT_EQ(registration->_strClientID().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(alarm->phoneRegistrations().at(0)["client_id"], registration->_strClientID());
    const uint16_t port = platform::Push::shared().port();
    ASSERT_NE(port, 0);
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(2);
    client.set_read_timeout(2);
    // The time is sent as text on purpose: the message must keep it unchanged in strAccureTime and
    // also hold it as a number in llAlarmTime.
    const json body = {{"did", 1234}, {"aty", 200}, {"att", "1700000000123"}, {"ac", "Motion"}};
    struct Case {
        const char *name;
        std::string delivery;
        int status;
        bool alarm;
    };
    // The status tells only whether the body was a JSON object. An object without a usable alarm
    // is still answered with 200 and dropped, while an array or plain text gets 400.
    const Case cases[] = {
        {"type 1", json{{"cont", sim::AlarmServer::pushPayload(1, body)}}.dump(), 200, true},
        {"type 2", json{{"cont", sim::AlarmServer::pushPayload(2, body)}}.dump(), 200, false},
        {"no cont", json{{"aps", {{"badge", 1}}}}.dump(), 200, false},
        {"cont not Base64 JSON", R"({"cont":"%%%"})", 200, false},
        {"not an object", "[1,2]", 400, false},
        {"not JSON", "cont=abc", 400, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        alarms.clear();
        const httplib::Headers headers{{"Authorization", "Bearer " + registration->_strClientID()}};
        const auto reply = client.Post("/push", headers, c.delivery, "application/json");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        QCoreApplication::processEvents(); // the hand-over was queued before the answer
        // The count is asserted, not just expected, because the checks below index into the list.
        ASSERT_EQ(alarms.size(), c.alarm ? 1u : 0u);
        if (c.alarm) {
            EXPECT_EQ(alarms[0]->nDevID, 1234);
            EXPECT_EQ(alarms[0]->nAlarmType, 200);
            EXPECT_EQ(alarms[0]->llAlarmTime, 1700000000123);
            EXPECT_EQ(alarms[0]->strAccureTime, "1700000000123");
            EXPECT_EQ(alarms[0]->strAlarmContent, "Motion");
        }
    }

    // The alarm server delivers with the client id the phone registered;
    // a local process without it, or with another, delivers nothing.
    alarms.clear();
    EXPECT_EQ(alarm->pushAlarm("127.0.0.1", port, 1, body), 200);
    QCoreApplication::processEvents();
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_EQ(alarms[0]->nDevID, 1234);
    std::string another = registration->_strClientID();
    // Swapping the first digit for another hex digit keeps length and alphabet intact, so the id
    // can be refused only for its value. An id starting with "a" gets "b", and one starting with
    // "0" gets "a".
    another[0] = another[0] == 'a' ? 'b' : 'a';
    const json delivery = {{"cont", sim::AlarmServer::pushPayload(1, body)}};
    for (const std::string &id : {std::string(), another}) {
        alarms.clear();
        EXPECT_EQ(sim::AlarmServer::deliverPush("127.0.0.1", port, id, delivery), 403);
        QCoreApplication::processEvents();
        EXPECT_TRUE(alarms.empty());
    }

    // Switched off: the endpoint is gone.
    registration->initPush(false);
    EXPECT_FALSE(platform::Push::shared().isRegistered());
    // A refused delivery would still count as a reply, since 403 is an answer. A false result
    // therefore means that nothing answered at all.
    EXPECT_FALSE(client.Post("/push", "{}", "application/json"));
}

// A push service that nests its deliveries, or the payload in them, past the
// JSON bound delivers nothing, and the endpoint stays up; at the bound the
// alarm arrives as it would without the extra nesting. The deepest ones are
// larger than a delivery may be.
TEST_F(PushRegistrationTest, DeliveriesNestedPastTheBoundBringNoAlarm)
{
    using Where = sim::AlarmServer::PushNesting;
    registration->initPush(true);
    ASSERT_TRUE(wqtest::waitUntil([&] { return registration->_isDevcieRegisted(); }));
    const uint16_t port = platform::Push::shared().port();
    const json body = {{"did", 1234}, {"aty", 200}, {"att", "1700000000123"}, {"ac", "Motion"}};
    // Where the nesting sits decides the answer. One level too many in the delivery makes the
    // whole body unreadable, hence 400; in the payload the outer object still parses, hence 200
    // without an alarm. At 100000 levels the size limit comes first and both give 413.
    const struct {
        Where where;
        size_t levels;
        int status;
        bool alarm;
    } rows[] = {
        {Where::Delivery, wire::kMaxJsonNesting, 200, true},
        {Where::Delivery, wire::kMaxJsonNesting + 1, 400, false},
        {Where::Delivery, 20000, 400, false},
        {Where::Delivery, 100000, 413, false},
        {Where::Payload, wire::kMaxJsonNesting, 200, true},
        {Where::Payload, wire::kMaxJsonNesting + 1, 200, false},
        {Where::Payload, 20000, 200, false},
        {Where::Payload, 100000, 413, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.where == Where::Delivery ? "delivery " : "payload ") + std::to_string(row.levels));
        alarms.clear();
        // The nesting is a setting of the simulated server and applies to the pushAlarm call that
        // follows, so each row sets it anew.
        alarm->setPushNesting(row.levels, row.where);
        EXPECT_EQ(alarm->pushAlarm("127.0.0.1", port, 1, body), row.status);
        QCoreApplication::processEvents(); // the hand-over was queued before the answer
        ASSERT_EQ(alarms.size(), row.alarm ? 1u : 0u);
        if (row.alarm)
            EXPECT_EQ(alarms[0]->nDevID, 1234);
    }
}

TEST_F(PushRegistrationTest, PaymentResultIsPosted)
{
    std::vector<std::string> results;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        PushRegistration::kOrderPay,
        [&](const platform::Notification &n) { results.push_back(std::any_cast<std::string>(n.object)); });
    // Only 0 counts as success; a negative and a positive code both give "fail". The results are
    // complete right after the loop without processing events, so the notice is posted within the
    // call itself.
    for (int code : {0, -2, 5})
        PushRegistration::onPayResult(code);
    EXPECT_EQ(results, (std::vector<std::string>{"success", "fail", "fail"}));
}

TEST_F(PushRegistrationTest, EndpointOffLoopbackIsRefused)
{
    // The host lies in a range reserved for documentation, so it is never the loopback. It has to
    // be set before initPush, and TearDown resets it.
    platform::PushSettings s;
    s.host = "192.0.2.1";
    platform::PushSettings::set(s);
    registration->initPush(true);
    // Queued hand-overs get their chance to run first, so that the empty client id and the zero
    // requests are not merely seen too early.
    QCoreApplication::processEvents();
    EXPECT_FALSE(platform::Push::shared().isRegistered());
    EXPECT_TRUE(registration->_strClientID().empty());
    EXPECT_EQ(phoneRequests(), 0u);
}
