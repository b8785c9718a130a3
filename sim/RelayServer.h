// A simulated relay ("MR") server: on its login port it logs a device in on
// behalf of a simulated camera (1167 with the device's relay domain -> 1168
// with the same-network flag, the device's addresses and port, or a refusal
// sub-code) and closes; on its online-check port it answers 172 with 272
// (online state 1 or 0, alarm byte, firmware-update byte 2 when an update is
// offered). A test scripts refusals, the same-network flag, the reported
// addresses and an answer about another device; splitting a reply is the
// server's Behaviour (sim/Behaviour.h).
//
// Made by the fleet's "relay" and "relay-online" roles or by a test; the
// handlers run on connection threads and keep the shared state alive.
// setScript() may be called from any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/CameraLogin.h"
#include "sim/CameraModel.h"
#include "sim/Connection.h"
#include "sim/LoginCipher.h"
#include "sim/TcpServer.h"

namespace sim {

// A device the relay can reach: its model and where it listens.
struct RelayRoute {
    std::shared_ptr<CameraModel> camera;
    std::string address;   // reported as the device's public and LAN address
    uint16_t port = 0;     // reported as the device's port
};
using RouteLookup = std::function<std::optional<RelayRoute>(int32_t deviceId)>;

struct RelayScript {
    bool sameLan = false;                    // byte 25 of a login answer
    std::optional<int32_t> refuseSubCode;    // refuse every login (status 2002) with this sub-code
    std::optional<int32_t> answerDeviceId;   // name this device in every answer instead
    std::optional<std::string> publicAddress; // reported instead of the route's address
    std::optional<std::string> lanAddress;
    std::optional<int32_t> port;             // reported instead of the route's port
};

class RelayServer {
public:
    explicit RelayServer(RouteLookup routes, LoginPeerKeys keys = {});

    void setScript(const RelayScript &script);
    RelayScript script() const;

    // The login port: 1167 is answered and the connection closed; other
    // requests go to otherRequests (relayed streams and commands).
    TcpServer::Handler loginHandler(RequestHandler otherRequests = {}) const;
    // The online-check port.
    TcpServer::Handler onlineHandler() const;

    // Answers to whole requests: 520 bytes for a 520-byte login request, 16
    // for a 64-byte online check.
    Bytes answerLogin(const Bytes &request) const;
    Bytes answerOnline(const Bytes &request) const;

    static constexpr int32_t kRefusedSubCode = -11;    // no such device, or it is offline
    static constexpr int32_t kBadUserSubCode = 0;
    static constexpr int32_t kBadPasswordSubCode = 1;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Reads a script from a peer's options: "sameLan", "refuseSubCode",
// "answerDeviceId", "publicAddress", "lanAddress", "port". Unknown keys are
// errors.
bool relayScriptFromJson(const nlohmann::json &options, RelayScript *out, std::string *error);

} // namespace sim
