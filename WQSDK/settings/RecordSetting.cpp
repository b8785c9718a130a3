// Recording settings and memory-card format (113/114, 141); see RecordSetting.h.
#include "WQSDK/settings/RecordSetting.h"

#include "WQSDK/connect/OperationIds.h"
#include "WQSDK/settings/SettingsService.h"

namespace {

using settingsservice::wholeReplySpec;

// A read request that cannot be written counts as -257 on either road. On the direct road that is
// the result that lets the relay be tried, so a failed write there does not end the read.
const CommandSpec &readSpec()
{
    static const CommandSpec s = wholeReplySpec(RecordSetting::kRecordRead, -257, -257);
    return s;
}

// Here a failed write of the request gives WriteNotReady instead of -257, so a direct road that
// fails this way is not followed by the relay.
const CommandSpec &writeSpec()
{
    static const CommandSpec s = wholeReplySpec(
        RecordSetting::kRecordWrite, SettingsResult::WriteNotReady, SettingsResult::WriteNotReady);
    return s;
}

const CommandSpec &formatSpec()
{
    // The envelope form and its code concern the relay road alone; the direct road sends the plain
    // 141 command. The static is built on the first call, and the returned reference stays valid
    // afterwards.
    static const CommandSpec s = wholeReplySpec(RecordSetting::kCardFormat, SettingsResult::WriteNotReady,
        SettingsResult::WriteNotReady, RelayForm::Envelope, commandframe::kEnvelopeWrite);
    return s;
}

} // namespace

// --- entries ------------------------------------------------------------------

std::shared_ptr<RecordInfo> RecordSetting::GetRecordInfo(const std::shared_ptr<WQDevice> &device)
{
    return settingsservice::getEntry<RecordInfo>(device, OperationIds::recordSetting, readRecord);
}

int32_t RecordSetting::SetRecordInfo(
    const std::shared_ptr<WQDevice> &device, const std::shared_ptr<RecordInfo> &account)
{
    return settingsservice::setEntry(device, account, OperationIds::recordSetting, writeRecord);
}

int32_t RecordSetting::StartSDCardFormat(const std::shared_ptr<WQDevice> &device)
{
    // The counter moves before the device check, so even a call with a missing device ends the
    // waits of an older read, write or format. getEntry and setEntry keep the same order.
    const uint32_t opID = OperationIds::recordSetting.begin();
    if (!device)
        return ResultCode::BadArgument;
    // This second owner keeps the device alive through both roads, even if the caller's own
    // pointer is reset meanwhile.
    const std::shared_ptr<WQDevice> held = device;
    // The relay road, like every other, goes only while the format is still
    // current: a format the user cancelled is never sent again.
    return CommandExchange::runRoads(held->nDevID, OperationIds::recordSetting, opID,
        [&](CommandRoad road) { return formatCard(held, road, opID); });
}

void RecordSetting::cancelConfig()
{
    OperationIds::recordSetting.cancel();
}

// --- roads --------------------------------------------------------------------

std::shared_ptr<RecordInfo> RecordSetting::getRecordConfigFromServer(
    const std::shared_ptr<WQDevice> &d, uint32_t opID)
{
    // The single-road functions neither start an operation nor fall back to the other road. The
    // caller passes an opID it got from recordSetting.begin(); once a newer operation has begun,
    // that number is no longer current.
    return readRecord(d, CommandRoad::Direct, opID);
}

std::shared_ptr<RecordInfo> RecordSetting::getRecordConfigFromMRServer(
    const std::shared_ptr<WQDevice> &d, uint32_t opID)
{
    return readRecord(d, CommandRoad::Relay, opID);
}

int32_t RecordSetting::setRecordConfigFromServer(
    const std::shared_ptr<WQDevice> &d, const std::shared_ptr<const RecordInfo> &a, uint32_t opID)
{
    return writeRecord(d, a, CommandRoad::Direct, opID);
}

int32_t RecordSetting::setRecordConfigFromMRServer(
    const std::shared_ptr<WQDevice> &d, const std::shared_ptr<const RecordInfo> &a, uint32_t opID)
{
    return writeRecord(d, a, CommandRoad::Relay, opID);
}

int32_t RecordSetting::startSDCardFromServer(const std::shared_ptr<WQDevice> &d, uint32_t opID)
{
    return formatCard(d, CommandRoad::Direct, opID);
}

int32_t RecordSetting::startSDCardFromMRServer(const std::shared_ptr<WQDevice> &d, uint32_t opID)
{
    return formatCard(d, CommandRoad::Relay, opID);
}

// --- commands -----------------------------------------------------------------

void RecordSetting::fillRecordInfo(RecordInfo &info, const CommandReply &r)
{
    info.bCanFormat = r.byteAt(42) == 1;
    info.nRecordFullDiskOP = r.int32At(16);
    info.nDiskSize = r.int32At(20);
    info.nDiskRemainSize = r.int32At(24);
    info.nRecordStat = r.int16At(40);
    // Only the word 1100 means on. 1200, zero and any other value all read as off.
    info.bAutoRecord = r.int32At(8) == kRecordOn;
    info.bAlarmRecord = r.int32At(12) == kRecordOn;
    // A device that reports no frame-size ability at all (bytes 28 to 34)
    // is an older one: its frame size and sound switch are not in the reply.
    bool anyAbility = false;
    // Any nonzero byte counts here, while the flags below need exactly 1. A reply whose only
    // nonzero ability byte is 2 at offset 28 therefore sets isNewVersion but leaves is1080PEnable
    // false.
    for (size_t at = 28; at <= 34; ++at)
        anyAbility = anyAbility || r.byteAt(at) != 0;
    info.isNewVersion = anyAbility;
    // Returning here leaves the remaining fields as they were. In the fresh record readRoad
    // supplies, that means no size flags, nFrameSize 0 and sound on.
    if (!anyAbility)
        return;
    info.is1080PEnable = r.byteAt(28) == 1;
    info.is720PEnable = r.byteAt(29) == 1;
    info.isD1Enable = r.byteAt(30) == 1;
    info.isVGAEnable = r.byteAt(31) == 1;
    info.isCIFEnable = r.byteAt(32) == 1;
    info.isQVGAEnable = r.byteAt(33) == 1;
    info.nFrameSize = r.int16At(36);
    info.isAudioEnable = r.int16At(38) == kSoundOn;
}

std::shared_ptr<RecordInfo> RecordSetting::readRecord(
    const std::shared_ptr<WQDevice> &device, CommandRoad road, uint32_t opID)
{
    // The result is never null: a missing device gives a record holding -257. getEntry relies on
    // this when it reads last->nResult without a check.
    return settingsservice::readRoad<RecordInfo>(
        device, road, readSpec(), OperationIds::recordSetting, opID, fillRecordInfo);
}

int32_t RecordSetting::writeRecord(const std::shared_ptr<WQDevice> &device,
    const std::shared_ptr<const RecordInfo> &account, CommandRoad road, uint32_t opID)
{
    // The 0 only keeps this line from dereferencing a null device. It is never sent, because
    // writeRoad answers -274 before building a request.
    const int32_t devID = device ? device->nDevID : 0;
    // The builder dereferences account, so its presence is passed separately and writeRoad refuses
    // a null one before the builder can run. Capturing account by reference works because the road
    // finishes before this function returns.
    return settingsservice::writeRoad(device, account != nullptr, road, writeSpec(),
        OperationIds::recordSetting, opID, [&account, devID](CommandRequest &q) {
            const RecordInfo &v = *account;
            // The first put that fails ends the chain and makes the builder return false. The
            // switches and full-card action, read from reply offsets 8, 12 and 16, go to request
            // offsets 68, 72 and 76. The frame size keeps its low 16 bits: 1000 stays 1000, while
            // 70000 would become 4464.
            return q.putInt32("continuous recording", 68, v.bAutoRecord ? kRecordOn : kRecordOff)
                && q.putInt32("alarm recording", 72, v.bAlarmRecord ? kRecordOn : kRecordOff)
                && q.putInt32("full-card action", 76, v.nRecordFullDiskOP)
                && q.putInt32("device ID", 80, devID)
                && q.putInt16("frame size", 84, int16_t(uint16_t(uint32_t(v.nFrameSize) & 0xFFFF)))
                && q.putInt16("sound", 86, int16_t(v.isAudioEnable ? kSoundOn : kSoundOff))
                && q.putInt32("device ID again", 88, devID);
        });
}

int32_t RecordSetting::formatCard(const std::shared_ptr<WQDevice> &device, CommandRoad road, uint32_t opID)
{
    const int32_t devID = device ? device->nDevID : 0;
    // A format has no record to check, hence the constant true; the device ID is all this builder
    // adds to the request.
    return settingsservice::writeRoad(device, true, road, formatSpec(), OperationIds::recordSetting, opID,
        [devID](CommandRequest &q) { return q.putInt32("device ID", 68, devID); });
}
