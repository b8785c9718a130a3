#include "app/shell/DemoDevices.h"

#include "app/stores/DataBaseManager.h"
#include "platform/OutsideJson.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace DemoDevices {

int seedIfEmpty(const std::string &fleetFile, DataBaseManager &store, std::string *error)
{
    std::ifstream in(fleetFile);
    if (!in) {
        *error = "cannot read " + fleetFile;
        return -1;
    }
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json fleet = platform::parseOutsideJson(text.str());
    if (!fleet.is_object() || !fleet.contains("cameras") || !fleet["cameras"].is_array()) {
        *error = fleetFile + " is not a fleet file (no \"cameras\" list)";
        return -1;
    }
    std::vector<WQDevice> devices;
    for (const nlohmann::json &camera : fleet["cameras"]) {
        const auto id = camera.is_object() ? camera.find("id") : camera.end();
        if (id == camera.end() || !id->is_number_integer() || id->get<int64_t>() < 1
            || id->get<int64_t>() > INT32_MAX) {
            *error = fleetFile + ": a camera without a valid \"id\"";
            return -1;
        }
        // A camera that is only on the (simulated) LAN is there to be found
        // by a search, not listed.
        const auto listed = camera.find("listed");
        if (listed != camera.end() && listed->is_boolean() && !listed->get<bool>())
            continue;
        WQDevice d;
        d.setDevID(static_cast<int32_t>(id->get<int64_t>()));
        d.strName = camera.value("name", std::string());
        d.strUsername = camera.value("user", std::string("admin"));
        d.strPassword = camera.value("password", std::string());
        // As an entry typed with its ID only: the default address and port.
        d.strServer = std::string("192.168.1.1");
        d.nPort = 8800;
        devices.push_back(d);
    }
    const std::optional<DeviceList> stored = store.getAllLoginInfo();
    if (!stored) {
        *error = "the local device list cannot be read";
        return -1;
    }
    if (!stored->empty())
        return 0;
    int added = 0;
    // Stored last first, so that the list (newest first) reads in file order.
    for (auto it = devices.rbegin(); it != devices.rend(); ++it)
        added += store.addLoginInfo(*it) ? 1 : 0;
    return added;
}

} // namespace DemoDevices
