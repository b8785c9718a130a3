// The network, IP and Wi-Fi list commands of a simulated camera (see
// CameraCommands.h). Settings keys of the camera model:
//   "network"  { wifiMode, apName, apPassword, stationName, stationPassword, appVersion }
//   "ip"       { static, ip, mask, gateway, dns1, dns2 }
//   "wifiList" [ { ssid, bssid, frequency, signal, flag }, ... ]
// filled with defaults on first use. Names, passwords and SSIDs travel in
// GB 18030; the addresses the camera is given are UTF-8.
#include "sim/CameraCommands.h"

#include <arpa/inet.h>

#include "sim/SimText.h"

namespace sim {

namespace {

using nlohmann::json;

constexpr int32_t kModeAP = 1001;
constexpr int32_t kModeStation = 1002;
constexpr int32_t kBadApPassword = 1015;
constexpr int32_t kBadStationPassword = 1016;

// Returns a reference into the camera's settings, so a write through it changes the model; use it
// only within the running call, which holds the model's lock. A section that exists is returned as
// it is. Even a read stores the defaults, and any key other than "network" and "ip" gets the Wi-Fi
// list.
json &section(CameraData &cam, const char *key)
{
    json &s = cam.settings;
    if (!s.is_object())
        s = json::object();
    if (s.contains(key))
        return s[key];
    if (std::string(key) == "network") {
        s[key] = { { "wifiMode", kModeStation }, { "apName", "WQ-" + std::to_string(cam.deviceId) },
            { "apPassword", "12345678" }, { "stationName", "Home" }, { "stationPassword", "home-secret" },
            { "appVersion", 3 } };
    } else if (std::string(key) == "ip") {
        s[key] = { { "static", false }, { "ip", "" }, { "mask", "" }, { "gateway", "" }, { "dns1", "" },
            { "dns2", "" } };
    } else {
        s[key] = json::array({ { { "ssid", "Home" }, { "bssid", "00:11:22:33:44:55" }, { "frequency", 2437 },
                                   { "signal", -50 }, { "flag", 1 } },
            { { "ssid", "Café" }, { "bssid", "00:11:22:33:44:66" }, { "frequency", 2412 }, { "signal", -70 },
                { "flag", 0 } },
            { { "ssid", "客厅" }, { "bssid", "00:11:22:33:44:77" }, { "frequency", 5180 }, { "signal", -70 },
                { "flag", 1 } } });
    }
    return s[key];
}

// A missing key or a value that is not text reads as empty. The contains() test must come first,
// because [] on a const json with a missing key is undefined.
std::string textOf(const json &j, const char *key)
{
    return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

// A GB 18030 text into its slot (cut to the slot).
void putGb(Bytes &r, size_t offset, size_t slot, const std::string &utf8)
{
    // The cut counts GB 18030 bytes, not characters: "客厅" takes 4 of them. A text that fills its
    // slot has no ending zero.
    const auto gb = toGb18030(utf8);
    if (gb && !gb->empty()) // an empty text leaves the slot zero
        wire::putBytes(r.data(), r.size(), offset, gb->data(), std::min(gb->size(), slot));
}

// The UTF-8 text of a GB 18030 slot of the request; nothing when invalid.
std::optional<std::string> gbField(const Bytes &q, size_t offset, size_t slot)
{
    return fromGb18030(slotBytes(q, offset, slot));
}

bool isDottedIPv4(const std::string &text)
{
    // inet_pton returns 1 only for four decimal parts, so a short form such as "10.1" is refused.
    in_addr a {};
    return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

void networkRead(CommandCall &call)
{
    if (!CameraCommands::deviceIdAt(call, 68))
        return;
    const json &n = section(call.camera, "network");
    Bytes r = CameraCommands::reply(211, CameraCommands::kDone, n.value("wifiMode", 0));
    putGb(r, 12, 64, textOf(n, "apName"));
    putGb(r, 76, 32, textOf(n, "apPassword"));
    const bool station = !textOf(n, "stationName").empty();
    // The word at 108 tells whether a station is stored: 1001 with its name and password in bytes
    // 112 to 207, or 1000 with those bytes left zero.
    wire::putLE32(r, 108, station ? 1001 : 1000);
    if (station) {
        putGb(r, 112, 64, textOf(n, "stationName"));
        putGb(r, 176, 32, textOf(n, "stationPassword"));
    }
    // One byte travels, so a version above 255 loses its upper bits: 259 would read as 3.
    r[208] = uint8_t(n.value("appVersion", 0));
    call.replies.push_back(r);
}

void networkWrite(CommandCall &call)
{
    // The device ID follows the name and password here (136 + 32 = 168), not at 68 as in the read.
    if (!CameraCommands::deviceIdAt(call, 168))
        return;
    const Bytes &q = call.request;
    const int32_t mode = wire::getLE32s(q, 68);
    const auto name = gbField(q, 72, 64);
    const auto password = gbField(q, 136, 32);
    // Texts are checked before the mode, so a bad one is refused in any mode and before a setting
    // changes.
    if (!name || !password)
        return CameraCommands::refuse(call, "name or password is not GB 18030", CameraCommands::kDeviceError);
    json &n = section(call.camera, "network");
    if (mode == kModeAP) {
        // An empty password is allowed. The length is that of the decoded UTF-8 text, so three
        // Chinese characters pass with 9 bytes although they took 6 in the request.
        if (!password->empty() && password->size() < 8)
            return CameraCommands::refuse(call, "access-point password too short", kBadApPassword);
        // Only the access-point fields change; the stored station stays and still shows in the
        // next read. Station mode below likewise leaves the access point alone.
        n["wifiMode"] = kModeAP;
        n["apName"] = *name;
        n["apPassword"] = *password;
    } else if (mode == kModeStation) {
        if (!password->empty() && password->size() < 8)
            return CameraCommands::refuse(call, "station password too short", kBadStationPassword);
        n["wifiMode"] = kModeStation;
        n["stationName"] = *name;
        n["stationPassword"] = *password;
    } else if (mode != 0 || !name->empty() || !password->empty()) {
        // Mode 0 with both texts empty does not come here: it changes nothing and is answered as
        // done.
        return CameraCommands::refuse(call, "mode " + std::to_string(mode), CameraCommands::kDeviceError);
    }
    call.replies.push_back(CameraCommands::reply(220, CameraCommands::kDone, 0));
}

void ipRead(CommandCall &call)
{
    if (!CameraCommands::deviceIdAt(call, 68))
        return;
    const json &ip = section(call.camera, "ip");
    const bool isStatic = ip.value("static", false);
    Bytes r = CameraCommands::reply(242, CameraCommands::kDone, 0);
    // Only the byte at 8 is the flag, as the first address starts right after it at 9.
    r[8] = isStatic ? 1 : 0;
    if (isStatic) {
        // The five texts are packed in slots of 16 at 9, 25, 41, 57 and 73. With DHCP on they stay
        // zero, even if addresses are still stored.
        size_t offset = 9;
        for (const char *key : { "ip", "mask", "gateway", "dns1", "dns2" }) {
            putGb(r, offset, 16, textOf(ip, key));
            offset += 16;
        }
    }
    call.replies.push_back(r);
}

void ipWrite(CommandCall &call)
{
    if (!CameraCommands::deviceIdAt(call, 68))
        return;
    const Bytes &q = call.request;
    json &ip = section(call.camera, "ip");
    // 1 means a static address and 0 means DHCP, the same sense as the flag that ipRead() sends.
    const uint8_t flag = q[72];
    if (flag > 1)
        return CameraCommands::refuse(
            call, "DHCP flag " + std::to_string(flag), CameraCommands::kDeviceError);
    if (flag == 1) {
        // The new values are collected in a copy, so a refusal at a later address leaves the
        // stored section as it was.
        json next = ip;
        size_t offset = 73;
        for (const char *key : { "ip", "mask", "gateway", "dns1", "dns2" }) {
            const std::string text = wire::getText(q, offset, 16);
            // An empty slot passes and clears the stored value; only "ip" itself must be filled,
            // which is checked after the loop.
            if (!text.empty() && !isDottedIPv4(text))
                return CameraCommands::refuse(
                    call, std::string(key) + " is not an address", CameraCommands::kDeviceError);
            next[key] = text;
            offset += 16;
        }
        if (textOf(next, "ip").empty())
            return CameraCommands::refuse(
                call, "static address without an address", CameraCommands::kDeviceError);
        next["static"] = true;
        ip = next;
    } else {
        // The address texts must stay zero when DHCP is on.
        for (size_t i = 73; i < 153; ++i)
            if (q[i] != 0)
                return CameraCommands::refuse(
                    call, "address bytes with DHCP on", CameraCommands::kDeviceError);
        // The stored addresses are kept but hidden from reads. The next static write replaces all
        // five, so they do not come back by themselves.
        ip["static"] = false;
    }
    call.replies.push_back(CameraCommands::reply(243, CameraCommands::kDone, 0));
}

// Unlike its neighbours this command checks no device ID. An empty list gives no reply at all.
void wifiList(CommandCall &call)
{
    const json &list = section(call.camera, "wifiList");
    int32_t index = 0;
    for (const json &w : list) {
        // The script names networks by their index from 0, so this lookup must come before index++
        // below.
        const auto claimed = call.script.wifiCountAt.find(index);
        const int32_t count
            = claimed != call.script.wifiCountAt.end() ? claimed->second : int32_t(list.size());
        // The 310 frames carry nothing but their code and come before each network, not just the
        // first.
        for (int32_t i = 0; i < call.script.wifiPassOvers; ++i) {
            Bytes skip(CameraCommands::kFrameSize, 0);
            wire::putLE32(skip, 0, 310);
            call.replies.push_back(skip);
        }
        Bytes r(CameraCommands::kFrameSize, 0);
        // Built by hand because the word at 4 is the network count here, not a status. The default
        // list gives count 3 with indexes 0, 1 and 2.
        wire::putLE32(r, 0, 210);
        wire::putLE32(r, 4, uint32_t(count));
        wire::putLE32(r, 8, uint32_t(index++));
        wire::putText(r, 12, 20, textOf(w, "bssid"), false);
        wire::putLE32(r, 32, uint32_t(w.value("frequency", 0)));
        // A negative signal travels in two's complement: -50 is sent as 0xFFFFFFCE and reads back
        // as -50 when taken as signed.
        wire::putLE32(r, 36, uint32_t(w.value("signal", 0)));
        wire::putLE32(r, 40, uint32_t(w.value("flag", 0)));
        putGb(r, 44, 64, textOf(w, "ssid"));
        // The <= sends the reply once even with no repeats. One pass-over and one repeat make
        // three frames per network, so nine for the default list.
        for (int32_t i = 0; i <= call.script.wifiRepeats; ++i)
            call.replies.push_back(r);
    }
}

} // namespace

// The keys are request codes; the functions write the reply codes (210, 211, 220, 242, 243)
// themselves, so a function moved to another key would still answer with its old code.
void addNetworkAnswers(CommandAnswers &answers)
{
    answers[110] = wifiList;
    answers[111] = networkRead;
    answers[120] = networkWrite;
    answers[142] = ipRead;
    answers[143] = ipWrite;
}

} // namespace sim
