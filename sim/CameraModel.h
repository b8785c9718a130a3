// The simulated camera or recorder behind a device peer: its identity,
// credentials, the facts its login replies carry, its online and alarm state,
// and the settings state that the command family reads and changes.
//
// CameraData is plain data. CameraModel holds one behind a mutex because the
// connections of one device (login, stream, commands, relay) run on threads
// of their own and share it; owned by the Fleet through std::shared_ptr,
// read and changed by protocol handlers on any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace sim {

// What the login reply grants. The word is sent as the device sends it
// (bit value 2 = no privileges; 8 control, 16 playback, 32 live view); the
// others travel as separate bytes of the reply.
struct CameraPrivileges {
    int32_t word = 8 | 16 | 32;
    bool speak = true;     // talk-back
    bool audio = true;
    bool ptz = false;      // pan-tilt-zoom
    bool mirror = false;   // picture mirror and flip
    bool presets = false;  // preset positions
};

// Firmware facts reported by the version read and the update check.
struct CameraFirmware {
    int32_t versionId = 1;           // numeric version of the running firmware
    int32_t updateStatus = 0;        // firmware-update status byte of the login reply
    bool updateAvailable = false;    // the online check's firmware-update flag
    std::string appVersion = "V1.0.0";
    std::string appDate = "2015-01-01";
    std::string kernelVersion = "K1.0.0";
    std::string kernelDate = "2015-01-01";
    std::string hardwareVersion = "H1.0";
    std::string hardwareDate = "2015-01-01";
    int32_t newVersionId = 0;        // offered update; 0 = none
    std::string newVersion;
    std::string newDate;
    int32_t updateSeconds = 60;      // from an update's start until the device runs the new firmware
};

struct CameraData {
    int32_t deviceId = 0;            // the numeric device ID users add
    std::string name;
    std::string user = "admin";
    std::string password;
    int32_t channels = 1;
    int32_t deviceType = 0;          // device type byte of the login reply
    int32_t cameraType = 0;          // 1 and 2 are fisheye cameras
    int32_t fisheyeX = 0;            // fisheye circle centre, picture pixels
    int32_t fisheyeY = 0;
    int32_t fisheyeRadius = 0;       // fisheye circle radius, picture pixels
    CameraPrivileges privileges;
    int32_t presetCount = 5;         // preset positions the device offers
    CameraFirmware firmware;
    bool online = true;              // reported by the relay's online check
    bool listed = true;              // false: only on the LAN, in no list (the cloud
                                     // account's, the preview server's, the demo's)
    bool alarm = false;              // alarm state reported with it
    int32_t recordVersion = 1;       // record-protocol version in the direct AES login
                                     // answer (0: the phone uses the legacy record login)
    int32_t recordHandle = 7001;     // handle the AES login answers offer for recording operations
    // Settings the command family reads and writes, by name; protocol
    // handlers own their keys and fill defaults on first use.
    nlohmann::json settings = nlohmann::json::object();
};

// Reads a camera from its config object. Keys, all optional but "id":
// id, name, user, password, channels, deviceType, cameraType,
// fisheye {x, y, radius}, privileges {word, speak, audio, ptz, mirror,
// presets}, presets, firmware {versionId, updateStatus, updateAvailable,
// appVersion, appDate, kernelVersion, kernelDate, hardwareVersion,
// hardwareDate, newVersionId, newVersion, newDate, updateSeconds}, online,
// listed, alarm,
// settings.
// "address" and "port" (where the camera listens) are read by the fleet.
// Unknown keys and wrong types are errors, so a typo in a config cannot pass
// silently.
bool cameraFromJson(const nlohmann::json &j, CameraData *out, std::string *error);

// The firmware the camera runs at the time now (seconds since 1970). An
// update start is kept in its settings, "update": {"started": true,
// "finishes": <seconds since 1970>}, so that it survives a fleet restart as
// the device's flash does: from "finishes" on (at once for a start kept
// without it) the camera runs the new firmware, as versionId, appVersion
// and appDate, and offers no update; while it updates it offers none either
// (the online check's flag and the login's status byte clear) but still
// runs the old firmware.
CameraFirmware firmwareAt(const CameraData &camera, int64_t now);
// The same now.
CameraFirmware firmwareNow(const CameraData &camera);

class CameraModel {
public:
    explicit CameraModel(CameraData data) : deviceId_(data.deviceId), data_(std::move(data)) {}

    // Fixed for the model's life, so readable without the lock.
    int32_t deviceId() const { return deviceId_; }

    // A consistent copy of everything.
    CameraData snapshot() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return data_;
    }

    // Runs f(CameraData&) under the lock and returns what it returns; f must
    // not block or call back into the model.
    template <class F>
    auto update(F &&f)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::forward<F>(f)(data_);
    }

    // Shorthands for the state that changes while the fleet runs.
    bool online() const;
    void setOnline(bool online);
    bool alarm() const;
    void setAlarm(bool alarm);
    // The setting's value; null when not set.
    nlohmann::json setting(const std::string &key) const;
    void setSetting(const std::string &key, nlohmann::json value);

private:
    const int32_t deviceId_;
    mutable std::mutex mutex_;
    CameraData data_;   // guarded by mutex_ (deviceId never changes)
};

} // namespace sim
