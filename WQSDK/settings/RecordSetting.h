// The recording settings and memory-card service: reads and writes a
// device's recording settings (113 -> 213, 114 -> 214) and formats its
// memory card (141 -> 241; through the relay in the 881 envelope). Every
// operation goes through CommandExchange: direct road first, the relay on
// -257 while the operation is still current, so a format cancelled during
// its direct road is never sent again over the relay. A reply is judged only
// once all 412 bytes arrived; a shorter one is no reply (-257).
//
// Results: 256 done; -257 no connection, no valid reply or cancelled; -107
// (write and format) the request could not be written within the write wait;
// -259, -260, -263 refused; -274 a missing device or record.
//
// One operation counter (OperationIds::recordSetting) for the three
// operations; a newer one or cancelConfig ends the older waits. A write
// copies its record when it is called, on the caller's thread.
//
// Class operations only; each blocks the calling worker (never the main
// thread) for at most two roads. cancelConfig may be called from any thread.
#pragma once

#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/settings/CommandFrame.h"
#include "WQSDK/settings/RecordInfo.h"

#include <cstdint>
#include <memory>

class RecordSetting {
public:
    RecordSetting() = delete;

    // --- entries -----------------------------------------------------------
    // Nothing for a missing device; else a record whose nResult tells.
    static std::shared_ptr<RecordInfo> GetRecordInfo(const std::shared_ptr<WQDevice> &device);
    static int32_t SetRecordInfo(
        const std::shared_ptr<WQDevice> &device, const std::shared_ptr<RecordInfo> &account);
    static int32_t StartSDCardFormat(const std::shared_ptr<WQDevice> &device);
    static void cancelConfig();

    // --- roads (the entry's arguments plus the operation id) -----------------
    static std::shared_ptr<RecordInfo> getRecordConfigFromServer(
        const std::shared_ptr<WQDevice> &device, uint32_t opID);
    static std::shared_ptr<RecordInfo> getRecordConfigFromMRServer(
        const std::shared_ptr<WQDevice> &device, uint32_t opID);
    static int32_t setRecordConfigFromServer(const std::shared_ptr<WQDevice> &device,
        const std::shared_ptr<const RecordInfo> &account, uint32_t opID);
    static int32_t setRecordConfigFromMRServer(const std::shared_ptr<WQDevice> &device,
        const std::shared_ptr<const RecordInfo> &account, uint32_t opID);
    static int32_t startSDCardFromServer(const std::shared_ptr<WQDevice> &device, uint32_t opID);
    static int32_t startSDCardFromMRServer(const std::shared_ptr<WQDevice> &device, uint32_t opID);

    // Fills a record from an accepted 213 reply (also what the fuzz target drives).
    static void fillRecordInfo(RecordInfo &info, const CommandReply &reply);

    static constexpr int32_t kRecordRead = 113;
    static constexpr int32_t kRecordWrite = 114;
    static constexpr int32_t kCardFormat = 141;
    static constexpr int32_t kRecordOn = 1100; // recording switch words
    static constexpr int32_t kRecordOff = 1200;
    static constexpr int32_t kSoundOn = 1000; // sound switch words
    static constexpr int32_t kSoundOff = 1001;

private:
    static std::shared_ptr<RecordInfo> readRecord(
        const std::shared_ptr<WQDevice> &device, CommandRoad road, uint32_t opID);
    static int32_t writeRecord(const std::shared_ptr<WQDevice> &device,
        const std::shared_ptr<const RecordInfo> &account, CommandRoad road, uint32_t opID);
    static int32_t formatCard(const std::shared_ptr<WQDevice> &device, CommandRoad road, uint32_t opID);
};
