// Stand-in for the phone's push service. Instead of a vendor library it
// listens on a loopback HTTP endpoint: whoever plays the push service (the
// simulated alarm server, a test, or a bridge to a real service) POSTs the
// notification's user-info object as a JSON object to "/push" and it is
// handed to the registered handler on the main queue, as the system hands a
// remote notification to the application.
//
// start() gives the installation its device token (32 random bytes, made
// once per process) on the main queue, as the system does after a
// registration for remote notifications; unregisterDevice() closes the
// endpoint. The application icon's badge number lives here too.
//
// Only the holder of this run's device token may deliver: the registration
// hands it (as the client id, lower-case hex) to the alarm server, which
// sends it back with each delivery as "Authorization: Bearer <client id>".
// Any other local process is refused before its body is read. A body is at
// most 64 KiB: a larger declared Content-Length is refused before any of the
// body is read, and a body without one (chunked, or up to the connection's
// end) is read only up to the limit. Every connection carries one request.
//
// The endpoint binds only loopback addresses (PushSettings); a host outside
// 127.0.0.0/8 is refused. Every function may be called from any thread; the
// handlers run on the main queue.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct PushSettings {
    std::string host = "127.0.0.1"; // loopback only
    uint16_t port = 0; // 0: a free port (Push::port() tells which)

    static PushSettings current();
    static void set(const PushSettings &settings);
    static void reset();
};

// The largest body of a delivery.
constexpr size_t kMaxPushDelivery = 64 * 1024;

// Reads the body of a delivery: a JSON object of at most 64 KiB. nullopt for
// anything else.
std::optional<nlohmann::json> parsePushDelivery(std::string_view body);

// The token as text: the two hex digits of each byte, lower case.
std::string pushTokenText(const std::vector<uint8_t> &token);
// The value of the Authorization header a delivery must carry for the token.
std::string pushAuthorization(const std::vector<uint8_t> &token);

class Push {
public:
    struct Handlers {
        std::function<void(const std::vector<uint8_t> &token)> onToken;
        std::function<void(const std::string &reason)> onTokenError;
        std::function<void(const nlohmann::json &userInfo)> onRemoteNotification;
    };

    static Push &shared();

    // Starts the endpoint for the application with the push service's access
    // id and key (kept for the registration, never logged) and delivers the
    // token, or the reason why there is none, to the handlers. A running
    // endpoint is restarted with the new handlers.
    bool start(int64_t accessId, const std::string &accessKey, Handlers handlers);
    // Stops the endpoint: no further notifications are delivered.
    void unregisterDevice();
    bool isRegistered() const;
    // The port the endpoint listens on; 0 while stopped.
    uint16_t port() const;
    // Where deliveries go ("http://127.0.0.1:<port>/push"), handed to the
    // alarm server with the phone's registration so that it can push, as a
    // push service knows its devices; empty while stopped.
    std::string endpoint() const;

    static void setApplicationIconBadgeNumber(int number);
    static int applicationIconBadgeNumber();

    Push();
    ~Push();
    Push(const Push &) = delete;
    Push &operator=(const Push &) = delete;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace platform
