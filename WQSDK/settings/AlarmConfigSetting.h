// The alarm and prompt configuration service: reads and writes a device's
// alarm and prompt settings (121 -> 221, 122 -> 222: prompt sound and
// language, external alarm input, alarm switches, up to 3 time slots and an
// alarm-area grid of up to 64 cells) and arms or disarms its alarm with one
// command (144 -> 244, through the relay in the 881 envelope). Every
// operation goes through CommandExchange: direct road first, the relay on
// -257 while the operation is still current.
//
// Counts a reply gives beyond what the message holds are cut to it (3 slots,
// 64 cells), and so are longer lists of a record being written. Through the
// relay only the first 59 grid cells fit in the bytes sent: the write still
// goes, without cells 59 to 63. The PIR and smoke switches are not written
// (their request places stay zero); the device keeps its own.
//
// A write copies its record when it is called, on the caller's thread.
//
// One operation counter (OperationIds::alarmConfig) for the three
// operations; a newer one or cancelConfig ends the older waits.
//
// Class operations only; each blocks the calling worker (never the main
// thread) for at most two roads. cancelConfig may be called from any thread.
#pragma once

#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/settings/AlarmPromptInfo.h"
#include "WQSDK/settings/AlarmTimeModel.h"
#include "WQSDK/settings/CommandFrame.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class AlarmConfigSetting {
public:
    AlarmConfigSetting() = delete;

    // --- entries -----------------------------------------------------------
    // Nothing for a missing device; else a record whose nResult tells.
    static std::shared_ptr<AlarmPromptInfo> GetAlarmPromptInfo(const std::shared_ptr<WQDevice> &device);
    // 256 written; -257 no connection or no valid reply; -259, -260, -263
    // refused; -274 for a missing argument.
    static int32_t SetAlarmPromptInfo(
        const std::shared_ptr<WQDevice> &device, const std::shared_ptr<AlarmPromptInfo> &account);
    // Arms (true) or disarms the device's alarm; results as the write.
    static int32_t SetOneKeyAlarm(const std::shared_ptr<WQDevice> &device, bool isAlarm);
    // Ends the waits of every running operation of the service.
    static void cancelConfig();

    // --- roads (the entry's arguments plus the operation id) -----------------
    static std::shared_ptr<AlarmPromptInfo> getAlarmAndPromptConfigFromServer(
        const std::shared_ptr<WQDevice> &device, uint32_t opID);
    static std::shared_ptr<AlarmPromptInfo> getAlarmAndPromptConfigFromMRServer(
        const std::shared_ptr<WQDevice> &device, uint32_t opID);
    static int32_t setAlarmAndPromptConfigFromServer(const std::shared_ptr<WQDevice> &device,
        const std::shared_ptr<AlarmPromptInfo> &account, uint32_t opID);
    static int32_t setAlarmAndPromptConfigFromMRServer(const std::shared_ptr<WQDevice> &device,
        const std::shared_ptr<AlarmPromptInfo> &account, uint32_t opID);
    // The second argument is the arm flag.
    static int32_t setAlarmOneKeyFromServer(
        const std::shared_ptr<WQDevice> &device, bool isAlarm, uint32_t opID);
    static int32_t setAlarmOneKeyFromMRServer(
        const std::shared_ptr<WQDevice> &device, bool isAlarm, uint32_t opID);

    // --- time slots ----------------------------------------------------------
    // The slots of a slot block of `size` bytes (7 bytes each): at most
    // `count` and at most what the block holds; none for a count of 0 or less.
    static std::vector<AlarmTimeModel> timetoModel(const uint8_t *block, size_t size, int32_t count);
    // Writes 7 bytes per slot into `out` (`size` bytes), as many slots as fit.
    static void timeModeltotime(const std::vector<AlarmTimeModel> &timeSlots, uint8_t *out, size_t size);

    // Command codes, the device's switch words and the message's limits.
    static constexpr int32_t kAlarmRead = 121;
    static constexpr int32_t kAlarmWrite = 122;
    static constexpr int32_t kOneKeyAlarm = 144;
    static constexpr int32_t kSwitchOn = 1000;
    static constexpr int32_t kSwitchOff = 1001;
    static constexpr size_t kSlotSize = 7; // bytes of one time slot
    static constexpr int32_t kMaxSlots = 3; // slots of the slot block
    static constexpr int32_t kMaxCells = 64; // cells of the alarm-area grid

private:
    static std::shared_ptr<AlarmPromptInfo> readAlarm(
        const std::shared_ptr<WQDevice> &device, CommandRoad road, uint32_t opID);
    static int32_t writeAlarm(const std::shared_ptr<WQDevice> &device,
        const std::shared_ptr<AlarmPromptInfo> &account, CommandRoad road, uint32_t opID);
    static int32_t oneKey(
        const std::shared_ptr<WQDevice> &device, bool isAlarm, CommandRoad road, uint32_t opID);
};
