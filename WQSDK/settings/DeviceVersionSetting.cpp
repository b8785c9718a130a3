// Version read, update-information read and update start (119, 127, 128).
// See DeviceVersionSetting.h.
#include "WQSDK/settings/DeviceVersionSetting.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/AppVars.h"
#include "WQSDK/connect/OperationIds.h"
#include "WQSDK/settings/CommandExchange.h"
#include "WQSDK/settings/SettingsText.h"

namespace {

// Takes a version read, an update-information read or an update start from its entry call down to
// one command and back. An entry draws an operation number from a counter and chooses the roads;
// the road functions fix direct or relay and call readVersion, readUpdate or startUpdate. Those
// build the request, give CommandExchange a judge that turns the reply's words into a result code,
// and return a record or that code. Both update operations share one counter, so beginning one
// makes the other outdated. The device's isMRMode and the road mode in AppVars outlive a call.
constexpr size_t kVersionNameSlot = 64; // application, kernel and hardware names of the 219 reply
// Name and date alternate three times from offset 8: 8, 72, 82, 146, 156, 220, ending at 230 where
// the update flag sits. The offsets in readVersion are literals, so changing a slot size here does
// not move them.
constexpr size_t kVersionDateSlot = 10; // their dates
constexpr size_t kNewVersionSlot = 32; // the newer firmware's name in the 219 reply
constexpr size_t kUpdateNameSlot = 32; // firmware names of the 227 reply
// The 227 reply holds number, name and date twice, at 8, 12, 44 and at 64, 68, 100. The first date
// ends where the second number begins: 44 + 20 = 64.
constexpr size_t kUpdateDateSlot = 20; // firmware dates of the 227 reply
// In the update read the reason word is looked at only together with this status.
constexpr int32_t kRefusedStatus = 2002;
constexpr int32_t kExchangeFailed
    = ResultCode::StreamNotOpened; // -101: the update start could not be sent or read

// Both roads share one write-failure code, and the relay's read wait is the one wait a caller
// chooses.
CommandSpec specOf(int32_t code, WaitLength relayRead, int32_t writeFailure)
{
    CommandSpec s;
    s.request = code;
    s.relayForm = RelayForm::Plain;
    s.reading = ReplyReading::Tolerant;
    s.direct = { WaitLength::FiveSeconds, WaitLength::TwoSeconds };
    s.relay = { WaitLength::FiveSeconds, relayRead };
    s.directWriteFailure = writeFailure;
    s.relayWriteFailure = writeFailure;
    return s;
}

const CommandSpec &versionSpec()
{
    // Built once on first use; the language guarantees a single construction even when several
    // workers arrive together.
    static const CommandSpec s
        = specOf(DeviceVersionSetting::kVersionRead, WaitLength::FiveSeconds, ResultCode::ConnectFailed);
    return s;
}

const CommandSpec &updateReadSpec()
{
    static const CommandSpec s
        = specOf(DeviceVersionSetting::kUpdateRead, WaitLength::TwoSeconds, ResultCode::ConnectFailed);
    return s;
}

const CommandSpec &updateStartSpec()
{
    // A failed write gives -101 here, where the two reads give -257. StartDeviceUpdate therefore
    // returns it at once and leaves the other road alone.
    static const CommandSpec s
        = specOf(DeviceVersionSetting::kUpdateStart, WaitLength::FiveSeconds, kExchangeFailed);
    return s;
}

OptText utf8At(const CommandReply &r, size_t offset, size_t slot)
{
    // Two limits go along: the frame size for the whole reply and the slot for this one field.
    return settingstext::utf8Text(r.data(), commandframe::kFrameSize, offset, slot);
}

CommandBody deviceIdOnly(int32_t devID)
{
    CommandBody body;
    // The ID is captured by value because the lambda outlives this function's parameter.
    body.build = [devID](CommandRequest &q) { return q.putInt32("device ID", 68, devID); };
    return body;
}

} // namespace

// --- entries ------------------------------------------------------------------

std::shared_ptr<VersionInfo> DeviceVersionSetting::GetVersionInfo(const std::shared_ptr<WQDevice> &device)
{
    // The number is drawn before the device check, so even a call without a device makes an
    // earlier version read outdated.
    const uint32_t opID = OperationIds::versionInfo.begin();
    if (!device)
        return nullptr;
    // A reference of our own keeps the device alive while the roads block, even if the caller's
    // pointer is reset meanwhile.
    const std::shared_ptr<WQDevice> held = device;
    std::shared_ptr<VersionInfo> last;
    CommandExchange::runRoads(held->nDevID, OperationIds::versionInfo, opID, [&](CommandRoad road) {
        // The relay's record replaces the direct one completely; nothing is merged. The road
        // functions return a record even on failure, so reading nResult below needs no null check.
        last = road == CommandRoad::Direct ? getVersionConfigFromServer(held, opID)
                                           : getVersionConfigFromMRServer(held, opID);
        return last->nResult;
    });
    return last;
}

std::shared_ptr<DeviceUpdateInfo> DeviceVersionSetting::GetDeviceUpdateInfo(
    const std::shared_ptr<WQDevice> &device)
{
    const uint32_t opID = OperationIds::versionUpdate.begin();
    if (!device)
        return nullptr;
    const std::shared_ptr<WQDevice> held = device;
    std::shared_ptr<DeviceUpdateInfo> last;
    // The relay only while the read is still current: a cancelled read sends
    // nothing more.
    CommandExchange::runRoads(held->nDevID, OperationIds::versionUpdate, opID, [&](CommandRoad road) {
        last = road == CommandRoad::Direct ? getDeviceUpdateFromServer(held, opID)
                                           : getDeviceUpdateFromMRServer(held, opID);
        return last->nResult;
    });
    return last;
}

int32_t DeviceVersionSetting::StartDeviceUpdate(const std::shared_ptr<WQDevice> &device)
{
    // Shares its counter with GetDeviceUpdateInfo: starting an update outdates a running update
    // read, and the reverse.
    const uint32_t opID = OperationIds::versionUpdate.begin();
    if (!device)
        return 0;
    const std::shared_ptr<WQDevice> held = device;
    const int32_t devID = held->nDevID;
    // The road order is worked out here instead of in runRoads. With Relay remembered for the
    // device the order is relay, direct; with any other mode it is direct, relay.
    const CommandRoad first
        = AppVars::getConnectMRMode(devID) == Route::Relay ? CommandRoad::Relay : CommandRoad::Direct;
    const CommandRoad second = first == CommandRoad::Direct ? CommandRoad::Relay : CommandRoad::Direct;
    RoadEnd end = RoadEnd::NoConnection;
    auto run = [&](CommandRoad road) {
        // The end is needed besides the result, because -257 alone does not tell an unreached
        // device from one that gave no valid reply.
        const int32_t result = startUpdate(held, road, opID, &end);
        // The road is remembered only when the update started; a 1019 answer leaves the mode as it
        // was. The number stored is later compared with Route::Relay, so CommandRoad and Route
        // must agree in value.
        if (result == ResultCode::LoginSuccess)
            AppVars::setConnectMRMode(devID, int32_t(road));
        return result;
    };
    const int32_t result = run(first);
    // Only a road that reached nobody leads to the other one: a device that
    // took the request and then stayed silent may well be updating, and it
    // is not asked a second time.
    if (result != ResultCode::ConnectFailed || end != RoadEnd::NoConnection
        || !OperationIds::versionUpdate.isCurrent(opID))
        return result;
    return run(second);
}

void DeviceVersionSetting::cancelConfig()
{
    // Also keeps a running StartDeviceUpdate from going on to its second road, since its number is
    // no longer current.
    OperationIds::versionUpdate.cancel();
}

// --- roads --------------------------------------------------------------------

std::shared_ptr<VersionInfo> DeviceVersionSetting::getVersionConfigFromServer(
    const std::shared_ptr<WQDevice> &d, uint32_t opID)
{
    return readVersion(d, CommandRoad::Direct, opID);
}

std::shared_ptr<VersionInfo> DeviceVersionSetting::getVersionConfigFromMRServer(
    const std::shared_ptr<WQDevice> &d, uint32_t opID)
{
    return readVersion(d, CommandRoad::Relay, opID);
}

std::shared_ptr<DeviceUpdateInfo> DeviceVersionSetting::getDeviceUpdateFromServer(
    const std::shared_ptr<WQDevice> &d, uint32_t opID)
{
    return readUpdate(d, CommandRoad::Direct, opID);
}

std::shared_ptr<DeviceUpdateInfo> DeviceVersionSetting::getDeviceUpdateFromMRServer(
    const std::shared_ptr<WQDevice> &d, uint32_t opID)
{
    return readUpdate(d, CommandRoad::Relay, opID);
}

int32_t DeviceVersionSetting::startDeviceUpdateFromServer(const std::shared_ptr<WQDevice> &d, uint32_t opID)
{
    // Without an end pointer the caller gets just the code, and this path does not record the road
    // that worked.
    return startUpdate(d, CommandRoad::Direct, opID, nullptr);
}

int32_t DeviceVersionSetting::startDeviceUpdateFromMRServer(const std::shared_ptr<WQDevice> &d, uint32_t opID)
{
    return startUpdate(d, CommandRoad::Relay, opID, nullptr);
}

// --- commands -----------------------------------------------------------------

std::shared_ptr<VersionInfo> DeviceVersionSetting::readVersion(
    const std::shared_ptr<WQDevice> &device, CommandRoad road, uint32_t opID)
{
    auto info = std::make_shared<VersionInfo>();
    // Preset so that a missing device yields a record with -257 instead of a null pointer.
    info->nResult = ResultCode::ConnectFailed;
    if (!device)
        return info;
    CommandBody body = deviceIdOnly(device->nDevID);
    // The captures are references to this call's locals and parameters, so the judge must not be
    // kept after runRoad returns.
    body.judge = [&info, &device, road](const CommandReply &r) {
        // A device that answered directly is no longer reached through a relay.
        if (road == CommandRoad::Direct)
            device->isMRMode = false;
        // On a refusal the record keeps its default fields; the mode change above has already
        // happened, because a refusal is an answer too.
        const int32_t result = CommandExchange::standardJudge(versionSpec(), r);
        if (result != ResultCode::LoginSuccess)
            return result;
        // The byte is read as signed: 1 to 127 count as yes, while 200 becomes -56 and counts as
        // no. In the no case the state word at 231 is not looked at.
        if (int8_t(r.byteAt(230)) >= 1) {
            info->nVersionID = 1;
            if (uint32_t(r.int32At(231)) == kNewerFirmware) {
                info->hasUpdate = true;
                info->strNewVersionName = utf8At(r, 235, kNewVersionSlot);
            } else {
                info->hasUpdate = false;
            }
        } else {
            info->nVersionID = 0;
        }
        info->strAPPVersionName = utf8At(r, 8, kVersionNameSlot);
        info->strAPPVersionDate = utf8At(r, 72, kVersionDateSlot);
        info->strKernalVersionName = utf8At(r, 82, kVersionNameSlot);
        info->strKernalVersionDate = utf8At(r, 146, kVersionDateSlot);
        info->strHardwareVersionName = utf8At(r, 156, kVersionNameSlot);
        info->strHardwareVersionDate = utf8At(r, 220, kVersionDateSlot);
        return result;
    };
    info->nResult
        = CommandExchange::runRoad(*device, road, versionSpec(), body, OperationIds::versionInfo, opID)
              .result;
    return info;
}

std::shared_ptr<DeviceUpdateInfo> DeviceVersionSetting::readUpdate(
    const std::shared_ptr<WQDevice> &device, CommandRoad road, uint32_t opID)
{
    auto info = std::make_shared<DeviceUpdateInfo>();
    info->nResult = ResultCode::ConnectFailed;
    if (!device)
        return info;
    CommandBody body = deviceIdOnly(device->nDevID);
    body.judge = [&info](const CommandReply &r) -> int32_t {
        const int32_t status = r.status();
        // A "no update" status also becomes 256, so nResult does not tell it apart; the caller has
        // to look at the version fields.
        if (status == commandframe::kStatusDone || status == ResultCode::DeviceNoUpdate) {
            info->nCurrentVersion = r.int32At(8);
            info->strCurrentVersionName = utf8At(r, 12, kUpdateNameSlot);
            info->strCurrentVersionDate = utf8At(r, 44, kUpdateDateSlot);
            info->nNewVersion = r.int32At(64);
            info->strNewVersionName = utf8At(r, 68, kUpdateNameSlot);
            info->strNewVersionDate = utf8At(r, 100, kUpdateDateSlot);
            return ResultCode::LoginSuccess;
        }
        // Status 2002 with any other reason falls through and is returned as 2002.
        if (status == kRefusedStatus && r.reason() == ResultCode::DeviceError)
            return ResultCode::RefusedDeviceError;
        // Callers see the device's own refusal (1020: no update in access-point
        // mode); only a status that would read as our success code is not
        // passed through.
        return status == ResultCode::LoginSuccess ? ResultCode::RefusedOther : status;
    };
    info->nResult
        = CommandExchange::runRoad(*device, road, updateReadSpec(), body, OperationIds::versionUpdate, opID)
              .result;
    return info;
}

int32_t DeviceVersionSetting::startUpdate(
    const std::shared_ptr<WQDevice> &device, CommandRoad road, uint32_t opID, RoadEnd *end)
{
    if (!device)
        return ResultCode::BadArgument;
    CommandBody body = deviceIdOnly(device->nDevID);
    body.judge = [](const CommandReply &r) -> int32_t {
        // "No update" is the word at 8, whatever the status; otherwise only an
        // accepting status means the update started.
        if (r.reason() == ResultCode::DeviceNoUpdate)
            return ResultCode::DeviceNoUpdate;
        // Refused in access-point mode: a word of its own, as in the update read.
        if (r.status() != commandframe::kStatusDone && r.reason() == ResultCode::DeviceNoUpdateApMode)
            return ResultCode::DeviceNoUpdateApMode;
        return CommandExchange::standardJudge(updateStartSpec(), r);
    };
    const RoadResult outcome
        = CommandExchange::runRoad(*device, road, updateStartSpec(), body, OperationIds::versionUpdate, opID);
    // Written before the -101 return below, so the caller's end is set whenever a road was run.
    if (end)
        *end = outcome.end;
    // Replaces whatever result came with a failed read, which keeps StartDeviceUpdate from asking
    // a second time.
    if (outcome.end == RoadEnd::ReadFailed)
        return kExchangeFailed;
    return outcome.result;
}
