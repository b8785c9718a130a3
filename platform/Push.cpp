/*
 * Runs a small HTTP server on a loopback address that takes push deliveries as JSON objects and
 * passes them to the application on the main queue. start() binds the port, then hands the server
 * and its thread to the shared state, and stop() takes both out again. A request is first screened
 * by its head against the token's authorization text and the size limit, and then its body is
 * read, measured and parsed. A port other than 0 is what marks the device as registered.
 */
#include "platform/Push.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/OutsideJson.h"
#include "platform/ThreadName.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <charconv>

#include <atomic>
#include <mutex>
#include <thread>

namespace platform {

namespace {

const char *const kLog = "push";
constexpr size_t kMaxDelivery = kMaxPushDelivery;

std::mutex settingsMutex;
PushSettings settingsValue; // guarded by settingsMutex
std::atomic<int> badgeNumber{0};

bool isLoopback(const std::string &host)
{
    in_addr address{};
    return ::inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// The installation's token: made once, kept for the process.
std::vector<uint8_t> deviceToken()
{
    // A static initialiser runs once, even when several threads arrive together. If the random
    // source fails, the empty result is kept as well, and every later start() in this process
    // reports the failure.
    static const std::vector<uint8_t> token = [] {
        std::vector<uint8_t> bytes(32);
        if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
            bytes.clear();
        return bytes;
    }();
    return token;
}

bool sameText(const std::string &a, const std::string &b)
{
    // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both.
    // Its running time does not depend on where the texts differ, so timing does not tell how much
    // of a guess was right.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void refuse(httplib::Response &response, int status, const char *why)
{
    response.status = status;
    response.set_content(why, "text/plain");
}

// Decides on a request from its head alone, before any of its body is read:
// only a POST to "/push" with this run's token and, where it declares one,
// a length within the limit goes on to the handler.
httplib::Server::HandlerResponse screenRequest(const std::string &authorization, const httplib::Request &request,
                                               httplib::Response &response)
{
    using Outcome = httplib::Server::HandlerResponse;
    if (request.method != "POST" || request.path != "/push") {
        refuse(response, 404, "no such endpoint\n");
        return Outcome::Handled;
    }
    if (!sameText(request.get_header_value("Authorization"), authorization)) {
        refuse(response, 403, "not this installation's push service\n");
        return Outcome::Handled;
    }
    // Searched for rather than compared, since a boundary parameter normally follows the type.
    if (request.get_header_value("Content-Type").find("multipart") != std::string::npos) {
        refuse(response, 415, "not a JSON object\n");
        return Outcome::Handled;
    }
    // A chunked request declares no length and passes here; the handler counts its bytes while
    // reading.
    if (request.has_header("Content-Length")) {
        const std::string text = request.get_header_value("Content-Length");
        size_t length = 0;
        // The whole text must be one unsigned number: "12abc" stops before the end, "-1" does not
        // parse and a number too big for size_t sets an error. Each is refused like a length over
        // the limit.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size() || length > kMaxDelivery) {
            refuse(response, 413, "delivery too large\n");
            return Outcome::Handled;
        }
    }
    // Unhandled lets the server go on to its routes; Handled sends the response as it stands.
    return Outcome::Unhandled;
}

} // namespace

std::string pushTokenText(const std::vector<uint8_t> &token)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(token.size() * 2);
    for (uint8_t byte : token) {
        // The high half comes first: 0x3f gives "3" and then "f". A token of 32 bytes becomes 64
        // characters.
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0f]);
    }
    return text;
}

std::string pushAuthorization(const std::vector<uint8_t> &token)
{
    return "Bearer " + pushTokenText(token);
}

PushSettings PushSettings::current()
{
    std::lock_guard lock(settingsMutex);
    return settingsValue;
}

void PushSettings::set(const PushSettings &settings)
{
    std::lock_guard lock(settingsMutex);
    settingsValue = settings;
}

void PushSettings::reset()
{
    set(PushSettings{});
}

// Checks the size itself, so callers other than the endpoint get the same limit. An array or a
// bare value is refused even though it is valid JSON.
std::optional<nlohmann::json> parsePushDelivery(std::string_view body)
{
    if (body.empty() || body.size() > kMaxDelivery)
        return std::nullopt;
    nlohmann::json value = parseOutsideJson(body);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    return value;
}

struct Push::State {
    std::mutex mutex;
    std::unique_ptr<httplib::Server> server; // guarded by mutex
    std::thread thread; // guarded by mutex
    // Atomic so that isRegistered() and port() can read it without the mutex; 0 means that nothing
    // is registered.
    std::atomic<uint16_t> port{0};
    std::string host; // guarded by mutex; where the endpoint listens
    int64_t accessId = 0; // guarded by mutex
    std::string accessKey; // guarded by mutex; never logged

    // Safe to repeat: a second call finds both members empty and does nothing.
    void stop()
    {
        std::unique_ptr<httplib::Server> old;
        std::thread oldThread;
        {
            std::lock_guard lock(mutex);
            // Both are moved out under the lock, and the waiting is done after it is released, so
            // endpoint() is not held up while the thread ends.
            old = std::move(server);
            oldThread = std::move(thread);
            port = 0;
        }
        // The server must be stopped before the join, since the thread stays in its listening loop
        // until then. The server object lives to the end of this function, after the join, because
        // the thread uses it through a plain pointer.
        if (old)
            old->stop();
        if (oldThread.joinable())
            oldThread.join();
    }
};

Push::Push() : state_(std::make_shared<State>()) {}

Push::~Push()
{
    state_->stop();
}

Push &Push::shared()
{
    static Push push;
    return push;
}

bool Push::start(int64_t accessId, const std::string &accessKey, Handlers handlers)
{
    // The former endpoint goes first, so that a fixed port is free to be bound again. A start that
    // fails therefore leaves the device unregistered.
    state_->stop();
    const PushSettings settings = PushSettings::current();
    // Returns false so that each failing step can end with "return fail(...)". The error handler
    // is queued, so it does not run inside start() itself.
    auto fail = [&handlers](const std::string &reason) {
        log::warning(kLog, "no push registration: " + reason);
        if (handlers.onTokenError)
            Dispatch::mainAsync([h = handlers.onTokenError, reason] { h(reason); });
        return false;
    };
    if (!isLoopback(settings.host))
        return fail("the push endpoint must be a loopback address");
    const std::vector<uint8_t> token = deviceToken();
    if (token.empty())
        return fail("no random bytes for a device token");

    auto server = std::make_unique<httplib::Server>();
    // One request a connection: nothing of a refused request's body is read
    // as a next request.
    server->set_keep_alive_max_count(1);
    // The library's own limit on a body; the handler below still counts what it collects.
    server->set_payload_max_length(kMaxDelivery);
    server->set_pre_routing_handler(
        [authorization = pushAuthorization(token)](const httplib::Request &request, httplib::Response &response) {
            return screenRequest(authorization, request, response);
        });
    auto onNotification = handlers.onRemoteNotification;
    server->Post("/push", [onNotification](const httplib::Request &, httplib::Response &response,
                                           const httplib::ContentReader &reader) {
        std::string body;
        bool tooLarge = false;
        reader([&](const char *data, size_t length) {
            // Tested before the append, so body never grows past the limit, whatever the size of
            // the pieces.
            if (body.size() + length > kMaxDelivery) {
                tooLarge = true;
                return false; // stop reading here
            }
            body.append(data, length);
            return true;
        });
        if (tooLarge) {
            refuse(response, 413, "delivery too large\n");
            return;
        }
        const auto userInfo = parsePushDelivery(body);
        if (!userInfo) {
            response.status = 400;
            response.set_content("not a JSON object\n", "text/plain");
            return;
        }
        // The task gets its own copy of the object. The "ok" tells that the delivery was accepted,
        // not that the application has handled it.
        if (onNotification)
            Dispatch::mainAsync([onNotification, info = *userInfo] { onNotification(info); });
        response.set_content("ok\n", "text/plain");
    });
    // Port 0 lets the system choose a free port. bind_to_port answers with true or false, so its
    // failure is turned into -1 to share the test below. Binding here, before the thread starts,
    // lets start() return the failure to its caller.
    const int port = settings.port == 0 ? server->bind_to_any_port(settings.host)
                                        : (server->bind_to_port(settings.host, settings.port) ? settings.port : -1);
    if (port <= 0)
        return fail("the push endpoint cannot listen");
    {
        // The server, its thread, the host and the port are set under one lock, so endpoint() does
        // not combine a new port with an old host.
        std::lock_guard lock(state_->mutex);
        state_->accessId = accessId;
        state_->accessKey = accessKey;
        state_->host = settings.host;
        // The thread needs a plain pointer because ownership moves into the state; stop() joins
        // the thread before it destroys the server.
        httplib::Server *raw = server.get();
        state_->server = std::move(server);
        // The connection pool's threads start from this one and carry its name.
        state_->thread = std::thread([raw] {
            platform::nameThisThread("wq-push");
            // Blocks this thread until stop() ends the server.
            raw->listen_after_bind();
        });
        state_->port = static_cast<uint16_t>(port);
    }
    log::info(kLog, "push endpoint on loopback port " + std::to_string(port));
    // Queued after the port is set, so the handler can already ask for the endpoint unless it has
    // been stopped meanwhile.
    if (handlers.onToken)
        Dispatch::mainAsync([h = handlers.onToken, token] { h(token); });
    return true;
}

void Push::unregisterDevice()
{
    state_->stop();
}

bool Push::isRegistered() const
{
    return state_->port.load() != 0;
}

uint16_t Push::port() const
{
    return state_->port.load();
}

std::string Push::endpoint() const
{
    std::lock_guard lock(state_->mutex);
    const uint16_t port = state_->port.load();
    if (port == 0)
        return {};
    return "http://" + state_->host + ":" + std::to_string(port) + "/push";
}

void Push::setApplicationIconBadgeNumber(int number)
{
    // A negative number counts as 0, so the stored badge is never below zero.
    badgeNumber = number < 0 ? 0 : number;
}

int Push::applicationIconBadgeNumber()
{
    return badgeNumber.load();
}

} // namespace platform
