// Payment app stand-in; see PaymentApp.h.
#include "platform/PaymentApp.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/OutsideJson.h"

#include <QUrl>

#include <arpa/inet.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <mutex>

namespace platform {

namespace {

const char *const kLog = "payment";

struct Shared {
    std::mutex mutex;
    PaymentAppSettings settings; // guarded by mutex
    std::string appId; // guarded by mutex
    // Held through a shared pointer so that deliver() can take a reference under the mutex and
    // make the call after releasing it.
    std::shared_ptr<const std::function<void(int)>> handler; // guarded by mutex
};

Shared &shared()
{
    static Shared s;
    return s;
}

bool isLoopback(const std::string &host)
{
    in_addr address {};
    return ::inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// The endpoint as host, port and path; nothing unless it is plain HTTP to a
// loopback address.
struct Target {
    std::string host;
    int port = 80;
    std::string path;
};

// Both isInstalled() and sendReq() decide through this function, so they agree on which endpoints
// count. An empty endpoint has no "http" scheme and gives nothing.
std::optional<Target> targetOf(const std::string &endpoint)
{
    const QUrl url(QString::fromStdString(endpoint), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || !isLoopback(url.host().toStdString()))
        return std::nullopt;
    // The path is settled before it becomes a std::string: a literal written
    // over a string just filled from another one looked to g++ 12, once both
    // assignments were inlined, like an overlapping copy (-Wrestrict).
    QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    Target t;
    t.host = url.host().toStdString();
    t.port = url.port(80);
    t.path = path.toStdString();
    return t;
}

// The handler is looked up when the task runs on the main queue, not when the answer arrives, so
// one installed in between gets the answer. The call is made after the lock is released, because a
// handler that calls setResponseHandler() would otherwise block on the same mutex.
void deliver(int errCode)
{
    Dispatch::mainAsync([errCode] {
        std::shared_ptr<const std::function<void(int)>> handler;
        {
            std::lock_guard lock(shared().mutex);
            handler = shared().handler;
        }
        if (handler && *handler)
            (*handler)(errCode);
    });
}

} // namespace

PaymentAppSettings PaymentAppSettings::current()
{
    std::lock_guard lock(shared().mutex);
    return shared().settings;
}

void PaymentAppSettings::set(const PaymentAppSettings &settings)
{
    std::lock_guard lock(shared().mutex);
    shared().settings = settings;
}

void PaymentAppSettings::reset()
{
    set(PaymentAppSettings {});
}

std::string payRequestBody(const std::string &appId, const PayReq &request)
{
    const nlohmann::json body {
        { "appid", appId },
        { "partnerid", request.partnerId },
        { "prepayid", request.prepayId },
        { "package", request.package },
        { "noncestr", request.nonceStr },
        { "timestamp", request.timeStamp },
        { "sign", request.sign },
    };
    // With the default error handler dump() throws on text that is not valid UTF-8; here the bad
    // bytes become replacement characters.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<int> parsePayAnswer(std::string_view body)
{
    const nlohmann::json doc = parseOutsideJson(body);
    if (doc.is_discarded() || !doc.is_object())
        return std::nullopt;
    const auto code = doc.find("errCode");
    // A code written as "0" or 0.0 is not an integer to the parser and gives nothing.
    if (code == doc.end() || !code->is_number_integer())
        return std::nullopt;
    // Read wide and then checked, so that 3000000000, which is above the int32 maximum of
    // 2147483647, is refused instead of being cut to another number.
    const auto value = code->get<int64_t>();
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return int(value);
}

void PaymentApp::registerApp(const std::string &appId)
{
    std::lock_guard lock(shared().mutex);
    shared().appId = appId;
}

std::string PaymentApp::registeredAppId()
{
    std::lock_guard lock(shared().mutex);
    return shared().appId;
}

void PaymentApp::setResponseHandler(std::function<void(int errCode)> handler)
{
    // An empty function is still stored behind a non-null pointer, which is why deliver() tests
    // both the pointer and the function.
    auto held = std::make_shared<const std::function<void(int)>>(std::move(handler));
    std::lock_guard lock(shared().mutex);
    shared().handler = std::move(held);
}

bool PaymentApp::isInstalled()
{
    return targetOf(PaymentAppSettings::current().endpoint).has_value();
}

bool PaymentApp::sendReq(const PayReq &request)
{
    // One copy supplies both the endpoint and the time-out, so a change of settings during the
    // call cannot mix old and new values.
    const PaymentAppSettings settings = PaymentAppSettings::current();
    const auto target = targetOf(settings.endpoint);
    const std::string appId = registeredAppId();
    if (!target || appId.empty())
        return false;
    std::string body = payRequestBody(appId, request);
    // The task owns copies of what it needs, since this function returns before the exchange is
    // over. The result tells about queueing the task, not about the payment.
    return Dispatch::globalAsync([target = *target, body = std::move(body), timeout = settings.timeout] {
        httplib::Client client(target.host, target.port);
        // The client takes whole seconds and the remaining microseconds: 1500 ms becomes 1 s and
        // 500000 µs.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(timeout - seconds);
        client.set_connection_timeout(seconds.count(), micros.count());
        client.set_read_timeout(seconds.count(), micros.count());
        client.set_write_timeout(seconds.count(), micros.count());
        const auto result = client.Post(target.path, body, "application/json");
        std::optional<int> code;
        // A transport failure, another status and an unreadable body leave the code empty, and the
        // handler then gets -1, so each queued request is followed by one deliver().
        if (result && result->status == 200)
            code = parsePayAnswer(result->body);
        if (!code)
            log::warning(kLog, "the payment app gave no answer");
        deliver(code.value_or(-1));
    });
}

} // namespace platform
