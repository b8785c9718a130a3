// The relay's forwarding of the command family. A client sends the first
// 256 bytes of a relay request: [0] the command (plain form) or the envelope
// code 880/881, [4] 1001, [8] the device's relay domain ("<ID>.<suffix>"),
// [58] the device's port, [62] user, [94] password, then the body: in the
// plain form each direct body field 58 bytes further; in the envelope the
// device ID at 126, the real command at 130 and the rest of the body 62 bytes
// further. The relay checks the header (marker, a domain of a device it can
// reach, and in the envelope the device ID), rebuilds the device's
// 412-byte direct request, sends it to the device's own port and passes
// every byte the device answers back unchanged until the device closes, the
// client goes away or the server stops. A header that does not check out is
// answered by closing. The port at [58] is the one the client keeps for the
// device, which for a device added by its ID alone is the default (8800),
// not where the device listens: the relay reaches the device by its domain,
// so the port is noted, not checked.
//
// Made by the fleet's "relay" role (through its request hook) or by a test;
// its handler runs on the relay's connection threads. seen() from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/CameraLogin.h"
#include "sim/LoginCipher.h"
#include "sim/RelayServer.h"

namespace sim {

// One relayed request as the relay read it.
struct RelayCommandSeen {
    int32_t code = 0; // the code at [0]
    int32_t command = 0; // the real command (the envelope's [130], else [0])
    int32_t deviceId = 0; // from the relay domain
    int32_t port = 0; // the device port the client named at [58]
    std::string problem; // why it was not forwarded; empty when it was
};

class RelayCommands {
public:
    explicit RelayCommands(RouteLookup routes, LoginPeerKeys keys = {});

    RequestHandler requestHandler() const;
    void serve(Connection &c, const Bytes &head) const;

    // The device's direct request for a whole 256-byte relay request, or
    // nothing with the reason in *problem.
    std::optional<Bytes> directRequest(
        const Bytes &relayRequest, int32_t *deviceId, std::string *problem) const;

    // The device's request for a cloud command (145 or 146) in the 881
    // envelope: the header checks as above; the device gets its own form
    // ([0] command, [4] device ID, [8] user, [40] password, [72] token, [136]
    // user ID, [140] service ID) of 256 bytes (145) or 520 (146), as long as
    // the relay request. RelayCommands_Cloud.cpp.
    std::optional<Bytes> cloudDirectRequest(
        const Bytes &relayRequest, int32_t *deviceId, std::string *problem) const;
    static bool isCloudCommand(int32_t command);

    std::vector<RelayCommandSeen> seen() const;

    // The codes the relay forwards: the command family and 880, 881.
    static std::vector<int32_t> codes();

    static constexpr size_t kRelaySize = 256;
    static constexpr int32_t kEnvelopeRead = 880;
    static constexpr int32_t kEnvelopeWrite = 881;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace sim
