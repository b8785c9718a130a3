// The shop's "PayMe" messages and payment requests: messages enciphered by
// the openssl tool read to their orders, the sign against openssl's MD5,
// malformed messages refused, and the hand-over to the simulated payment app
// with its answer coming back as "ORDER_PAY_NOTIFICATION".
#include "app/alarms/PushRegistration.h"
#include "app/cloud/PayMeMessage.h"
#include "app/shell/AppDelegate.h"
#include "WQSDK/connect/SdkSettings.h"
#include "platform/JsonNesting.h"
#include "platform/NotificationCenter.h"
#include "platform/PaymentApp.h"
#include "sim/HttpServer.h"
#include "sim/PaymentAppServer.h"
#include "tests/app/widgets/WidgetTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using nlohmann::json;
using widgetstest::runTool;

namespace {

// Hex of the key text's bytes, zero-padded (or cut) to size bytes.
QString keyHex(const std::string &key, size_t size)
{
    // Cutting first keeps the padding length from going negative. The 14 bytes of "shopaeskey2016"
    // get two zero bytes for AES and become 32 hex digits.
    QByteArray bytes = QByteArray::fromStdString(key).left(qsizetype(size));
    bytes.append(QByteArray(qsizetype(size) - bytes.size(), '\0'));
    return QString::fromLatin1(bytes.toHex());
}

// openssl enc of the plain text: AES-128-ECB as hex, or triple-DES-CBC as
// Base64.
std::string opensslCipher(bool aes, const std::string &plain, const std::string &key)
{
    // With -K openssl uses the given bytes as the key itself and derives nothing from a password.
    // The sizes are 16 bytes for AES-128 and 24 for triple-DES.
    QStringList args { QStringLiteral("enc"), aes ? QStringLiteral("-aes-128-ecb") : QStringLiteral("-des-ede3-cbc"),
        QStringLiteral("-nosalt"), QStringLiteral("-K"), keyHex(key, aes ? 16 : 24) };
    // ECB takes no initial vector, CBC does. It is read from the SDK settings and fitted to the 8
    // bytes of a DES block.
    if (!aes)
        args << QStringLiteral("-iv") << keyHex(SdkSettings::current().tripleDesIV, 8);
    const auto tool = runTool(QStringLiteral("openssl"), args, QByteArray::fromStdString(plain));
    // These are EXPECT checks because the ASSERT forms return without a value and do not compile
    // in a function that returns a string.
    EXPECT_TRUE(tool.ran);
    EXPECT_EQ(tool.exitCode, 0);
    // The two ciphers also differ in their text form: upper-case hex for AES, Base64 for
    // triple-DES.
    return aes ? tool.out.toHex().toUpper().toStdString() : tool.out.toBase64().toStdString();
}

// Adds the outer layer of a message, the Base64 of its JSON text. The cipher text inside has its
// own encoding already.
std::string messageBody(const json &message)
{
    return QByteArray::fromStdString(message.dump()).toBase64().toStdString();
}

// Builds the shape that readMessage accepts: an array whose first three elements each carry one
// entry, in the order type, key, str.
json threeObjects(const std::string &type, const std::string &key, const std::string &str)
{
    return json::array({ { { "type", type } }, { { "key", key } }, { { "str", str } } });
}

} // namespace

TEST(PayMeMessage, OpensslCiphersReadToTheOrder)
{
    // The order has a field more than the two that are read, so unknown entries in it must not
    // lead to a refusal.
    const std::string order = R"({"prepay_id":"wx201612160001","nonce_str":"5K8264ILTKCH16CQ","total_fee":990})";
    const struct {
        const char *type;
        bool aes;
        const char *key;
    } cases[] = {
        { "0", true, "shopaeskey2016" }, // short AES key, zero-padded
        { "0", true, "0123456789abcdef" }, // a full 16 bytes
        { "1", false, "shop-des-key-0123456789ab" }, // 3DES takes the first 24 bytes
        { "2", false, "123456789012345678901234" }, // any type but "0" is triple-DES
        { "des", false, "short-key" }, // a shorter key, zero-padded
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.key);
        // Extra elements after the third and line breaks in the Base64 change nothing.
        json message = threeObjects(c.type, c.key, opensslCipher(c.aes, order, c.key));
        message.push_back("ignored");
        std::string body = messageBody(message);
        // Puts the line break into the middle of the finished Base64, where a decoder that stops
        // at foreign characters would lose the second half.
        body.insert(body.size() / 2, "\r\n");
        // Starts with a wrong reason on purpose: the None expected below shows that a successful
        // read also writes it.
        payme::Refusal why = payme::Refusal::MissingKey;
        const auto read = payme::readMessage(body, &why);
        ASSERT_TRUE(read.has_value()) << payme::refusalName(why);
        EXPECT_EQ(why, payme::Refusal::None);
        EXPECT_EQ(read->prepayId, "wx201612160001");
        EXPECT_EQ(read->nonceStr, "5K8264ILTKCH16CQ");
    }
}

TEST(PayMeMessage, MalformedMessagesGiveNoOrder)
{
    const std::string key = "shopaeskey2016";
    // A cipher text that reads well with this key, so in the cases that use it the refusal comes
    // from the one thing changed around it.
    const std::string good = opensslCipher(true, R"({"prepay_id":"p","nonce_str":"n"})", key);
    // The cases follow the reading from the outside in: Base64, three objects, their entries, the
    // cipher, then the order. In the cut-off case the Base64 of "x" with its quotes, Ingi, becomes
    // Ing=, which decodes to an opening quote and an x, so the Base64 is fine and the JSON is not.
    const struct {
        const char *what;
        std::string body;
        payme::Refusal why;
    } cases[] = {
        { "empty", "", payme::Refusal::NotBase64 },
        { "no Base64 characters", "%%%***", payme::Refusal::NotBase64 },
        { "cut-off JSON", messageBody(json("x")).substr(0, 3) + "=", payme::Refusal::NotThreeObjects },
        { "plain text", QByteArray("hello there").toBase64().toStdString(), payme::Refusal::NotThreeObjects },
        { "an object", messageBody(json { { "type", "0" } }), payme::Refusal::NotThreeObjects },
        { "two objects", messageBody(json::array({ { { "type", "0" } }, { { "key", key } } })),
            payme::Refusal::NotThreeObjects },
        { "a text among them", messageBody(json::array({ { { "type", "0" } }, "key", { { "str", good } } })),
            payme::Refusal::NotThreeObjects },
        { "no type", messageBody(json::array({ json::object(), { { "key", key } }, { { "str", good } } })),
            payme::Refusal::MissingKey },
        { "key in the wrong element",
            messageBody(json::array({ { { "type", "0" } }, { { "kee", key } }, { { "str", good } } })),
            payme::Refusal::MissingKey },
        { "str a number", messageBody(json::array({ { { "type", "0" } }, { { "key", key } }, { { "str", 5 } } })),
            payme::Refusal::MissingKey },
        { "wrong AES key", messageBody(threeObjects("0", "another-key", good)), payme::Refusal::Undecipherable },
        { "3DES text not Base64", messageBody(threeObjects("1", key, "***")), payme::Refusal::Undecipherable },
        { "AES of no JSON", messageBody(threeObjects("0", key, opensslCipher(true, "not json", key))),
            payme::Refusal::OrderNotObject },
        { "AES of an array", messageBody(threeObjects("0", key, opensslCipher(true, "[1,2]", key))),
            payme::Refusal::OrderNotObject },
        { "order without nonce",
            messageBody(threeObjects("0", key, opensslCipher(true, R"({"prepay_id":"p"})", key))),
            payme::Refusal::OrderIncomplete },
        { "prepay id a number",
            messageBody(threeObjects("0", key, opensslCipher(true, R"({"prepay_id":1,"nonce_str":"n"})", key))),
            payme::Refusal::OrderIncomplete },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Set to None for each case, so a reason left by the case before cannot pass for this
        // one's.
        payme::Refusal why = payme::Refusal::None;
        EXPECT_FALSE(payme::readMessage(c.body, &why).has_value());
        EXPECT_EQ(why, c.why) << payme::refusalName(why);
    }
}

// The message and the order in it are each read as outside JSON: nested
// past the bound, however deep, they are no JSON; at the bound they read.
TEST(PayMeMessage, PartsNestedPastTheJsonBoundGiveNoOrder)
{
    const std::string key = "shopaeskey2016";
    const std::string order = R"({"prepay_id":"p","nonce_str":"n"})";
    // Takes text as it is, unlike messageBody, because the deepened message is already JSON text
    // and must not go through a JSON value here.
    const auto base64 = [](const std::string &text) { return QByteArray::fromStdString(text).toBase64().toStdString(); };
    // The bound itself, one level more, and a depth far beyond it. Only the first may be read.
    for (const size_t levels : { wire::kMaxJsonNesting, wire::kMaxJsonNesting + 1, size_t(100000) }) {
        SCOPED_TRACE(levels);
        const bool read = levels <= wire::kMaxJsonNesting;
        payme::Refusal why = payme::Refusal::None;
        // Here the outer message is too deep, so the reading stops before any key or cipher is
        // looked at and gives NotThreeObjects.
        const std::string deepMessage
            = sim::deepenJson(threeObjects("0", key, opensslCipher(true, order, key)).dump(), levels);
        EXPECT_EQ(payme::readMessage(base64(deepMessage), &why).has_value(), read);
        EXPECT_EQ(why, read ? payme::Refusal::None : payme::Refusal::NotThreeObjects) << payme::refusalName(why);
        // Now the message is shallow and the depth lies inside the cipher text. It deciphers well
        // and fails only at the order, hence the other reason.
        const std::string deepOrder = opensslCipher(true, sim::deepenJson(order, levels), key);
        EXPECT_EQ(payme::readMessage(messageBody(threeObjects("0", key, deepOrder)), &why).has_value(), read);
        EXPECT_EQ(why, read ? payme::Refusal::None : payme::Refusal::OrderNotObject) << payme::refusalName(why);
        // The payment app's answer is held to the same bound, and a read at the bound must still
        // find the code 0.
        EXPECT_EQ(platform::parsePayAnswer(sim::deepenJson(R"({"errCode":0})", levels)), read ? std::optional(0) : std::nullopt);
    }
}

TEST(PayMeMessage, SignIsOpensslMd5UpperCaseAndCoversEveryField)
{
    payme::Order order { "wx201612160001", "5K8264ILTKCH16CQ" };
    const platform::PayReq request = payme::paymentRequest(order, "1900000109", 1481932800u);
    EXPECT_EQ(request.partnerId, "1900000109");
    EXPECT_EQ(request.prepayId, "wx201612160001");
    EXPECT_EQ(request.package, "Sign=AppPay");
    EXPECT_EQ(request.nonceStr, "5K8264ILTKCH16CQ");
    EXPECT_EQ(request.timeStamp, 1481932800u);
    // paymentRequest leaves the sign empty. The caller works it out from the filled request and
    // puts it in, as signedRequest does below.
    EXPECT_TRUE(request.sign.empty());

    const std::string appId = "wqclient-pay";
    const std::string spKey = "8934e7d15453e97507ef794cf7b0519d";
    const std::string sign = payme::signSet(request, appId, "1481932800", spKey);
    // The text written out by hand: the names in alphabetical order, the key last, and the values
    // unescaped, as the second equals sign in the package shows.
    const QByteArray text = "appid=wqclient-pay&noncestr=5K8264ILTKCH16CQ&package=Sign=AppPay&partnerid=1900000109"
                            "&prepayid=wx201612160001&timestamp=1481932800&key=8934e7d15453e97507ef794cf7b0519d";
    const auto tool = runTool(QStringLiteral("openssl"), { QStringLiteral("dgst"), QStringLiteral("-md5"), QStringLiteral("-r") }, text);
    ASSERT_TRUE(tool.ran);
    ASSERT_EQ(tool.exitCode, 0);
    // With -r openssl prints the digest first, so the first 32 characters are the 128 bits of the
    // MD5 in hex. It prints them in lower case, which is why they are raised here.
    EXPECT_EQ(sign, tool.out.left(32).toUpper().toStdString());
    // The simulated payment app works out the sign by its own code. It must agree, or the exchange
    // tests further down would fail on good requests.
    EXPECT_EQ(sign, sim::PaymentAppServer::expectedSign(appId, request.nonceStr, request.partnerId,
                        request.prepayId, "1481932800", spKey));

    // Every field of the request, the identifier and the key change it.
    auto changed = request;
    // Starts with the unchanged sign, so each variant is compared with it as well as with the
    // others.
    std::vector<std::string> signs { sign };
    changed.nonceStr += "x";
    signs.push_back(payme::signSet(changed, appId, "1481932800", spKey));
    // Goes back to the original before each change, so that every variant differs from it in one
    // thing only.
    changed = request;
    changed.prepayId += "x";
    signs.push_back(payme::signSet(changed, appId, "1481932800", spKey));
    changed = request;
    changed.partnerId += "x";
    signs.push_back(payme::signSet(changed, appId, "1481932800", spKey));
    // The time is signed from the text argument, not from the request's number, so it is changed
    // there.
    signs.push_back(payme::signSet(request, appId, "1481932801", spKey));
    signs.push_back(payme::signSet(request, appId + "x", "1481932800", spKey));
    signs.push_back(payme::signSet(request, appId, "1481932800", spKey + "x"));
    for (size_t i = 0; i < signs.size(); ++i) {
        EXPECT_EQ(signs[i].size(), 32u);
        EXPECT_EQ(QString::fromStdString(signs[i]).toUpper().toStdString(), signs[i]);
        // Taking only j below i compares each pair once and never a sign with itself.
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(signs[i], signs[j]) << i << " " << j;
    }
}

namespace {

// The payment app stand-in on loopback, the client's payment app pointed at
// it, and the answers as the application delegate posts them.
class PaymentAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        stub = std::make_shared<sim::PaymentAppServer>();
        http = std::make_unique<sim::HttpServer>(stub->handler(), "payapp");
        // The server has to run before the endpoint is put together below, because that needs its
        // port. A failure here keeps the test body from running.
        ASSERT_TRUE(http->start({ "127.0.0.1" }));
        platform::PaymentAppSettings s;
        s.endpoint = "http://127.0.0.1:" + std::to_string(http->port()) + "/pay";
        platform::PaymentAppSettings::set(s);
        platform::PaymentApp::registerApp(stub->settings().appId);
        // An answer travels from the payment app to this handler, on to the application delegate,
        // and back as a notification whose text the observer below collects in results.
        platform::PaymentApp::setResponseHandler([](int code) { AppDelegate::onResp(code); });
        token = platform::NotificationCenter::defaultCenter().addObserver(PushRegistration::kOrderPay,
            [this](const platform::Notification &n) { results.push_back(std::any_cast<std::string>(n.object)); });
    }
    void TearDown() override
    {
        // Endpoint, identifier and handler are set through static calls and outlive the fixture,
        // so they are put back here for the tests that follow.
        platform::PaymentAppSettings::reset();
        platform::PaymentApp::registerApp({});
        platform::PaymentApp::setResponseHandler({});
    }

    platform::PayReq signedRequest(const std::string &spKey, uint32_t timeStamp = 1481932800u)
    {
        platform::PayReq r = payme::paymentRequest({ "wx1", "nonce1" }, stub->settings().mchId, timeStamp);
        r.sign = payme::signSet(r, stub->settings().appId, std::to_string(timeStamp), spKey);
        return r;
    }

    std::shared_ptr<sim::PaymentAppServer> stub;
    std::unique_ptr<sim::HttpServer> http;
    platform::NotificationCenter::Token token;
    // One entry per answer, in order of arrival. It is never cleared within a test, so the waits
    // below count 1, 2, 3.
    std::vector<std::string> results;
};

} // namespace

TEST_F(PaymentAppTest, AnswersComeBackAsOrderPayNotification)
{
    ASSERT_TRUE(platform::PaymentApp::isInstalled());
    const std::string key = stub->settings().spKey;
    // True means only that the request was handed over. The answer comes later, so the test waits
    // for it.
    ASSERT_TRUE(platform::PaymentApp::sendReq(signedRequest(key)));
    ASSERT_TRUE(wqtest::waitUntil([&] { return results.size() == 1; }));
    EXPECT_EQ(results.back(), "success");

    // The stand-in set to fail, then a request signed with another key.
    auto s = stub->settings();
    s.pay = false;
    stub->set(s);
    ASSERT_TRUE(platform::PaymentApp::sendReq(signedRequest(key)));
    ASSERT_TRUE(wqtest::waitUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results.back(), "fail");
    // Payment is allowed again, so the next failure can come only from the wrong sign.
    s.pay = true;
    stub->set(s);
    // The client takes a badly signed request like any other; the wrong key shows only in the
    // answer.
    ASSERT_TRUE(platform::PaymentApp::sendReq(signedRequest(key + "x")));
    ASSERT_TRUE(wqtest::waitUntil([&] { return results.size() == 3; }));
    EXPECT_EQ(results.back(), "fail");

    const auto seen = stub->requests();
    // The size must be certain before the entries are indexed below.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].signOk);
    EXPECT_TRUE(seen[1].signOk);
    EXPECT_FALSE(seen[2].signOk);
    EXPECT_EQ(seen[0].body.at("appid"), stub->settings().appId);
    EXPECT_EQ(seen[0].body.at("timestamp"), 1481932800u);
    // Searches the whole body: the sign made with the key is sent, the key itself is not.
    EXPECT_FALSE(seen[0].body.dump().find(key) != std::string::npos) << "the merchant key never travels";
}

TEST_F(PaymentAppTest, NoPaymentAppTakesNothing)
{
    const std::string key = stub->settings().spKey;
    // Nothing listening: the hand-over is taken, the answer is a failure.
    http->stop();
    // The settings still name a usable endpoint, so the request is taken and the failed connection
    // is reported as an answer.
    ASSERT_TRUE(platform::PaymentApp::sendReq(signedRequest(key)));
    ASSERT_TRUE(wqtest::waitUntil([&] { return results.size() == 1; }));
    EXPECT_EQ(results.back(), "fail");

    // None of these counts as an installed payment app: no endpoint, a host other than loopback,
    // https in place of http, and text that is no URL. In each case sendReq itself returns false.
    for (const char *endpoint : { "", "http://192.0.2.1:9/pay", "https://127.0.0.1:9/pay", "not a url" }) {
        SCOPED_TRACE(endpoint);
        platform::PaymentAppSettings s;
        s.endpoint = endpoint;
        platform::PaymentAppSettings::set(s);
        EXPECT_FALSE(platform::PaymentApp::isInstalled());
        EXPECT_FALSE(platform::PaymentApp::sendReq(signedRequest(key)));
    }
    // No identifier registered: nothing is handed over either.
    platform::PaymentAppSettings s;
    // The endpoint has an accepted form again, which leaves the missing identifier as the only
    // reason for the refusal.
    s.endpoint = "http://127.0.0.1:9/pay";
    platform::PaymentAppSettings::set(s);
    platform::PaymentApp::registerApp({});
    EXPECT_FALSE(platform::PaymentApp::sendReq(signedRequest(key)));
    // Still only the answer from the first hand-over: a refused request returns false and posts no
    // notification.
    EXPECT_EQ(results.size(), 1u);
}

TEST(PaymentAppAnswer, ReadsOnlyAWholeErrCode)
{
    EXPECT_EQ(platform::parsePayAnswer(R"({"errCode":0})"), 0);
    // Negative codes are valid answers, and entries beside errCode are ignored.
    EXPECT_EQ(platform::parsePayAnswer(R"({"errCode":-2,"errStr":"cancelled"})"), -2);
    // A code must be a JSON integer that fits: 9999999999 is above 2147483647 and is refused
    // instead of being wrapped, and neither a quoted "0" nor 0.5 is converted.
    for (const char *body : { "", "[]", "{}", R"({"errCode":"0"})", R"({"errCode":0.5})", R"({"errCode":9999999999})", "{" })
        EXPECT_FALSE(platform::parsePayAnswer(body).has_value()) << body;
}
