// The date and time service: reads and writes a device's date, time and time
// zone (115 -> 215, 116 -> 216). Every operation goes through
// CommandExchange: direct road first, the relay on -257 while the operation
// is still current. A reply is judged only once all 412 bytes arrived; a
// shorter one is no reply (-257).
//
// Results: 256 done; -257 no connection, no valid reply, cancelled or a
// request that could not be written in time; -275 the device did not accept
// the time text (reason 1014); -259, -260, -263 other refusals; -274 a
// missing device or record.
//
// One operation counter (OperationIds::dateTimeSetting); a newer operation
// or cancelConfig ends the older waits. A write copies its record when it is
// called, on the caller's thread.
//
// Class operations only; each blocks the calling worker (never the main
// thread) for at most two roads. cancelConfig may be called from any thread.
#pragma once

#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/settings/CommandFrame.h"
#include "WQSDK/settings/DateTimeInfo.h"

#include <cstdint>
#include <memory>

class DateTimeSetting {
public:
    DateTimeSetting() = delete;

    // --- entries -----------------------------------------------------------
    // Nothing for a missing device; else a record whose nResult tells (its
    // defaults when the read failed).
    static std::shared_ptr<DateTimeInfo> GetDateTimeInfo(const std::shared_ptr<WQDevice> &device);
    // The zone goes only with bTimeZoneEnable; else zeros.
    static int32_t SetDateTimeInfo(
        const std::shared_ptr<WQDevice> &device, const std::shared_ptr<DateTimeInfo> &account);
    static void cancelConfig();

    // --- roads (the entry's arguments plus the operation id) -----------------
    static std::shared_ptr<DateTimeInfo> getDatetimeConfigFromServer(
        const std::shared_ptr<WQDevice> &device, uint32_t opID);
    static std::shared_ptr<DateTimeInfo> getDatetimeConfigFromMRServer(
        const std::shared_ptr<WQDevice> &device, uint32_t opID);
    static int32_t setDatetimeConfigFromServer(const std::shared_ptr<WQDevice> &device,
        const std::shared_ptr<const DateTimeInfo> &account, uint32_t opID);
    static int32_t setDatetimeConfigFromMRServer(const std::shared_ptr<WQDevice> &device,
        const std::shared_ptr<const DateTimeInfo> &account, uint32_t opID);

    // Fills a record from an accepted 215 reply (also what the fuzz target drives).
    static void fillDateTimeInfo(DateTimeInfo &info, const CommandReply &reply);

    static constexpr int32_t kDateTimeRead = 115;
    static constexpr int32_t kDateTimeWrite = 116;
    static constexpr size_t kTextSlot = 32; // the date-time text's slot

private:
    static std::shared_ptr<DateTimeInfo> readDateTime(
        const std::shared_ptr<WQDevice> &device, CommandRoad road, uint32_t opID);
    static int32_t writeDateTime(const std::shared_ptr<WQDevice> &device,
        const std::shared_ptr<const DateTimeInfo> &account, CommandRoad road, uint32_t opID);
};
