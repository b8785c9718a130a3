// The simulated camera's data and its config reader (see CameraModel.h).
#include "sim/CameraModel.h"

#include <ctime>
#include <initializer_list>
#include <stdexcept>

namespace sim {

namespace {

using nlohmann::json;

// Names keys of obj that are not in known; empty when all are known.
std::string unknownKey(const json &obj, std::initializer_list<const char *> known)
{
    // Returns at the first stranger, so an error names one key even when several are wrong.
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        bool found = false;
        for (const char *k : known)
            found = found || it.key() == k;
        if (!found)
            return it.key();
    }
    return {};
}

// An absent key leaves field alone, which is how the defaults in CameraData survive a partial
// config. The library's type error is turned into one that names the key.
template <class T>
void take(const json &obj, const char *key, T &field)
{
    if (!obj.contains(key))
        return;
    try {
        field = obj.at(key).get<T>();
    } catch (const json::exception &) {
        throw std::invalid_argument(std::string("\"") + key + "\" has the wrong type");
    }
}

// Stricter than take(): converting a JSON number straight to int32_t would turn 1.5 into 1 without
// complaint. The value is read at 64 bits first, so 2147483648 is reported as out of range instead
// of wrapping to a negative number.
void takeInt(const json &obj, const char *key, int32_t &field)
{
    if (!obj.contains(key))
        return;
    const json &v = obj.at(key);
    if (!v.is_number_integer())
        throw std::invalid_argument(std::string("\"") + key + "\" must be an integer");
    const int64_t n = v.get<int64_t>();
    if (n < INT32_MIN || n > INT32_MAX)
        throw std::invalid_argument(std::string("\"") + key + "\" is out of range");
    field = int32_t(n);
}

// Must run before checkKeys() on the same value, because asking an iterator for its key is an
// error on anything but an object.
void requireObject(const json &obj, const char *what)
{
    if (!obj.is_object())
        throw std::invalid_argument(std::string("\"") + what + "\" must be an object");
}

void checkKeys(const json &obj, const char *what, std::initializer_list<const char *> known)
{
    const std::string bad = unknownKey(obj, known);
    if (!bad.empty())
        throw std::invalid_argument(std::string("unknown key \"") + bad + "\" in " + what);
}

} // namespace

// The helpers report problems by throwing, and the catch below turns that into false plus a
// message. The camera is built in a local and moved to *out last, so a failed read leaves *out as
// it was. error may be null.
bool cameraFromJson(const json &j, CameraData *out, std::string *error)
{
    try {
        requireObject(j, "camera");
        // "address" and "port" are accepted here but not stored. recordVersion and recordHandle
        // have no key, so they keep their defaults and naming them in a config is an error.
        checkKeys(j, "camera",
                  {"id", "name", "user", "password", "channels", "deviceType", "cameraType",
                   "fisheye", "privileges", "presets", "firmware", "online", "listed", "alarm", "settings",
                   "address", "port"});
        CameraData c;
        if (!j.contains("id"))
            throw std::invalid_argument("a camera needs an \"id\"");
        takeInt(j, "id", c.deviceId);
        if (c.deviceId <= 0)
            throw std::invalid_argument("camera \"id\" must be positive");
        // Set once the id is known to be valid and before "name" is read, so id 12 without a name
        // becomes "camera-12" and a given name replaces it.
        c.name = "camera-" + std::to_string(c.deviceId);
        take(j, "name", c.name);
        take(j, "user", c.user);
        take(j, "password", c.password);
        takeInt(j, "channels", c.channels);
        if (c.channels < 1)
            throw std::invalid_argument("camera \"channels\" must be at least 1");
        takeInt(j, "deviceType", c.deviceType);
        takeInt(j, "cameraType", c.cameraType);
        // The nested objects may be partial: giving just "radius" keeps x and y at their defaults.
        if (j.contains("fisheye")) {
            const json &f = j.at("fisheye");
            requireObject(f, "fisheye");
            checkKeys(f, "fisheye", {"x", "y", "radius"});
            takeInt(f, "x", c.fisheyeX);
            takeInt(f, "y", c.fisheyeY);
            takeInt(f, "radius", c.fisheyeRadius);
        }
        if (j.contains("privileges")) {
            const json &p = j.at("privileges");
            requireObject(p, "privileges");
            checkKeys(p, "privileges", {"word", "speak", "audio", "ptz", "mirror", "presets"});
            takeInt(p, "word", c.privileges.word);
            take(p, "speak", c.privileges.speak);
            take(p, "audio", c.privileges.audio);
            take(p, "ptz", c.privileges.ptz);
            take(p, "mirror", c.privileges.mirror);
            take(p, "presets", c.privileges.presets);
        }
        takeInt(j, "presets", c.presetCount);
        if (j.contains("firmware")) {
            const json &f = j.at("firmware");
            requireObject(f, "firmware");
            checkKeys(f, "firmware",
                      {"versionId", "updateStatus", "updateAvailable", "appVersion", "appDate",
                       "kernelVersion", "kernelDate", "hardwareVersion", "hardwareDate",
                       "newVersionId", "newVersion", "newDate", "updateSeconds"});
            CameraFirmware &fw = c.firmware;
            takeInt(f, "versionId", fw.versionId);
            takeInt(f, "updateStatus", fw.updateStatus);
            take(f, "updateAvailable", fw.updateAvailable);
            take(f, "appVersion", fw.appVersion);
            take(f, "appDate", fw.appDate);
            take(f, "kernelVersion", fw.kernelVersion);
            take(f, "kernelDate", fw.kernelDate);
            take(f, "hardwareVersion", fw.hardwareVersion);
            take(f, "hardwareDate", fw.hardwareDate);
            takeInt(f, "newVersionId", fw.newVersionId);
            take(f, "newVersion", fw.newVersion);
            take(f, "newDate", fw.newDate);
            takeInt(f, "updateSeconds", fw.updateSeconds);
        }
        take(j, "online", c.online);
        take(j, "listed", c.listed);
        take(j, "alarm", c.alarm);
        // The keys inside are not checked, since the protocol handlers own them. It has to be an
        // object because setSetting() indexes it by name.
        if (j.contains("settings")) {
            requireObject(j.at("settings"), "settings");
            c.settings = j.at("settings");
        }
        *out = std::move(c);
        return true;
    } catch (const std::exception &e) {
        if (error)
            *error = e.what();
        return false;
    }
}

// Works on a copy and leaves the camera's own record unchanged; the result follows from the
// settings and now alone. With "finishes" 1000, a call at 999 gives the old version with no offer,
// and a call at 1000 gives the new version.
CameraFirmware firmwareAt(const CameraData &camera, int64_t now)
{
    CameraFirmware f = camera.firmware;
    const json &s = camera.settings;
    // Settings that are not an object yield end(), so the test below covers them together with a
    // missing "update".
    const auto update = s.is_object() ? s.find("update") : s.end();
    // With newVersionId 0 there is nothing to change to, so a recorded start has no effect.
    if (update == s.end() || !update->is_object() || !update->value("started", false) || f.newVersionId == 0)
        return f;
    f.updateAvailable = false;
    f.updateStatus = 0;
    // A missing or non-integer "finishes" fails this test and falls through to the new firmware.
    const auto finishes = update->find("finishes");
    if (finishes != update->end() && finishes->is_number_integer() && now < finishes->get<int64_t>())
        return f;
    f.versionId = f.newVersionId;
    f.appVersion = f.newVersion;
    f.appDate = f.newDate;
    // The offer is emptied because the camera now runs it. The kernel and hardware fields stay as
    // they were.
    f.newVersionId = 0;
    f.newVersion.clear();
    f.newDate.clear();
    return f;
}

CameraFirmware firmwareNow(const CameraData &camera)
{
    return firmwareAt(camera, int64_t(std::time(nullptr)));
}

bool CameraModel::online() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return data_.online;
}

void CameraModel::setOnline(bool online)
{
    std::lock_guard<std::mutex> lock(mutex_);
    data_.online = online;
}

bool CameraModel::alarm() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return data_.alarm;
}

void CameraModel::setAlarm(bool alarm)
{
    std::lock_guard<std::mutex> lock(mutex_);
    data_.alarm = alarm;
}

// Hands back a copy made under the lock, so the caller can use it after the lock is gone. A stored
// null and an absent key look the same.
nlohmann::json CameraModel::setting(const std::string &key) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = data_.settings.find(key);
    return it == data_.settings.end() ? nlohmann::json() : *it;
}

// Adds the key if it is absent; otherwise the old value is replaced whole, not merged.
void CameraModel::setSetting(const std::string &key, nlohmann::json value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    data_.settings[key] = std::move(value);
}

} // namespace sim
