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

// Reads the body of a delivery: a JSON object of at most 64 KiB. nullopt for
// anything else.
std::optional<nlohmann::json> parsePushDelivery(std::string_view body);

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
