// Alarm and prompt settings (121/122) and the one-key alarm (144).
// See AlarmConfigSetting.h.
#include "WQSDK/settings/AlarmConfigSetting.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/NSDateFormatter.h"
#include "WQSDK/connect/OperationIds.h"
#include "WQSDK/settings/CommandExchange.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// Offsets of the 221 reply.
constexpr size_t kReplyAreaFlag = 52;
constexpr size_t kReplySlotCount = 53;
// Three 7-byte slots fill 54 to 74, so the rows byte follows directly at 75 and the grid starts
// after the two size bytes.
constexpr size_t kReplySlots = 54;
constexpr size_t kReplyRows = 75;
constexpr size_t kReplyColumns = 76;
constexpr size_t kReplyGrid = 77;
// Offsets of the 122 request (direct form).
constexpr size_t kWriteDeviceId = 112;
constexpr size_t kWriteAreaFlag = 116;
constexpr size_t kWriteSlotCount = 117;
constexpr size_t kWriteSlots = 118;
// Follows the slot block at once (118 + 21 = 139). Unlike the reply, the request has no places for
// rows and columns, so its cells start two bytes sooner after the slots than the reply's do.
constexpr size_t kWriteGrid = 139;
constexpr size_t kSlotBlock = AlarmConfigSetting::kSlotSize * AlarmConfigSetting::kMaxSlots; // 21 bytes

// The day a slot's time of day is held on.
const char *const kSlotDay = "2000-01-01";

// The three commands differ only in code, relay form and envelope. Tolerant reading and the
// five-second waits are the same on both roads, so a change here reaches all of them.
CommandSpec specOf(int32_t code, RelayForm form, int32_t envelope)
{
    CommandSpec s;
    s.request = code;
    s.relayForm = form;
    s.envelopeCode = envelope;
    s.reading = ReplyReading::Tolerant;
    s.direct = { WaitLength::FiveSeconds, WaitLength::FiveSeconds };
    s.relay = { WaitLength::FiveSeconds, WaitLength::FiveSeconds };
    return s;
}

// Built on the first call and shared afterwards; C++ makes the initialisation of a local static
// thread-safe, so workers may arrive here together.
const CommandSpec &readSpec()
{
    static const CommandSpec s = specOf(AlarmConfigSetting::kAlarmRead, RelayForm::Plain, 0);
    return s;
}

const CommandSpec &writeSpec()
{
    static const CommandSpec s = specOf(AlarmConfigSetting::kAlarmWrite, RelayForm::Plain, 0);
    return s;
}

const CommandSpec &oneKeySpec()
{
    static const CommandSpec s
        = specOf(AlarmConfigSetting::kOneKeyAlarm, RelayForm::Envelope, commandframe::kEnvelopeWrite);
    return s;
}

// Just the word 1000 means on. The off word 1001, a zero and any other value read as off.
bool switchOn(const CommandReply &r, size_t offset)
{
    return r.int32At(offset) == AlarmConfigSetting::kSwitchOn;
}

int32_t switchWord(bool on)
{
    return on ? AlarmConfigSetting::kSwitchOn : AlarmConfigSetting::kSwitchOff;
}

// The date of a time of day, as a "HH:mm:ss" formatter reads "%d:%d:%d";
// nothing for numbers that are no time of day.
std::optional<double> timeOfDay(int hour, int minute, int second)
{
    // The slot bytes arrive signed, so 0xFF comes in as -1 and is refused here, as is 24:00:00.
    // The slot then has no time rather than a date rolled over to another day.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    char text[32];
    std::snprintf(text, sizeof text, "%s %02d:%02d:%02d", kSlotDay, hour, minute, second);
    return NSDateFormatter::dateFromLocalTimeString(text);
}

// Hour, minute and second of a date's "HH:mm:ss" text into three bytes;
// zeros for an absent date.
void putTimeOfDay(const std::optional<double> &date, uint8_t *out)
{
    // Leaves the three bytes as they are, so the zeros for an absent date come from the caller's
    // cleared array.
    if (!date)
        return;
    // For "08:30:00" the passes take 0 to 2, 3 to 5 and 6 to 8 and store 8, 30 and 0.
    const std::string text = NSDateFormatter::timeString(*date);
    size_t start = 0;
    for (int k = 0; k < 3 && start <= text.size(); ++k) {
        // The last part has no colon after it; find then gives npos, which min turns into the end
        // of the text.
        const size_t end = std::min(text.find(':', start), text.size());
        out[k] = uint8_t(std::atoi(text.substr(start, end - start).c_str()));
        start = end + 1;
    }
}

// The integer value of a cell text (leading blanks, a sign and digits; 0
// for anything else), as one byte.
uint8_t cellByte(const std::string &text)
{
    // Parsing stops at the first character that is no digit, so "12abc" gives 12, and a number too
    // large for long comes back as its limit instead of wrapping.
    const long v = std::strtol(text.c_str(), nullptr, 10);
    const long bounded
        = std::clamp<long>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    // Keeps the low byte in two's complement: "-1" becomes 255, which the read turns back into
    // "-1", while "300" becomes 44.
    return uint8_t(uint32_t(int32_t(bounded)) & 0xFFu);
}

} // namespace

// --- entries ------------------------------------------------------------------

std::shared_ptr<AlarmPromptInfo> AlarmConfigSetting::GetAlarmPromptInfo(
    const std::shared_ptr<WQDevice> &device)
{
    // The id is taken before the argument check, so even a call without a device makes the
    // service's running operation stale.
    const uint32_t opID = OperationIds::alarmConfig.begin();
    if (!device)
        return nullptr;
    // The parameter is a reference to the caller's pointer. This copy keeps the device alive and
    // the same for both roads, even if the caller resets its pointer meanwhile.
    const std::shared_ptr<WQDevice> held = device;
    std::shared_ptr<AlarmPromptInfo> last;
    CommandExchange::runRoads(held->nDevID, OperationIds::alarmConfig, opID, [&](CommandRoad road) {
        // runRoads sees just the result code; the record itself is kept in last. When the relay
        // follows a failed direct road, its record replaces the first one, so the two are not
        // mixed.
        last = road == CommandRoad::Direct ? getAlarmAndPromptConfigFromServer(held, opID)
                                           : getAlarmAndPromptConfigFromMRServer(held, opID);
        return last->nResult;
    });
    return last;
}

int32_t AlarmConfigSetting::SetAlarmPromptInfo(
    const std::shared_ptr<WQDevice> &device, const std::shared_ptr<AlarmPromptInfo> &account)
{
    const uint32_t opID = OperationIds::alarmConfig.begin();
    if (!device || !account)
        return ResultCode::BadArgument;
    const std::shared_ptr<WQDevice> held = device;
    // Copied here, on the caller's thread, before anything is sent: both
    // roads send these values even if the screen edits its record meanwhile.
    const auto values = std::make_shared<AlarmPromptInfo>(*account);
    // Both roads share one id and one copy of the values, so the relay repeats the same request
    // under the same operation.
    return CommandExchange::runRoads(held->nDevID, OperationIds::alarmConfig, opID, [&](CommandRoad road) {
        return road == CommandRoad::Direct ? setAlarmAndPromptConfigFromServer(held, values, opID)
                                           : setAlarmAndPromptConfigFromMRServer(held, values, opID);
    });
}

// Arming shares the counter with the read and the write of the settings, so it also ends a read or
// write still waiting, and the other way round.
int32_t AlarmConfigSetting::SetOneKeyAlarm(const std::shared_ptr<WQDevice> &device, bool isAlarm)
{
    const uint32_t opID = OperationIds::alarmConfig.begin();
    if (!device)
        return ResultCode::BadArgument;
    const std::shared_ptr<WQDevice> held = device;
    return CommandExchange::runRoads(held->nDevID, OperationIds::alarmConfig, opID, [&](CommandRoad road) {
        return road == CommandRoad::Direct ? setAlarmOneKeyFromServer(held, isAlarm, opID)
                                           : setAlarmOneKeyFromMRServer(held, isAlarm, opID);
    });
}

void AlarmConfigSetting::cancelConfig()
{
    OperationIds::alarmConfig.cancel();
}

// --- roads --------------------------------------------------------------------

std::shared_ptr<AlarmPromptInfo> AlarmConfigSetting::getAlarmAndPromptConfigFromServer(
    const std::shared_ptr<WQDevice> &d, uint32_t opID)
{
    // The road methods begin no operation of their own. A caller that uses one directly must pass
    // an id it has taken from the alarmConfig counter.
    return readAlarm(d, CommandRoad::Direct, opID);
}

std::shared_ptr<AlarmPromptInfo> AlarmConfigSetting::getAlarmAndPromptConfigFromMRServer(
    const std::shared_ptr<WQDevice> &d, uint32_t opID)
{
    return readAlarm(d, CommandRoad::Relay, opID);
}

int32_t AlarmConfigSetting::setAlarmAndPromptConfigFromServer(
    const std::shared_ptr<WQDevice> &d, const std::shared_ptr<AlarmPromptInfo> &a, uint32_t opID)
{
    return writeAlarm(d, a, CommandRoad::Direct, opID);
}

int32_t AlarmConfigSetting::setAlarmAndPromptConfigFromMRServer(
    const std::shared_ptr<WQDevice> &d, const std::shared_ptr<AlarmPromptInfo> &a, uint32_t opID)
{
    return writeAlarm(d, a, CommandRoad::Relay, opID);
}

int32_t AlarmConfigSetting::setAlarmOneKeyFromServer(
    const std::shared_ptr<WQDevice> &d, bool isAlarm, uint32_t opID)
{
    return oneKey(d, isAlarm, CommandRoad::Direct, opID);
}

int32_t AlarmConfigSetting::setAlarmOneKeyFromMRServer(
    const std::shared_ptr<WQDevice> &d, bool isAlarm, uint32_t opID)
{
    return oneKey(d, isAlarm, CommandRoad::Relay, opID);
}

// --- time slots ---------------------------------------------------------------

std::vector<AlarmTimeModel> AlarmConfigSetting::timetoModel(const uint8_t *block, size_t size, int32_t count)
{
    std::vector<AlarmTimeModel> timeSlots;
    if (!block || count <= 0)
        return timeSlots;
    // The cast is sound because counts of 0 or less have already returned. A count of 5 with a
    // 21-byte block gives min(5, 21 / 7) = 3 slots.
    const size_t n = std::min(size_t(count), size / kSlotSize);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t *s = block + kSlotSize * i;
        AlarmTimeModel m;
        m.isSelect = s[0] != 0;
        // Bytes 1 to 3 are the begin and 4 to 6 the end, each as hour, minute, second. A slot with
        // an impossible time is still added, without that time, so the later slots keep their
        // positions.
        m.beginTime = timeOfDay(int8_t(s[1]), int8_t(s[2]), int8_t(s[3]));
        m.endTime = timeOfDay(int8_t(s[4]), int8_t(s[5]), int8_t(s[6]));
        timeSlots.push_back(m);
    }
    return timeSlots;
}

void AlarmConfigSetting::timeModeltotime(const std::vector<AlarmTimeModel> &timeSlots, uint8_t *out, size_t size)
{
    if (!out)
        return;
    // Places in out behind the last slot written are not touched, so the caller clears the block
    // beforehand if they are to be zero.
    const size_t n = std::min(timeSlots.size(), size / kSlotSize);
    for (size_t i = 0; i < n; ++i) {
        // Cleared for each slot, so an absent time goes out as three zeros, the same bytes as
        // midnight.
        uint8_t s[kSlotSize] = {};
        s[0] = timeSlots[i].isSelect ? 1 : 0;
        putTimeOfDay(timeSlots[i].beginTime, s + 1);
        putTimeOfDay(timeSlots[i].endTime, s + 4);
        std::copy(s, s + kSlotSize, out + kSlotSize * i);
    }
}

// --- commands -----------------------------------------------------------------

std::shared_ptr<AlarmPromptInfo> AlarmConfigSetting::readAlarm(
    const std::shared_ptr<WQDevice> &device, CommandRoad road, uint32_t opID)
{
    auto info = std::make_shared<AlarmPromptInfo>();
    // Set first so that a missing device returns a record with a result instead of a null pointer;
    // GetAlarmPromptInfo reads nResult without a check and relies on this.
    info->nResult = ResultCode::ConnectFailed;
    if (!device)
        return info;
    const int32_t devID = device->nDevID;
    CommandBody body;
    body.build = [devID](CommandRequest &q) { return q.putInt32("device ID", 68, devID); };
    // Fills the record through a reference to the local info, so this function must not outlive
    // the call. Where no reply is decoded, the record keeps its defaults and just nResult changes.
    body.decode = [&info, devID](const CommandReply &r) {
        info->canSetAlarmArea = r.byteAt(kReplyAreaFlag) != 0;
        // True until a selected slot is found below. Without the area flag the slots are not read
        // at all, and the record stays at all day.
        info->isAlldayAlarm = true;
        if (info->canSetAlarmArea) {
            // Counts beyond what the reply holds are cut to it, so that the
            // record never claims slots or cells it does not have.
            const int32_t timeSlots = std::clamp<int32_t>(int8_t(r.byteAt(kReplySlotCount)), 0, kMaxSlots);
            // The bytes are taken as signed, so 0xC8 is -56 and becomes 0 rows.
            const int32_t rows = std::clamp<int32_t>(int8_t(r.byteAt(kReplyRows)), 0, kMaxCells);
            // Keeps rows times columns within 64 and avoids a division by zero. With 8 rows the
            // limit is 8, so a column byte of 12 is cut to 8; with 10 rows it is 6, for at most 60
            // cells.
            const int32_t columnLimit = rows > 0 ? kMaxCells / rows : kMaxCells;
            const int32_t columns = std::clamp<int32_t>(int8_t(r.byteAt(kReplyColumns)), 0, columnLimit);
            info->AlarmTimeCount = timeSlots;
            info->AlarmAreaRow = rows;
            info->AlarmAreaColumn = columns;
            info->AlarmAreaCount = rows * columns;
            info->alarmAreaArr.clear();
            for (int32_t i = 0; i < info->AlarmAreaCount; ++i)
                info->alarmAreaArr.push_back(std::to_string(int8_t(r.byteAt(kReplyGrid + size_t(i)))));
            info->alarmTimeArr = timetoModel(r.data() + kReplySlots, kSlotBlock, timeSlots);
            for (const AlarmTimeModel &m : info->alarmTimeArr)
                if (m.isSelect)
                    info->isAlldayAlarm = false;
        }
        // Offsets 8 to 48 hold four-byte words. The sound values are stored whether or not sound
        // control is present, whereas the input mode and the alarm switches are stored only under
        // their own flag.
        info->hasSoundCtrl = switchOn(r, 8);
        // The id comes from the device entry that was asked, not from the reply.
        info->nServerID = devID;
        info->nLanguage = r.int32At(20);
        info->bSoundMainSwitch = switchOn(r, 12);
        info->bAlarmAudioSwitch = switchOn(r, 16);
        info->hasExternalIOCtrl = switchOn(r, 24);
        if (info->hasExternalIOCtrl)
            info->nIOMode = r.int32At(28);
        info->hasAlarmCtrl = switchOn(r, 32);
        if (info->hasAlarmCtrl) {
            info->bMainAlarmSwitch = switchOn(r, 36);
            info->bMotionAlarmSwitch = switchOn(r, 40);
            info->bPRIAlarmSwitch = switchOn(r, 44);
            info->bSmokeAlarmSwitch = switchOn(r, 48);
        }
    };
    info->nResult
        = CommandExchange::runRoad(*device, road, readSpec(), body, OperationIds::alarmConfig, opID).result;
    return info;
}

int32_t AlarmConfigSetting::writeAlarm(const std::shared_ptr<WQDevice> &device,
    const std::shared_ptr<AlarmPromptInfo> &account, CommandRoad road, uint32_t opID)
{
    if (!device || !account)
        return ResultCode::BadArgument;
    // A copy for this road, which build reads by reference. It also covers callers that come in
    // through a public road method and so skip the copy made in SetAlarmPromptInfo.
    const AlarmPromptInfo values = *account;
    const int32_t devID = device->nDevID;
    CommandBody body;
    body.build = [&values, devID](CommandRequest &q) {
        // Each put is joined with ok, so after the first failure the later ones are skipped and
        // build reports false.
        bool ok = true;
        if (values.hasSoundCtrl) {
            ok = ok && q.putInt32("sound control", 68, kSwitchOn)
                && q.putInt32("prompt switch", 72, switchWord(values.bSoundMainSwitch))
                && q.putInt32("alarm sound switch", 76, switchWord(values.bAlarmAudioSwitch))
                && q.putInt32("prompt language", 80, values.nLanguage);
        } else {
            // Without sound control just the off word is put; the places 72, 76 and 80 get no
            // value from the record.
            ok = ok && q.putInt32("sound control", 68, kSwitchOff);
        }
        if (values.hasExternalIOCtrl)
            ok = ok && q.putInt32("external input", 84, kSwitchOn)
                && q.putInt32("input mode", 88, values.nIOMode);
        else
            ok = ok && q.putInt32("external input", 84, kSwitchOff);
        if (values.hasAlarmCtrl) {
            // The PIR and smoke places (104, 108) stay zero: the request has
            // no say over those two switches, and a device keeps its own.
            ok = ok && q.putInt32("alarm control", 92, kSwitchOn)
                && q.putInt32("main alarm switch", 96, switchWord(values.bMainAlarmSwitch))
                && q.putInt32("motion alarm switch", 100, switchWord(values.bMotionAlarmSwitch));
        } else {
            ok = ok && q.putInt32("alarm control", 92, kSwitchOff);
        }
        // The same limit that timeModeltotime draws from the block size (21 / 7 = 3), so the count
        // byte agrees with the slots written: a list of 5 gives a count of 3.
        const size_t timeSlots = std::min(values.alarmTimeArr.size(), size_t(kMaxSlots));
        uint8_t block[kSlotBlock] = {};
        timeModeltotime(values.alarmTimeArr, block, sizeof block);
        // The device ID sits at 112 in this request, behind the switch words, and not at 68 as in
        // the read and the one-key command.
        ok = ok && q.putInt32("device ID", kWriteDeviceId, devID)
            && q.putByte("alarm-area flag", kWriteAreaFlag, values.canSetAlarmArea ? 1 : 0)
            && q.putByte("slot count", kWriteSlotCount, uint8_t(timeSlots))
            && q.putBytes("time slots", kWriteSlots, block, sizeof block);
        // The grid is written whole; through the relay only 256 bytes go
        // out, so its last cells (59 to 63) stay behind while the rest of
        // the request is still sent.
        const size_t cells = std::min(values.alarmAreaArr.size(), size_t(kMaxCells));
        // The number of cells comes from the list itself; the record's row, column and count
        // fields are not consulted.
        for (size_t i = 0; ok && i < cells; ++i) {
            const size_t at = kWriteGrid + i;
            // Stopping here leaves ok true, so a cell beyond the sent bytes shortens the grid but
            // does not fail the write.
            if (q.placeOf(at) >= q.sendSize())
                break;
            ok = q.putByte("alarm-area cell " + std::to_string(i), at, cellByte(values.alarmAreaArr[i]));
        }
        return ok;
    };
    return CommandExchange::runRoad(*device, road, writeSpec(), body, OperationIds::alarmConfig, opID).result;
}

int32_t AlarmConfigSetting::oneKey(
    const std::shared_ptr<WQDevice> &device, bool isAlarm, CommandRoad road, uint32_t opID)
{
    if (!device)
        return ResultCode::BadArgument;
    const int32_t devID = device->nDevID;
    CommandBody body;
    // On sends 1000 and off 1001, the same words as the switches. No decode is set, since the
    // exchange's result is the whole answer.
    body.build = [devID, isAlarm](CommandRequest &q) {
        return q.putInt32("device ID", 68, devID) && q.putInt32("arm value", 72, switchWord(isAlarm));
    };
    return CommandExchange::runRoad(*device, road, oneKeySpec(), body, OperationIds::alarmConfig, opID)
        .result;
}
