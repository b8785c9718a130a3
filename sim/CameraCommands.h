// The command side of a simulated camera: the 412-byte request/reply family
// that the settings services speak. A request is 412 bytes ([0] code, [4]
// user, [36] password, body from [68]); every reply is 412 bytes with the
// code plus 100 at [0], the status at [4] (1001 done, 2002 refused) and the
// reason or the payload from [8]. The Wi-Fi list (110) answers with one 210
// reply per network (optionally 310 replies between them) instead.
//
// The camera checks what it reads at the offsets the protocol gives: the
// credentials (reason 1011 for another user, 1012 for another password) and
// each command's body (the device ID, reason 1018 when it names another
// device; the values it writes). Its settings live in the CameraModel's
// settings map, so a write shows in the next read, also through the relay.
// A test scripts refusals, unknown commands, wrong reply codes and the shape
// of the Wi-Fi list; splits, cuts and silence come from the server's
// Behaviour.
//
// Each command's answer is a function in a table by code; the network
// commands are added by CameraCommands_Network.cpp, and other services add
// theirs the same way (one add...Answers function each).
//
// A CameraCommands is shared by value (its state is shared); its handler
// runs on connection threads; setScript() and seen() from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/CameraLogin.h"
#include "sim/CameraModel.h"
#include "sim/Connection.h"

namespace sim {

struct CommandScript {
    std::map<int32_t, int32_t> refuse; // command -> reason: status 2002 with that reason
    std::set<int32_t> unknown; // commands answered with reply code -100
    std::map<int32_t, int32_t> replyCode; // command -> reply code sent instead of code + 100
    int32_t wifiPassOvers = 0; // 310 replies before each 210 reply
    std::map<int32_t, int32_t>
        wifiCountAt; // network index -> count its 210 reply claims instead of the real one
    int32_t wifiRepeats = 0; // each 210 reply sent this many times more (a device repeating itself)
    bool stayOpen = false; // after the replies keep the connection open and quiet
};

// One request as the camera read it.
struct CommandSeen {
    int32_t code = 0;
    bool whole = false; // all 412 bytes arrived
    std::string problem; // what did not check out; empty when all did
};

// What an answer function gets and gives.
struct CommandCall {
    const Bytes &request; // the whole 412-byte request
    CameraData &camera; // the camera, under its model's lock (do not block)
    const CommandScript &script;
    std::vector<Bytes> replies; // written in order, each as one write
    std::string problem; // set when a request field did not check out
};
using CommandAnswer = std::function<void(CommandCall &)>;
using CommandAnswers = std::map<int32_t, CommandAnswer>;

// The network, IP and Wi-Fi list commands (110, 111, 120, 142, 143).
void addNetworkAnswers(CommandAnswers &answers);
// The version, firmware-update, alarm and one-key alarm commands (119, 121,
// 122, 127, 128, 144).
void addVersionAlarmAnswers(CommandAnswers &answers);
// The PTZ preset command (129).
void addPresetAnswers(CommandAnswers &answers);
// The recording settings, memory-card format, date-and-time and account
// commands (113 to 118, 141).
void addRecordTimeAccountAnswers(CommandAnswers &answers);
// The wireless alarm sensor commands (130 to 134).
void addSensorAnswers(CommandAnswers &answers);

class CameraCommands {
public:
    explicit CameraCommands(std::shared_ptr<CameraModel> camera);

    void setScript(const CommandScript &script);
    CommandScript script() const;

    // Serves a request whose first 4 bytes were read (a login peer's hook):
    // reads the rest of the 412, writes the replies and closes.
    void serve(Connection &c, const Bytes &head) const;
    RequestHandler requestHandler() const;

    // The replies to a whole 412-byte request (records it as seen).
    std::vector<Bytes> answer(const Bytes &request) const;
    // The newest requests (at most 1000).
    std::vector<CommandSeen> seen() const;
    void clearSeen();

    // Every code of the family a device port may receive.
    static const std::vector<int32_t> &familyCodes();

    // Reply helpers for answer functions.
    static Bytes reply(int32_t code, int32_t status, int32_t word);
    static Bytes refusal(int32_t request, int32_t reason) { return reply(request + 100, kRefused, reason); }
    // Answers the call with a refusal and notes why.
    static void refuse(CommandCall &call, const std::string &problem, int32_t reason = kDeviceError);
    // True when the request names this camera at offset; else refuses (1018).
    static bool deviceIdAt(CommandCall &call, size_t offset);

    static constexpr size_t kFrameSize = 412;
    static constexpr int32_t kDone = 1001;
    static constexpr int32_t kRefused = 2002;
    static constexpr int32_t kBadUser = 1011;
    static constexpr int32_t kBadPassword = 1012;
    static constexpr int32_t kDeviceError = 1018;
    static constexpr int32_t kUnknown = -100;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace sim
