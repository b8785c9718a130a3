// The alarm server's HTTP API against the simulated alarm server on three
// loopback listeners: 127.0.0.1 is record server 0, 127.0.0.2 record server 1
// and 127.0.0.3 the main server (also record server 2), all on one port.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QLoggingCategory>

#include <nlohmann/json.hpp>

#include <mutex>
#include <regex>

#include "WQSDK/connect/SdkSettings.h"
#include "app/alarms/AlarmServerClient.h"
#include "platform/JsonNesting.h"
#include "sim/AlarmServer.h"
#include "sim/HttpServer.h"

using namespace std::chrono_literals;
using nlohmann::json;
using sim::HttpFault;

namespace {

// Listeners are numbered in the order of the addresses given to start(), so this has to change
// together with that list.
constexpr size_t kMain = 2; // listener of the main server

// Gives each test its own simulated server and points the shared settings at it. The listener
// numbers 0 to 2 are also the record server numbers, so the order in which servers were asked can
// be compared directly with indexes.
class AlarmClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        alarm = std::make_shared<sim::AlarmServer>();
        http = std::make_unique<sim::HttpServer>(alarm->handler(), "alarm");
        std::string why;
        // With port 0 the system picks a free port. The settings have one alarm port for all
        // servers, so the three addresses share it, and it is read back after the start.
        ASSERT_TRUE(http->start({"127.0.0.1", "127.0.0.2", "127.0.0.3"}, 0, &why)) << why;
        SdkSettings s;
        s.alarmRecServer2 = "127.0.0.1";
        s.alarmRecServer1 = "127.0.0.2";
        s.alarmServer = "127.0.0.3";
        s.alarmPort = http->port();
        SdkSettings::set(s);
        // Long enough for any answer on a busy machine; a stalled server
        // costs one of these.
        AlarmServerSettings a;
        // Each of the client's three time limits is set, since any of them could otherwise outlast
        // the test when a server stalls.
        a.countTimeout = a.listTimeout = a.longTimeout = 2s;
        AlarmServerSettings::set(a);
    }
    void TearDown() override
    {
        http->stop();
        // The settings are static, so without these resets the next test would start with
        // addresses and limits that belong to stopped servers.
        SdkSettings::reset();
        AlarmServerSettings::reset();
    }

    // Also registers the account with the server, so a device made here is known to it. A test
    // that needs an unknown account has to build its WQDevice by hand.
    std::shared_ptr<WQDevice> device(int32_t id, const std::string &user, const std::string &password)
    {
        auto d = std::make_shared<WQDevice>();
        d->setDevID(id);
        d->strUsername = user;
        d->strPassword = password;
        alarm->addAccount({id, user, password});
        return d;
    }

    // The time appears both as the number the server selects by and in the texts. Passing nullptr
    // as the image gives a message whose picture is null.
    void message(int32_t devId, int64_t time, json image = sim::AlarmServer::kSamplePictureBase64)
    {
        sim::AlarmRecord r;
        r.devId = devId;
        r.lastFreshTime = time;
        r.alarmTime = "t" + std::to_string(time);
        r.alarmMsg = "alarm at " + std::to_string(time);
        r.alarmImage = image;
        alarm->addMessage(r);
    }

    // The listeners asked since the given request count.
    std::vector<size_t> listenersAskedSince(size_t from) const
    {
        std::vector<size_t> out;
        // The requests are copied once, so the loop works on a fixed list even if a late request
        // arrives meanwhile.
        const auto requests = http->requests();
        for (size_t i = from; i < requests.size(); ++i)
            out.push_back(requests[i].listener);
        return out;
    }

    // The levels matter only for a DeepJson fault. A fault stays set until it is replaced, so
    // tests with several rounds have to set it anew.
    void setFaultEverywhere(HttpFault fault, size_t levels = sim::HttpServer::kDeepJsonLevels)
    {
        for (size_t i = 0; i < 3; ++i)
            http->setFault(i, fault, levels);
    }

    std::shared_ptr<sim::AlarmServer> alarm;
    std::unique_ptr<sim::HttpServer> http;
};

// Keeps the order of the reply, so comparing the result also checks that the newest message comes
// first.
std::vector<int64_t> timesOf(const AlarmMessageList &list)
{
    std::vector<int64_t> out;
    for (const auto &m : list.messages)
        out.push_back(m->llAlarmTime);
    return out;
}

} // namespace

TEST_F(AlarmClientTest, RegistersThePhoneAndItsDevices)
{
    PhoneRegistration phone;
    phone.sysLan = "cn";
    phone.clientId = "0aff";
    phone.apiKey = "AB12CD34EF56";
    phone.secretKey = "0123456789abcdef0123456789abcdef";
    // Larger than 2147483647, so a signed 32-bit channel ID would not carry it.
    phone.channelId = 4200000000;
    phone.vibrate = false;
    EXPECT_EQ(AlarmServerClient::XGPhoneClientRegistered(phone), AlarmReplyKind::Accepted);
    ASSERT_EQ(alarm->phoneRegistrations().size(), 1u);
    const json sent = alarm->phoneRegistrations()[0];
    EXPECT_EQ(sent["sys_lan"], "cn");
    EXPECT_EQ(sent["client_id"], "0aff");
    // The phone type, like the phone number, the sound and the message priority below, was not set
    // above and shows what a PhoneRegistration starts with.
    EXPECT_EQ(sent["phone_type"], 1001);
    EXPECT_EQ(sent["phone_num"], "unknow");
    EXPECT_EQ(sent["apikey"], "AB12CD34EF56");
    // There is no separate user ID in the record: the access key is sent under both names.
    EXPECT_EQ(sent["user_id"], "AB12CD34EF56");
    EXPECT_EQ(sent["secretkey"], "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(sent["channel_id"], 4200000000);
    EXPECT_EQ(sent["recv_msg_pri"], 1);
    // Switches travel as 0 or 1, not as JSON booleans.
    EXPECT_EQ(sent["vibrate"], 0);
    EXPECT_EQ(sent["sound"], 1);
    EXPECT_EQ(sent["sound_file"], "alarm_1.wav");
    EXPECT_EQ(listenersAskedSince(0), std::vector<size_t>{kMain});

    // Before the push token arrived: no client id and no keys at all; this
    // server refuses a registration without a client id.
    EXPECT_EQ(AlarmServerClient::XGPhoneClientRegistered(PhoneRegistration{}), AlarmReplyKind::Refused);
    // The server records refused requests too, so the parameter can be examined although the
    // registration failed.
    const json bare = alarm->requests().back().param;
    for (const char *key : {"client_id", "apikey", "secretkey", "user_id"})
        EXPECT_FALSE(bare.contains(key)) << key;
    // Unlike the texts, which are left out, an unset channel ID is still sent, as 0.
    EXPECT_EQ(bare["channel_id"], 0);

    // Devices: only IDs above 0, in list order; an absent account is "".
    auto noAccount = std::make_shared<WQDevice>();
    noAccount->setDevID(10002);
    noAccount->strUsername.reset();
    noAccount->strPassword.reset();
    noAccount->isRecvAlarmMsg = false;
    // Keeps the ID of a new device, which is not above 0, and stands in the middle of the list to
    // show that skipping it leaves the order of the others alone.
    auto unset = std::make_shared<WQDevice>();
    const std::vector<std::shared_ptr<WQDevice>> devices{device(10001, "admin", "pw"), unset, noAccount};
    EXPECT_EQ(AlarmServerClient::ClientWithDeivceArrayRegistered("0aff", devices), AlarmReplyKind::Accepted);
    ASSERT_EQ(alarm->deviceRegistrations().size(), 1u);
    const json list = alarm->deviceRegistrations()[0]["dev_list"];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (json{{"dev_id", 10001}, {"recv_msg_pri", 1}, {"username", "admin"}, {"password", "pw"}}));
    // A device that wants no alarms is still listed, with priority 0, so that the server learns of
    // the choice.
    EXPECT_EQ(list[1], (json{{"dev_id", 10002}, {"recv_msg_pri", 0}, {"username", ""}, {"password", ""}}));
}

TEST_F(AlarmClientTest, CountsUnreadMessagesAndFetchesTheLatestPicture)
{
    const auto front = device(10001, "admin", "pw1");
    const auto hall = device(10002, "admin", "pw2");
    // Has the same device ID as front but another password, so counts must be matched by the
    // account as well as by the ID.
    auto stranger = std::make_shared<WQDevice>();
    stranger->setDevID(10001);
    stranger->strUsername = "admin";
    stranger->strPassword = "wrong";
    for (const int64_t t : {100, 200, 300})
        message(10001, t);
    message(10002, 50, nullptr);
    // With 150 as the last time seen, the message at 100 is old, and those at 200 and 300 make the
    // expected count of 2.
    front->lLastFreshTime = 150;

    const std::vector<std::shared_ptr<WQDevice>> polled{front, hall, stranger};
    const auto counts = AlarmServerClient::AlarmSelectServletMsg(polled);
    ASSERT_TRUE(counts);
    // The return value is 2 for the devices front and hall, not 3 for the messages counted on
    // them.
    EXPECT_EQ(AlarmServerClient::applyUnreadCounts(*counts, polled), 2);
    EXPECT_EQ(front->nAlarmMsgCount, 2);
    EXPECT_EQ(front->lLastFreshTime, 300);
    EXPECT_EQ(hall->nAlarmMsgCount, 1);
    EXPECT_EQ(hall->lLastFreshTime, 50);
    EXPECT_EQ(stranger->nAlarmMsgCount, 0); // the server knows no such account

    // Two elements for one device add up.
    AlarmServerClient::applyUnreadCounts({{10002, "admin", "pw2", 2, 60}, {10002, "admin", "pw2", 3, 70}}, polled);
    // The counts are added to what the device already shows: 1 from the poll plus 2 and 3 gives 6.
    // A caller that wants a fresh count has to clear it first.
    EXPECT_EQ(hall->nAlarmMsgCount, 6);
    EXPECT_EQ(hall->lLastFreshTime, 70);

    const auto picture = AlarmServerClient::AlarmSelectServletPicture(*front);
    ASSERT_TRUE(picture);
    EXPECT_EQ(*picture, QByteArray::fromBase64(sim::AlarmServer::kSamplePictureBase64));
    // The newest message of this device has a null picture.
    EXPECT_FALSE(AlarmServerClient::AlarmSelectServletPicture(*hall));
    // A refused account gives the same empty value as a message without a picture; the caller
    // cannot tell the two apart.
    EXPECT_FALSE(AlarmServerClient::AlarmSelectServletPicture(*stranger));
    for (const auto &r : alarm->requests())
        EXPECT_EQ(r.listener, kMain) << r.operation;
}

// Needs no server: the HTTP reply is filled in by hand and goes through the same two reading
// steps, readAlarmReply() and then alarmPictureFromReply().
TEST(AlarmReplies, PictureComesFromTheFirstElementThatHasOne)
{
    AlarmHttpReply http;
    // The reply has to count as answered, or its body would not be looked at.
    http.transportError = false;
    http.httpStatus = 200;
    http.body = json{{"result", 1},
                     {"value", {{{"alarm_image", nullptr}},
                                {{"alarm_image", "QUJDREVGRw"}},
                                {{"alarm_image", sim::AlarmServer::kSamplePictureBase64}}}}}
                    .dump();
    const auto picture = alarmPictureFromReply(readAlarmReply(http));
    ASSERT_TRUE(picture);
    // The first element is null and the second is valid Base64 of bytes that are no picture. Both
    // are passed over, so having a picture means that it decodes and not just that there is text.
    EXPECT_EQ(*picture, QByteArray::fromBase64(sim::AlarmServer::kSamplePictureBase64));
}

TEST_F(AlarmClientTest, FetchesNewestAndOlderMessages)
{
    const auto front = device(10001, "admin", "pw");
    // Makes 13 messages at 100, 200 and so on up to 1300; with the one at 5000 below there are 14,
    // more than a single reply may hold.
    for (int64_t t = 100; t <= 1300; t += 100)
        message(10001, t);
    sim::AlarmRecord full;
    full.devId = 10001;
    full.lastFreshTime = 5000;
    full.alarmType = 100;
    full.versionNum = 20;
    full.alarmTime = "2023-11-14 22:13:20";
    full.alarmMsg = "烟雾报警";
    full.alarmImage = sim::AlarmServer::kSamplePictureBase64;
    full.hasPosition = true;
    full.ip = "127.0.0.9";
    const int32_t fullId = alarm->addMessage(full);

    std::atomic<int32_t> current{0};
    const AlarmMessageList newest = AlarmServerClient::AlarmGetMessageList(*front, 1000, current);
    EXPECT_EQ(newest.outcome, AlarmFetch::Messages);
    EXPECT_EQ(newest.serverIndex, 0);
    // The limit is exclusive: the message at exactly 1000 is not returned, so polling with the
    // newest known time does not bring that message again.
    EXPECT_EQ(timesOf(newest), (std::vector<int64_t>{5000, 1300, 1200, 1100}));
    const AlarmMessage &m = *newest.messages[0];
    EXPECT_EQ(m.nSaveID, fullId);
    EXPECT_EQ(m.nDevID, 10001);
    EXPECT_EQ(m.nAlarmType, 100);
    EXPECT_EQ(m.nAlarmLevel, 20);
    EXPECT_EQ(m.strAccureTime, "2023-11-14 22:13:20");
    EXPECT_EQ(m.strAlarmContent, "烟雾报警");
    EXPECT_FALSE(m.imageData.isNull());
    EXPECT_TRUE(m.hasPosition);
    EXPECT_EQ(m.strImageIP, "127.0.0.9");
    const json sent = alarm->requests().back().param;
    EXPECT_EQ(sent["max_count"], 10);
    EXPECT_EQ(sent["last_fresh_time"], 1000);

    // At most ten, newest first.
    EXPECT_EQ(AlarmServerClient::AlarmGetMessageList(*front, 0, current).messages.size(), 10u);

    const AlarmMessageList older = AlarmServerClient::AlarmGetMessageListWithCondition(*front, 200, 500, current);
    EXPECT_EQ(older.outcome, AlarmFetch::Messages);
    // The range includes its start and excludes its end: 200 is returned and 500 is not. Paging
    // back from the oldest message shown therefore does not repeat it.
    EXPECT_EQ(timesOf(older), (std::vector<int64_t>{400, 300, 200}));
    EXPECT_EQ(alarm->requests().back().param["from_time"], 200);
    EXPECT_EQ(alarm->requests().back().param["to_time"], 500);

    // A server that answers with nothing newer gives NoMessages, an outcome of its own that is not
    // to be confused with NoServer.
    EXPECT_EQ(AlarmServerClient::AlarmGetMessageList(*front, 9000, current).outcome, AlarmFetch::NoMessages);
    // Message lists go to the record server that current names, here 0, and not to the main server
    // that counts and pictures use.
    for (const auto &r : alarm->requests())
        EXPECT_EQ(r.listener, 0u);
}

TEST_F(AlarmClientTest, ParameterArrivesIntact)
{
    // Each password holds characters with a meaning of their own in a query, such as &, +, = and
    // #. The literal %41 would turn into the letter A if the parameter were decoded twice.
    const char *const passwords[] = {"a&b+c=d/e?f", "two words #1 %41", "密码&中文?=+/"};
    int32_t id = 20000;
    for (const char *password : passwords) {
        SCOPED_TRACE(password);
        // A new ID per round, starting at 20001, keeps the accounts and messages of the rounds
        // apart.
        const auto d = device(++id, "用户+&", password);
        message(id, 100);
        std::atomic<int32_t> current{0};

        // JSON text to the main server, Base64 JSON to a record server.
        EXPECT_TRUE(AlarmServerClient::AlarmSelectServletPicture(*d));
        // Copied right after its call, because the next call adds another request behind it.
        const sim::AlarmServerRequest asText = alarm->requests().back();
        EXPECT_EQ(AlarmServerClient::AlarmGetMessageList(*d, 0, current).outcome, AlarmFetch::Messages);
        const sim::AlarmServerRequest asBase64 = alarm->requests().back();

        for (const auto &r : {asText, asBase64}) {
            SCOPED_TRACE(r.operation);
            EXPECT_EQ(r.param["password"], password);
            EXPECT_EQ(r.param["username"], "用户+&");
            // Nothing but unreserved characters and escapes after "param=".
            const std::string query = r.target.substr(r.target.find('?') + 1);
            // rfind() with position 0 looks only at the start of the text, so this checks the
            // prefix.
            EXPECT_EQ(query.rfind("param=", 0), 0u) << query;
            // The first 6 characters are "param=". In the rest, + and / from the Base64 alphabet
            // must be escaped too, since a raw + in a query may be read as a space.
            EXPECT_TRUE(std::regex_match(query.substr(6), std::regex("([A-Za-z0-9._~-]|%[0-9A-F]{2})*"))) << query;
        }
    }
}

TEST_F(AlarmClientTest, FailsOverOnTransportErrorsOnly)
{
    const auto front = device(10001, "admin", "pw");
    message(10001, 100);
    // The expected order follows one rule: the current server first, then 0, 1 and 2 until one
    // answers. When every server fails from current 1, the round does not skip the one already
    // tried, which gives 1, 0, 1, 2. An index out of range asks server 0 but is itself left as it
    // was.
    const struct {
        const char *name;
        int32_t current;
        HttpFault faults[3];
        AlarmFetch outcome;
        int32_t answered;
        int32_t currentAfter;
        std::vector<size_t> asked;
    } rows[] = {
        {"0 and 2 fail, 1 answers", 2, {HttpFault::Drop, HttpFault::None, HttpFault::Drop}, AlarmFetch::Messages, 1,
         1, {2, 0, 1}},
        {"the current one stalls, 0 answers", 1, {HttpFault::None, HttpFault::Stall, HttpFault::None},
         AlarmFetch::Messages, 0, 0, {1, 0}},
        {"every server fails", 1, {HttpFault::Drop, HttpFault::Drop, HttpFault::Drop}, AlarmFetch::NoServer, -1, 1,
         {1, 0, 1, 2}},
        {"an error page is an answer", 0, {HttpFault::ServerErrorHtml, HttpFault::None, HttpFault::None},
         AlarmFetch::NoMessages, 0, 0, {0}},
        {"an index out of range means 0", 7, {HttpFault::None, HttpFault::None, HttpFault::None},
         AlarmFetch::Messages, 7, 7, {0}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        for (size_t i = 0; i < 3; ++i)
            http->setFault(i, row.faults[i]);
        const size_t before = http->requests().size();
        // Each row starts with its own index, since a successful failover changes it.
        std::atomic<int32_t> current{row.current};
        const AlarmMessageList list = AlarmServerClient::AlarmGetMessageList(*front, 0, current);
        EXPECT_EQ(list.outcome, row.outcome);
        EXPECT_EQ(list.serverIndex, row.answered);
        // The index changes only when another server answered; after a complete failure it still
        // names the server it named before.
        EXPECT_EQ(current.load(), row.currentAfter);
        // With current 2 and faults on 2 and 0, the list is 2, 0, 1: two failed attempts and then
        // the answer. An error page ends the search at once, as the server was reached.
        EXPECT_EQ(listenersAskedSince(before), row.asked);
        EXPECT_EQ(list.messages.size(), row.outcome == AlarmFetch::Messages ? 1u : 0u);
        setFaultEverywhere(HttpFault::None); // also lets a stalled request go
    }
}

TEST_F(AlarmClientTest, UnreadableRepliesReadAsTheirKind)
{
    const auto front = device(10001, "admin", "pw");
    message(10001, 100);
    PhoneRegistration phone;
    phone.clientId = "0aff";
    const struct {
        const char *name;
        HttpFault fault;
        size_t levels; // of a DeepJson answer
        bool resultZero;
        AlarmReplyKind registration;
    } rows[] = {
        {"empty body", HttpFault::EmptyBody, 0, false, AlarmReplyKind::EmptyBody},
        {"text that is no JSON", HttpFault::NotJson, 0, false, AlarmReplyKind::NotJson},
        {"HTTP 500 with HTML", HttpFault::ServerErrorHtml, 0, false, AlarmReplyKind::NotJson},
        {"nested just past the JSON bound", HttpFault::DeepJson, wire::kMaxJsonNesting + 1, false,
         AlarmReplyKind::NotJson},
        {"nested a hundred thousand levels", HttpFault::DeepJson, 100000, false, AlarmReplyKind::NotJson},
        {"result 0", HttpFault::None, 0, true, AlarmReplyKind::Refused},
        {"connection dropped", HttpFault::Drop, 0, false, AlarmReplyKind::NoServer},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Set on all listeners because the calls below go to different servers: the registration,
        // the counts and the picture to the main one, the message list to the record servers.
        setFaultEverywhere(row.fault, row.levels);
        // The flag stays set on the server, so each row writes it, also when it is false;
        // otherwise the row after "result 0" would inherit the refusal.
        for (size_t i = 0; i < 3; ++i)
            alarm->setResultZero(i, row.resultZero);
        EXPECT_EQ(AlarmServerClient::XGPhoneClientRegistered(phone), row.registration);
        // The counts and the picture have no kind of failure to report: whatever is wrong with the
        // reply, the caller gets an empty value.
        EXPECT_FALSE(AlarmServerClient::AlarmSelectServletMsg({front}));
        EXPECT_FALSE(AlarmServerClient::AlarmSelectServletPicture(*front));
        std::atomic<int32_t> current{0};
        const AlarmMessageList list = AlarmServerClient::AlarmGetMessageList(*front, 0, current);
        // Only a dropped connection counts as no server. For an unreadable or refused reply the
        // server was reached, so the list is merely empty and no other server is tried.
        EXPECT_EQ(list.outcome,
                  row.registration == AlarmReplyKind::NoServer ? AlarmFetch::NoServer : AlarmFetch::NoMessages);
        EXPECT_TRUE(list.messages.empty());
    }
    // Nested as deep as the bound lets through, the replies read as they are.
    setFaultEverywhere(HttpFault::DeepJson, wire::kMaxJsonNesting);
    for (size_t i = 0; i < 3; ++i)
        alarm->setResultZero(i, false);
    // Together with the row one level past the bound, this fixes the limit exactly:
    // kMaxJsonNesting levels are read, one more is rejected.
    EXPECT_EQ(AlarmServerClient::XGPhoneClientRegistered(phone), AlarmReplyKind::Accepted);
    EXPECT_TRUE(AlarmServerClient::AlarmSelectServletMsg({front}));
    std::atomic<int32_t> current{0};
    EXPECT_EQ(AlarmServerClient::AlarmGetMessageList(*front, 0, current).messages.size(), 1u);
}

TEST_F(AlarmClientTest, LogsNoSecret)
{
    // The message handler is a plain function pointer, so its lambda cannot capture and reaches
    // only static variables. The mutex is there because the handler runs in whichever thread logs.
    static std::mutex linesMutex;
    static std::vector<std::string> lines;
    // Static data survives a repeated run of the test in the same process, so lines from the
    // previous run are dropped.
    lines.clear();
    // Turns on all levels of the program's own categories, so that debug lines are examined as
    // well.
    QLoggingCategory::setFilterRules("wq.*=true");
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        std::lock_guard<std::mutex> lock(linesMutex);
        lines.push_back(m.toStdString());
    });

    const auto front = device(10001, "admin", "Pw-of-front");
    message(10001, 100);
    PhoneRegistration phone;
    phone.clientId = "0aff";
    phone.apiKey = "KEYKEYKEY123";
    phone.secretKey = "feedfacefeedfacefeedfacefeedface";
    AlarmServerClient::XGPhoneClientRegistered(phone);
    // The calls cover three situations with different log lines: a request that is answered, a
    // failover from record server 0 to another one, and a complete failure.
    http->setFault(0, HttpFault::Drop);
    std::atomic<int32_t> current{0};
    AlarmServerClient::AlarmGetMessageList(*front, 0, current);
    setFaultEverywhere(HttpFault::Drop);
    AlarmServerClient::AlarmSelectServletPicture(*front);

    // The handler is put back before anything is checked, so output from the checks is not
    // collected and the list no longer grows while it is read.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules("");
    std::lock_guard<std::mutex> lock(linesMutex);
    ASSERT_FALSE(lines.empty()); // the operations do log
    for (const std::string &line : lines) {
        SCOPED_TRACE(line);
        for (const char *secret : {"Pw-of-front", "KEYKEYKEY123", "feedface", "param", "http://", "0aff"})
            EXPECT_EQ(line.find(secret), std::string::npos) << secret;
    }
}

TEST(AlarmParameters, Base64HasNoPadding)
{
    // A JSON text of n bytes: a string of n - 2 characters with its quotes.
    const struct {
        // Base64 without padding needs 4 characters for 3 bytes, rounded up: 10 bytes give 14, 11
        // give 15 and 12 give 16. With padding the first two would also be 16. The three lengths
        // cover each remainder of a division by 3, and the last row is a single character in its
        // quotes.
        size_t jsonBytes, base64Chars;
    } sizes[] = {{10, 14}, {11, 15}, {12, 16}, {1 + 2, 4}};
    for (const auto &row : sizes) {
        SCOPED_TRACE(row.jsonBytes);
        const json doc = std::string(row.jsonBytes - 2, 'x');
        // Confirms that the text has the intended length before its encoding is measured;
        // otherwise the expected number of characters would mean nothing.
        ASSERT_EQ(AlarmServerClient::jsonParameter(doc).size(), row.jsonBytes);
        const std::string b64 = AlarmServerClient::base64Parameter(doc);
        EXPECT_EQ(b64.size(), row.base64Chars);
        EXPECT_EQ(b64.find('='), std::string::npos);
    }
}
