// A simulated relay server's live stream forwarding: a client's relay stream
// login (1002 with 1001, the device's relay domain, port, user, password,
// channel, 13, 4097/4096 for sound, stream type, PTZ byte) is turned into a
// stream login (4097) at the device's own port; the device's answer becomes
// the 32-byte reply 2002 (relay result at [4], header mode byte at [12]);
// after the client's start request (1003, 12289) the relay starts the device
// (8193, 12289) and forwards its fragments with marker byte 127 at [0],
// after a picture size marker (143 with 32-bit width at 1 and height at 5 in
// a 412-byte packet, or 31 with 16-bit width at 1 and height at 3, header
// only, in the headered framings). Whatever the client writes on the link
// (control messages) goes on to the device unchanged.
//
// A test scripts per connection: a short (31-byte) reply, a relay result
// (101 refuses), an idle marker (111, bytes 3 and 4 zero) after a given
// data fragment, and stray markers or lying data headers after one.
//
// Made by the fleet's "relay" role (through its request hook) or by a test;
// its handler runs on the relay's connection threads; logins() from any thread.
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

struct RelayStreamPlan {
    bool shortReply = false;       // answer with 31 bytes of the reply and close
    int32_t relayResult = 0;       // word at [4] of the reply; 101 refuses the stream
    bool sizeMarker = true;        // send the picture size marker right after the start
    std::optional<size_t> idleAfterFragment; // an idle marker after this data fragment (0-based)
    // After this data fragment (0-based), strayMarkers headers with a marker
    // of no meaning and then badDataHeaders data headers whose length is above
    // the chunk, each a header without payload (headered framings only).
    std::optional<size_t> junkAfterFragment;
    size_t strayMarkers = 0;
    size_t badDataHeaders = 0;
    // The header mode the reply announces instead of the device's (a relay
    // of another generation); after the start request the relay only waits
    // for the client to close.
    std::optional<int32_t> announcedMode;
};

// One relay stream login as the relay read it.
struct RelayStreamLoginSeen {
    int32_t deviceId = 0;
    int32_t port = 0;
    std::string user;
    std::string password;
    int32_t channel = 0;
    bool wellFormed = false;  // 1001 at [4] and 13 at [166]
    int32_t sound = 0;        // 4097 or 4096 at [167]
    int32_t streamType = 0;
    int32_t ptzByte = 0;      // [175]: 0 when the PTZ privilege is held
    bool started = false;     // the start request (1003, 12289) followed
    std::string problem;      // why the stream was not forwarded; empty when it was
};

class RelayStream {
public:
    // plans: of the first, second, ... connection; the last holds for later ones.
    explicit RelayStream(RouteLookup routes, LoginPeerKeys keys = {}, std::vector<RelayStreamPlan> plans = {});

    RequestHandler requestHandler() const;
    void serve(Connection &c, const Bytes &head) const;
    // A handler for a TcpServer of its own: reads each connection's command
    // and serves it.
    std::function<void(Connection &)> connectionHandler() const;
    // Routes that lead the one device deviceId to its stream port on
    // 127.0.0.1, asked for at each login (the camera's server may start later).
    static RouteLookup routeTo(int32_t deviceId, std::function<uint16_t()> port);

    std::vector<RelayStreamLoginSeen> logins() const;
    size_t fragmentsForwarded() const;

    static constexpr int32_t kLoginCode = 1002;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace sim
