// The version, firmware-update, alarm and one-key alarm commands of a
// simulated camera (see CameraCommands.h): 119, 127, 128, 121, 122, 144.
//
// The version and update answers come from the firmware the camera runs
// now (firmwareNow, CameraModel.h): an update is on offer while newVersionId
// is not 0. A camera in access-point mode (settings "network".wifiMode 1001)
// answers the update read with status 1020. An accepted update start is
// kept under settings "update" { started, finishes }: the firmware's
// updateSeconds later the camera runs the new version and offers no update;
// a second start while it updates is accepted and changes nothing. The alarm settings live under settings "alarm":
//   { sound, soundMain, alarmAudio, language, external, ioMode, alarmCtrl,
//     main, motion, pir, smoke, area, slots: [[sel, h, m, s, h, m, s], ...],
//     rows, columns, cells: [signed bytes], armed }
// filled with defaults on first use. A test may store values the reply
// cannot hold (more than 3 slots, a grid beyond 64 cells): the camera then
// sends the counts it has and as many slots and cells as fit.
//
// Each write checks the request as the device would: the device ID at its
// offset, switch words 1000 or 1001, zero where a field is absent, slot
// counts and times in range; a request that does not check out is refused
// with reason 1018 and changes nothing. PIR and smoke words of 0 keep the
// camera's values; 1000 and 1001 set them.
#include "sim/CameraCommands.h"

#include <algorithm>
#include <ctime>

namespace sim {

namespace {

using nlohmann::json;

constexpr int32_t kOn = 1000;
constexpr int32_t kOff = 1001;
constexpr int32_t kNoUpdate = 1019;
constexpr int32_t kNoUpdateApMode = 1020;
constexpr int32_t kModeAP = 1001;
constexpr size_t kSlotSize = 7;
constexpr size_t kSlotsHeld = 3;
constexpr size_t kCellsHeld = 64;

json &alarmState(CameraData &cam)
{
    json &s = cam.settings;
    if (!s.is_object())
        s = json::object();
    if (!s.contains("alarm")) {
        s["alarm"] = { { "sound", true }, { "soundMain", true }, { "alarmAudio", false },
            { "language", 1000 }, { "external", true }, { "ioMode", 10 }, { "alarmCtrl", true },
            { "main", true }, { "motion", true }, { "pir", true }, { "smoke", false }, { "area", true },
            { "slots", json::array({ json::array({ 0, 8, 0, 0, 12, 0, 0 }) }) }, { "rows", 2 },
            { "columns", 3 }, { "cells", json::array({ 1, 0, 1, 0, 1, 0 }) }, { "armed", false } };
    }
    return s["alarm"];
}

int32_t word(bool on)
{
    return on ? kOn : kOff;
}

bool isSwitch(int32_t w)
{
    return w == kOn || w == kOff;
}

bool zeroFrom(const Bytes &q, size_t from, size_t to)
{
    return std::all_of(
        q.begin() + std::ptrdiff_t(from), q.begin() + std::ptrdiff_t(to), [](uint8_t b) { return b == 0; });
}

// --- version and update -------------------------------------------------------

void versionRead(CommandCall &call)
{
    if (!CameraCommands::deviceIdAt(call, 68))
        return;
    const CameraFirmware f = firmwareNow(call.camera);
    Bytes r = CameraCommands::reply(219, CameraCommands::kDone, 0);
    wire::putText(r, 8, 64, f.appVersion, false);
    wire::putText(r, 72, 10, f.appDate, false);
    wire::putText(r, 82, 64, f.kernelVersion, false);
    wire::putText(r, 146, 10, f.kernelDate, false);
    wire::putText(r, 156, 64, f.hardwareVersion, false);
    wire::putText(r, 220, 10, f.hardwareDate, false);
    r[230] = 1; // the update fields below are valid
    wire::putLE32(r, 231, f.newVersionId != 0 ? 1000 : 0);
    if (f.newVersionId != 0)
        wire::putText(r, 235, 32, f.newVersion, false);
    call.replies.push_back(r);
}

bool inApMode(const CameraData &cam)
{
    return cam.settings.is_object() && cam.settings.contains("network")
        && cam.settings["network"].value("wifiMode", 0) == kModeAP;
}

void updateRead(CommandCall &call)
{
    if (!CameraCommands::deviceIdAt(call, 68))
        return;
    const CameraFirmware f = firmwareNow(call.camera);
    if (inApMode(call.camera)) {
        call.replies.push_back(CameraCommands::reply(227, kNoUpdateApMode, 0));
        return;
    }
    Bytes r
        = CameraCommands::reply(227, f.newVersionId != 0 ? CameraCommands::kDone : kNoUpdate, f.versionId);
    wire::putText(r, 12, 32, f.appVersion, false);
    wire::putText(r, 44, 20, f.appDate, false);
    wire::putLE32(r, 64, uint32_t(f.newVersionId));
    wire::putText(r, 68, 32, f.newVersion, false);
    wire::putText(r, 100, 20, f.newDate, false);
    call.replies.push_back(r);
}

void updateStart(CommandCall &call)
{
    if (!CameraCommands::deviceIdAt(call, 68))
        return;
    const int64_t now = int64_t(std::time(nullptr));
    const CameraFirmware f = firmwareAt(call.camera, now);
    if (f.newVersionId == 0 || inApMode(call.camera))
        return CameraCommands::refuse(call, "", kNoUpdate);
    json &s = call.camera.settings;
    if (!s.is_object())
        s = json::object();
    const bool updating = s.contains("update") && s["update"].is_object() && s["update"].value("started", false);
    if (!updating)
        s["update"] = { { "started", true }, { "finishes", now + f.updateSeconds } };
    call.replies.push_back(CameraCommands::reply(228, CameraCommands::kDone, 0));
}

// --- alarm --------------------------------------------------------------------

int8_t numberAt(const json &j, size_t i)
{
    return j.is_array() && i < j.size() && j[i].is_number_integer() ? int8_t(j[i].get<int>()) : 0;
}

void alarmRead(CommandCall &call)
{
    if (!CameraCommands::deviceIdAt(call, 68))
        return;
    const json &a = alarmState(call.camera);
    Bytes r = CameraCommands::reply(221, CameraCommands::kDone, word(a.value("sound", false)));
    wire::putLE32(r, 12, uint32_t(word(a.value("soundMain", false))));
    wire::putLE32(r, 16, uint32_t(word(a.value("alarmAudio", false))));
    wire::putLE32(r, 20, uint32_t(a.value("language", 0)));
    wire::putLE32(r, 24, uint32_t(word(a.value("external", false))));
    wire::putLE32(r, 28, uint32_t(a.value("ioMode", 0)));
    wire::putLE32(r, 32, uint32_t(word(a.value("alarmCtrl", false))));
    wire::putLE32(r, 36, uint32_t(word(a.value("main", false))));
    wire::putLE32(r, 40, uint32_t(word(a.value("motion", false))));
    wire::putLE32(r, 44, uint32_t(word(a.value("pir", false))));
    wire::putLE32(r, 48, uint32_t(word(a.value("smoke", false))));
    r[52] = a.value("area", false) ? 1 : 0;
    const json slots = a.value("slots", json::array());
    r[53] = uint8_t(slots.size());
    for (size_t i = 0; i < std::min(slots.size(), kSlotsHeld); ++i)
        for (size_t k = 0; k < kSlotSize; ++k)
            r[54 + kSlotSize * i + k] = uint8_t(numberAt(slots[i], k));
    r[75] = uint8_t(a.value("rows", 0));
    r[76] = uint8_t(a.value("columns", 0));
    const json cells = a.value("cells", json::array());
    for (size_t i = 0; i < std::min(cells.size(), kCellsHeld); ++i)
        r[77 + i] = uint8_t(numberAt(cells, i));
    call.replies.push_back(r);
}

bool validTime(const uint8_t *t)
{
    return int8_t(t[0]) >= 0 && int8_t(t[0]) <= 23 && int8_t(t[1]) >= 0 && int8_t(t[1]) <= 59
        && int8_t(t[2]) >= 0 && int8_t(t[2]) <= 59;
}

void alarmWrite(CommandCall &call)
{
    if (!CameraCommands::deviceIdAt(call, 112))
        return;
    const Bytes &q = call.request;
    const int32_t sound = wire::getLE32s(q, 68);
    const int32_t external = wire::getLE32s(q, 84);
    const int32_t alarm = wire::getLE32s(q, 92);
    if (!isSwitch(sound) || !isSwitch(external) || !isSwitch(alarm))
        return CameraCommands::refuse(call, "presence word at 68, 84 or 92");
    if (sound == kOff ? !zeroFrom(q, 72, 84)
                      : !isSwitch(wire::getLE32s(q, 72)) || !isSwitch(wire::getLE32s(q, 76)))
        return CameraCommands::refuse(call, "sound fields at 72 to 83");
    if (external == kOff && !zeroFrom(q, 88, 92))
        return CameraCommands::refuse(call, "input mode without the external input");
    const int32_t pir = wire::getLE32s(q, 104);
    const int32_t smoke = wire::getLE32s(q, 108);
    if (alarm == kOff ? !zeroFrom(q, 96, 112)
                      : !isSwitch(wire::getLE32s(q, 96)) || !isSwitch(wire::getLE32s(q, 100))
                || (pir != 0 && !isSwitch(pir)) || (smoke != 0 && !isSwitch(smoke)))
        return CameraCommands::refuse(call, "alarm switches at 96 to 111");
    const uint8_t area = q[116];
    const uint8_t count = q[117];
    if (area > 1 || count > kSlotsHeld)
        return CameraCommands::refuse(call, "alarm-area flag or slot count at 116");
    for (size_t i = 0; i < kSlotsHeld; ++i) {
        const uint8_t *s = q.data() + 118 + kSlotSize * i;
        if (i >= count ? !zeroFrom(q, 118 + kSlotSize * i, 118 + kSlotSize * (i + 1))
                       : s[0] > 1 || !validTime(s + 1) || !validTime(s + 4))
            return CameraCommands::refuse(call, "time slot " + std::to_string(i));
    }
    if (!zeroFrom(q, 139 + kCellsHeld, q.size()))
        return CameraCommands::refuse(call, "bytes after the grid");

    json &a = alarmState(call.camera);
    a["sound"] = sound == kOn;
    if (sound == kOn) {
        a["soundMain"] = wire::getLE32s(q, 72) == kOn;
        a["alarmAudio"] = wire::getLE32s(q, 76) == kOn;
        a["language"] = wire::getLE32s(q, 80);
    }
    a["external"] = external == kOn;
    if (external == kOn)
        a["ioMode"] = wire::getLE32s(q, 88);
    a["alarmCtrl"] = alarm == kOn;
    if (alarm == kOn) {
        a["main"] = wire::getLE32s(q, 96) == kOn;
        a["motion"] = wire::getLE32s(q, 100) == kOn;
        if (pir != 0)
            a["pir"] = pir == kOn;
        if (smoke != 0)
            a["smoke"] = smoke == kOn;
    }
    a["area"] = area == 1;
    json slots = json::array();
    for (size_t i = 0; i < count; ++i) {
        json slot = json::array();
        for (size_t k = 0; k < kSlotSize; ++k)
            slot.push_back(int(int8_t(q[118 + kSlotSize * i + k])));
        slots.push_back(slot);
    }
    a["slots"] = slots;
    // The grid's shape is the camera's; the request brings only its cells.
    const size_t cellCount
        = size_t(std::clamp(a.value("rows", 0) * a.value("columns", 0), 0, int(kCellsHeld)));
    json cells = json::array();
    for (size_t i = 0; i < cellCount; ++i)
        cells.push_back(int(int8_t(q[139 + i])));
    a["cells"] = cells;
    call.replies.push_back(CameraCommands::reply(222, CameraCommands::kDone, 0));
}

void oneKeyAlarm(CommandCall &call)
{
    if (!CameraCommands::deviceIdAt(call, 68))
        return;
    const int32_t arm = wire::getLE32s(call.request, 72);
    if (!isSwitch(arm))
        return CameraCommands::refuse(call, "arm value at 72");
    if (!zeroFrom(call.request, 76, call.request.size()))
        return CameraCommands::refuse(call, "bytes after the arm value");
    json &a = alarmState(call.camera);
    a["armed"] = arm == kOn;
    a["main"] = arm == kOn;
    call.replies.push_back(CameraCommands::reply(244, CameraCommands::kDone, 0));
}

} // namespace

void addVersionAlarmAnswers(CommandAnswers &answers)
{
    answers[119] = versionRead;
    answers[127] = updateRead;
    answers[128] = updateStart;
    answers[121] = alarmRead;
    answers[122] = alarmWrite;
    answers[144] = oneKeyAlarm;
}

} // namespace sim
