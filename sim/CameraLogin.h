// The login side of a simulated camera: the AES login 1167 -> 1168 (the
// password under the random key, then under the shared login key; the user,
// password and date checked), the older clear-text login 167 -> 168, and the
// answers a test scripts (the AES login unknown, a forced refusal status, a
// forced result word). The camera closes the connection after replying, as
// devices do. Requests with another code go to the handler given for them
// (the camera's other protocols share its port).
//
// A CameraLogin is made by the fleet's "camera" role or by a test; its
// handler runs on the server's connection threads and keeps the shared state
// alive. setScript() may be called from any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/CameraModel.h"
#include "sim/Connection.h"
#include "sim/LoginCipher.h"
#include "sim/TcpServer.h"

namespace sim {

// Takes a request whose first four bytes (its code, in head) were read.
using RequestHandler = std::function<void(Connection &, const Bytes &head)>;

struct CameraLoginScript {
    bool unknownAes = false;                  // answer the AES login with reply code -100
    std::optional<int32_t> aesStatus;         // answer every AES login with this status...
    int32_t aesCode = 0;                      // ...and this word at offset 8 (the 2002 code)
    std::optional<int32_t> olderResultWord;   // answer the older login with this result word
    // Runs on the connection's thread once a whole login request was read,
    // before the answer goes (a test holds a login in flight there).
    std::function<void()> beforeAnswer;
};

class CameraLogin {
public:
    explicit CameraLogin(std::shared_ptr<CameraModel> camera, LoginPeerKeys keys = {});

    void setScript(const CameraLoginScript &script);
    CameraLoginScript script() const;

    // Serves one connection: reads the request, answers a login and closes,
    // or hands any other request to otherRequests (else closes).
    TcpServer::Handler handler(RequestHandler otherRequests = {}) const;

    // The passwords the camera was sent, in order, as it read them from each
    // login request (the AES login's opened field, the older login's text);
    // nullopt for an AES field that did not open.
    std::vector<std::optional<std::string>> passwordsReceived() const;

    // The replies (520 bytes) to a whole 256-byte request.
    Bytes answerAes(const Bytes &request) const;
    Bytes answerOlder(const Bytes &request) const;

    static constexpr int32_t kAesRequest = 1167;
    static constexpr int32_t kOlderRequest = 167;
    static constexpr size_t kRequestSize = 256;
    static constexpr size_t kReplySize = 520;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// An accepted 1168 login answer (kReplySize bytes) with what a camera tells
// every client, whether it answers itself or a relay answers on its behalf:
// status 1001, the privilege word, the record handle, the device and camera
// types, and from byte `abilitiesAt` on the channel count, the audio, speak,
// PTZ, mirror and preset bytes (a spare byte after audio), the preset count
// and, 40 bytes on, the fisheye centre and radius. Each answerer adds the
// fields of its own layout. abilitiesAt must leave room for 46 bytes.
Bytes acceptedLoginReply(const CameraData &cam, size_t abilitiesAt);

// Reads a script from a peer's options: "unknownAes", "aesStatus", "aesCode",
// "olderResultWord". Unknown keys are errors.
bool cameraLoginScriptFromJson(const nlohmann::json &options, CameraLoginScript *out, std::string *error);

} // namespace sim
