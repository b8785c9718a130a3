// The simulated camera's LAN search answerer (role "lan-search", UDP): a
// camera that hears the question "WQDEVSEARCH^100" answers with one text of
// "^"-separated fields:
//   0 "WQDEVRESULT", 1 answer code, 2 MAC address, 3 the camera's IPv4
//   address, 4-8 network facts (mask, gateway, DNS 1 and 2, name),
//   9 its TCP port, 10 channels, 11 device type, 12 device ID,
//   13 smart-link config ID, 14 alarm state (1 armed / 0).
// A camera on a network answers to the asker's address at the fixed answer
// port (10009); a camera in access-point mode answers to the asker's own
// source port. Anything other than the exact 15-byte question is ignored.
//
// Options of the peer (all optional; a peer tied to a camera takes its ID,
// name, channels, device type and alarm state from the camera model, and its
// address and TCP port from the camera's own peer, so that the answerer may
// listen elsewhere, on a loopback broadcast address for instance):
//   "mac"         MAC text (default derived from the device ID)
//   "configId"    smart-link config ID (default 0; a camera that learnt one
//                 by smart link answers with that one)
//   "answerCode"  field 1 (default 100)
//   "reply"       "answer-port" (default) or "source"
//   "answerPort"  the port answers go to (default 10009)
//   "repeat"      answers per question (default 1; 2 = answers twice)
//   "delayMs"     pause before answering (a late answer)
//   "leadingCrLf" start the answer with "\r\n"
//   "form"        "normal", "overlong" (field 5 of 200 characters),
//                 "short" (12 fields), "wrong-tag", "no-device-id"
//   "deviceId", "port"   used when no camera is tied to the peer
// The factory throws std::invalid_argument for a wrong option, which the
// fleet reports as a start failure. The camera's own peer starts before this
// one (cameras come first), so its port is looked up once, by the factory.
//
// The handler runs on the UDP server's receive thread; it reads the camera
// model (locked) at every question, so alarm changes show in the next answer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/Fleet.h"

namespace sim {

struct LanSearchAnswerSpec {
    std::string mac;
    int32_t configId = 0;
    int32_t answerCode = 100;
    bool replyToSource = false;
    uint16_t answerPort = 10009;
    int repeat = 1;
    int delayMs = 0;
    bool leadingCrLf = false;
    std::string form = "normal";
    int32_t deviceId = 0;
    uint16_t port = 0;

    // Reads the peer options; throws std::invalid_argument on a wrong one.
    static LanSearchAnswerSpec fromOptions(const nlohmann::json &options);
};

// The answer text of a camera (address = its dotted loopback address).
std::string lanSearchAnswer(const LanSearchAnswerSpec &spec, const CameraData *camera, const std::string &address,
                            uint16_t port);

// A handler that answers as its answer settings say, reporting ownAddress and
// devicePort (when spec.port is 0) as where the camera is. camera may be null.
UdpServer::Handler makeLanSearchResponder(LanSearchAnswerSpec spec, std::shared_ptr<CameraModel> camera,
                                          std::string ownAddress, uint16_t devicePort);

// Registers the role "lan-search".
void registerLanSearchResponder(RoleRegistry &roles);

} // namespace sim
