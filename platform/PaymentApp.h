// Stand-in for the payment app's app-to-app interface. On the phone the
// application registers its identifier with the payment app's library, asks
// whether the app is installed, and hands a signed payment request over; the
// payment app later opens the application by address with its answer, which
// the library passes to the application delegate.
//
// Here the payment app is whoever listens at the endpoint setting (the
// simulated payment app, a test, or a bridge to a real service): the
// request goes to it as one JSON object POSTed to the endpoint, and its
// answer, {"errCode": N}, comes back to the response handler on the main
// queue, as the phone's library calls the delegate. An exchange that gives
// no such answer (nothing listening, no answer within the time-out, another
// body) comes back as error code -1, as a payment the user never finished.
//
// "Installed" means that an endpoint is set. The endpoint must name a
// loopback address (127.0.0.0/8); another one counts as no payment app.
//
// Every function may be called from any thread; the hand-over runs on a
// worker and the handler on the main queue.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The payment request the application hands over.
struct PayReq {
    std::string partnerId; // the merchant's identifier
    std::string prepayId; // the payment service's prepayment identifier
    std::string package; // "Sign=AppPay"
    std::string nonceStr; // the order's nonce
    uint32_t timeStamp = 0; // seconds since 1970 UTC
    std::string sign; // upper-case hex MD5 of the signed fields
};

struct PaymentAppSettings {
    std::string endpoint; // "http://127.0.0.1:<port>/<path>"; empty: no payment app
    std::chrono::milliseconds timeout { 30000 }; // the whole hand-over, the user's payment included

    static PaymentAppSettings current();
    static void set(const PaymentAppSettings &settings);
    static void reset();
};

// The JSON the payment app receives: appid, partnerid, prepayid, package,
// noncestr, timestamp (a number), sign.
std::string payRequestBody(const std::string &appId, const PayReq &request);
// The error code of the payment app's answer; nothing for anything but a JSON
// object with a whole-number "errCode".
std::optional<int> parsePayAnswer(std::string_view body);

class PaymentApp {
public:
    PaymentApp() = delete;

    // The application's identifier at the payment service, sent with every
    // request; registered once at start.
    static void registerApp(const std::string &appId);
    static std::string registeredAppId();
    // Where answers go: the application delegate's handler of the payment
    // app's answers. An empty handler drops them.
    static void setResponseHandler(std::function<void(int errCode)> handler);

    static bool isInstalled();
    // Hands the request over; false (and nothing sent) when no payment app is
    // installed or no application identifier is registered. The answer
    // comes later through the response handler.
    static bool sendReq(const PayReq &request);
};

} // namespace platform
