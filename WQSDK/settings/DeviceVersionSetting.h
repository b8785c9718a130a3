// The version and firmware-update service: reads a device's version
// information (119 -> 219), its firmware-update information (127 -> 227),
// and tells it to start a firmware update (128 -> 228). Every operation goes
// through CommandExchange in the plain relay form. The version read and the
// update-information read try the direct road first; the update start tries
// first the road that last worked for the device. The other road is tried
// only on -257 while the operation is still current, so a cancelled
// operation never reaches the relay; the update start tries it only when the
// first road reached nobody (a device that took the request and stayed
// silent is not asked again).
//
// Two operation counters (OperationIds): versionInfo for the version read,
// versionUpdate for the update-information read and the update start;
// cancelConfig ends only the update counter's waits.
//
// Class operations only; each blocks the calling worker (never the main
// thread) for at most two roads. cancelConfig may be called from any thread.
#pragma once

#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/settings/CommandFrame.h"
#include "WQSDK/settings/DeviceUpdateInfo.h"
#include "WQSDK/settings/VersionInfo.h"

#include <cstdint>
#include <memory>

enum class RoadEnd; // CommandExchange.h

class DeviceVersionSetting {
public:
    DeviceVersionSetting() = delete;

    // --- entries -----------------------------------------------------------
    // Nothing for a missing device; else a record whose nResult tells.
    static std::shared_ptr<VersionInfo> GetVersionInfo(const std::shared_ptr<WQDevice> &device);
    // nResult 256 for status 1001 or 1019 (no update; the fields are filled
    // then too), else the device's status itself (1020 no update in
    // access-point mode), -263 for status 2002 with reason 1018.
    static std::shared_ptr<DeviceUpdateInfo> GetDeviceUpdateInfo(const std::shared_ptr<WQDevice> &device);
    // 256 the device started the update (status 1001), 1019 no update, 1020
    // no update in access-point mode (a refusal with that reason), -263,
    // -260 or -259 another refusal, -101 the request could not be written or
    // the reply not read, -257 no connection or no valid reply on either
    // road; 0 for a missing device, with nothing sent.
    static int32_t StartDeviceUpdate(const std::shared_ptr<WQDevice> &device);
    // Ends the waits of the update-information read and the update start.
    static void cancelConfig();

    // --- roads (the entry's argument plus the operation id) ------------------
    static std::shared_ptr<VersionInfo> getVersionConfigFromServer(
        const std::shared_ptr<WQDevice> &device, uint32_t opID);
    static std::shared_ptr<VersionInfo> getVersionConfigFromMRServer(
        const std::shared_ptr<WQDevice> &device, uint32_t opID);
    static std::shared_ptr<DeviceUpdateInfo> getDeviceUpdateFromServer(
        const std::shared_ptr<WQDevice> &device, uint32_t opID);
    static std::shared_ptr<DeviceUpdateInfo> getDeviceUpdateFromMRServer(
        const std::shared_ptr<WQDevice> &device, uint32_t opID);
    static int32_t startDeviceUpdateFromServer(const std::shared_ptr<WQDevice> &device, uint32_t opID);
    static int32_t startDeviceUpdateFromMRServer(const std::shared_ptr<WQDevice> &device, uint32_t opID);

    // Command codes and the device's words.
    static constexpr int32_t kVersionRead = 119;
    static constexpr int32_t kUpdateRead = 127;
    static constexpr int32_t kUpdateStart = 128;
    static constexpr uint32_t kNewerFirmware = 1000; // update state of the 219 reply: a newer firmware exists

private:
    static std::shared_ptr<VersionInfo> readVersion(
        const std::shared_ptr<WQDevice> &device, CommandRoad road, uint32_t opID);
    static std::shared_ptr<DeviceUpdateInfo> readUpdate(
        const std::shared_ptr<WQDevice> &device, CommandRoad road, uint32_t opID);
    // One road of the update start; end (when given) tells how the road ended.
    static int32_t startUpdate(
        const std::shared_ptr<WQDevice> &device, CommandRoad road, uint32_t opID, RoadEnd *end);
};
