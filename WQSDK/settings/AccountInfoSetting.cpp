// Device account settings (117/118); see AccountInfoSetting.h.
#include "WQSDK/settings/AccountInfoSetting.h"

#include "WQSDK/connect/OperationIds.h"
#include "WQSDK/settings/SettingsService.h"
#include "WQSDK/settings/SettingsText.h"

namespace {

// The spec is built on the first call and kept for the life of the process, so both roads hand out
// a reference to the same object.
const CommandSpec &readSpec()
{
    static const CommandSpec s
        = settingsservice::wholeReplySpec(AccountInfoSetting::kAccountRead, -257, -257);
    return s;
}

// Built once like readSpec, but with WriteNotReady where the read has -257, so a write can report
// that case under its own code.
const CommandSpec &writeSpec()
{
    static const CommandSpec s = settingsservice::wholeReplySpec(
        AccountInfoSetting::kAccountWrite, SettingsResult::WriteNotReady, -257);
    return s;
}

} // namespace

// --- entries ------------------------------------------------------------------

std::shared_ptr<AccountInfo> AccountInfoSetting::GetAccountInfo(const std::shared_ptr<WQDevice> &device)
{
    // readAccount goes along as a callback taking the road and operation id, so one function
    // serves this entry and both road methods below.
    return settingsservice::getEntry<AccountInfo>(device, OperationIds::accountInfoSetting, readAccount);
}

int32_t AccountInfoSetting::SetAccountInfo(
    const std::shared_ptr<WQDevice> &device, const std::shared_ptr<AccountInfo> &account)
{
    return settingsservice::setEntry(device, account, OperationIds::accountInfoSetting, writeAccount);
}

// Reads and writes share this one operation id object, so a cancel cannot single out either kind.
void AccountInfoSetting::cancelConfig()
{
    OperationIds::accountInfoSetting.cancel();
}

// --- roads --------------------------------------------------------------------

std::shared_ptr<AccountInfo> AccountInfoSetting::getAccountConfigFromServer(
    const std::shared_ptr<WQDevice> &d, uint32_t opID)
{
    return readAccount(d, CommandRoad::Direct, opID);
}

std::shared_ptr<AccountInfo> AccountInfoSetting::getAccountConfigFromMRServer(
    const std::shared_ptr<WQDevice> &d, uint32_t opID)
{
    return readAccount(d, CommandRoad::Relay, opID);
}

int32_t AccountInfoSetting::setAccountConfigFromServer(
    const std::shared_ptr<WQDevice> &d, const std::shared_ptr<const AccountInfo> &a, uint32_t opID)
{
    return writeAccount(d, a, CommandRoad::Direct, opID);
}

int32_t AccountInfoSetting::setAccountConfigFromMRServer(
    const std::shared_ptr<WQDevice> &d, const std::shared_ptr<const AccountInfo> &a, uint32_t opID)
{
    return writeAccount(d, a, CommandRoad::Relay, opID);
}

// --- commands -----------------------------------------------------------------

void AccountInfoSetting::fillAccountInfo(AccountInfo &info, const CommandReply &r)
{
    // A count outside 1..kMaxAccounts leaves info untouched: a fresh record keeps id 0 and empty
    // texts. A count of 3 still fills in just the first account.
    const int32_t count = r.int32At(8);
    if (count < 1 || count > kMaxAccounts)
        return;
    // Only the first account: [12] a value of the device's, [16] its id,
    // then the user name and the password.
    info.nUID = r.int32At(16);
    info.strUsername = settingstext::utf8Text(r.data(), commandframe::kFrameSize, 20, kTextSlot);
    info.strPassword = settingstext::utf8Text(r.data(), commandframe::kFrameSize, 52, kTextSlot);
}

std::shared_ptr<AccountInfo> AccountInfoSetting::readAccount(
    const std::shared_ptr<WQDevice> &device, CommandRoad road, uint32_t opID)
{
    // fillAccountInfo sets the id and the two texts only; nResult and nReason are not its concern.
    return settingsservice::readRoad<AccountInfo>(
        device, road, readSpec(), OperationIds::accountInfoSetting, opID, fillAccountInfo);
}

int32_t AccountInfoSetting::writeAccount(const std::shared_ptr<WQDevice> &device,
    const std::shared_ptr<const AccountInfo> &account, CommandRoad road, uint32_t opID)
{
    // Taken before the lambda so that a null device gives 0 instead of being dereferenced.
    const int32_t devID = device ? device->nDevID : 0;
    // The lambda dereferences account unchecked, so it may run only when the flag passed here is
    // true. It also captures account by reference and must not outlive this call.
    return settingsservice::writeRoad(device, account != nullptr, road, writeSpec(),
        OperationIds::accountInfoSetting, opID, [&account, devID](CommandRequest &q) {
            const AccountInfo &v = *account;
            using settingstext::utf8ForSlot;
            // The fields abut: 68 + 4 = 72, and the text slots start 32 bytes apart at 72 and 104,
            // ending at 136. The first put that fails skips the rest and makes the lambda return
            // false.
            return q.putInt32("user id", 68, v.nUID)
                && q.putText("new user name", 72, kTextSlot, utf8ForSlot(textOf(v.strUsername), kTextSlot))
                && q.putText("new password", 104, kTextSlot, utf8ForSlot(textOf(v.strPassword), kTextSlot))
                && q.putInt32("device ID", 136, devID);
        });
}
