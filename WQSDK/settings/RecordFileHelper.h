// Recording operations on a device's memory card: the record-operation login
// that obtains the device's handle number (an AES record login straight to
// the device, the legacy clear-text login 154 -> 254 for devices that report
// record-protocol version 0, the AES record login through a relay, and the
// old relay login 1017 -> 2017), and the recording search (150 straight to
// the device or 1015 through the relay) whose batches of 48-byte records go
// to a RecFileSearchDelegate on the main thread.
//
// Class operations only; each blocks its calling worker thread, bounded by
// LoginTimings (AES logins) and RecordFileTimings. Logins and searches share
// OperationIds::recordFileHelper: a newer login or search ends the waits of
// an older one at their next check.
#pragma once

#include "WQSDK/connect/LoginHandle.h"
#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/settings/RecFileSearchDelegate.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class RecordFileHelper {
public:
    RecordFileHelper() = delete;

    // The road choice: AES straight to an entry with a dotted IPv4 address
    // and a port; the legacy login when that succeeded with version 0; the
    // relay when neither got through (-257, -258). None for no entry or a
    // device ID below 1. -258 and -263 reach the caller as -257; on 256 the
    // handle carries the entry's own identity and address.
    static std::shared_ptr<LoginHandle> getRecordOPHandle(const std::shared_ptr<WQDevice> &device);

    // The single exchanges; never none for an entry.
    static std::shared_ptr<LoginHandle> getLoginHandleFromServer_ex(
        const std::shared_ptr<WQDevice> &device, uint32_t opID);
    static std::shared_ptr<LoginHandle> getLoginHandleFromServer(
        const std::shared_ptr<WQDevice> &device, uint32_t opID);
    static std::shared_ptr<LoginHandle> getLoginHandleFromMRServer_ex(
        const std::shared_ptr<WQDevice> &device, uint32_t opID);
    static std::shared_ptr<LoginHandle> getLoginHandleFromMRServer(
        const std::shared_ptr<WQDevice> &device, uint32_t opID);

    // Does nothing (the counter is not moved); kept for callers that expect it.
    static bool cancelOperation() { return true; }
    // Ends the running record login or recording search at its next check
    // (a device may keep a search alive with "still searching" answers);
    // its connection closes and it returns what it has.
    static void cancelRecordOperations();

    // The recording search of one channel, type and time range of one day.
    // 256 when the device signalled the end, 258 when it broke off after at
    // least one batch was delivered (also when superseded), -257 when it
    // broke off before, -274 for no handle or a handle whose nResult is not
    // 256 (the counter still moves, so a running search still ends).
    static int32_t getRecordFiles(const std::shared_ptr<LoginHandle> &handle,
        const std::shared_ptr<RecFileSearchDelegate> &receiver, int32_t chn, int32_t type, int16_t year,
        int16_t month, int16_t day, int16_t SH, int16_t SM, int16_t SS, int16_t EH, int16_t EM, int16_t ES);

    // The direct (150) and relay (1015) forms, with the operation id.
    static int32_t GetRecFilesFromDevice(const std::shared_ptr<LoginHandle> &handle,
        const std::shared_ptr<RecFileSearchDelegate> &receiver, uint32_t opID, int32_t chn, int32_t type,
        int16_t year, int16_t month, int16_t day, int16_t SH, int16_t SM, int16_t SS, int16_t EH, int16_t EM,
        int16_t ES);
    static int32_t GetRecFilesFromMRServer(const std::shared_ptr<LoginHandle> &handle,
        const std::shared_ptr<RecFileSearchDelegate> &receiver, uint32_t opID, int32_t chn, int32_t type,
        int16_t year, int16_t month, int16_t day, int16_t SH, int16_t SM, int16_t SS, int16_t EH, int16_t EM,
        int16_t ES);

    // Wire sizes and codes.
    static constexpr size_t kLegacyRequestSize = 412;
    static constexpr size_t kLegacyReplySize = 32;
    static constexpr size_t kCredentialSlot = 32; // legacy user name and password slots
    static constexpr size_t kSearchBuffer = 256;
    static constexpr size_t kDirectSearchSent = 128;
    static constexpr size_t kRelaySearchSent = 256;
    static constexpr size_t kSearchBody = 54; // direct bytes 4..57, relay bytes 62..115
    static constexpr size_t kHeaderSize = 16;
    static constexpr int32_t kMaxBatch = 39; // records a header may announce
    static constexpr int32_t kLegacyLogin = 154;
    static constexpr int32_t kLegacyLoginReply = 254;
    static constexpr int32_t kOldRelayLogin = 1017;
    static constexpr int32_t kOldRelayLoginReply = 2017;
    static constexpr int32_t kSearchRequest = 150;
    static constexpr int32_t kRelaySearchRequest = 1015;
    static constexpr int32_t kBatch = 250;
    static constexpr int32_t kStillSearching = 260;
    static constexpr int32_t kRelayWaiting = 2000;
};
