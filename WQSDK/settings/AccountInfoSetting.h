// The device account service: reads a device's login account (117 -> 217;
// the first of the 1 to 5 accounts a reply lists) and changes its user name
// and password (118 -> 218). The request's own credentials are the device
// entry's current ones; the new ones travel in the body. Every operation goes
// through CommandExchange: direct road first, the relay on -257 while the
// operation is still current. A reply is judged only once all 412 bytes
// arrived; a shorter one is no reply (-257).
//
// Results: 256 done; -257 no connection, no valid reply or cancelled; -107 a
// direct write that could not be written in time (-257 on the relay road);
// -259, -260, -263 refused; -274 a missing device or record. The passwords
// are secrets and are never logged.
//
// One operation counter (OperationIds::accountInfoSetting); a newer operation
// or cancelConfig ends the older waits. A write copies its record when it is
// called, on the caller's thread.
//
// Class operations only; each blocks the calling worker (never the main
// thread) for at most two roads. cancelConfig may be called from any thread.
#pragma once

#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/settings/AccountInfo.h"
#include "WQSDK/settings/CommandFrame.h"

#include <cstdint>
#include <memory>

class AccountInfoSetting {
public:
    AccountInfoSetting() = delete;

    // --- entries -----------------------------------------------------------
    // Nothing for a missing device; else a record whose nResult tells. A
    // reply that lists no account, or more than 5, gives 256 with an empty
    // record.
    static std::shared_ptr<AccountInfo> GetAccountInfo(const std::shared_ptr<WQDevice> &device);
    static int32_t SetAccountInfo(
        const std::shared_ptr<WQDevice> &device, const std::shared_ptr<AccountInfo> &account);
    static void cancelConfig();

    // --- roads (the entry's arguments plus the operation id) -----------------
    static std::shared_ptr<AccountInfo> getAccountConfigFromServer(
        const std::shared_ptr<WQDevice> &device, uint32_t opID);
    static std::shared_ptr<AccountInfo> getAccountConfigFromMRServer(
        const std::shared_ptr<WQDevice> &device, uint32_t opID);
    static int32_t setAccountConfigFromServer(const std::shared_ptr<WQDevice> &device,
        const std::shared_ptr<const AccountInfo> &account, uint32_t opID);
    static int32_t setAccountConfigFromMRServer(const std::shared_ptr<WQDevice> &device,
        const std::shared_ptr<const AccountInfo> &account, uint32_t opID);

    // Fills a record from an accepted 217 reply (also what the fuzz target drives).
    static void fillAccountInfo(AccountInfo &info, const CommandReply &reply);

    static constexpr int32_t kAccountRead = 117;
    static constexpr int32_t kAccountWrite = 118;
    static constexpr int32_t kMaxAccounts = 5; // a reply listing more is not read
    static constexpr size_t kTextSlot = 32; // user name and password slots

private:
    static std::shared_ptr<AccountInfo> readAccount(
        const std::shared_ptr<WQDevice> &device, CommandRoad road, uint32_t opID);
    static int32_t writeAccount(const std::shared_ptr<WQDevice> &device,
        const std::shared_ptr<const AccountInfo> &account, CommandRoad road, uint32_t opID);
};
