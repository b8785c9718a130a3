/*
 * Writes scripted Wi-Fi scenes into a camera's settings. The setters for the version and the roles
 * first make sure that a full "network" section exists and then overwrite their own fields, so
 * they can be called in either order. The Wi-Fi list has its own key and is rebuilt whole on each
 * call.
 */
#include "sim/NetworkScenario.h"

#include <cstdio>

namespace sim {

namespace {

nlohmann::json &networkSection(CameraData &camera)
{
    if (!camera.settings.is_object())
        camera.settings = nlohmann::json::object();
    // A missing key is created as null here, so absent and malformed sections both get the
    // defaults.
    nlohmann::json &n = camera.settings["network"];
    if (!n.is_object())
        n = { { "wifiMode", 1002 }, { "apName", "WQ-" + std::to_string(camera.deviceId) },
            { "apPassword", "12345678" }, { "stationName", "Home" }, { "stationPassword", "home-secret" },
            { "appVersion", 3 } };
    return n;
}

} // namespace

void setWifiList(CameraData &camera, const std::vector<ScriptedWifi> &networks)
{
    if (!camera.settings.is_object())
        camera.settings = nlohmann::json::object();
    nlohmann::json list = nlohmann::json::array();
    int index = 0;
    for (const ScriptedWifi &w : networks) {
        char bssid[18];
        // The mask keeps the last part at two hex digits, so the text and its terminator fill the
        // 18 bytes exactly.
        std::snprintf(bssid, sizeof bssid, "02:00:00:00:00:%02x", index & 0xff);
        // Frequencies step by 5 from 2412 to 2472 and start over at the fourteenth network.
        list.push_back({ { "ssid", w.ssid }, { "bssid", bssid }, { "frequency", 2412 + 5 * (index % 13) },
            { "signal", w.signal }, { "flag", w.flag } });
        ++index;
    }
    camera.settings["wifiList"] = list;
}

void setNetworkAppVersion(CameraData &camera, int32_t version)
{
    networkSection(camera)["appVersion"] = version;
}

void setNetworkRoles(CameraData &camera, int32_t wifiMode, const std::string &apName,
    const std::string &apPassword, const std::string &stationName, const std::string &stationPassword)
{
    nlohmann::json &n = networkSection(camera);
    n["wifiMode"] = wifiMode;
    n["apName"] = apName;
    n["apPassword"] = apPassword;
    n["stationName"] = stationName;
    n["stationPassword"] = stationPassword;
}

} // namespace sim
