// Network scenes a test or the demo sets on a simulated camera's settings
// (the "network" and "wifiList" sections CameraCommands_Network.cpp answers
// from): the Wi-Fi list the camera sees, with the signal levels and flags
// chosen, and the application version the network read reports (below 1: an
// older device whose two Wi-Fi roles are edited independently). A refused IP
// write is the command script's (CommandScript::unknown with 143 gives reply
// code -100). Call under the model's lock (CameraModel::update).
#pragma once

#include "sim/CameraModel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct ScriptedWifi {
    std::string ssid;
    int32_t signal = -50; // dBm
    int32_t flag = 1; // 1 protected, 0 open, others as the device reports them
};

// Replaces the list the camera answers the Wi-Fi list command with, in the
// order given (BSSIDs and frequencies made up from the position).
void setWifiList(CameraData &camera, const std::vector<ScriptedWifi> &networks);

// The application version byte of the network read.
void setNetworkAppVersion(CameraData &camera, int32_t version);

// The Wi-Fi role the camera is in with both roles' names and passwords.
void setNetworkRoles(CameraData &camera, int32_t wifiMode, const std::string &apName,
    const std::string &apPassword, const std::string &stationName, const std::string &stationPassword);

} // namespace sim
