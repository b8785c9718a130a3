// The recording settings, memory-card format, date-and-time and account
// commands of a simulated camera (see CameraCommands.h):
//   113 -> 213 recording settings and card, 114 -> 214 write them,
//   141 -> 241 format the card,
//   115 -> 215 date, time and zone, 116 -> 216 write them,
//   117 -> 217 the accounts (the camera's own login first), 118 -> 218
//   change the login's user name and password.
// Settings keys of the camera model, filled with defaults on first use:
//   "record"  { auto, alarm, fullDiskOp, diskSize, diskRemain,
//               abilities: [7 bytes for 28..34], frameSize, audio,
//               cardState, canFormat, formats }
//   "time"    { dateType, dateTime, zone, zoneValid, writes: [{ zone, flag,
//               dateTime }] (every accepted write, as sent) }
// A format empties the card: "formats" counts them and the camera's memory
// card (MemoryCard) drops its recordings when the count moves on. Zone -13
// with the flag (the phone's clock copied) sets the time and keeps the zone.
//   "account" { uid, count }   (the user name and password are the camera's
//                               login, so a changed login takes effect at once)
//
// Each write checks the request as the device would and changes nothing when
// a field does not check out: the device ID at its offsets (1018), switch
// and sound words, a known frame size, the time text "yyyy-MM-dd HH:mm:ss"
// (1014 otherwise), zeros for a zone sent without its flag, a user name.
#include "sim/CameraCommands.h"

#include <algorithm>
#include <cctype>

namespace sim {

namespace {

using nlohmann::json;

constexpr int32_t kRecordOn = 1100;
constexpr int32_t kRecordOff = 1200;
constexpr int32_t kSoundOn = 1000;
constexpr int32_t kSoundOff = 1001;
constexpr int32_t kBadTimeFormat = 1014;
constexpr int32_t kMaxAccounts = 5;
constexpr size_t kAccountSize = 72; // [0] a value, [4] user id, [8] user name, [40] password
constexpr size_t kSmallestCard = 512; // MB; the screens call anything smaller no card

json &state(CameraData &cam, const char *key)
{
    json &s = cam.settings;
    if (!s.is_object())
        s = json::object();
    if (s.contains(key))
        return s[key];
    const std::string k = key;
    if (k == "record") {
        s[key] = { { "auto", true }, { "alarm", false }, { "fullDiskOp", 1 }, { "diskSize", 30436 },
            { "diskRemain", 12000 }, { "abilities", json::array({ 1, 1, 1, 1, 0, 0, 0 }) },
            { "frameSize", 1001 }, { "audio", true }, { "cardState", 0 }, { "canFormat", true },
            { "formats", 0 } };
    } else if (k == "time") {
        s[key] = { { "dateType", 0 }, { "dateTime", "2026-03-01 08:30:00" }, { "zone", 8 },
            { "zoneValid", true } };
    } else {
        s[key] = { { "uid", 7 }, { "count", 1 } };
    }
    return s[key];
}

bool isFrameSize(int32_t code)
{
    const int32_t known[] = { 0, 1000, 1001, 1002, 1003, 1004, 1005, 1007 };
    return std::find(std::begin(known), std::end(known), code) != std::end(known);
}

// "yyyy-MM-dd HH:mm:ss" with a month, day and time in range.
bool isTimeText(const std::string &t)
{
    if (t.size() != 19)
        return false;
    for (size_t i = 0; i < t.size(); ++i) {
        const char want = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
        if (want == '0' ? !std::isdigit(static_cast<unsigned char>(t[i])) : t[i] != want)
            return false;
    }
    const int month = std::stoi(t.substr(5, 2)), day = std::stoi(t.substr(8, 2));
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && std::stoi(t.substr(11, 2)) < 24
        && std::stoi(t.substr(14, 2)) < 60 && std::stoi(t.substr(17, 2)) < 60;
}

void done(CommandCall &call, int32_t replyCode)
{
    call.replies.push_back(CameraCommands::reply(replyCode, CameraCommands::kDone, 0));
}

// --- recording settings and card ------------------------------------------------

void recordRead(CommandCall &call)
{
    if (!CameraCommands::deviceIdAt(call, 68))
        return;
    const json &s = state(call.camera, "record");
    Bytes r
        = CameraCommands::reply(213, CameraCommands::kDone, s["auto"].get<bool>() ? kRecordOn : kRecordOff);
    wire::putLE32(r, 12, uint32_t(s["alarm"].get<bool>() ? kRecordOn : kRecordOff));
    wire::putLE32(r, 16, uint32_t(s["fullDiskOp"].get<int32_t>()));
    wire::putLE32(r, 20, uint32_t(s["diskSize"].get<int32_t>()));
    wire::putLE32(r, 24, uint32_t(s["diskRemain"].get<int32_t>()));
    const json &abilities = s["abilities"];
    for (size_t i = 0; i < 7 && i < abilities.size(); ++i)
        r[28 + i] = abilities[i].get<uint8_t>();
    wire::putLE16(r, 36, uint16_t(s["frameSize"].get<int32_t>()));
    wire::putLE16(r, 38, uint16_t(s["audio"].get<bool>() ? kSoundOn : kSoundOff));
    wire::putLE16(r, 40, uint16_t(s["cardState"].get<int32_t>()));
    r[42] = s["canFormat"].get<bool>() ? 1 : 0;
    call.replies.push_back(r);
}

void recordWrite(CommandCall &call)
{
    const Bytes &q = call.request;
    if (!CameraCommands::deviceIdAt(call, 80) || !CameraCommands::deviceIdAt(call, 88))
        return;
    const int32_t autoWord = wire::getLE32s(q, 68), alarmWord = wire::getLE32s(q, 72);
    if ((autoWord != kRecordOn && autoWord != kRecordOff)
        || (alarmWord != kRecordOn && alarmWord != kRecordOff))
        return CameraCommands::refuse(call, "recording switch words at 68 and 72");
    const int32_t frameSize = wire::getLE16s(q.data(), q.size(), 84);
    const int32_t sound = wire::getLE16s(q.data(), q.size(), 86);
    if (!isFrameSize(frameSize))
        return CameraCommands::refuse(call, "frame size at 84");
    if (sound != kSoundOn && sound != kSoundOff)
        return CameraCommands::refuse(call, "sound word at 86");
    json &s = state(call.camera, "record");
    s["auto"] = autoWord == kRecordOn;
    s["alarm"] = alarmWord == kRecordOn;
    s["fullDiskOp"] = wire::getLE32s(q, 76);
    s["frameSize"] = frameSize;
    s["audio"] = sound == kSoundOn;
    done(call, 214);
}

void cardFormat(CommandCall &call)
{
    if (!CameraCommands::deviceIdAt(call, 68))
        return;
    json &s = state(call.camera, "record");
    if (!s["canFormat"].get<bool>() || s["cardState"].get<int32_t>() == -11
        || s["diskSize"].get<int32_t>() < int32_t(kSmallestCard))
        return CameraCommands::refuse(call, "no card to format");
    s["diskRemain"] = s["diskSize"];
    s["cardState"] = 0;
    s["formats"] = s["formats"].get<int32_t>() + 1;
    done(call, 241);
}

// --- date and time --------------------------------------------------------------

void timeRead(CommandCall &call)
{
    if (!CameraCommands::deviceIdAt(call, 68))
        return;
    const json &s = state(call.camera, "time");
    Bytes r = CameraCommands::reply(215, CameraCommands::kDone, s["dateType"].get<int32_t>());
    wire::putText(r, 12, 32, s["dateTime"].get<std::string>(), false);
    wire::putLE32(r, 44, uint32_t(s["zone"].get<int32_t>()));
    r[48] = s["zoneValid"].get<bool>() ? 1 : 0;
    call.replies.push_back(r);
}

void timeWrite(CommandCall &call)
{
    const Bytes &q = call.request;
    if (!CameraCommands::deviceIdAt(call, 104) || !CameraCommands::deviceIdAt(call, 113))
        return;
    const uint8_t flag = q[112];
    const int32_t zone = wire::getLE32s(q, 108);
    if (flag > 1 || (flag == 0 && zone != 0))
        return CameraCommands::refuse(call, "time zone at 108 or its flag at 112");
    if (flag == 1 && (zone < -13 || zone > 12))
        return CameraCommands::refuse(call, "time zone " + std::to_string(zone));
    const std::string text = wire::getText(q, 72, 32);
    if (!isTimeText(text))
        return CameraCommands::refuse(call, "time text at 72", kBadTimeFormat);
    json &s = state(call.camera, "time");
    s["dateType"] = wire::getLE32s(q, 68);
    s["dateTime"] = text;
    if (flag == 1 && zone != -13)
        s["zone"] = zone;
    if (!s.contains("writes"))
        s["writes"] = json::array();
    s["writes"].push_back({ { "zone", zone }, { "flag", flag }, { "dateTime", text } });
    done(call, 216);
}

// --- accounts -------------------------------------------------------------------

void accountRead(CommandCall &call)
{
    if (!CameraCommands::deviceIdAt(call, 68))
        return;
    const json &s = state(call.camera, "account");
    const int32_t count = s["count"].get<int32_t>();
    Bytes r = CameraCommands::reply(217, CameraCommands::kDone, count);
    // The camera's login first, then made-up further accounts while they fit.
    for (int32_t i = 0; i < std::clamp(count, 0, kMaxAccounts); ++i) {
        const size_t at = 12 + size_t(i) * kAccountSize;
        wire::putLE32(r, at, uint32_t(i));
        wire::putLE32(r, at + 4, uint32_t(s["uid"].get<int32_t>() + i));
        wire::putText(r, at + 8, 32, i == 0 ? call.camera.user : "viewer" + std::to_string(i), false);
        wire::putText(r, at + 40, 32, i == 0 ? call.camera.password : "viewer-secret", false);
    }
    call.replies.push_back(r);
}

void accountWrite(CommandCall &call)
{
    const Bytes &q = call.request;
    if (!CameraCommands::deviceIdAt(call, 136))
        return;
    const json &s = state(call.camera, "account");
    const int32_t uid = wire::getLE32s(q, 68);
    if (uid != 0 && uid != s["uid"].get<int32_t>())
        return CameraCommands::refuse(call, "user id at 68");
    const std::string user = wire::getText(q, 72, 32);
    if (user.empty())
        return CameraCommands::refuse(call, "empty user name at 72");
    call.camera.user = user;
    call.camera.password = wire::getText(q, 104, 32);
    done(call, 218);
}

} // namespace

void addRecordTimeAccountAnswers(CommandAnswers &answers)
{
    answers[113] = recordRead;
    answers[114] = recordWrite;
    answers[141] = cardFormat;
    answers[115] = timeRead;
    answers[116] = timeWrite;
    answers[117] = accountRead;
    answers[118] = accountWrite;
}

} // namespace sim
