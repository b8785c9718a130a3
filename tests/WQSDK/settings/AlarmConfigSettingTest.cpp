// The alarm and prompt configuration service against the simulated camera
// and relay, and against scripted 221 replies: the reply's layout, the time
// slots and grid both ways, the 122 and 144 requests on both roads, the
// limits of slots and cells, and what a newer operation stops.
#include "WQSDK/settings/AlarmConfigSetting.h"
#include "WQSDK/connect/NSDateFormatter.h"
#include "WQSDK/connect/OperationIds.h"
#include "tests/WQSDK/settings/SettingsWorld.h"
#include "tests/WQSDK/settings/VersionAlarmPeers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace settingstest;
using sim::Bytes;

namespace {

// An absent date becomes the word "absent", so a missing time shows as a readable string mismatch
// in the comparisons below instead of an access to an empty optional.
std::string timeText(const std::optional<double> &date)
{
    return date ? NSDateFormatter::timeString(*date) : std::string("absent");
}

// Gives n bytes from offset, or an empty vector when the range runs past the end. A request that
// is too short therefore fails its comparison without being read out of bounds.
Bytes slice(const Bytes &b, size_t offset, size_t n)
{
    if (offset + n > b.size())
        return {};
    return Bytes(b.begin() + std::ptrdiff_t(offset), b.begin() + std::ptrdiff_t(offset + n));
}

// A 221 reply with every switch on, slots and grid as given.
Bytes alarmReply(uint8_t area, int8_t slotCount, int8_t rows, int8_t columns)
{
    // The reply's words up to byte 51 are four bytes wide, and single bytes follow. Three slots of
    // 7 bytes fill 54 to 74, the grid's two sizes stand at 75 and 76, and 64 cells run from 77 to
    // 140.
    Bytes r = replyOf(221, 1001, 1000);
    for (size_t at : { 12, 16, 24, 32, 36, 40, 44, 48 })
        wire::putLE32(r, at, 1000);
    wire::putLE32(r, 20, 1100);
    // The mode at 28 stays 12 in every reply built here. A test that turns the control at 24 off
    // can so tell a skipped mode, which reads 0, from one that was read.
    wire::putLE32(r, 28, 12);
    r[52] = area;
    // The cast keeps a negative count's bit pattern, so -5 goes out as byte 251. The readers must
    // take it as signed to arrive at no slots.
    r[53] = uint8_t(slotCount);
    // Three slots of flag, begin and end: 01:02:03 to 04:05:06 not selected, 08:30:00 to 17:45:00
    // selected, and 23:59:59 to 00:00:00 not selected. With a count of 1 no slot is selected, with
    // 2 or 3 one is.
    const uint8_t block[21] = { 0, 1, 2, 3, 4, 5, 6, 1, 8, 30, 0, 17, 45, 0, 0, 23, 59, 59, 0, 0, 0 };
    std::copy(block, block + 21, r.begin() + 54);
    r[75] = uint8_t(rows);
    r[76] = uint8_t(columns);
    // Even cells hold their own index and odd ones 255, so a wrong start offset or a wrong sign
    // changes the list: the first six must read 0, -1, 2, -1, 4, -1.
    for (size_t i = 0; i < 64; ++i)
        r[77 + i] = uint8_t(i % 2 ? 255 : i);
    return r;
}

// Sends one prepared reply through the real read path. The read begins its own operation on the
// shared alarm counter, which makes an alarm operation begun earlier stale, so this must not run
// beside one that should finish.
std::shared_ptr<AlarmPromptInfo> readFrom(const Bytes &reply)
{
    ScriptedDevice dev({ reply });
    return AlarmConfigSetting::getAlarmAndPromptConfigFromServer(
        dev.device(), OperationIds::alarmConfig.begin());
}

// Builds a slot through the decoder under test, so its times have the form a reply gives them.
// Arguments are narrowed to bytes: -1 becomes 255 and is out of range as an hour. The length and
// count passed yield exactly one slot.
AlarmTimeModel slot(bool selected, int h1, int m1, int s1, int h2, int m2, int s2)
{
    const uint8_t b[7]
        = { uint8_t(selected), uint8_t(h1), uint8_t(m1), uint8_t(s1), uint8_t(h2), uint8_t(m2), uint8_t(s2) };
    return AlarmConfigSetting::timetoModel(b, 7, 1).at(0);
}

} // namespace

TEST(AlarmTimeSlots, BytesRoundTrip)
{
    const uint8_t bytes[7] = { 1, 8, 30, 0, 17, 45, 0 };
    const auto timeSlots = AlarmConfigSetting::timetoModel(bytes, sizeof bytes, 1);
    ASSERT_EQ(timeSlots.size(), 1u);
    EXPECT_TRUE(timeSlots[0].isSelect);
    EXPECT_EQ(timeText(timeSlots[0].beginTime), "08:30:00");
    EXPECT_EQ(timeText(timeSlots[0].endTime), "17:45:00");
    // The 9s are filler that occurs nowhere in the expected bytes, so a byte the packer leaves
    // untouched shows up.
    uint8_t back[7] = { 9, 9, 9, 9, 9, 9, 9 };
    AlarmConfigSetting::timeModeltotime(timeSlots, back, sizeof back);
    EXPECT_EQ(Bytes(back, back + 7), Bytes(bytes, bytes + 7));

    // The number of slots read is the count, held between 0 and the whole slots in the block: 21
    // bytes hold 21 / 7 = 3, so a count of 100 gives 3. Ten bytes hold one slot, and the 3 bytes
    // left over are dropped.
    const struct {
        const char *what;
        Bytes block;
        int32_t count;
        size_t slotCount;
    } counts[] = {
        { "count 0", Bytes(21, 0), 0, 0 },
        { "negative count", Bytes(21, 0), -3, 0 },
        { "count beyond the block", Bytes(21, 0), 100, 3 },
        { "short block", Bytes(10, 0), 3, 1 },
    };
    for (const auto &c : counts) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AlarmConfigSetting::timetoModel(c.block.data(), c.block.size(), c.count).size(), c.slotCount);
    }

    SCOPED_TRACE("absent times pack zeros; the flag is still written; a time out of range is absent");
    AlarmTimeModel m;
    m.isSelect = true;
    // The end time is borrowed from another slot's begin time, which shows that a date is packed
    // by its time of day alone, whichever end it came from. The begin time stays absent and must
    // pack as three zeros.
    m.endTime = slot(false, 23, 59, 58, 0, 0, 0).beginTime;
    uint8_t packed[7] = { 9, 9, 9, 9, 9, 9, 9 };
    AlarmConfigSetting::timeModeltotime({ m }, packed, sizeof packed);
    EXPECT_EQ(Bytes(packed, packed + 7), Bytes({ 1, 0, 0, 0, 23, 59, 58 }));
    EXPECT_FALSE(slot(true, 24, 0, 0, 1, 0, 0).beginTime.has_value());
    EXPECT_FALSE(slot(true, -1, 0, 0, 1, 0, 0).beginTime.has_value());
    EXPECT_EQ(timeText(slot(true, 0, 0, 0, 23, 59, 59).endTime), "23:59:59");
}

TEST(AlarmConfigSetting, ReplyLayout)
{
    {
        SCOPED_TRACE("two slots, the second selected; grid 2 x 3; byte 255 reads -1");
        const auto a = readFrom(alarmReply(1, 2, 2, 3));
        EXPECT_EQ(a->nResult, 256);
        EXPECT_TRUE(a->canSetAlarmArea);
        EXPECT_EQ(a->AlarmTimeCount, 2);
        ASSERT_EQ(a->alarmTimeArr.size(), 2u);
        EXPECT_FALSE(a->alarmTimeArr[0].isSelect);
        EXPECT_TRUE(a->alarmTimeArr[1].isSelect);
        EXPECT_EQ(timeText(a->alarmTimeArr[1].beginTime), "08:30:00");
        // The second slot is selected, so the alarm is limited to that slot. Compare the next
        // block, where the lone slot is unselected and the result is all day.
        EXPECT_FALSE(a->isAlldayAlarm);
        EXPECT_EQ(a->AlarmAreaRow, 2);
        EXPECT_EQ(a->AlarmAreaColumn, 3);
        EXPECT_EQ(a->AlarmAreaCount, 6);
        EXPECT_EQ(a->alarmAreaArr, (std::vector<std::string> { "0", "-1", "2", "-1", "4", "-1" }));
        EXPECT_EQ(a->nServerID, kCameraId);
        // Reply words 12 and 16 are the two sound switches. No word says whether sound control
        // exists, so the block with both switches off below still expects hasSoundCtrl to be true.
        EXPECT_TRUE(a->hasSoundCtrl && a->bSoundMainSwitch && a->bAlarmAudioSwitch);
        EXPECT_EQ(a->nLanguage, 1100);
        EXPECT_TRUE(a->hasExternalIOCtrl);
        EXPECT_EQ(a->nIOMode, 12);
        EXPECT_TRUE(a->hasAlarmCtrl && a->bMainAlarmSwitch && a->bMotionAlarmSwitch);
        EXPECT_TRUE(a->bPRIAlarmSwitch && a->bSmokeAlarmSwitch);
    }
    {
        SCOPED_TRACE("one slot, not selected: all day");
        const auto a = readFrom(alarmReply(1, 1, 1, 1));
        EXPECT_EQ(a->alarmTimeArr.size(), 1u);
        EXPECT_TRUE(a->isAlldayAlarm);
    }
    {
        SCOPED_TRACE("byte 52 = 0: all day, no slots, no grid, the switches filled");
        const auto a = readFrom(alarmReply(0, 2, 2, 3));
        EXPECT_EQ(a->nResult, 256);
        EXPECT_FALSE(a->canSetAlarmArea);
        EXPECT_TRUE(a->isAlldayAlarm);
        EXPECT_TRUE(a->alarmTimeArr.empty());
        EXPECT_TRUE(a->alarmAreaArr.empty());
        EXPECT_EQ(a->AlarmAreaCount, 0);
        EXPECT_TRUE(a->hasSoundCtrl && a->hasAlarmCtrl && a->bPRIAlarmSwitch);
        EXPECT_EQ(a->nLanguage, 1100);
    }
    {
        SCOPED_TRACE("switches other than 1000 read as off; absent controls keep the record's values");
        Bytes r = alarmReply(0, 0, 0, 0);
        wire::putLE32(r, 12, 1001);
        wire::putLE32(r, 16, 0);
        // 999 is neither 1000 nor 1001 and still counts as off. The mode at 28 remains 12 and the
        // switches from 36 on remain 1000, yet they must read as 0 and off because the controls at
        // 24 and 32 are not 1000.
        wire::putLE32(r, 24, 999);
        wire::putLE32(r, 32, 1001);
        const auto a = readFrom(r);
        EXPECT_TRUE(a->hasSoundCtrl);
        EXPECT_FALSE(a->bSoundMainSwitch);
        EXPECT_FALSE(a->bAlarmAudioSwitch);
        EXPECT_FALSE(a->hasExternalIOCtrl);
        EXPECT_EQ(a->nIOMode, 0);
        EXPECT_FALSE(a->hasAlarmCtrl);
        EXPECT_FALSE(a->bMainAlarmSwitch || a->bPRIAlarmSwitch);
    }
    // Slots are held to 0 to 3 and rows to 0 to 64. Columns are then cut so that rows times
    // columns stays within the reply's 64 cells: 100 rows become 64, leaving 64 / 64 = 1 column,
    // and 10 rows leave 64 / 10 = 6 columns, or 60 cells. Negative rows become 0, and the 8
    // columns are then kept with no cells.
    const struct {
        const char *what;
        int8_t slotCount, rows, columns;
        int32_t count, row, column, cells;
    } absurd[] = {
        { "100 slots, 100 x 100 grid", 100, 100, 100, 3, 64, 1, 64 },
        { "negative counts", -5, -2, 8, 0, 0, 8, 0 },
        { "10 x 10 grid", 3, 10, 10, 3, 10, 6, 60 },
        { "8 x 8 grid fits", 3, 8, 8, 3, 8, 8, 64 },
    };
    for (const auto &c : absurd) {
        SCOPED_TRACE(c.what);
        const auto a = readFrom(alarmReply(1, c.slotCount, c.rows, c.columns));
        EXPECT_EQ(a->nResult, 256);
        EXPECT_EQ(a->AlarmTimeCount, c.count);
        EXPECT_EQ(a->alarmTimeArr.size(), size_t(c.count));
        EXPECT_EQ(a->AlarmAreaRow, c.row);
        EXPECT_EQ(a->AlarmAreaColumn, c.column);
        EXPECT_EQ(a->AlarmAreaCount, c.cells);
        EXPECT_EQ(a->alarmAreaArr.size(), size_t(c.cells));
    }
    // Two reasons have results of their own, and another reason, here 1, falls to -259. A refused
    // read still returns a record, whose server ID of -1 tells that no settings were filled in.
    const struct {
        int32_t reason, result;
    } refusals[] = { { 1018, -263 }, { 1011, -260 }, { 1, -259 } };
    for (const auto &c : refusals) {
        SCOPED_TRACE("refusal " + std::to_string(c.reason));
        const auto a = readFrom(replyOf(221, 2002, c.reason));
        EXPECT_EQ(a->nResult, c.result);
        EXPECT_EQ(a->nServerID, -1);
    }
}

TEST(AlarmConfigSetting, WriteRequestBytesOnBothRoads)
{
    SettingsWorld w;
    // bAlarmAudioSwitch and bMainAlarmSwitch are left at their default off. They account for the
    // 1001 at 76 and at 96 among the words expected below, where the switches that are on send
    // 1000.
    auto info = std::make_shared<AlarmPromptInfo>();
    info->hasSoundCtrl = true;
    info->bSoundMainSwitch = true;
    info->nLanguage = 1100;
    info->hasExternalIOCtrl = true;
    info->nIOMode = 13;
    info->hasAlarmCtrl = true;
    info->bMotionAlarmSwitch = true;
    info->bPRIAlarmSwitch = true;
    info->canSetAlarmArea = true;
    info->alarmTimeArr = { slot(true, 8, 30, 0, 17, 45, 0), slot(false, 0, 0, 0, 6, 0, 0) };
    info->alarmAreaArr = { "1", "0", "-1", "1", "0", "1" };

    for (const bool relay : { false, true }) {
        SCOPED_TRACE(relay ? "relay" : "direct");
        const auto d = relay ? w.relayOnlyDevice() : w.device();
        EXPECT_EQ(AlarmConfigSetting::SetAlarmPromptInfo(d, info), 256);
        EXPECT_EQ(w.commands.seen().back().problem, "");
        // The relay's shorter request is turned back into the camera's 412-byte form before it
        // arrives, so one set of offsets checks both roads.
        const Bytes q = w.lastCameraRequest(); // as the camera got it
        ASSERT_EQ(q.size(), 412u);
        EXPECT_EQ(wire::getLE32s(q, 0), 122);
        // The PIR and smoke places (104, 108) stay zero although the record
        // holds the PIR switch on.
        const int32_t words[] = { 1000, 1000, 1001, 1100, 1000, 13, 1000, 1001, 1000, 0, 0, kCameraId };
        for (size_t i = 0; i < 12; ++i)
            EXPECT_EQ(wire::getLE32s(q, 68 + 4 * i), words[i]) << "offset " << 68 + 4 * i;
        EXPECT_EQ(q[116], 1);
        EXPECT_EQ(q[117], 2);
        EXPECT_EQ(
            slice(q, 118, 21), Bytes({ 1, 8, 30, 0, 17, 45, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
        // Seven bytes are compared for six cells: the last one proves that nothing is written
        // after the list. The text "-1" travels as byte 255.
        EXPECT_EQ(slice(q, 139, 7), Bytes({ 1, 0, 255, 1, 0, 1, 0 }));
        if (relay) {
            // The relay form carries the same fields 58 bytes further on: 68 becomes 126, the
            // camera ID moves from 112 to 170, and the first cell from 139 to 197.
            const Bytes sent = w.lastRelayRequest();
            ASSERT_EQ(sent.size(), 256u);
            EXPECT_EQ(wire::getLE32s(sent, 0), 122);
            EXPECT_EQ(wire::getLE32s(sent, 126), 1000);
            EXPECT_EQ(wire::getLE32s(sent, 170), kCameraId);
            EXPECT_EQ(sent[174], 1);
            EXPECT_EQ(sent[175], 2);
            EXPECT_EQ(sent[197 + 2], 255);
        }
        const auto back = AlarmConfigSetting::GetAlarmPromptInfo(d);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->nResult, 256);
        EXPECT_EQ(back->nLanguage, 1100);
        EXPECT_EQ(back->nIOMode, 13);
        // The write sent zeros for both of these switches, so on and off here are the simulated
        // camera's own settings and do not echo the record.
        EXPECT_TRUE(back->bPRIAlarmSwitch);
        EXPECT_FALSE(back->bSmokeAlarmSwitch);
        ASSERT_EQ(back->alarmTimeArr.size(), 2u);
        EXPECT_EQ(timeText(back->alarmTimeArr[0].endTime), "17:45:00");
        EXPECT_EQ(back->alarmAreaArr, info->alarmAreaArr); // the camera's 2 x 3 grid
    }
    {
        SCOPED_TRACE("without sound control: 1001 at 68 and zeros to 83; absent controls likewise");
        // A copy, so that switching the controls off leaves info as it was. The copy's switches,
        // language and mode keep their values, which proves that an absent control zeroes what
        // belongs to it: 72 to 83, 88 to 91 and 96 to 111.
        auto off = std::make_shared<AlarmPromptInfo>(*info);
        off->hasSoundCtrl = false;
        off->hasExternalIOCtrl = false;
        off->hasAlarmCtrl = false;
        EXPECT_EQ(AlarmConfigSetting::SetAlarmPromptInfo(w.device(), off), 256);
        const Bytes q = w.lastCameraRequest();
        EXPECT_EQ(wire::getLE32s(q, 68), 1001);
        EXPECT_EQ(slice(q, 72, 12), Bytes(12, 0));
        EXPECT_EQ(wire::getLE32s(q, 84), 1001);
        EXPECT_EQ(wire::getLE32s(q, 88), 0);
        EXPECT_EQ(wire::getLE32s(q, 92), 1001);
        EXPECT_EQ(slice(q, 96, 16), Bytes(16, 0));
    }
}

TEST(AlarmConfigSetting, WritesLeaveThePirAndSmokeSwitchesToTheDevice)
{
    SettingsWorld w;
    auto a = AlarmConfigSetting::GetAlarmPromptInfo(w.device());
    ASSERT_EQ(a->nResult, 256);
    const bool pir = a->bPRIAlarmSwitch;
    const bool smoke = a->bSmokeAlarmSwitch;
    // All three switches are flipped, but just the motion switch may change on the camera. The
    // other two are compared with the values read before the first write.
    a->bMotionAlarmSwitch = !a->bMotionAlarmSwitch;
    a->bPRIAlarmSwitch = !pir;
    a->bSmokeAlarmSwitch = !smoke;
    for (const bool relay : { false, true }) {
        SCOPED_TRACE(relay ? "relay" : "direct");
        const auto d = relay ? w.relayOnlyDevice() : w.device();
        EXPECT_EQ(AlarmConfigSetting::SetAlarmPromptInfo(d, a), 256);
        EXPECT_EQ(slice(w.lastCameraRequest(), 104, 8), Bytes(8, 0));
        if (relay) {
            // 162 is 104 + 58, the relay's place for the same two words.
            EXPECT_EQ(slice(w.lastRelayRequest(), 162, 8), Bytes(8, 0));
        }
        const auto b = AlarmConfigSetting::GetAlarmPromptInfo(d);
        EXPECT_EQ(b->bMotionAlarmSwitch, a->bMotionAlarmSwitch);
        EXPECT_EQ(b->bPRIAlarmSwitch, pir);
        EXPECT_EQ(b->bSmokeAlarmSwitch, smoke);
    }
}

TEST(AlarmConfigSetting, LongListsAreCutAndTheRelayCarriesTheCellsItHasRoomFor)
{
    SettingsWorld w;
    // An 8 x 8 grid makes the camera expect 64 cells, the largest list a direct request carries.
    // With a smaller grid the cut at 64 could not be told from the grid's own size.
    w.camera->update([](sim::CameraData &c) {
        c.settings["alarm"] = { { "sound", false }, { "external", false }, { "alarmCtrl", false },
            { "area", true }, { "slots", nlohmann::json::array() }, { "rows", 8 }, { "columns", 8 },
            { "cells", nlohmann::json::array() } };
        return 0;
    });
    auto info = std::make_shared<AlarmPromptInfo>();
    info->canSetAlarmArea = true;
    for (int i = 0; i < 5; ++i)
        info->alarmTimeArr.push_back(slot(true, i, 0, 0, i + 1, 0, 0));
    // Cells below 59 alternate 0 and 1 and the rest start at 0. Cell 57 is thus 1 and cell 58 is
    // 0, which the relay check below uses to find the last place that fits.
    for (int i = 0; i < 70; ++i)
        info->alarmAreaArr.push_back(std::to_string(i < 59 ? i % 2 : 0));
    {
        SCOPED_TRACE("5 slots and 70 cells directly: 3 slots and 64 cells sent");
        EXPECT_EQ(AlarmConfigSetting::SetAlarmPromptInfo(w.device(), info), 256);
        const Bytes q = w.lastCameraRequest();
        EXPECT_EQ(q[117], 3);
        EXPECT_EQ(q[118 + 14 + 1], 2); // the third slot's begin hour
        EXPECT_EQ(w.commands.seen().back().problem, "");
    }
    {
        SCOPED_TRACE("through the relay with cells 59 to 63 set: sent with the cells that fit");
        for (size_t i = 59; i < 64; ++i)
            info->alarmAreaArr[i] = "1";
        const size_t relayBefore = w.relayConnections();
        EXPECT_EQ(AlarmConfigSetting::SetAlarmPromptInfo(w.relayOnlyDevice(), info), 256);
        EXPECT_GT(w.relayConnections(), relayBefore);
        const Bytes sent = w.lastRelayRequest();
        ASSERT_EQ(sent.size(), 256u);
        // A relay request of 256 bytes with cells from 197 has room for 256 - 197 = 59 of them,
        // numbers 0 to 58. Cell 58 falls on the last byte, and cells 59 to 63 are dropped without
        // failing the write.
        EXPECT_EQ(sent[197 + 57], 1);
        EXPECT_EQ(sent[197 + 58], 0);
        EXPECT_EQ(w.commands.seen().back().problem, "");
        EXPECT_EQ(AlarmConfigSetting::SetAlarmPromptInfo(w.device(), info), 256); // directly all 64 fit
        EXPECT_EQ(slice(w.lastCameraRequest(), 139 + 59, 5), Bytes(5, 1));
    }
}

TEST(AlarmConfigSetting, OneKeyAlarmOnBothRoads)
{
    SettingsWorld w;
    EXPECT_EQ(AlarmConfigSetting::SetOneKeyAlarm(w.device(), true), 256);
    Bytes q = w.lastCameraRequest();
    EXPECT_EQ(wire::getLE32s(q, 0), 144);
    EXPECT_EQ(wire::getLE32s(q, 68), kCameraId);
    EXPECT_EQ(wire::getLE32s(q, 72), 1000);
    // The fallback value is the opposite of what is expected, so a camera that never stored the
    // setting fails the check. The same holds for the relay below.
    EXPECT_EQ(w.camera->setting("alarm").value("armed", false), true);

    EXPECT_EQ(AlarmConfigSetting::SetOneKeyAlarm(w.relayOnlyDevice(), false), 256);
    const Bytes sent = w.lastRelayRequest();
    ASSERT_EQ(sent.size(), 256u);
    // Unlike 122, which keeps its own code on the relay, 144 travels inside 881: the camera ID
    // comes first, then the real command at 130 and its value at 134. On is 1000 and off is 1001.
    EXPECT_EQ(wire::getLE32s(sent, 0), 881);
    EXPECT_EQ(wire::getLE32s(sent, 126), kCameraId);
    EXPECT_EQ(wire::getLE32s(sent, 130), 144);
    EXPECT_EQ(wire::getLE32s(sent, 134), 1001);
    EXPECT_EQ(w.camera->setting("alarm").value("armed", true), false);
    EXPECT_EQ(w.commands.seen().back().problem, "");

    sim::CommandScript script;
    // Reason 1011 gives -260 here as it does for a refused read.
    script.refuse[144] = 1011;
    w.commands.setScript(script);
    EXPECT_EQ(AlarmConfigSetting::SetOneKeyAlarm(w.device(), true), -260);
}

TEST(AlarmConfigSetting, MissingArgumentsAndUnreachableDevicesSendNothing)
{
    SettingsWorld w;
    EXPECT_EQ(AlarmConfigSetting::GetAlarmPromptInfo(nullptr), nullptr);
    EXPECT_EQ(AlarmConfigSetting::SetAlarmPromptInfo(nullptr, std::make_shared<AlarmPromptInfo>()), -274);
    EXPECT_EQ(AlarmConfigSetting::SetAlarmPromptInfo(w.device(), nullptr), -274);
    EXPECT_EQ(AlarmConfigSetting::SetOneKeyAlarm(nullptr, true), -274);
    // Counted before the relay is stopped, so it covers just the calls with missing arguments:
    // they return without opening a connection.
    EXPECT_EQ(w.cameraConnections() + w.relayConnections(), 0u);
    w.relayServer.stop();
    EXPECT_EQ(
        AlarmConfigSetting::SetAlarmPromptInfo(w.relayOnlyDevice(), std::make_shared<AlarmPromptInfo>()),
        -257);
    EXPECT_EQ(AlarmConfigSetting::SetOneKeyAlarm(w.relayOnlyDevice(), true), -257);
    EXPECT_EQ(w.cameraConnections(), 0u);
}

TEST(AlarmConfigSetting, ANewerOperationEndsTheWaitingOne)
{
    SettingsWorld w;
    // A device with no replies to give, so the read stays waiting until something else ends it.
    ScriptedDevice quiet({}, true);
    std::atomic<bool> done { false };
    std::shared_ptr<AlarmPromptInfo> first;
    std::thread worker([&] {
        first = AlarmConfigSetting::GetAlarmPromptInfo(quiet.device());
        done = true;
    });
    // The newer operation must not begin before the read has connected. Otherwise the read could
    // take the later operation number and would not be the one that is stopped.
    EXPECT_TRUE(wqtest::waitUntil([&] { return quiet.connections() == 1; }, std::chrono::seconds(5)));
    // This goes to a different device and still ends the read: the alarm operations share one
    // counter, whatever device they address.
    EXPECT_EQ(AlarmConfigSetting::SetOneKeyAlarm(w.device(), true), 256);
    // An expectation and not an assertion, since leaving the test with the thread unjoined would
    // terminate the whole program. The join also makes first readable here without a lock.
    EXPECT_TRUE(wqtest::waitUntil([&] { return done.load(); }, std::chrono::seconds(10)));
    worker.join();
    ASSERT_TRUE(first);
    // The stopped read returns a record with the result -257, not null, and it does not go on to
    // try the relay.
    EXPECT_EQ(first->nResult, -257);
    EXPECT_EQ(w.relayConnections(), 0u);
}
