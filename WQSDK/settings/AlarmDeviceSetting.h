// The wireless alarm sensor commands of a camera: 130 list, 131 learn, 132
// add, 133 modify and 134 delete, each a 412-byte request answered by the
// code plus 100 (learn also by 235 while the camera still waits for a
// sensor, any command by -100 when the camera does not know it). A request
// goes straight to the camera ([0] code, [4] user, [36] password, [68]
// device ID, [72] payload) or, whole, through the relay behind the relay
// header of the command family (880 for the list and 881 for the others,
// with the device ID at 126, the command at 130 and the payload at 134;
// learn in the plain form, its own code at 0 and its payload at 130). The
// requests are built by CommandRequest and sent by CommandExchange::openRoad.
//
// The sensor record is 25 bytes: [0] id (signed; -1 not on the camera),
// [1] name (16 bytes of GB 18030, no NUL when full), [17] address code
// (32-bit), [21] enabled (1 on), [22] type, [23] level, [24] linked preset
// (signed; -1 none). A reply has room for 16 records; a count above that is
// read as 16, and a reply cut short reads as zero past what arrived.
//
// Statuses of one exchange: 100 the command succeeded, -107 the request
// could not be written in time (learn also: a reply of another code), -101
// anything else. The operations take the sensor manager's own copy of the
// camera (AlarmDeviceTarget), its route flag and its operation counter; an
// operation whose counter moved on is stale and gives nothing.
//
// Add, modify and delete go on to the other route for anything but 1001,
// a refusal of the camera included (a result other than 1001, or the reply
// code -100): a stale LAN address may reach another camera than the relay
// does. A refusal means the camera changed nothing, so the command is sent
// again as it was. The first route's refusal is handed to the caller at once
// (onRefused), the other route's answer with the outcome: the screen hears
// once from each route.
//
// Class operations only; each blocks its worker thread (never the main
// thread) for at most two roads of SettingsTimings' waits. Any number may
// run at once: each owns its socket and buffer.
#pragma once

#include "WQSDK/connect/OperationIds.h"
#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/settings/AlarmDevice.h"
#include "WQSDK/settings/CommandFrame.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace AlarmDeviceStatus {
constexpr int32_t Done = 100; // the command succeeded and its result is delivered
constexpr int32_t Failed = -101; // no connection, a road error, a reply not accepted, a refusal
constexpr int32_t NotWritable = -107; // the request could not be written in time (learn: a foreign reply)
} // namespace AlarmDeviceStatus

// The camera as the sensor manager keeps it.
struct AlarmDeviceTarget {
    int32_t nDeviceID = 0;
    OptText strIP; // dotted IPv4 of the direct road
    int32_t nPort = 0; // direct port, also sent in the relay header
    OptText strDomain; // relay domain
    OptText strUsername;
    OptText strPassword;

    // The fields of a device entry (its server address as strIP).
    static AlarmDeviceTarget of(const WQDevice &device);
};

// What one exchange gave.
struct AlarmDeviceExchange {
    int32_t status = AlarmDeviceStatus::Failed;
    // Add, modify and delete: the value for the result handler, when the
    // camera answered (1001 done; the camera's result; -101 for -100).
    std::optional<int32_t> result;
    std::vector<AlarmDevice> devices; // the listed or learned sensors
    bool isPTZXPIR = false; // list: the camera links sensors to presets
    int32_t nPTZXCount = 0; // list: presets offered (0 without linking)
};

// Add, modify, delete: the camera's refusal on the first route (its result,
// or -101 for the reply code -100), called on the worker while the
// operation is current, before the other route is tried.
using AlarmDeviceRefusal = std::function<void(int32_t result)>;

// What an operation of list, add, modify or delete hands to the screen.
struct AlarmDeviceOutcome {
    bool current = false; // false: the operation went stale; deliver nothing
    std::optional<bool> isMRMode; // the route that worked (true relay), when one did
    // Add, modify, delete: the result handler's code for the last route
    // tried (1001 done, the camera's refusal, -100 unknown result word, -101
    // otherwise).
    int32_t result = AlarmDeviceStatus::Failed;
    // List: the sensors, absent when neither route gave a list.
    std::optional<std::vector<AlarmDevice>> devices;
    bool isPTZXPIR = false;
    int32_t nPTZXCount = 0;
};

class AlarmDeviceSetting {
public:
    AlarmDeviceSetting() = delete;

    static constexpr int32_t kList = 130;
    static constexpr int32_t kLearn = 131;
    static constexpr int32_t kAdd = 132;
    static constexpr int32_t kModify = 133;
    static constexpr int32_t kDelete = 134;
    static constexpr int32_t kLearnWaiting = 235; // the camera still waits for a sensor
    static constexpr int32_t kLearnPayload = 100;
    static constexpr size_t kRecordSize = 25;
    static constexpr size_t kNameSlot = 16;
    static constexpr int kMaxRecords = 16; // records a 412-byte reply holds
    // Pause between two learn exchanges.
    static constexpr std::chrono::milliseconds kLearnPause { 200 };

    // --- operations (worker threads) -----------------------------------
    // The first route (relay when isMRMode), then the other one when the
    // first did not succeed and the operation is still current.
    static AlarmDeviceOutcome getAlarmDeviceList(
        const AlarmDeviceTarget &target, bool isMRMode, const OperationCounter &counter, uint32_t opID);
    static AlarmDeviceOutcome addAlarmDevice(const AlarmDeviceTarget &target, bool isMRMode,
        const OperationCounter &counter, uint32_t opID, const AlarmDevice &device,
        const AlarmDeviceRefusal &onRefused = {});
    static AlarmDeviceOutcome modifyAlarmDevice(const AlarmDeviceTarget &target, bool isMRMode,
        const OperationCounter &counter, uint32_t opID, const AlarmDevice &device,
        const AlarmDeviceRefusal &onRefused = {});
    static AlarmDeviceOutcome deleteAlarmDevice(const AlarmDeviceTarget &target, bool isMRMode,
        const OperationCounter &counter, uint32_t opID, const AlarmDevice &device,
        const AlarmDeviceRefusal &onRefused = {});
    // Learn: the route isMRMode names, again kLearnPause after every
    // unsuccessful exchange, until sensors are found (returned) or the
    // operation goes stale (nothing).
    static std::optional<std::vector<AlarmDevice>> searchAlarmDevice(
        const AlarmDeviceTarget &target, bool isMRMode, const OperationCounter &counter, uint32_t opID);

    // --- one exchange on one route ---------------------------------------
    static AlarmDeviceExchange getAlarmDeviceListFromServer(
        const AlarmDeviceTarget &target, const OperationCounter &counter, uint32_t opID);
    static AlarmDeviceExchange getAlarmDeviceListFromMRServer(
        const AlarmDeviceTarget &target, const OperationCounter &counter, uint32_t opID);
    static AlarmDeviceExchange searchAlarmDeviceFromServer(
        const AlarmDeviceTarget &target, const OperationCounter &counter, uint32_t opID);
    static AlarmDeviceExchange searchAlarmDeviceFromMRServer(
        const AlarmDeviceTarget &target, const OperationCounter &counter, uint32_t opID);
    static AlarmDeviceExchange addAlarmDeviceFromServer(const AlarmDeviceTarget &target,
        const OperationCounter &counter, uint32_t opID, const AlarmDevice &device);
    static AlarmDeviceExchange addAlarmDeviceFromMRServer(const AlarmDeviceTarget &target,
        const OperationCounter &counter, uint32_t opID, const AlarmDevice &device);
    static AlarmDeviceExchange modifyAlarmDeviceFromServer(const AlarmDeviceTarget &target,
        const OperationCounter &counter, uint32_t opID, const AlarmDevice &device);
    static AlarmDeviceExchange modifyAlarmDeviceFromMRServer(const AlarmDeviceTarget &target,
        const OperationCounter &counter, uint32_t opID, const AlarmDevice &device);
    static AlarmDeviceExchange deleteAlarmDeviceFromServer(const AlarmDeviceTarget &target,
        const OperationCounter &counter, uint32_t opID, const AlarmDevice &device);
    static AlarmDeviceExchange deleteAlarmDeviceFromMRServer(const AlarmDeviceTarget &target,
        const OperationCounter &counter, uint32_t opID, const AlarmDevice &device);

    // --- the sensor record -------------------------------------------------
    // Reads the record at offset of a reply (bounded by the 412 bytes).
    static AlarmDevice readRecord(const CommandReply &reply, size_t offset);
    // Writes the record at a direct body offset; the id byte is `id`.
    static bool writeRecord(CommandRequest &request, size_t offset, const AlarmDevice &device, int32_t id);
    // The name's GB 18030 bytes cut to the 16-byte slot at a character
    // boundary (a cut never leaves half a character); empty for an absent,
    // empty or invalid name.
    static std::vector<uint8_t> nameBytes(const OptText &name);
};
