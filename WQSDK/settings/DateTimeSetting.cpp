// Date and time settings (115/116); see DateTimeSetting.h.
#include "WQSDK/settings/DateTimeSetting.h"

#include "WQSDK/connect/OperationIds.h"
#include "WQSDK/settings/SettingsService.h"
#include "WQSDK/settings/SettingsText.h"

namespace {

// Reads and writes a device's clock settings by giving the settings service a command spec and a
// callback. The two entries pass readDateTime and writeDateTime along as the step to run, and the
// four road methods call the same two with the road fixed. A read hands over fillDateTimeInfo to
// turn the reply into a record, while a write hands over a lambda that puts the record into the
// request. Both directions share one operation counter, so cancelConfig reaches reads and writes
// alike.
const CommandSpec &readSpec()
{
    static const CommandSpec s = settingsservice::wholeReplySpec(DateTimeSetting::kDateTimeRead, -257, -257);
    return s;
}

const CommandSpec &writeSpec()
{
    static const CommandSpec s = [] {
        CommandSpec w = settingsservice::wholeReplySpec(DateTimeSetting::kDateTimeWrite, -257, -257);
        // Gives a rejected time text its own result code; the read spec has no such mapping.
        w.reasonResults = { { ResultCode::DeviceBadTimeFormat, ResultCode::TimeFormatFailed } };
        return w;
    }();
    return s;
}

} // namespace

// --- entries ------------------------------------------------------------------

std::shared_ptr<DateTimeInfo> DateTimeSetting::GetDateTimeInfo(const std::shared_ptr<WQDevice> &device)
{
    return settingsservice::getEntry<DateTimeInfo>(device, OperationIds::dateTimeSetting, readDateTime);
}

int32_t DateTimeSetting::SetDateTimeInfo(
    const std::shared_ptr<WQDevice> &device, const std::shared_ptr<DateTimeInfo> &account)
{
    return settingsservice::setEntry(device, account, OperationIds::dateTimeSetting, writeDateTime);
}

void DateTimeSetting::cancelConfig()
{
    OperationIds::dateTimeSetting.cancel();
}

// --- roads --------------------------------------------------------------------

std::shared_ptr<DateTimeInfo> DateTimeSetting::getDatetimeConfigFromServer(
    const std::shared_ptr<WQDevice> &d, uint32_t opID)
{
    // Fixes the road and passes the caller's operation id through unchanged.
    return readDateTime(d, CommandRoad::Direct, opID);
}

std::shared_ptr<DateTimeInfo> DateTimeSetting::getDatetimeConfigFromMRServer(
    const std::shared_ptr<WQDevice> &d, uint32_t opID)
{
    return readDateTime(d, CommandRoad::Relay, opID);
}

int32_t DateTimeSetting::setDatetimeConfigFromServer(
    const std::shared_ptr<WQDevice> &d, const std::shared_ptr<const DateTimeInfo> &a, uint32_t opID)
{
    return writeDateTime(d, a, CommandRoad::Direct, opID);
}

int32_t DateTimeSetting::setDatetimeConfigFromMRServer(
    const std::shared_ptr<WQDevice> &d, const std::shared_ptr<const DateTimeInfo> &a, uint32_t opID)
{
    return writeDateTime(d, a, CommandRoad::Relay, opID);
}

// --- commands -----------------------------------------------------------------

void DateTimeSetting::fillDateTimeInfo(DateTimeInfo &info, const CommandReply &r)
{
    // The word at 8 is the same one CommandReply::reason() reads on a refusal, so this must run
    // only on an accepted reply. The text follows at 12 and ends at 12 + 32 = 44, where the zone
    // begins.
    info.nDateType = r.int32At(8);
    info.strDateTime = settingstext::utf8Text(r.data(), commandframe::kFrameSize, 12, kTextSlot);
    info.nTimeZone = r.int32At(44);
    // Only the exact value 1 turns the zone on. nTimeZone is stored either way, so check this flag
    // before using it.
    info.bTimeZoneEnable = r.byteAt(48) == 1;
}

std::shared_ptr<DateTimeInfo> DateTimeSetting::readDateTime(
    const std::shared_ptr<WQDevice> &device, CommandRoad road, uint32_t opID)
{
    return settingsservice::readRoad<DateTimeInfo>(
        device, road, readSpec(), OperationIds::dateTimeSetting, opID, fillDateTimeInfo);
}

int32_t DateTimeSetting::writeDateTime(const std::shared_ptr<WQDevice> &device,
    const std::shared_ptr<const DateTimeInfo> &account, CommandRoad road, uint32_t opID)
{
    // Taken with a null check because a missing device still goes on to writeRoad.
    const int32_t devID = device ? device->nDevID : 0;
    // The lambda dereferences account without a check of its own and relies on the account !=
    // nullptr argument to keep it from running on a missing record. It also holds account by
    // reference, so it must not outlive this call.
    return settingsservice::writeRoad(device, account != nullptr, road, writeSpec(),
        OperationIds::dateTimeSetting, opID, [&account, devID](CommandRequest &q) {
            // The puts are chained with &&, so the first refused field skips the rest and the
            // lambda returns false. With the flag off, a record holding zone 8 sends zone 0 and
            // flag 0. On the plain relay form the last field moves from 113 to 171 and ends well
            // inside the 256 bytes sent.
            const DateTimeInfo &v = *account;
            const std::string text = settingstext::utf8ForSlot(textOf(v.strDateTime), kTextSlot);
            // The device ID stands twice, the second time right after the
            // zone flag (bytes 113 to 116, unaligned).
            return q.putInt32("date type", 68, v.nDateType) && q.putText("date and time", 72, kTextSlot, text)
                && q.putInt32("device ID", 104, devID)
                && q.putInt32("time zone", 108, v.bTimeZoneEnable ? v.nTimeZone : 0)
                && q.putByte("time zone flag", 112, v.bTimeZoneEnable ? 1 : 0)
                && q.putInt32("device ID again", 113, devID);
        });
}
