// The cloud web API client: its sign and body against golden values, its
// password cipher against openssl, its result table, its reading of replies,
// and every operation against the simulated cloud account server, faults
// included.
#include "CloudApiWorld.h"

#include "app/cloud/CLDService.h"
#include "app/cloud/WQDeviceCloud.h"
#include "app/http/WebClient.h"
#include "app/widgets/Localization.h"
#include "platform/Clock.h"
#include "platform/JsonNesting.h"
#include "platform/PlatformInfo.h"
#include "tests/app/widgets/WidgetTestHelpers.h"

#include <QLoggingCategory>

#include <thread>

using cloudtest::Outcome;
using nlohmann::json;
using Type = NetworkOperationResultCodeType;
using namespace std::chrono_literals;

namespace {

// Hands out the one shared client that the tests below call. It is a single object for the whole
// process, and the request time-out is static as well, so a setting changed in one test is still
// there in the next unless it is put back.
CLDNetworkOperation &client()
{
    return CLDNetworkOperation::shareOperation();
}

// Fixture for the tests that talk to the simulated server. GoogleTest builds a new fixture object
// for each test, so accounts, devices and faults set up in one test are gone in the next.
class CloudClientTest : public ::testing::Test {
protected:
    // The tests compare result descriptions with L() texts, so a known language has to be loaded
    // before the first operation runs.
    void SetUp() override { Localization::load(QStringLiteral("en")); }

    // A logged-in account of the simulated server and its token.
    std::string loggedIn(const std::string &username = "13900000001", const std::string &password = "secret88")
    {
        sim::CloudAccount a;
        // User name and mobile number are the same, so a test can look up a code sent to the
        // account's mobile number by the name it logged in with.
        a.username = a.mobile = username;
        a.password = password;
        world.server->addAccount(a);
        const Outcome o = world.run([&](auto h) { client().loginWithUsername(username, password, h); });
        // EXPECT rather than ASSERT, because the fatal form returns without a value and does not
        // compile in a function that returns a string.
        EXPECT_EQ(o.type, Type::Success) << o.description.toStdString();
        return o.data.value("access_token", std::string());
    }

    // Holds the simulated server that tests inspect and the HTTP side that injects faults. Its
    // run() starts one operation and returns what the handler received as an Outcome.
    cloudtest::CloudApiWorld world;
};

} // namespace

// Checks the three stages of signing one after another: the string to be signed, its sign, and the
// request body that carries the sign. A failing stage therefore shows where the difference begins.
TEST(CloudSign, GoldenValues)
{
    ShellConfig config;
    // HTTPBodyWithInfoDict takes no key argument, while paramStringWithApiKey is given one below.
    // The two keys must be equal, or the body would end in a different sign from the one in the
    // table.
    config.cloudApiKey = "wqcapi2016";
    ShellConfig::set(config);
    // The timestamp is part of what is signed, so the time has to stand still for fixed signs to
    // match at all.
    platform::Clock::Manual clock(1450000000.7); // the fraction is cut off
    // The body column leaves out the sign, which the loop appends. The third row passes its own
    // timestamp of 99 and expects 1450000000, so a caller's timestamp is replaced and not kept or
    // sent twice.
    const struct {
        const char *what;
        CLDParams params;
        const char *signString;
        const char *sign;
        const char *body;
    } cases[] = {
        { "login", { { "username", "13800138000" }, { "password", "3a9f" }, { "phonetoken", "42" } },
            "password=3a9f&phonetoken=42&timestamp=1450000000&username=13800138000",
            "8bfac6bfbe8453e14797ce4089410a03",
            "password=3a9f&phonetoken=42&timestamp=1450000000&username=13800138000" },
        { "keys sorted after the timestamp is added",
            { { "serviceid", "7001" }, { "deviceid", "10001" }, { "accesstoken", "tok" }, { "devicetoken", "dt" } },
            "accesstoken=tok&deviceid=10001&devicetoken=dt&serviceid=7001&timestamp=1450000000",
            "968f350adc28b54a50185b67b1d01a04",
            "accesstoken=tok&deviceid=10001&devicetoken=dt&serviceid=7001&timestamp=1450000000" },
        { "& and = signed raw, sent encoded",
            { { "accesstoken", "a&b=c" }, { "deviceid", "1" }, { "name", "x=y" }, { "timestamp", "99" } },
            "accesstoken=a&b=c&deviceid=1&name=x=y&timestamp=1450000000", "0b41469b5bf55c889cd39bfc2a8e38bf",
            "accesstoken=a%26b%3Dc&deviceid=1&name=x%3Dy&timestamp=1450000000" },
        { "an empty value",
            { { "email", "a@b.cn" }, { "username", "a@b.cn" }, { "password", "00" }, { "validcode", "" } },
            "email=a@b.cn&password=00&timestamp=1450000000&username=a@b.cn&validcode=",
            "e652818688e90d46929a0eebdfb94a6d",
            "email=a%40b.cn&password=00&timestamp=1450000000&username=a%40b.cn&validcode=" },
        { "UTF-8 bytes", { { "name", "前门 1" } }, "name=前门 1&timestamp=1450000000",
            "dfcc9ea0e2b1b35c38af9dea06879485", "name=%E5%89%8D%E9%97%A8%201&timestamp=1450000000" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string signString = CLDNetworkOperation::paramStringWithApiKey("wqcapi2016", c.params);
        // The key follows the last value with no separator and no name of its own: the first row
        // ends in "username=13800138000wqcapi2016".
        EXPECT_EQ(signString, std::string(c.signString) + "wqcapi2016");
        EXPECT_EQ(CLDNetworkOperation::signOf(signString), c.sign);
        // The sign comes last, outside the sorted order, and belongs to the unescaped string. For
        // the value a&b=c the sign covers "a&b=c" while the body carries "a%26b%3Dc"; signing the
        // escaped text would give another value.
        EXPECT_EQ(CLDNetworkOperation::HTTPBodyWithInfoDict(c.params), std::string(c.body) + "&sign=" + c.sign);
    }
    // The configuration is shared by the whole process, so the test key is cleared for the tests
    // that follow.
    ShellConfig::set({});
}

// The one escaping of every server client (the cloud signs its requests
// over it, the alarm, advertising and demo-list clients send their
// parameter through it).
TEST(WebEscape, OnlyTheUnreservedSetStaysAsItIs)
{
    // Escaping works byte by byte with upper-case hex digits, so the three UTF-8 bytes of one
    // Chinese character become three escapes. A space becomes %20 and not a plus sign. The last
    // row gives its length of 3 explicitly, because a plain literal would end at the zero byte and
    // test only "a".
    const struct {
        std::string in, out;
    } rows[] = {
        { "AZaz09-._~", "AZaz09-._~" },
        { "a&b+c=d/e?f", "a%26b%2Bc%3Dd%2Fe%3Ff" },
        { " #%\n", "%20%23%25%0A" },
        { "中", "%E4%B8%AD" },
        { "", "" },
        { std::string("a\0b", 3), "a%00b" },
    };
    for (const auto &row : rows)
        EXPECT_EQ(webclient::escapeQueryComponent(row.in), row.out) << row.in;
}

// Enciphers each password twice, once with the openssl tool and once with the client, and compares
// the hex text. The tool is an independent reference, so a mistake in mode or padding cannot hide
// in a shared implementation.
TEST(CloudPasswordCipher, MatchesOpensslAndRefusesWhatDoesNotFit)
{
    ShellConfig config;
    config.cloudPasswordKey = "5820174639105283";
    ShellConfig::set(config);
    // The -K option of openssl wants the key in hex: the 16 key characters become 32 digits, which
    // are the 128 bits of the cipher.
    const QString keyHex = QString::fromLatin1(QByteArray("5820174639105283").toHex());
    // The lengths sit at the block edges: empty, 15, 16 and 31 bytes. The two non-ASCII passwords
    // show that length is counted in UTF-8 bytes and not in characters.
    const std::string passwords[] = { "", "abc123", std::string(15, 'p'), std::string(16, 'q'),
        std::string(31, 'r'), "密码Pass" /* 11 bytes, enciphered whole */, "口令口令口令口令口令1" /* 31 bytes */ };
    for (const std::string &password : passwords) {
        SCOPED_TRACE(password);
        const auto tool = widgetstest::runTool(QStringLiteral("openssl"),
            { QStringLiteral("enc"), QStringLiteral("-aes-128-ecb"), QStringLiteral("-nosalt"), QStringLiteral("-K"),
                keyHex },
            QByteArray::fromStdString(password));
        // Without a successful run of the tool there is no reference value, so the test stops here
        // instead of comparing with empty output.
        ASSERT_TRUE(tool.ran);
        ASSERT_EQ(tool.exitCode, 0);
        const std::optional<std::string> hex = CLDNetworkOperation::encryptedPassword(password);
        ASSERT_TRUE(hex.has_value());
        EXPECT_EQ(*hex, tool.out.toHex().toStdString());
        // Padding always adds at least one byte. So 0 to 15 bytes fill one block of 16 (32 hex
        // digits), while 16 bytes already need a second block made up of padding only (64 digits).
        EXPECT_EQ(hex->size(), password.size() < 16 ? 32u : 64u);
    }
    // 32 bytes would need a third block: refused, not cut.
    EXPECT_FALSE(CLDNetworkOperation::encryptedPassword(std::string(32, 's')).has_value());
    // Ten characters of three bytes each plus two digits make 32 bytes. That is only 12
    // characters, so a limit counted in characters would let it through.
    EXPECT_FALSE(CLDNetworkOperation::encryptedPassword("口令口令口令口令口令12").has_value());
    ShellConfig::set({});
}

// Goes through the mapping from server codes to result types and texts, including codes the server
// does not define.
TEST(CloudResultTable, EveryCode)
{
    Localization::load(QStringLiteral("en"));
    // Two fallbacks must not be mixed up: 29999 is a listed code that means Unknown, while
    // unlisted values such as 12345 and -1 turn into NetworkError. The last row is 2 to the power
    // of 32; cut to 32 bits it would become 0 and read as Success.
    const struct {
        int64_t code;
        Type type;
        const char *key;
    } rows[] = {
        { 0, Type::Success, "networkOperationResultCodeTypeSuccess" },
        { 401, Type::LoginExpired, "networkOperationResultCodeTypeLoginExpired" },
        { 500, Type::ServerError, "networkOperationResultCodeTypeServerError" },
        { 10001, Type::SignError, "networkOperationResultCodeTypeSignError" },
        { 10002, Type::RequestExpired, "networkOperationResultCodeTypeRequestExpired" },
        { 10003, Type::ParameterMissing, "networkOperationResultCodeTypeParameterMissing" },
        { 10004, Type::ValueDuplicated, "networkOperationResultCodeTypeValueDuplicated" },
        { 10005, Type::InfoNotFound, "networkOperationResultCodeTypeInfoNotFound" },
        { 10006, Type::ParameterInvalid, "networkOperationResultCodeTypeParameterInvalid" },
        { 10007, Type::UpToDate, "networkOperationResultCodeTypeUpToDate" },
        { 10099, Type::OtherError, "networkOperationResultCodeTypeOtherError" },
        { 20001, Type::ValidCodeError, "networkOperationResultCodeTypeValidCodeError" },
        { 20002, Type::ValidCodeExpired, "networkOperationResultCodeTypeValidCodeExpired" },
        { 21001, Type::UsernameMalformed, "networkOperationResultCodeTypeUsernameMalformed" },
        { 21002, Type::MailOrMobileMalformed, "networkOperationResultCodeTypeMailOrMobileMalformed" },
        { 21003, Type::MailOrMobileExist, "networkOperationResultCodeTypeMailOrMobileExist" },
        { 21004, Type::PasswordMalformed, "networkOperationResultCodeTypePasswordMalformed" },
        { 21005, Type::UserNotExist, "networkOperationResultCodeTypeUserNotExist" },
        { 21006, Type::UsernameOrPasswordError, "networkOperationResultCodeTypeUsernameOrPasswordError" },
        { 21007, Type::OldPasswordError, "networkOperationResultCodeTypeOldPasswordError" },
        { 21008, Type::UserNotActivated, "networkOperationResultCodeTypeUserNotActivated" },
        { 21009, Type::UserActivated, "networkOperationResultCodeTypeUserActivated" },
        { 22001, Type::DeviceNotExist, "networkOperationResultCodeTypeDeviceNotExist" },
        { 23001, Type::ServiceNotExist, "networkOperationResultCodeTypeServiceNotExist" },
        { 23002, Type::InfoNotExist, "networkOperationResultCodeTypeInfoNotExist" },
        { 23003, Type::ServiceExistingDevice, "networkOperationResultCodeTypeServiceExistingDevice" },
        { 23004, Type::DeviceExistingService, "networkOperationResultCodeTypeDeviceExistingService" },
        { 23005, Type::TokenError, "networkOperationResultCodeTypeTokenError" },
        { 23006, Type::TokenExpired, "networkOperationResultCodeTypeTokenExpired" },
        { 29999, Type::Unknown, "networkOperationResultCodeTypeUnknown" },
        { 66666666, Type::NetworkError, "networkOperationResultCodeTypeNetworkError" },
        { 12345, Type::NetworkError, "networkOperationResultCodeTypeNetworkError" },
        { -1, Type::NetworkError, "networkOperationResultCodeTypeNetworkError" },
        { 4294967296, Type::NetworkError, "networkOperationResultCodeTypeNetworkError" }, // not 0 in 32 bits
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.code);
        // Starts from a value that only the 29999 row expects, so a call that leaves the type
        // unwritten fails in the other rows.
        Type type = Type::Unknown;
        QString text;
        CLDNetworkOperation::resultCodeType(&type, &text, row.code);
        EXPECT_EQ(type, row.type);
        // The comparison below looks up the same key on its expected side, so two failed lookups
        // could agree with each other. This makes sure first that the text exists.
        ASSERT_TRUE(Localization::has(QString::fromLatin1(row.key)));
        EXPECT_EQ(text, L(row.key));
        EXPECT_FALSE(text.isEmpty());
    }
    // An expired login does not read as an expired verification code.
    EXPECT_NE(L("networkOperationResultCodeTypeLoginExpired"), L("networkOperationResultCodeTypeValidCodeExpired"));
}

TEST(CloudReplies, OnlyAReadableCodeCounts)
{
    // Builds a reply that did arrive. The transport flag has to be cleared by hand: the first row
    // of the table passes an untouched Reply and expects it to count as a transport failure.
    const auto reply = [](long status, std::string body) {
        webclient::Reply r;
        r.transportError = false;
        r.httpStatus = status;
        r.body = std::move(body);
        return r;
    };
    // The rows follow the order in which a reply can fail: transport, HTTP status, body, then
    // error_code. A status of 500 wins even over a body that says error_code 0, and error_code
    // must be a number, since the text "0" is not accepted.
    const struct {
        const char *what;
        CLDOperationType op;
        webclient::Reply reply;
        Type type;
        json data;
    } cases[] = {
        { "transport error", CLDOperationType::Login, webclient::Reply {}, Type::NetworkError, nullptr },
        { "500 with an HTML page", CLDOperationType::Login, reply(500, "<html>oops</html>"), Type::NetworkError,
            nullptr },
        { "500 even with a JSON code 0", CLDOperationType::Login, reply(500, R"({"error_code":0})"),
            Type::NetworkError, nullptr },
        { "200 without a body", CLDOperationType::Login, reply(200, ""), Type::NetworkError, nullptr },
        { "200, not JSON", CLDOperationType::Login, reply(200, "service unavailable"), Type::NetworkError, nullptr },
        { "200, a JSON list", CLDOperationType::Login, reply(200, "[0]"), Type::NetworkError, nullptr },
        { "200, no error_code", CLDOperationType::Login, reply(200, R"({"data":{"user_id":1}})"),
            Type::NetworkError, nullptr },
        { "200, error_code as text", CLDOperationType::Login, reply(200, R"({"error_code":"0"})"),
            Type::NetworkError, nullptr },
        { "error_code 0 without data", CLDOperationType::DeviceList, reply(200, R"({"error_code":0})"),
            Type::Success, nullptr },
        { "error_code 0 hands on data", CLDOperationType::DeviceList,
            reply(200, R"({"error_code":0,"data":[{"device_id":1}],"update_timestamp":9})"), Type::Success,
            json::parse(R"([{"device_id":1}])") },
        { "a bind hands on the timestamp", CLDOperationType::BindDevice,
            reply(200, R"({"error_code":0,"data":{"x":1},"update_timestamp":1234})"), Type::Success, 1234 },
        { "a failure hands on nothing", CLDOperationType::DeviceList,
            reply(200, R"({"error_code":10007,"data":[1]})"), Type::UpToDate, nullptr },
        { "401 in the body", CLDOperationType::ServiceList, reply(200, R"({"error_code":401})"), Type::LoginExpired,
            nullptr },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The operation type matters here because it selects what is handed on. A device list
        // returns "data" and drops its update_timestamp of 9; a bind returns the update_timestamp
        // 1234 and drops its "data".
        const CLDNetworkOperation::Result r = CLDNetworkOperation::resultOfReply(c.op, c.reply);
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.data, c.data);
    }
}

// One long story about one account: register, log in, reset the password, change it, edit the
// details. Each step relies on the server state left by the steps before it, so their order cannot
// be changed freely.
TEST_F(CloudClientTest, AccountOperations)
{
    // Registration by mobile number needs the code the server sent.
    Outcome o = world.run([&](auto h) { client().sendValidCodeWithTarget("13911112222", CLDValidCodeType::Register, h); });
    EXPECT_EQ(o.type, Type::Success);
    // The handler does not run on the main thread, so a caller that touches widgets from it has to
    // switch threads itself.
    EXPECT_FALSE(o.onMainThread);
    // A missing code becomes an empty string, which the assertion below reports cleanly instead of
    // an access to an empty optional.
    const std::string code = world.server->validCodeSentTo("13911112222").value_or("");
    ASSERT_FALSE(code.empty());
    EXPECT_EQ(world.server->requests().back().params.at("codetype"), "reg");
    // The refused attempt does not use up the code that was sent: the next call registers with
    // that same code.
    o = world.run([&](auto h) { client().registerWithMobile("13911112222", "x@y.cn", "first1", "000000", h); });
    EXPECT_EQ(o.type, Type::ValidCodeError);
    o = world.run([&](auto h) { client().registerWithMobile("13911112222", "x@y.cn", "first1", code, h); });
    EXPECT_EQ(o.type, Type::Success);
    EXPECT_FALSE(world.server->requests().back().params.count("email")); // the mobile branch only
    // The number is now taken and the code is one already used. The answer names the existing
    // account, not the code.
    o = world.run([&](auto h) { client().registerWithMobile("13911112222", "", "first1", code, h); });
    EXPECT_EQ(o.type, Type::MailOrMobileExist);

    // Log in: the data is the account; wrong and unknown credentials.
    o = world.run([&](auto h) { client().loginWithUsername("13911112222", "first1", h); });
    ASSERT_EQ(o.type, Type::Success);
    EXPECT_FALSE(o.onMainThread);
    const CLDUser user = CLDUser::userWithInfoDict(o.data);
    EXPECT_GT(user.userID, 0);
    EXPECT_FALSE(user.accessToken.empty());
    // Has to be read before the next operation, since back() is the latest request the server
    // logged. It is compared below with the token of the second login, because each of the two
    // logins must send its own.
    const std::string firstToken = world.server->requests().back().params.at("phonetoken");
    o = world.run([&](auto h) { client().loginWithUsername("13911112222", "wrong1", h); });
    EXPECT_EQ(o.type, Type::UsernameOrPasswordError);
    EXPECT_EQ(o.description, L("networkOperationResultCodeTypeUsernameOrPasswordError"));
    // A failure carries no data, so a handler must look at the type before it reads any field.
    EXPECT_TRUE(o.data.is_null());
    EXPECT_NE(world.server->requests().back().params.at("phonetoken"), firstToken);
    o = world.run([&](auto h) { client().loginWithUsername("13000000000", "first1", h); });
    EXPECT_EQ(o.type, Type::UserNotExist);

    // E-mail registration sends an empty code, even one typed, and leaves
    // the account to be activated.
    o = world.run([&](auto h) { client().registerWithMobile("", "ann@mail.test", "first1", "123456", h); });
    EXPECT_EQ(o.type, Type::Success);
    EXPECT_EQ(world.server->requests().back().params.at("validcode"), "");
    o = world.run([&](auto h) { client().loginWithUsername("ann@mail.test", "first1", h); });
    EXPECT_EQ(o.type, Type::UserNotActivated);

    // A password outside ASCII reaches the server whole.
    o = world.run([&](auto h) { client().sendValidCodeWithTarget("13911112222", CLDValidCodeType::ResetPassword, h); });
    EXPECT_EQ(o.type, Type::Success);
    o = world.run([&](auto h) {
        // The code can be dereferenced directly because the successful request just before had it
        // sent to this number.
        client().resetPasswordWithMobile(
            "13911112222", "", "密码pw", *world.server->validCodeSentTo("13911112222"), h);
    });
    EXPECT_EQ(o.type, Type::Success);
    // The server's stored password is compared as plain text, which shows that the enciphered form
    // was decoded back to the same UTF-8 bytes.
    EXPECT_EQ(world.server->account("13911112222")->password, "密码pw");
    o = world.run([&](auto h) { client().loginWithUsername("13911112222", "密码pw", h); });
    ASSERT_EQ(o.type, Type::Success);
    // This token comes from the login after the reset and is the one used for the rest of the
    // test.
    const std::string token = o.data.at("access_token");

    // Change the password: the old one must match.
    o = world.run([&](auto h) { client().updatePasswordWithOldPassword("nope99", "second2", token, h); });
    // A wrong old password has its own result, different from the UsernameOrPasswordError of a
    // failed login. The stored password stays as it was, so the next call still succeeds with the
    // true old one.
    EXPECT_EQ(o.type, Type::OldPasswordError);
    o = world.run([&](auto h) { client().updatePasswordWithOldPassword("密码pw", "second2", token, h); });
    EXPECT_EQ(o.type, Type::Success);
    EXPECT_EQ(world.server->account("13911112222")->password, "second2");

    // Account details: e-mail and mobile together go as the mobile kind.
    CLDUser details;
    details.email = "new@mail.test";
    details.mobile = "13911112222";
    o = world.run([&](auto h) { client().sendUserValidCodeWithAccessToken(token, CLDValidCodeType::UpdateUserInfo, h); });
    EXPECT_EQ(o.type, Type::Success);
    o = world.run([&](auto h) {
        // The code is looked up by mobile number although the e-mail address is what changes: the
        // account holder is verified over the mobile number, which the validtype check below
        // confirms.
        client().updateUserInfo(details, token, *world.server->validCodeSentTo("13911112222"), h);
    });
    EXPECT_EQ(o.type, Type::Success);
    const auto sent = world.server->requests().back().params;
    EXPECT_EQ(sent.at("validtype"), "mobile");
    EXPECT_EQ(sent.at("email"), "new@mail.test");
    EXPECT_EQ(world.server->account("13911112222")->email, "new@mail.test");

    // A target that is neither a mobile number nor an e-mail address.
    o = world.run([&](auto h) { client().sendValidCodeWithTarget("12ab", CLDValidCodeType::Register, h); });
    EXPECT_EQ(o.type, Type::MailOrMobileMalformed);
}

// Follows two devices through bind, existence test, update, list and unbind. The list timestamp
// ties these together: changes return it, and the list call uses it to find out whether anything
// is new.
TEST_F(CloudClientTest, DeviceOperations)
{
    const std::string token = loggedIn();
    const int64_t userID = world.server->account("13900000001")->userID;
    WQDevice front;
    front.setDevID(10001);
    front.strUsername = std::string("admin");
    // The & and = would split a form body if they were sent as they are. The list further down
    // must give back this exact password.
    front.strPassword = std::string("p&ss=word");
    WQDevice open;
    open.setDevID(10002);
    open.strUsername = std::string("admin");
    // Set but empty, which is not the same as an optional without a value: this is a device that
    // has a user name and an empty password.
    open.strPassword = std::string();

    Outcome o = world.run([&](auto h) { client().bindDevice(front, token, h); });
    ASSERT_EQ(o.type, Type::Success);
    EXPECT_EQ(o.data, json(world.server->listTimestamp(userID))); // the timestamp, not "data"
    o = world.run([&](auto h) { client().bindDevice(open, token, h); });
    EXPECT_EQ(o.type, Type::Success);
    EXPECT_EQ(world.server->requests().back().params.at("devicepassword"), ""); // not the Base64 of nothing
    o = world.run([&](auto h) { client().bindDevice(front, token, h); });
    // Binding the same device again is refused, and the list checked below still holds two
    // entries.
    EXPECT_EQ(o.type, Type::ValueDuplicated);

    o = world.run([&](auto h) { client().deviceExist(10001, token, h); });
    EXPECT_EQ(o.type, Type::Success);
    o = world.run([&](auto h) { client().deviceExist(10009, token, h); });
    EXPECT_EQ(o.type, Type::DeviceNotExist);

    front.strUsername = std::string("guest");
    o = world.run([&](auto h) { client().updateDevice(front, token, h); });
    EXPECT_EQ(o.type, Type::Success);
    // The timestamp after the latest change. It serves twice below: as the argument that makes the
    // list up to date, and as the lower limit for the timestamp of the unbind.
    const int64_t stamp = o.data.get<int64_t>();

    // The list as the devices were sent; asked again with its timestamp, up to date.
    o = world.run([&](auto h) { client().deviceListWithAccessToken(token, 0, h); });
    ASSERT_EQ(o.type, Type::Success);
    ASSERT_TRUE(o.data.is_array());
    ASSERT_EQ(o.data.size(), 2u);
    // The list keeps the order of binding, so the first entry is device 10001, with the user name
    // changed by the update.
    const auto listed = WQDeviceCloud::deviceWithInfoDict(o.data[0]);
    EXPECT_EQ(listed->NDevID(), 10001);
    EXPECT_EQ(textOf(listed->strUsername), "guest");
    EXPECT_EQ(textOf(listed->strPassword), "p&ss=word");
    o = world.run([&](auto h) { client().deviceListWithAccessToken(token, stamp, h); });
    EXPECT_EQ(o.type, Type::UpToDate);

    o = world.run([&](auto h) { client().unbindDevice(10002, token, h); });
    EXPECT_EQ(o.type, Type::Success);
    // Removing a device moves the timestamp forward, so a client still holding the older value
    // would be given the new list.
    EXPECT_GT(o.data.get<int64_t>(), stamp);
    o = world.run([&](auto h) { client().unbindDevice(10002, token, h); });
    EXPECT_EQ(o.type, Type::DeviceNotExist);
    ASSERT_EQ(world.server->devices(userID).size(), 1u);
}

// Sets up two services and two devices, so that both binding conflicts can be produced, and then
// follows one service from bound to unbound.
TEST_F(CloudClientTest, ServiceOperations)
{
    const std::string token = loggedIn();
    const int64_t userID = world.server->account("13900000001")->userID;
    // Services are created directly on the server, while the devices are bound through the client.
    const int64_t first = world.server->addService(userID, {});
    const int64_t second = world.server->addService(userID, {});
    for (int32_t id : { 10001, 10002 }) {
        WQDevice d;
        d.setDevID(id);
        EXPECT_EQ(world.run([&](auto h) { client().bindDevice(d, token, h); }).type, Type::Success);
    }

    Outcome o = world.run([&](auto h) { client().serviceListWithAccessToken(token, h); });
    ASSERT_EQ(o.type, Type::Success);
    ASSERT_EQ(o.data.size(), 2u);
    EXPECT_EQ(CLDService::serviceWithInfoDict(o.data[0]).serviceID, first);
    // Every request carries the user's languages, and the server names the
    // plan in the first of them.
    const std::pair<std::string, std::string> plans[] = { { "zh-Hans-CN", "7天云录像" },
        { "en-US", "7-day cloud recording" } };
    for (const auto &[language, plan] : plans) {
        // In the first pass the list is zh-Hans-CN, then en-US, and the Chinese name is expected.
        // So the first language decides, and the second does not override it.
        platform::PlatformInfo::setPreferredLanguages({ language, "en-US" });
        o = world.run([&](auto h) { client().serviceListWithAccessToken(token, h); });
        ASSERT_EQ(o.type, Type::Success);
        ASSERT_EQ(o.data.size(), 2u);
        EXPECT_EQ(CLDService::serviceWithInfoDict(o.data[1]).introduction, plan) << language;
    }
    // The language override belongs to the process and not to the fixture, so it is taken back
    // here.
    platform::PlatformInfo::setPreferredLanguages({});
    // The server counts service IDs in 64 bits while the client call takes 32, hence the casts
    // here and below.
    o = world.run([&](auto h) { client().service(int32_t(second), token, h); });
    ASSERT_EQ(o.type, Type::Success);
    EXPECT_EQ(CLDService::serviceWithInfoDict(o.data).serviceID, second);
    o = world.run([&](auto h) { client().service(999, token, h); });
    EXPECT_EQ(o.type, Type::ServiceNotExist);

    // Binding, and the two conflicts (their codes cross over).
    o = world.run([&](auto h) { client().bindService(int32_t(first), 10001, token, "", h); });
    EXPECT_EQ(o.type, Type::TokenError);
    o = world.run([&](auto h) { client().bindService(int32_t(first), 10001, token, "devtok", h); });
    EXPECT_EQ(o.type, Type::Success);
    // Service first already holds device 10001, so offering it 10002 reports the service as taken.
    // The next call offers the free service second to device 10001, and there the device is the
    // one reported as taken.
    o = world.run([&](auto h) { client().bindService(int32_t(first), 10002, token, "devtok", h); });
    EXPECT_EQ(o.type, Type::ServiceExistingDevice);
    o = world.run([&](auto h) { client().bindService(int32_t(second), 10001, token, "devtok", h); });
    EXPECT_EQ(o.type, Type::DeviceExistingService);

    // Unbinding with the code the account holder was sent.
    o = world.run([&](auto h) { client().sendUserValidCodeWithAccessToken(token, CLDValidCodeType::UnbindService, h); });
    EXPECT_EQ(o.type, Type::Success);
    o = world.run([&](auto h) { client().unbindServiceOfDevice(10001, token, "999999", h); });
    EXPECT_EQ(o.type, Type::ValidCodeError);
    o = world.run([&](auto h) {
        client().unbindServiceOfDevice(10001, token, *world.server->validCodeSentTo("13900000001"), h);
    });
    EXPECT_EQ(o.type, Type::Success);
    EXPECT_TRUE(o.data.is_number_integer());
    EXPECT_EQ(world.server->requests().back().params.at("validtype"), "mobile");
    // A device ID of 0 marks a service with no device bound to it.
    EXPECT_EQ(world.server->serviceRecord(first)->deviceID, 0);
    // Nothing is bound any more, so the result is InfoNotExist. The empty code also changes the
    // request: validtype becomes "email", where a call with a code sent "mobile".
    o = world.run([&](auto h) { client().unbindServiceOfDevice(10001, token, "", h); });
    EXPECT_EQ(o.type, Type::InfoNotExist);
    EXPECT_EQ(world.server->requests().back().params.at("validtype"), "email");
}

// Runs the same list request under one failure after another and checks that each arrives as its
// own type, with the matching text, no data and a single handler call. Later parts cover a wrong
// clock, missing parameters and a stopped server.
TEST_F(CloudClientTest, FailuresReachTheHandlerOnce)
{
    const std::string token = loggedIn();
    const auto list = [&](auto h) { client().serviceListWithAccessToken(token, h); };
    // Each row sets up its failure, and undo clears it before the next row. The first row has
    // nothing to undo, so its token stays expired; the later rows expect failures other than
    // LoginExpired. A serverCode of 0 means that the server's answer is not checked.
    const struct {
        const char *what;
        std::function<void()> arrange;
        std::function<void()> undo;
        Type type;
        // What the server answered, when it must be checked. Read before
        // the next case: a stalled request is answered and logged late.
        int serverCode = 0;
    } cases[] = {
        { "expired login", [&] { world.server->expireTokens(); }, [] {}, Type::LoginExpired },
        { "a wrong API key",
            [] {
                // Works on a copy of the current configuration, so only the key differs and the
                // request still goes to the simulated server.
                ShellConfig c = ShellConfig::current();
                c.cloudApiKey = "other12345";
                ShellConfig::set(c);
            },
            [] {
                ShellConfig c = ShellConfig::current();
                c.cloudApiKey = cloudtest::CloudApiWorld::kApiKey;
                ShellConfig::set(c);
            },
            Type::SignError, 10001 },
        { "HTML error page", [&] { world.http->setFault(0, sim::HttpFault::ServerErrorHtml); },
            [&] { world.http->setFault(0, sim::HttpFault::None); }, Type::NetworkError },
        { "200, not JSON", [&] { world.http->setFault(0, sim::HttpFault::NotJson); },
            [&] { world.http->setFault(0, sim::HttpFault::None); }, Type::NetworkError },
        { "200, empty", [&] { world.http->setFault(0, sim::HttpFault::EmptyBody); },
            [&] { world.http->setFault(0, sim::HttpFault::None); }, Type::NetworkError },
        { "dropped", [&] { world.http->setFault(0, sim::HttpFault::Drop); },
            [&] { world.http->setFault(0, sim::HttpFault::None); }, Type::NetworkError },
        { "stalled past the time-out", [&] {
              // Shortened so that the stalled case ends after about one second. The value is
              // static and is set back to 3 seconds in undo, or the requests after it would be cut
              // off early too.
              CLDNetworkOperation::setRequestTimeout(1s);
              world.http->setFault(0, sim::HttpFault::Stall);
          },
            [&] {
                world.http->setFault(0, sim::HttpFault::None);
                CLDNetworkOperation::setRequestTimeout(3s);
            },
            Type::NetworkError },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        const Outcome o = world.run(list);
        EXPECT_EQ(o.type, c.type);
        EXPECT_EQ(o.description, L(CLDNetworkOperation::descriptionKey(c.type)));
        EXPECT_TRUE(o.data.is_null());
        EXPECT_FALSE(o.onMainThread);
        if (c.serverCode != 0) {
            // Shows that the server itself refused the sign with 10001, and that the result was
            // not made up on the client's side.
            EXPECT_EQ(world.server->requests().back().errorCode, c.serverCode);
        }
        c.undo();
        // Exactly once: nothing further arrives meanwhile.
        EXPECT_EQ(o.calls, 1);
    }

    // A clock far from the server's, and a request without an operation's key.
    {
        // The extra block limits how long the manual clock lives; the requests after it carry the
        // real time again.
        platform::Clock::Manual clock(1000000000);
        EXPECT_EQ(world.run(list).type, Type::RequestExpired);
    }
    // The empty parameter set lacks even the access token. The request is still sent and signed,
    // and the server answers that something is missing.
    EXPECT_EQ(world.run([](auto h) { client().operationWithType(CLDOperationType::DeviceList, {}, h); }).type,
        Type::ParameterMissing);

    // No server at all.
    world.http->stop();
    EXPECT_EQ(world.run(list).type, Type::NetworkError);
}

// Every cloud call reads its reply in one place: a reply nested past the
// JSON bound is an unreadable one, however deep, and one at the bound is
// read as it would be without the extra nesting.
TEST_F(CloudClientTest, AReplyNestedPastTheBoundIsNoAnswer)
{
    // The account is added by hand instead of through loggedIn(), because the login is the very
    // call whose reply is deepened here.
    sim::CloudAccount a;
    a.username = a.mobile = "13900000001";
    a.password = "secret88";
    world.server->addAccount(a);
    // The first two rows stand on either side of the limit, so a bound that is off by one fails
    // one of them. The third is deep enough to exhaust the stack of a parser that recurses without
    // a limit.
    const struct {
        size_t levels;
        Type type;
    } rows[] = {
        { wire::kMaxJsonNesting, Type::Success },
        { wire::kMaxJsonNesting + 1, Type::NetworkError },
        { 100000, Type::NetworkError },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.levels);
        // Each row replaces the fault of the row before, so no reset is needed in between.
        world.http->setFault(0, sim::HttpFault::DeepJson, row.levels);
        const Outcome o = world.run([](auto h) { client().loginWithUsername("13900000001", "secret88", h); });
        EXPECT_EQ(o.type, row.type);
        EXPECT_EQ(o.description, L(CLDNetworkOperation::descriptionKey(row.type)));
        // Compares two truth values, which covers both directions: a success must contain the
        // token, and a failure must not let any part of the deep reply through.
        EXPECT_EQ(o.data.is_object() && o.data.contains("access_token"), row.type == Type::Success);
        EXPECT_EQ(o.calls, 1);
    }
}

// No account is created, because the refusal has to happen before the server is asked.
TEST_F(CloudClientTest, APasswordThatDoesNotFitIsNeverSent)
{
    // The refusal alone would not prove that nothing was sent, so the number of logged requests is
    // compared before and after.
    const size_t before = world.server->requests().size();
    const Outcome o = world.run([](auto h) { client().loginWithUsername("13900000001", std::string(32, 'x'), h); });
    EXPECT_EQ(o.type, Type::PasswordMalformed);
    // Even a refusal decided locally reaches the handler off the main thread, so callers can rely
    // on one rule for all results.
    EXPECT_FALSE(o.onMainThread);
    EXPECT_EQ(world.server->requests().size(), before);
}

// Checks that the shared client keeps no per-request state that parallel calls could overwrite.
// Only one of the twelve IDs exists, so a swapped answer shows up as a wrong type.
TEST_F(CloudClientTest, OperationsStartedTogetherKeepTheirOwnRequests)
{
    const std::string token = loggedIn();
    WQDevice d;
    d.setDevID(20005);
    ASSERT_EQ(world.run([&](auto h) { client().bindDevice(d, token, h); }).type, Type::Success);
    // Twelve existence tests from twelve threads at once: each answer must be
    // the one for its own ID.
    std::mutex m;
    // Written by handlers on several threads, so access during the run is guarded by the mutex
    // above.
    std::map<int, Type> answers;
    std::vector<std::thread> threads;
    for (int i = 0; i < 12; ++i)
        threads.emplace_back([&, i] {
            // The index is captured by value, because the loop variable has moved on by the time
            // an answer comes. The map and the mutex are captured by reference and must outlive
            // the handlers.
            client().deviceExist(20000 + i, token, [&, i](Type type, const QString &, const json &) {
                std::lock_guard<std::mutex> lock(m);
                answers[i] = type;
            });
        });
    // Joining only means that all the requests have been started; the answers may still be on
    // their way, hence the wait that follows.
    for (auto &t : threads)
        t.join();
    ASSERT_TRUE(wqtest::waitUntil([&] {
        std::lock_guard<std::mutex> lock(m);
        return answers.size() == 12;
    }, 20s));
    // Device 20005 is the bound one, which is index 5 (20000 + 5). The other eleven IDs must be
    // reported as missing.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(answers[i], i == 5 ? Type::Success : Type::DeviceNotExist) << i;
}

// Captures all log output during a successful login, a list request and a failed login, then
// searches each line for values that must not appear in a log.
TEST_F(CloudClientTest, LogsNoSecret)
{
    // Static because Qt takes the message handler as a plain function pointer. A lambda that
    // captures local variables cannot be converted to one, but static variables can be used
    // without capture.
    static std::mutex linesMutex;
    static std::vector<std::string> lines;
    lines.clear();
    // Turns on all levels of the wq categories, because a message filtered out here would escape
    // the search.
    QLoggingCategory::setFilterRules("wq.*=true");
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
              // Operations log from their own threads too, so lines can arrive at the same time.
              std::lock_guard<std::mutex> lock(linesMutex);
              lines.push_back(m.toStdString());
          });
    const std::string token = loggedIn("13900000077", "Pw-Secret-1");
    world.run([&](auto h) { client().serviceListWithAccessToken(token, h); });
    // The dropped connection makes the second login fail, so messages written on the error path
    // are searched as well.
    world.http->setFault(0, sim::HttpFault::Drop);
    world.run([&](auto h) { client().loginWithUsername("13900000077", "Pw-Secret-1", h); });
    // The former handler is put back before the checks, so nothing logged from here on is added to
    // the lines under test.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules("");
    std::lock_guard<std::mutex> lock(linesMutex);
    // With no captured lines the loop below would pass without having checked anything.
    ASSERT_FALSE(lines.empty());
    // The enciphered password counts as a secret too; the server computes it with its own code
    // from the same plain text.
    const std::string cipher = world.server->encryptPassword("Pw-Secret-1");
    for (const std::string &line : lines) {
        SCOPED_TRACE(line);
        // The word "sign" stands for a logged request body, where it is a parameter name. The
        // search is for plain substrings, so a harmless log text with a word such as "signal"
        // fails as well. An empty token would be found in every line and fail too, so a broken
        // login cannot pass unnoticed.
        for (const std::string &secret : { std::string("Pw-Secret-1"), cipher, token, std::string("sign"),
                 std::string("http://"), std::string(cloudtest::CloudApiWorld::kApiKey), std::string("13900000077") })
            EXPECT_EQ(line.find(secret), std::string::npos) << secret;
    }
}
