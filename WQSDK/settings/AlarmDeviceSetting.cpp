// The wireless alarm sensor commands; see AlarmDeviceSetting.h.
#include "WQSDK/settings/AlarmDeviceSetting.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/Gb18030.h"
#include "WQSDK/settings/CommandExchange.h"
#include "WQSDK/settings/SettingsTimings.h"

#include <algorithm>
#include <functional>
#include <thread>

namespace {

using Status = int32_t;
using std::chrono::milliseconds;

constexpr size_t kDeviceIdAt = 68; // direct offsets; the request places them on the relay form
// Directly behind the four-byte device ID at 68.
constexpr size_t kPayloadAt = 72;
// Offset 4 depends on the reply: a record count in the list and learn replies, a four-byte result
// word in the answers to add, modify and delete.
constexpr size_t kListCountAt = 4;
constexpr size_t kListLinkAt = 5;
constexpr size_t kListPresetsAt = 6;
constexpr size_t kListRecordsAt = 7;
constexpr size_t kLearnCountAt = 4;
// A learn reply has no link or preset bytes, so its records start two bytes earlier than those of
// a list.
constexpr size_t kLearnRecordsAt = 5;
constexpr size_t kResultAt = 4;

CommandSpec specOf(int32_t command)
{
    CommandSpec s;
    s.request = command;
    // Learn travels in the plain form (its own code at 0, the payload at
    // 130), the others in the envelope (880 for the list, 881 otherwise).
    s.relayForm = command == AlarmDeviceSetting::kLearn ? RelayForm::Plain : RelayForm::Envelope;
    s.envelopeCode = command == AlarmDeviceSetting::kList ? commandframe::kEnvelopeRead : commandframe::kEnvelopeWrite;
    s.reading = ReplyReading::Tolerant;
    // The two roads differ in the first wait, three seconds direct and five through the relay; the
    // second is two seconds on both.
    s.direct = { WaitLength::ThreeSeconds, WaitLength::TwoSeconds };
    s.relay = { WaitLength::FiveSeconds, WaitLength::TwoSeconds };
    // The alarm settings send just 256 bytes through the relay and lose their last cells there;
    // these commands send the full frame.
    s.relaySendsWholeFrame = true;
    return s;
}

// The connection code takes a WQDevice, so the target's six fields are put into a temporary one.
// Everything else in it stays at its default, and nothing the connection does to it reaches the
// caller.
WQDevice deviceOf(const AlarmDeviceTarget &t)
{
    WQDevice d;
    d.nDevID = t.nDeviceID;
    d.strServer = t.strIP;
    d.nPort = t.nPort;
    d.strDomain = t.strDomain;
    d.strUsername = t.strUsername;
    d.strPassword = t.strPassword;
    return d;
}

// Ids, counts and codes are signed bytes: 0xFF reads as -1, not 255.
int8_t signedByte(const CommandReply &r, size_t offset)
{
    return int8_t(r.byteAt(offset));
}

// Records counted at countAt, read from `from`; a count below 1 gives none,
// one above what the reply holds is read as what it holds.
std::vector<AlarmDevice> recordsOf(const CommandReply &r, size_t countAt, size_t from)
{
    // Both sides of min are signed, so a count byte of 0xFE stays -2 and the loop below does not
    // run. Converting it to an unsigned type first would turn it into a huge count.
    const int count = std::min<int>(signedByte(r, countAt), AlarmDeviceSetting::kMaxRecords);
    std::vector<AlarmDevice> out;
    for (int i = 0; i < count; ++i)
        out.push_back(AlarmDeviceSetting::readRecord(r, from + size_t(i) * AlarmDeviceSetting::kRecordSize));
    return out;
}

// One road of one command: connects, sends the whole request and reads one
// reply phase after another into a zeroed buffer while `more` asks for it.
// judge(reply) gives the exchange's outcome.
struct Road {
    // Target and counter are held by reference, so both must outlive the Road. The entries below
    // meet this by finishing the exchange before they return.
    const AlarmDeviceTarget &target;
    CommandRoad road;
    const OperationCounter &counter;
    uint32_t opID;

    bool current() const { return counter.isCurrent(opID); }

    // The shared path of all commands. payload may be empty, as for the list, whose body is just
    // the device ID; readAgain may be empty too, and then the first reply is judged.
    AlarmDeviceExchange run(int32_t command, const std::function<bool(CommandRequest &)> &payload,
        const std::function<bool(const CommandReply &)> &readAgain,
        const std::function<AlarmDeviceExchange(const CommandReply &)> &judge) const
    {
        AlarmDeviceExchange out;
        const int32_t devID = target.nDeviceID;
        const auto build = [&](CommandRequest &q) {
            return q.putInt32("device ID", kDeviceIdAt, devID) && (!payload || payload(q));
        };
        // openRoad reports through end why no link came back, which separates a request that could
        // not be written from a connection that was not made.
        RoadEnd end = RoadEnd::NoConnection;
        const CommandSpec spec = specOf(command);
        CommandLink link = CommandExchange::openRoad(deviceOf(target), road, spec, build, counter, opID, end);
        if (!link.valid()) {
            out.status = end == RoadEnd::WriteFailed ? AlarmDeviceStatus::NotWritable : AlarmDeviceStatus::Failed;
            return out;
        }
        const SettingsTimings t = SettingsTimings::current();
        const milliseconds wait = t.of(WaitLength::TwoSeconds);
        for (;;) {
            // A new cleared buffer and a zero total for each phase, so bytes of an earlier, longer
            // reply cannot show up in the next one.
            uint8_t buf[commandframe::kFrameSize] = {};
            size_t total = 0;
            if (!CommandExchange::readTolerant(link, buf, total, wait, t.readAttempts))
                return out; // a wait or receive error
            const CommandReply reply(buf, total);
            // Goes round on the same link without sending again. A learn that gets 235, 235 and
            // then the found code reads three phases from one request.
            if (readAgain && readAgain(reply))
                continue;
            return judge(reply);
        }
    }

    AlarmDeviceExchange list() const
    {
        return run(AlarmDeviceSetting::kList, {}, {}, [this](const CommandReply &r) {
            AlarmDeviceExchange out;
            // Both conditions matter: a reply with another code has a different layout, and a
            // stale operation must not hand over a list even if the reply is good.
            if (r.code() != AlarmDeviceSetting::kList + commandframe::kReplyOffset || !current())
                return out;
            // Only the value 1 turns the link on. The preset count is read just in that case, so a
            // reply without the link reports 0 presets whatever byte 6 holds.
            out.isPTZXPIR = r.byteAt(kListLinkAt) == 1;
            // A negative count of presets offers none.
            out.nPTZXCount = out.isPTZXPIR ? std::max<int32_t>(0, signedByte(r, kListPresetsAt)) : 0;
            out.devices = recordsOf(r, kListCountAt, kListRecordsAt);
            out.status = AlarmDeviceStatus::Done;
            return out;
        });
    }

    AlarmDeviceExchange learn() const
    {
        const auto payload = [](CommandRequest &q) {
            return q.putInt32("learn", kPayloadAt, AlarmDeviceSetting::kLearnPayload);
        };
        // The camera answers 235 for as long as it waits for a sensor, all
        // on this connection.
        const auto waiting = [this](const CommandReply &r) {
            // Once the operation is stale the reading stops, and the last 235 goes on to the
            // judge, which returns it without sensors.
            return r.code() == AlarmDeviceSetting::kLearnWaiting && current();
        };
        return run(AlarmDeviceSetting::kLearn, payload, waiting, [this](const CommandReply &r) {
            AlarmDeviceExchange out;
            const int32_t found = AlarmDeviceSetting::kLearn + commandframe::kReplyOffset;
            // A code that is neither waiting nor found means the camera did not take up the learn
            // command, which is told apart from a learn that found nothing.
            if (r.code() != AlarmDeviceSetting::kLearnWaiting && r.code() != found) {
                out.status = AlarmDeviceStatus::NotWritable;
                return out;
            }
            // Reached with 235 when the operation went stale, or with the found code. A found
            // reply that counts no record is not a success, so searchAlarmDevice will try again.
            if (r.code() != found || signedByte(r, kLearnCountAt) < 1 || !current())
                return out;
            out.devices = recordsOf(r, kLearnCountAt, kLearnRecordsAt);
            out.status = AlarmDeviceStatus::Done;
            return out;
        });
    }

    AlarmDeviceExchange command(int32_t code, const std::function<bool(CommandRequest &)> &payload) const
    {
        return run(code, payload, {}, [this, code](const CommandReply &r) {
            AlarmDeviceExchange out;
            // Checked before the reply is looked at, so a stale operation leaves no result and
            // withFallback has no refusal to report.
            if (!current())
                return out;
            if (r.code() == code + commandframe::kReplyOffset) {
                // The result is stored before it is compared, so a refusal keeps the camera's own
                // code for onRefused and for the final outcome.
                out.result = r.int32At(kResultAt);
                if (*out.result == ResultCode::DeviceOK)
                    out.status = AlarmDeviceStatus::Done;
            } else if (r.code() == ResultCode::CommandUnknown && r.received() > 0) {
                // The camera answered but does not know the command. Setting a result makes this
                // count as an answer, unlike a lost connection, which leaves the result empty.
                out.result = AlarmDeviceStatus::Failed;
            }
            return out;
        });
    }

    AlarmDeviceExchange add(const AlarmDevice &d) const
    {
        // The relay adds a sensor without an id; the camera gives it one.
        const int32_t id = road == CommandRoad::Direct ? d.nID : -1;
        // The id -1 goes out as the byte 255. The sensor is captured by reference, which holds
        // because run builds the request before it returns.
        return command(AlarmDeviceSetting::kAdd,
            [&d, id](CommandRequest &q) { return AlarmDeviceSetting::writeRecord(q, kPayloadAt, d, id); });
    }

    AlarmDeviceExchange modify(const AlarmDevice &d) const
    {
        // Sends the sensor's own id on both roads, in contrast to add, since the id tells the
        // camera which record to change.
        return command(AlarmDeviceSetting::kModify,
            [&d](CommandRequest &q) { return AlarmDeviceSetting::writeRecord(q, kPayloadAt, d, d.nID); });
    }

    AlarmDeviceExchange remove(const AlarmDevice &d) const
    {
        return command(AlarmDeviceSetting::kDelete, [&d](CommandRequest &q) {
            // A sensor is deleted by id and address together, in five bytes: the id at 72 and the
            // address from 73. The name and the other fields are not sent.
            return q.putByte("sensor id", kPayloadAt, uint8_t(d.nID))
                && q.putInt32("address code", kPayloadAt + 1, d.nAddress);
        });
    }
};

// The returned Road refers to t and c, so it must not be kept beyond them.
Road roadOf(const AlarmDeviceTarget &t, bool relay, const OperationCounter &c, uint32_t opID)
{
    return Road { t, relay ? CommandRoad::Relay : CommandRoad::Direct, c, opID };
}

// The first route, then the other one when the first did not succeed; a
// camera's answer on the first route (a refusal) goes to onRefused before
// the other route is tried. The outcome of the last exchange, or a stale one.
AlarmDeviceOutcome withFallback(bool isMRMode, const OperationCounter &counter, uint32_t opID,
    const std::function<AlarmDeviceExchange(bool relay)> &exchange, const AlarmDeviceRefusal &onRefused = {})
{
    AlarmDeviceOutcome out;
    // Starts with the route the caller names, so a camera known to answer through the relay need
    // not wait for a failed direct try first.
    bool relay = isMRMode;
    AlarmDeviceExchange e = exchange(relay);
    if (e.status != AlarmDeviceStatus::Done && counter.isCurrent(opID)) {
        // Without a result there was no answer from the camera, and onRefused is not called. A
        // refusal by the second route is not announced here either; it just becomes the outcome's
        // result.
        if (e.result && onRefused)
            onRefused(*e.result);
        // Asked again because onRefused runs the caller's code, and the operation may have been
        // ended in the meantime.
        if (counter.isCurrent(opID)) {
            relay = !relay;
            // Replaces the first exchange entirely. If direct is refused and the relay then
            // succeeds, the outcome holds the relay's result and the refusal is known only through
            // onRefused.
            e = exchange(relay);
        }
    }
    // A late success is dropped here too: the caller gets an outcome not marked current and
    // without the sensors.
    if (!counter.isCurrent(opID))
        return out;
    out.current = true;
    if (e.status == AlarmDeviceStatus::Done) {
        // Set only on success, to the route that worked, so that the caller can start with it next
        // time.
        out.isMRMode = relay;
        out.devices = std::move(e.devices);
        out.isPTZXPIR = e.isPTZXPIR;
        out.nPTZXCount = e.nPTZXCount;
    }
    // Only command() fills in a result; an exchange without one leaves Failed here.
    out.result = e.result.value_or(AlarmDeviceStatus::Failed);
    return out;
}

} // namespace

// Takes the same six fields that deviceOf puts back. A further connection field has to be added in
// both places to reach the connection.
AlarmDeviceTarget AlarmDeviceTarget::of(const WQDevice &d)
{
    AlarmDeviceTarget t;
    t.nDeviceID = d.nDevID;
    t.strIP = d.strServer;
    t.nPort = d.nPort;
    t.strDomain = d.strDomain;
    t.strUsername = d.strUsername;
    t.strPassword = d.strPassword;
    return t;
}

// The counter and the id belong to the caller, who must have begun the operation; unlike the alarm
// settings, nothing here takes a new id.
AlarmDeviceOutcome AlarmDeviceSetting::getAlarmDeviceList(
    const AlarmDeviceTarget &target, bool isMRMode, const OperationCounter &counter, uint32_t opID)
{
    return withFallback(
        isMRMode, counter, opID, [&](bool relay) { return roadOf(target, relay, counter, opID).list(); });
}

// The sensor is passed by reference through both tries, so it must stay unchanged until the call
// returns. Its id is sent on the direct road alone.
AlarmDeviceOutcome AlarmDeviceSetting::addAlarmDevice(const AlarmDeviceTarget &target, bool isMRMode,
    const OperationCounter &counter, uint32_t opID, const AlarmDevice &device,
    const AlarmDeviceRefusal &onRefused)
{
    return withFallback(
        isMRMode, counter, opID, [&](bool relay) { return roadOf(target, relay, counter, opID).add(device); },
        onRefused);
}

AlarmDeviceOutcome AlarmDeviceSetting::modifyAlarmDevice(const AlarmDeviceTarget &target, bool isMRMode,
    const OperationCounter &counter, uint32_t opID, const AlarmDevice &device,
    const AlarmDeviceRefusal &onRefused)
{
    return withFallback(
        isMRMode, counter, opID,
        [&](bool relay) { return roadOf(target, relay, counter, opID).modify(device); }, onRefused);
}

AlarmDeviceOutcome AlarmDeviceSetting::deleteAlarmDevice(const AlarmDeviceTarget &target, bool isMRMode,
    const OperationCounter &counter, uint32_t opID, const AlarmDevice &device,
    const AlarmDeviceRefusal &onRefused)
{
    return withFallback(
        isMRMode, counter, opID,
        [&](bool relay) { return roadOf(target, relay, counter, opID).remove(device); }, onRefused);
}

std::optional<std::vector<AlarmDevice>> AlarmDeviceSetting::searchAlarmDevice(
    const AlarmDeviceTarget &target, bool isMRMode, const OperationCounter &counter, uint32_t opID)
{
    // Learning stays on the route it was given, with no change to the other one after a failure.
    const Road road = roadOf(target, isMRMode, counter, opID);
    // There is no limit on the tries: the loop ends with a found sensor or when the caller's
    // counter moves on. Each pass opens a new connection and sends the learn command again.
    while (counter.isCurrent(opID)) {
        AlarmDeviceExchange e = road.learn();
        if (e.status == AlarmDeviceStatus::Done)
            return std::move(e.devices);
        // The pause in short slices, so a stale learn ends at once.
        const auto until = std::chrono::steady_clock::now() + kLearnPause;
        // Sleeps 20 ms at a time, so a cancelled search returns within about one slice rather than
        // after the whole pause. The steady clock keeps the pause unaffected by changes of the
        // system time.
        while (counter.isCurrent(opID) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(milliseconds(20));
    }
    // No value means that the operation was ended, not that the camera has no sensors.
    return std::nullopt;
}

// The single-road methods make one exchange and return it as it is: no second route, no onRefused,
// and the status is left for the caller to judge.
AlarmDeviceExchange AlarmDeviceSetting::getAlarmDeviceListFromServer(
    const AlarmDeviceTarget &target, const OperationCounter &counter, uint32_t opID)
{
    return roadOf(target, false, counter, opID).list();
}

AlarmDeviceExchange AlarmDeviceSetting::getAlarmDeviceListFromMRServer(
    const AlarmDeviceTarget &target, const OperationCounter &counter, uint32_t opID)
{
    return roadOf(target, true, counter, opID).list();
}

// One learn exchange only; the repeating and the pause belong to searchAlarmDevice.
AlarmDeviceExchange AlarmDeviceSetting::searchAlarmDeviceFromServer(
    const AlarmDeviceTarget &target, const OperationCounter &counter, uint32_t opID)
{
    return roadOf(target, false, counter, opID).learn();
}

AlarmDeviceExchange AlarmDeviceSetting::searchAlarmDeviceFromMRServer(
    const AlarmDeviceTarget &target, const OperationCounter &counter, uint32_t opID)
{
    return roadOf(target, true, counter, opID).learn();
}

AlarmDeviceExchange AlarmDeviceSetting::addAlarmDeviceFromServer(
    const AlarmDeviceTarget &target, const OperationCounter &counter, uint32_t opID, const AlarmDevice &device)
{
    return roadOf(target, false, counter, opID).add(device);
}

// The id in device is ignored on this road, and -1 is sent in its place.
AlarmDeviceExchange AlarmDeviceSetting::addAlarmDeviceFromMRServer(
    const AlarmDeviceTarget &target, const OperationCounter &counter, uint32_t opID, const AlarmDevice &device)
{
    return roadOf(target, true, counter, opID).add(device);
}

AlarmDeviceExchange AlarmDeviceSetting::modifyAlarmDeviceFromServer(
    const AlarmDeviceTarget &target, const OperationCounter &counter, uint32_t opID, const AlarmDevice &device)
{
    return roadOf(target, false, counter, opID).modify(device);
}

AlarmDeviceExchange AlarmDeviceSetting::modifyAlarmDeviceFromMRServer(
    const AlarmDeviceTarget &target, const OperationCounter &counter, uint32_t opID, const AlarmDevice &device)
{
    return roadOf(target, true, counter, opID).modify(device);
}

AlarmDeviceExchange AlarmDeviceSetting::deleteAlarmDeviceFromServer(
    const AlarmDeviceTarget &target, const OperationCounter &counter, uint32_t opID, const AlarmDevice &device)
{
    return roadOf(target, false, counter, opID).remove(device);
}

AlarmDeviceExchange AlarmDeviceSetting::deleteAlarmDeviceFromMRServer(
    const AlarmDeviceTarget &target, const OperationCounter &counter, uint32_t opID, const AlarmDevice &device)
{
    return roadOf(target, true, counter, opID).remove(device);
}

// Layout of a record: id at 0, name from 1, address at 17, enabled at 21, then type, level and
// preset at 22 to 24. writeRecord must keep to the same places. nIndex is not part of it and stays
// 0.
AlarmDevice AlarmDeviceSetting::readRecord(const CommandReply &reply, size_t offset)
{
    AlarmDevice d;
    d.nID = int8_t(reply.byteAt(offset));
    uint8_t name[kNameSlot] = {};
    size_t length = 0;
    // The length is tested before the byte is stored, so a name that fills its slot without a
    // closing zero ends at the slot's size and does not run past the array.
    while (length < kNameSlot && (name[length] = reply.byteAt(offset + 1 + length)) != 0)
        ++length;
    // The length is passed along because a full name has no zero at its end.
    d.strName = gb18030::toUtf8(name, length);
    d.nAddress = reply.int32At(offset + 17);
    d.isAlarmEnable = reply.byteAt(offset + 21) == 1;
    d.nAlarmType = int8_t(reply.byteAt(offset + 22));
    d.nAlarmLevel = int8_t(reply.byteAt(offset + 23));
    // Signed, so that 255 comes back as -1, the value AlarmDevice starts with.
    d.nPTZXID = int8_t(reply.byteAt(offset + 24));
    return d;
}

// The id is an argument of its own, and d.nID is not used, so that add can send -1 for a sensor
// that already carries an id.
bool AlarmDeviceSetting::writeRecord(CommandRequest &q, size_t offset, const AlarmDevice &d, int32_t id)
{
    // Holds at most one slot of bytes, so the name cannot run into the address behind it. A
    // shorter name leaves the rest of its slot unwritten.
    const std::vector<uint8_t> name = nameBytes(d.strName);
    return q.putByte("sensor id", offset, uint8_t(id)) && q.putBytes("sensor name", offset + 1, name.data(), name.size())
        && q.putInt32("address code", offset + 17, d.nAddress)
        && q.putByte("enabled", offset + 21, d.isAlarmEnable ? 1 : 0)
        && q.putByte("type", offset + 22, uint8_t(d.nAlarmType))
        && q.putByte("level", offset + 23, uint8_t(d.nAlarmLevel))
        && q.putByte("preset", offset + 24, uint8_t(d.nPTZXID));
}

std::vector<uint8_t> AlarmDeviceSetting::nameBytes(const OptText &name)
{
    std::vector<uint8_t> out;
    const std::string &text = textOf(name);
    // Character by character (UTF-8 lead byte to the next lead byte), so the
    // cut to the slot keeps whole characters.
    for (size_t at = 0; at < text.size();) {
        size_t next = at + 1;
        // UTF-8 continuation bytes have the form 10xxxxxx; stepping over them brings next to the
        // start of the following character.
        while (next < text.size() && (uint8_t(text[next]) & 0xC0) == 0x80)
            ++next;
        const auto gb = gb18030::fromUtf8(text.substr(at, next - at));
        // Drops the characters already converted as well. The record is still written, with an
        // empty name.
        if (!gb)
            return {}; // not UTF-8: nothing rather than a garbled name
        // The slot between offsets 1 and 17 has 16 bytes. After 15 ASCII letters a two-byte
        // Chinese character would make 17, so it is left out whole. The loop stops there, so a
        // later, shorter character cannot slip into the gap.
        if (out.size() + gb->size() > kNameSlot)
            break;
        out.insert(out.end(), gb->begin(), gb->end());
        at = next;
    }
    return out;
}
