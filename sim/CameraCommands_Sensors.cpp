// The wireless alarm sensor commands of a simulated camera (see
// CameraCommands.h): 130 list, 131 learn, 132 add, 133 modify, 134 delete.
// Every request carries the device ID at [68] and its payload from [72]; the
// sensor record is 25 bytes: [0] id (signed), [1] name (16 bytes GB 18030),
// [17] address code (32-bit), [21] enabled (1 on), [22] type, [23] level,
// [24] linked preset (signed, -1 none).
//
// Replies (412 bytes): 230 [4] count, [5] 1 when the camera links sensors
// to presets (its preset privilege), [6] its preset count, records from [7];
// 231 [4] count, records from [5]; 235 alone while the camera still waits
// for a sensor; 232, 233, 234 [4] the result, 1001 done or 1002 refused.
//
// Settings keys of the camera model, filled with defaults on first use:
//   "sensors"     [ { id, name (UTF-8) or nameHex (bytes that were not
//                     GB 18030), address, enabled, type, level, preset } ]
//   "learnable"   [ address, ... ]  sensors the camera hears when it learns
//   "sensorScript" { learnWaits: 235 replies before the 231 (default 1),
//                    result: the result word of every 232-234 (nothing
//                    changes), claimCount: the count byte of 230 and 231,
//                    replyBytes: every reply cut to that many bytes }
// Learning with nothing to hear answers one 235 and closes: the phone asks
// again. Add gives the sensor the lowest free id (0 to 15) and refuses a
// seventeenth sensor or an address already added; modify and delete find
// the sensor by id and address and refuse an unknown one.
#include "sim/CameraCommands.h"

#include "sim/SimText.h"

#include <algorithm>
#include <cstdio>

namespace sim {

namespace {

using nlohmann::json;

constexpr size_t kPayload = 72;
constexpr size_t kRecord = 25;
constexpr size_t kNameSlot = 16;
constexpr int kMaxSensors = 16;
constexpr int32_t kRefusedResult = 1002;

json &section(CameraData &cam, const char *key)
{
    json &s = cam.settings;
    if (!s.is_object())
        s = json::object();
    if (s.contains(key))
        return s[key];
    const std::string k = key;
    if (k == "sensors") {
        s[key] = json::array({ { { "id", 0 }, { "name", "Front door" }, { "address", 4660 }, { "enabled", true },
                                   { "type", 1 }, { "level", 3 }, { "preset", -1 } },
            { { "id", 1 }, { "name", "厨房烟感" }, { "address", 8738 }, { "enabled", true }, { "type", 2 },
                { "level", 2 }, { "preset", 0 } } });
    } else if (k == "learnable") {
        s[key] = json::array({ 13107 });
    } else {
        s[key] = json::object();
    }
    return s[key];
}

int scriptValue(CameraData &cam, const char *key, int fallback)
{
    const json &script = section(cam, "sensorScript");
    return script.contains(key) && script[key].is_number_integer() ? script[key].get<int>() : fallback;
}

Bytes nameBytesOf(const json &sensor)
{
    if (sensor.contains("nameHex")) {
        Bytes b;
        const std::string hex = sensor["nameHex"].get<std::string>();
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            b.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
        return b;
    }
    return toGb18030(sensor.value("name", std::string())).value_or(Bytes {});
}

void putRecord(Bytes &r, size_t at, int32_t id, const json &sensor)
{
    r[at] = uint8_t(id);
    const Bytes name = nameBytesOf(sensor);
    if (!name.empty())
        wire::putBytes(r.data(), r.size(), at + 1, name.data(), std::min(name.size(), kNameSlot));
    wire::putLE32(r.data(), r.size(), at + 17, uint32_t(sensor.value("address", 0)));
    r[at + 21] = sensor.value("enabled", false) ? 1 : 0;
    r[at + 22] = uint8_t(sensor.value("type", 0));
    r[at + 23] = uint8_t(sensor.value("level", 0));
    r[at + 24] = uint8_t(sensor.value("preset", -1));
}

// The record of the request's payload as the camera keeps it.
json recordOf(const Bytes &q, size_t at)
{
    json s;
    const Bytes name = slotBytes(q, at + 1, kNameSlot);
    if (const auto utf8 = fromGb18030(name)) {
        s["name"] = *utf8;
    } else {
        std::string hex;
        char two[3];
        for (uint8_t b : name) {
            std::snprintf(two, sizeof two, "%02x", b);
            hex += two;
        }
        s["nameHex"] = hex;
    }
    s["address"] = wire::getLE32s(q, at + 17);
    s["enabled"] = q[at + 21] == 1;
    s["type"] = int8_t(q[at + 22]);
    s["level"] = int8_t(q[at + 23]);
    s["preset"] = int8_t(q[at + 24]);
    return s;
}

// Cuts the replies as the script asks.
void finish(CommandCall &call, std::vector<Bytes> replies)
{
    const int cut = scriptValue(call.camera, "replyBytes", -1);
    for (Bytes &r : replies) {
        if (cut >= 0 && size_t(cut) < r.size())
            r.resize(size_t(cut));
        call.replies.push_back(std::move(r));
    }
}

Bytes resultReply(int32_t code, int32_t result)
{
    Bytes r(CameraCommands::kFrameSize, 0);
    wire::putLE32(r, 0, uint32_t(code + 100));
    wire::putLE32(r, 4, uint32_t(result));
    return r;
}

json::iterator findSensor(json &sensors, int32_t id, int32_t address)
{
    return std::find_if(sensors.begin(), sensors.end(), [&](const json &s) {
        return s.value("id", -1) == id && s.value("address", 0) == address;
    });
}

void list(CommandCall &call)
{
    if (!CameraCommands::deviceIdAt(call, 68))
        return;
    const json &sensors = section(call.camera, "sensors");
    Bytes r(CameraCommands::kFrameSize, 0);
    wire::putLE32(r, 0, 230);
    const int count = std::min<int>(int(sensors.size()), kMaxSensors);
    r[4] = uint8_t(scriptValue(call.camera, "claimCount", count));
    r[5] = call.camera.privileges.presets ? 1 : 0;
    r[6] = uint8_t(call.camera.presetCount);
    for (int i = 0; i < count; ++i)
        putRecord(r, 7 + size_t(i) * kRecord, sensors[size_t(i)].value("id", -1), sensors[size_t(i)]);
    finish(call, { r });
}

void learn(CommandCall &call)
{
    if (!CameraCommands::deviceIdAt(call, 68))
        return;
    if (wire::getLE32s(call.request, kPayload) != 100)
        call.problem = "learn payload at 72";
    Bytes waiting(CameraCommands::kFrameSize, 0);
    wire::putLE32(waiting, 0, 235);
    const json &heard = section(call.camera, "learnable");
    if (heard.empty())
        return finish(call, { waiting });
    std::vector<Bytes> replies(size_t(std::max(0, scriptValue(call.camera, "learnWaits", 1))), waiting);
    Bytes found(CameraCommands::kFrameSize, 0);
    wire::putLE32(found, 0, 231);
    json &sensors = section(call.camera, "sensors");
    const int count = std::min<int>(int(heard.size()), kMaxSensors);
    found[4] = uint8_t(scriptValue(call.camera, "claimCount", count));
    for (int i = 0; i < count; ++i) {
        const int32_t address = heard[size_t(i)].get<int32_t>();
        const auto known = std::find_if(
            sensors.begin(), sensors.end(), [&](const json &s) { return s.value("address", 0) == address; });
        json shown = known != sensors.end() ? *known : json { { "address", address }, { "name", "" } };
        putRecord(found, 5 + size_t(i) * kRecord, known != sensors.end() ? known->value("id", -1) : -1, shown);
    }
    replies.push_back(found);
    finish(call, replies);
}

void change(CommandCall &call)
{
    if (!CameraCommands::deviceIdAt(call, 68))
        return;
    const int32_t code = wire::getLE32s(call.request, 0);
    const int scripted = scriptValue(call.camera, "result", 0);
    if (scripted != 0)
        return finish(call, { resultReply(code, scripted) });

    json &sensors = section(call.camera, "sensors");
    const int32_t id = int8_t(call.request[kPayload]);
    const int32_t address = wire::getLE32s(call.request, kPayload + 17);
    int32_t result = CameraCommands::kDone;
    if (code == 132) {
        const bool added = std::any_of(
            sensors.begin(), sensors.end(), [&](const json &s) { return s.value("address", 0) == address; });
        int32_t free = 0;
        while (std::any_of(sensors.begin(), sensors.end(), [&](const json &s) { return s.value("id", -1) == free; }))
            ++free;
        if (added || free >= kMaxSensors) {
            result = kRefusedResult;
            call.problem = added ? "address already added" : "no room for a sensor";
        } else {
            json s = recordOf(call.request, kPayload);
            s["id"] = free;
            sensors.push_back(s);
        }
    } else if (code == 133) {
        const auto it = findSensor(sensors, id, address);
        if (it == sensors.end()) {
            result = kRefusedResult;
            call.problem = "no such sensor";
        } else {
            json s = recordOf(call.request, kPayload);
            s["id"] = id;
            *it = s;
        }
    } else {
        const int32_t deleteAddress = wire::getLE32s(call.request, kPayload + 1);
        const auto it = findSensor(sensors, id, deleteAddress);
        if (it == sensors.end()) {
            result = kRefusedResult;
            call.problem = "no such sensor";
        } else {
            sensors.erase(it);
        }
    }
    finish(call, { resultReply(code, result) });
}

} // namespace

void addSensorAnswers(CommandAnswers &answers)
{
    answers[130] = list;
    answers[131] = learn;
    answers[132] = change;
    answers[133] = change;
    answers[134] = change;
}

} // namespace sim
