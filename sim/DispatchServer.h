// A simulated dispatch server: reads the 144-byte request 100, decrypts both
// blocks (under the clear random key, then the shared login key), checks that
// the device block repeats the random key, and answers 200 with the relay
// lists for the requested device-ID field, then closes. A request that does
// not decrypt gets no answer. Records what each request asked, so tests can
// check the user name and device field the client sent.
//
// Made by the fleet's "dispatch" role or by a test; the handler runs on
// connection threads and keeps the shared state alive. setScript() and
// requests() may be called from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/Connection.h"
#include "sim/LoginCipher.h"
#include "sim/TcpServer.h"

namespace sim {

struct DispatchLists {
    std::vector<std::string> normal;   // relays for ordinary cameras (dotted IPv4)
    std::vector<std::string> pano;     // relays for panorama cameras
};

struct DispatchScript {
    // Answered by field: 88888888 the normal list only, 99999999 the
    // panorama list only, 88889999 and a single device ID both lists...
    DispatchLists lists;
    // ...unless the field has lists of its own here.
    std::map<uint32_t, DispatchLists> byField;
    uint16_t status = 200;             // reply status; only 200 carries lists
    uint32_t word2 = 0;                // the 32-bit word at reply offset 2
};

// One decoded request.
struct DispatchRequest {
    std::string userBlock;     // the user-name block as decrypted (zero padding kept; 36 bytes, 32 in the asynchronous form)
    uint32_t deviceField = 0;
    std::string randomKey;
};

class DispatchServer {
public:
    explicit DispatchServer(LoginPeerKeys keys = {});

    void setScript(const DispatchScript &script);
    std::vector<DispatchRequest> requests() const;

    TcpServer::Handler handler() const;

    // The 64-byte reply to a whole 144-byte request; empty when the request
    // does not decrypt. *decoded gets what it asked when given.
    Bytes answer(const Bytes &request, DispatchRequest *decoded = nullptr) const;

    static constexpr size_t kRequestSize = 144;
    static constexpr size_t kReplySize = 64;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Reads a script from a peer's options: "normal" and "pano" (lists of dotted
// addresses), "status". Unknown keys are errors.
bool dispatchScriptFromJson(const nlohmann::json &options, DispatchScript *out, std::string *error);

} // namespace sim
