// The recording, memory-card, date-and-time and account services against the
// simulated camera and relay: the exact request bytes of each command on
// both roads, the refusal reasons, set-then-get round trips, the readings of
// the device's replies, short replies, and cancellation that sends nothing.
#include "WQSDK/connect/AppVars.h"
#include "WQSDK/settings/AccountInfoSetting.h"
#include "WQSDK/settings/DateTimeSetting.h"
#include "WQSDK/settings/DeviceConfigHellper.h"
#include "WQSDK/settings/RecordSetting.h"
#include "WQSDK/settings/SettingsTimings.h"
#include "platform/ByteOrder.h"
#include "sim/Behaviour.h"
#include "tests/WQSDK/settings/SettingsWorld.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace settingstest;
using namespace std::chrono_literals;
using Device = std::shared_ptr<WQDevice>;

namespace {

// One field of an expected request, at its offset in the bytes sent.
struct Field {
    // Counted from the start of the whole request, not of the body. The body starts at 68 on the
    // direct road (36 plus a 32-byte password slot) and at 126 on the relay road (94 plus 32).
    size_t at;
    sim::Bytes bytes;
};

// The cast to uint32_t keeps the two's-complement bits, so a negative value goes out
// sign-extended: -13 becomes F3 FF FF FF.
Field i32(size_t at, int32_t v)
{
    sim::Bytes b(4);
    wire::putLE32(b, 0, uint32_t(v));
    return { at, b };
}

// Exactly two bytes, so two of these can sit side by side, as at 84 and 86 in the direct record
// write; 1001 becomes E9 03.
Field i16(size_t at, int16_t v)
{
    sim::Bytes b(2);
    wire::putLE16(b, 0, uint16_t(v));
    return { at, b };
}

// Neither a NUL nor padding is added. The rest of the slot stays zero because expected() starts
// from a zeroed buffer. Cutting a long text to its slot is up to the caller.
Field text(size_t at, const std::string &t)
{
    return { at, sim::Bytes(t.begin(), t.end()) };
}

// The request a road sends: the direct form's 412 bytes ([0] code, [4] user,
// [36] password) or the relay form's 256 ([0] code, [4] 1001, [8] domain,
// [58] port, [62] user, [94] password), then the body fields as given.
sim::Bytes expected(bool relay, int32_t code, const WQDevice &d, const std::vector<Field> &body)
{
    // The buffer starts as zeros and is later compared whole, so each byte that no field covers is
    // required to be zero in the request. That is how the "zone off" case checks that bytes 108 to
    // 112 stay empty.
    sim::Bytes b(relay ? 256 : 412, 0);
    std::vector<Field> all { i32(0, code) };
    if (relay) {
        all.push_back(i32(4, 1001));
        // The three texts are dereferenced without a check, so the device must hold a domain, user
        // name and password before it is passed here.
        all.push_back(text(8, *d.strDomain));
        all.push_back(i32(58, d.nPort));
        all.push_back(text(62, *d.strUsername));
        all.push_back(text(94, *d.strPassword));
    } else {
        all.push_back(text(4, *d.strUsername));
        all.push_back(text(36, *d.strPassword));
    }
    // The body goes in after the header and is copied after it, so a body field that overlapped
    // the header would win.
    all.insert(all.end(), body.begin(), body.end());
    // std::copy does no bounds check, so each field has to end inside the 256 or 412 bytes. The
    // furthest relay field in the cases ends at 198 (194 plus 4).
    for (const Field &f : all)
        std::copy(f.bytes.begin(), f.bytes.end(), b.begin() + std::ptrdiff_t(f.at));
    return b;
}

// Lists the differing positions only, with the byte values in decimal, so a failed comparison of
// 412 bytes stays readable. Equal buffers give an empty string.
std::string hexDiff(const sim::Bytes &got, const sim::Bytes &want)
{
    std::string out;
    for (size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
        // The values are widened to int so that -1, meaning one side has already ended, can't be
        // mistaken for a real byte from 0 to 255.
        const int g = i < got.size() ? got[i] : -1, w = i < want.size() ? want[i] : -1;
        if (g != w)
            out += "[" + std::to_string(i) + "] got " + std::to_string(g) + " want " + std::to_string(w)
                + "; ";
    }
    return out;
}

// The byte-exact cases depend on these values; for instance the 3 set here is expected at offset
// 76 direct and 134 on the relay. Changing a value means changing both record write cases as well.
std::shared_ptr<RecordInfo> recordToWrite()
{
    auto r = std::make_shared<RecordInfo>();
    r->bAutoRecord = true;
    r->bAlarmRecord = false;
    r->nRecordFullDiskOP = 3;
    r->nFrameSize = 1001;
    r->isAudioEnable = false;
    return r;
}

// The zone is stored even when zoneOn is false. That lets a case pass zone 5 with the switch off
// and check that neither the zone nor the switch byte shows up in the request.
std::shared_ptr<DateTimeInfo> timeToWrite(bool zoneOn, int32_t zone)
{
    auto t = std::make_shared<DateTimeInfo>();
    t->nDateType = 2;
    t->strDateTime = "2026-12-16 12:00:05";
    t->nTimeZone = zone;
    t->bTimeZoneEnable = zoneOn;
    return t;
}

// An absent password stays absent here instead of becoming an empty text, so the cases can cover
// both. The other fields keep the defaults of AccountInfo.
std::shared_ptr<AccountInfo> accountToWrite(const OptText &user, const OptText &password)
{
    auto a = std::make_shared<AccountInfo>();
    a->strUsername = user;
    a->strPassword = password;
    return a;
}

// Runs f on a worker while `meanwhile` runs here; its result once it ended.
int32_t onWorker(const std::function<int32_t()> &f, const std::function<void()> &meanwhile)
{
    std::atomic<int32_t> result { 0 };
    std::atomic<bool> done { false };
    std::thread t([&] {
        // The result is stored before done is raised, so whoever sees done also finds the result
        // in place.
        result = f();
        done = true;
    });
    // This runs on the calling thread. A failed ASSERT inside it returns from that function alone,
    // so the wait and the join below still happen.
    meanwhile();
    // EXPECT is used so that a timeout still reaches join(). Leaving with a joinable std::thread
    // would end the whole process, and the worker holds references to the locals of this function.
    EXPECT_TRUE(wqtest::waitUntil([&] { return done.load(); }, 10s));
    t.join();
    return result;
}

// Returns a copy of one section of the camera's settings, or a null value when the camera has not
// filled that section yet.
nlohmann::json cameraState(SettingsWorld &w, const char *key)
{
    return w.camera->update([&](sim::CameraData &c) { return c.settings.value(key, nlohmann::json()); });
}

} // namespace

// Each case makes one call and compares the last request that arrived on its road with a buffer
// built from the same device. The result of the call is ignored here, because only the bytes
// matter.
TEST(RecordTimeAccount, RequestsAreByteExactOnBothRoads)
{
    const int32_t id = kCameraId;
    struct Case {
        const char *what;
        bool relay;
        // The outermost code. Card format through the relay carries 881 here, while its real
        // command 141 moves into the body at 130; on the direct road 141 is itself the outer code.
        int32_t code; // at [0]
        std::function<int32_t(const Device &)> call;
        std::vector<Field> body; // at the offsets of the road's form
    } cases[] = {
        { "record read", false, 113, [](auto &d) { return RecordSetting::GetRecordInfo(d)->nResult; },
            { i32(68, id) } },
        { "record read, relay", true, 113, [](auto &d) { return RecordSetting::GetRecordInfo(d)->nResult; },
            { i32(126, id) } },
        { "record write", false, 114,
            [](auto &d) { return RecordSetting::SetRecordInfo(d, recordToWrite()); },
            { i32(68, 1100), i32(72, 1200), i32(76, 3), i32(80, id), i16(84, 1001), i16(86, 1001),
                i32(88, id) } },
        { "record write, relay", true, 114,
            [](auto &d) { return RecordSetting::SetRecordInfo(d, recordToWrite()); },
            { i32(126, 1100), i32(130, 1200), i32(134, 3), i32(138, id), i16(142, 1001), i16(144, 1001),
                i32(146, id) } },
        { "card format", false, 141, [](auto &d) { return RecordSetting::StartSDCardFormat(d); },
            { i32(68, id) } },
        { "card format, relay envelope", true, 881,
            [](auto &d) { return RecordSetting::StartSDCardFormat(d); }, { i32(126, id), i32(130, 141) } },
        { "time read", false, 115, [](auto &d) { return DateTimeSetting::GetDateTimeInfo(d)->nResult; },
            { i32(68, id) } },
        { "time write, zone -13", false, 116,
            [](auto &d) { return DateTimeSetting::SetDateTimeInfo(d, timeToWrite(true, -13)); },
            { i32(68, 2), text(72, "2026-12-16 12:00:05"), i32(104, id), { 108, { 0xF3, 0xFF, 0xFF, 0xFF } },
                { 112, { 1 } }, i32(113, id) } },
        { "time write, zone off sends no zone", false, 116,
            [](auto &d) { return DateTimeSetting::SetDateTimeInfo(d, timeToWrite(false, 5)); },
            { i32(68, 2), text(72, "2026-12-16 12:00:05"), i32(104, id), i32(113, id) } },
        { "time write, relay", true, 116,
            [](auto &d) { return DateTimeSetting::SetDateTimeInfo(d, timeToWrite(true, 3)); },
            { i32(126, 2), text(130, "2026-12-16 12:00:05"), i32(162, id), i32(166, 3), { 170, { 1 } },
                i32(171, id) } },
        { "account read", false, 117, [](auto &d) { return AccountInfoSetting::GetAccountInfo(d)->nResult; },
            { i32(68, id) } },
        { "account write, no password", false, 118,
            [](auto &d) {
                // With no password the slot from 104 to 135 stays zero, and the ID still follows
                // at 136 (72 for the name plus two slots of 32).
                return AccountInfoSetting::SetAccountInfo(d, accountToWrite("operator", std::nullopt));
            },
            { i32(68, 0), text(72, "operator"), i32(136, id) } },
        { "account write, 40-byte name cut to its slot, relay", true, 118,
            [](auto &d) {
                // The 40-byte name must be cut to 32 bytes, filling 130 to 161 with no NUL.
                // Without the cut it would run into the password at 162.
                return AccountInfoSetting::SetAccountInfo(
                    d, accountToWrite(std::string(40, 'n'), "new-secret"));
            },
            { i32(126, 0), text(130, std::string(32, 'n')), text(162, "new-secret"), i32(194, id) } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new world per case clears the SDK's global state and starts with empty request logs,
        // so the last request seen can only come from this case.
        SettingsWorld w;
        // The relay-only device has an unreachable direct address, which pushes the same call on
        // to the relay without any other switch.
        const Device d = c.relay ? w.relayOnlyDevice() : w.device();
        (void)c.call(d);
        const sim::Bytes got = c.relay ? w.lastRelayRequest() : w.lastCameraRequest();
        const sim::Bytes want = expected(c.relay, c.code, *d, c.body);
        EXPECT_EQ(got, want) << hexDiff(got, want);
    }
}

// Runs seven commands against four refusal reasons, 28 calls in one world. The reasons are the
// camera's numbers and the results are the SDK's: 1011 has to come back as -260, for example.
TEST(RecordTimeAccount, RefusalReasonsMapPerCommandWithoutTheRelay)
{
    SettingsWorld w;
    const Device d = w.device();
    struct Op {
        int32_t code;
        std::function<int32_t()> call;
    } ops[] = {
        { 113, [&] { return RecordSetting::GetRecordInfo(d)->nResult; } },
        { 114, [&] { return RecordSetting::SetRecordInfo(d, recordToWrite()); } },
        { 141, [&] { return RecordSetting::StartSDCardFormat(d); } },
        { 115, [&] { return DateTimeSetting::GetDateTimeInfo(d)->nResult; } },
        { 116, [&] { return DateTimeSetting::SetDateTimeInfo(d, timeToWrite(true, 8)); } },
        { 117, [&] { return AccountInfoSetting::GetAccountInfo(d)->nResult; } },
        { 118, [&] { return AccountInfoSetting::SetAccountInfo(d, accountToWrite(kUser, kPassword)); } },
    };
    for (const Op &op : ops) {
        // Only the date-and-time write knows the bad time format.
        const std::pair<int32_t, int32_t> reasons[]
            = { { 1011, -260 }, { 1018, -263 }, { 1014, op.code == 116 ? -275 : -259 }, { 1016, -259 } };
        for (const auto &[reason, result] : reasons) {
            SCOPED_TRACE(std::to_string(op.code) + " refused with " + std::to_string(reason));
            sim::CommandScript script;
            // A fresh script with a single entry each round, so only the command under test is
            // refused, and for one reason.
            script.refuse = { { op.code, reason } };
            w.commands.setScript(script);
            EXPECT_EQ(op.call(), result);
        }
    }
    // A refusal is an answer from the camera, so the direct road counts as having worked. Only a
    // failed road, such as an unreachable address, may lead to the relay.
    EXPECT_EQ(w.relayConnections(), 0u);
    // A refused read keeps its record's defaults.
    sim::CommandScript script;
    script.refuse = { { 115, 1018 } };
    w.commands.setScript(script);
    // The refused read still hands back a record, unlike a read without a device, which gives
    // null. Callers therefore have to look at nResult and not just at the pointer.
    const auto t = DateTimeSetting::GetDateTimeInfo(d);
    EXPECT_EQ(t->strDateTime, OptText("1972-01-01 00:00:00"));
    EXPECT_EQ(t->nTimeZone, 8);
    EXPECT_FALSE(t->bTimeZoneEnable);
}

// Runs the same story on each road: read, write, read back, format, set the time, then change the
// login. The order matters, since later steps rely on the camera state left by earlier ones and
// the relay branch checks the exact command sequence at the end.
TEST(RecordTimeAccount, SetThenGetReturnsWhatWasSetOnBothRoads)
{
    for (const bool relay : { false, true }) {
        SCOPED_TRACE(relay ? "relay (the direct road gives -257 first)" : "direct");
        SettingsWorld w;
        Device d = relay ? w.relayOnlyDevice() : w.device();

        const auto before = RecordSetting::GetRecordInfo(d);
        ASSERT_EQ(before->nResult, 256);
        // After a successful read the SDK remembers the road that worked for this camera: 1 for
        // direct, 2 for the relay.
        EXPECT_EQ(AppVars::getConnectMRMode(kCameraId), relay ? 2 : 1);
        // Works on a copy, so the fields not changed below go back as the camera reported them and
        // the first record stays untouched.
        auto rec = std::make_shared<RecordInfo>(*before);
        rec->bAutoRecord = false;
        rec->bAlarmRecord = true;
        rec->nFrameSize = 1003;
        rec->isAudioEnable = false;
        rec->nRecordFullDiskOP = 2;
        EXPECT_EQ(RecordSetting::SetRecordInfo(d, rec), 256);
        const auto after = RecordSetting::GetRecordInfo(d);
        EXPECT_FALSE(after->bAutoRecord);
        EXPECT_TRUE(after->bAlarmRecord);
        EXPECT_EQ(after->nFrameSize, 1003);
        EXPECT_FALSE(after->isAudioEnable);
        EXPECT_EQ(after->nRecordFullDiskOP, 2);
        EXPECT_TRUE(after->isNewVersion);
        EXPECT_TRUE(after->is1080PEnable && after->is720PEnable && after->isD1Enable && after->isVGAEnable);
        EXPECT_FALSE(after->isCIFEnable || after->isQVGAEnable || after->is960PEnable);
        // There must be used space on the card before the format. Otherwise the equal sizes
        // checked after it would prove nothing.
        EXPECT_LT(after->nDiskRemainSize, after->nDiskSize);

        EXPECT_EQ(RecordSetting::StartSDCardFormat(d), 256);
        // The camera counts its formats, so 1 shows that the command was carried out, and carried
        // out once.
        EXPECT_EQ(cameraState(w, "record")["formats"], 1);
        const auto formatted = RecordSetting::GetRecordInfo(d);
        EXPECT_EQ(formatted->nDiskRemainSize, formatted->nDiskSize);
        EXPECT_TRUE(formatted->bCanFormat);

        // A negative zone checks that the value is read back as signed; treated as unsigned it
        // would come back as a huge number.
        EXPECT_EQ(DateTimeSetting::SetDateTimeInfo(d, timeToWrite(true, -5)), 256);
        const auto t = DateTimeSetting::GetDateTimeInfo(d);
        EXPECT_EQ(t->nResult, 256);
        EXPECT_EQ(t->strDateTime, OptText("2026-12-16 12:00:05"));
        EXPECT_EQ(t->nTimeZone, -5);
        EXPECT_TRUE(t->bTimeZoneEnable);
        EXPECT_EQ(t->nDateType, 2);

        const auto account = AccountInfoSetting::GetAccountInfo(d);
        EXPECT_EQ(account->strUsername, OptText(kUser));
        EXPECT_EQ(account->strPassword, OptText(kPassword));
        // The new login is written to the camera only. The device object keeps the old one, which
        // is why the next read is refused with -260 until the two texts are replaced below.
        EXPECT_EQ(AccountInfoSetting::SetAccountInfo(d, accountToWrite("operator", "op-secret")), 256);
        // The camera now knows only the new login.
        EXPECT_EQ(AccountInfoSetting::GetAccountInfo(d)->nResult, -260);
        d->strUsername = "operator";
        d->strPassword = "op-secret";
        const auto changed = AccountInfoSetting::GetAccountInfo(d);
        EXPECT_EQ(changed->nResult, 256);
        // The same nUID shows that the existing account was changed in place and no second account
        // was added.
        EXPECT_EQ(changed->nUID, account->nUID);
        EXPECT_EQ(changed->strUsername, OptText("operator"));
        EXPECT_EQ(changed->strPassword, OptText("op-secret"));

        if (relay) {
            std::vector<int32_t> commands;
            for (const auto &s : w.relayCommands.seen()) {
                EXPECT_EQ(s.problem, "");
                commands.push_back(s.command);
            }
            // One entry per call, in call order. The format is logged as 141 although it travels
            // inside an 881 envelope, and the first of the last two 117 entries is the read
            // refused for its old login, which reached the relay all the same.
            EXPECT_EQ(
                commands, (std::vector<int32_t> { 113, 114, 113, 141, 113, 116, 115, 117, 118, 117, 117 }));
        } else {
            EXPECT_EQ(w.relayConnections(), 0u);
        }
    }
}

TEST(RecordTimeAccount, RepliesAreReadAsTheDeviceMeansThem)
{
    SettingsWorld w;
    const Device d = w.device();
    // Patches one section of the camera's stored state. A section that isn't there yet is skipped
    // silently, so the section must have been filled by a read first.
    auto set = [&](const char *key, const nlohmann::json &patch) {
        w.camera->update([&](sim::CameraData &c) {
            if (!c.settings.contains(key))
                return;
            // merge_patch keeps the keys that the patch doesn't mention but replaces an array
            // whole, so a list of abilities must be given with all seven entries.
            c.settings[key].merge_patch(patch);
        });
    };
    // Make the camera fill its default state first.
    ASSERT_EQ(RecordSetting::GetRecordInfo(d)->nResult, 256);
    ASSERT_EQ(DateTimeSetting::GetDateTimeInfo(d)->nResult, 256);
    ASSERT_EQ(AccountInfoSetting::GetAccountInfo(d)->nResult, 256);

    // An older device reports no ability: frame size and sound keep their defaults.
    set("record", { { "abilities", { 0, 0, 0, 0, 0, 0, 0 } }, { "audio", false }, { "cardState", -11 } });
    auto r = RecordSetting::GetRecordInfo(d);
    // With all seven abilities zero the device counts as an old one. The camera's audio value of
    // false is then ignored and the default of true stays.
    EXPECT_FALSE(r->isNewVersion);
    EXPECT_TRUE(r->isAudioEnable);
    EXPECT_EQ(r->nFrameSize, 0);
    EXPECT_EQ(r->nRecordStat, -11); // F5 FF sign-extended
    // Only the further ability byte: a newer device that can record none of the six.
    set("record", { { "abilities", { 0, 0, 0, 0, 0, 0, 1 } } });
    r = RecordSetting::GetRecordInfo(d);
    EXPECT_TRUE(r->isNewVersion);
    EXPECT_FALSE(r->is1080PEnable || r->is720PEnable || r->isD1Enable || r->isVGAEnable || r->isCIFEnable
        || r->isQVGAEnable);
    // The audio value of false set earlier is still in the camera. It is taken this time because
    // the device now counts as a newer one.
    EXPECT_FALSE(r->isAudioEnable);

    // The camera is given 36 characters for a 32-byte slot. The reader must stop at the end of the
    // slot, as no NUL marks the end of the text.
    const std::string full(32, '9'); // fills the slot with no NUL
    set("time", { { "dateTime", full + "tail" } });
    EXPECT_EQ(DateTimeSetting::GetDateTimeInfo(d)->strDateTime, OptText(full));

    struct Case {
        int32_t count;
        // The cases sit on both edges of the accepted range: counts from 1 to 5 are read, while 0
        // and 6 are not.
        bool read; // the first account is taken
    } counts[] = { { 0, false }, { 1, true }, { 2, true }, { 5, true }, { 6, false } };
    for (const Case &c : counts) {
        SCOPED_TRACE(c.count);
        set("account", { { "count", c.count } });
        const auto a = AccountInfoSetting::GetAccountInfo(d);
        // A count outside the range does not turn the reply into an error. The result is still
        // 256, and only the empty texts and an nUID of 0 show that no account was taken.
        EXPECT_EQ(a->nResult, 256);
        EXPECT_EQ(a->nUID, c.read ? 7 : 0);
        EXPECT_EQ(a->strUsername, OptText(c.read ? kUser : ""));
        EXPECT_EQ(a->strPassword, OptText(c.read ? kPassword : ""));
    }
}

// Older firmware sends shorter records: a reply of 200 bytes that then
// closes is judged on what came, the rest of the 412 reading as zero, on
// either road, and a direct success never goes on to the relay.
TEST(RecordTimeAccount, AShortReplyIsJudgedWithZerosForTheMissingBytes)
{
    // What a read gives, field by field, to compare a cut reply's record
    // with the whole reply's.
    auto recordText = [](const std::shared_ptr<RecordInfo> &r) {
        // Joining the fields into one text lets a single comparison cover the record and print
        // both sides when they differ. The result is part of it too.
        return std::to_string(r->nResult) + " " + std::to_string(r->bAutoRecord) + std::to_string(r->bAlarmRecord)
            + " " + std::to_string(r->nRecordFullDiskOP) + " " + std::to_string(r->nDiskSize) + " "
            + std::to_string(r->nDiskRemainSize) + " " + std::to_string(r->nRecordStat) + " "
            + std::to_string(r->isNewVersion) + std::to_string(r->is1080PEnable) + std::to_string(r->is720PEnable)
            + std::to_string(r->isD1Enable) + std::to_string(r->isVGAEnable) + std::to_string(r->isCIFEnable)
            + std::to_string(r->isQVGAEnable) + " " + std::to_string(r->nFrameSize) + " "
            + std::to_string(r->isAudioEnable) + std::to_string(r->bCanFormat);
    };
    auto timeText = [](const std::shared_ptr<DateTimeInfo> &t) {
        // An absent date shows as a dash, so it can't pass for an empty one.
        return std::to_string(t->nResult) + " " + std::to_string(t->nDateType) + " " + t->strDateTime.value_or("-")
            + " " + std::to_string(t->nTimeZone) + std::to_string(t->bTimeZoneEnable);
    };
    auto accountText = [](const std::shared_ptr<AccountInfo> &a) {
        return std::to_string(a->nResult) + " " + std::to_string(a->nUID) + " " + a->strUsername.value_or("-")
            + " " + a->strPassword.value_or("-");
    };
    struct Op {
        int32_t code;
        // The result and, for a read, the record as text.
        std::function<std::pair<int32_t, std::string>(const Device &)> call;
    };
    // Each operation runs twice in the same world, so it must be repeatable. The account write
    // therefore stores the login the camera already has; a different one would make the second
    // call fail. Writes and the format give an empty text, which leaves only their result to
    // compare.
    const Op ops[] = {
        { 113, [&](const Device &d) { const auto r = RecordSetting::GetRecordInfo(d); return std::pair(r->nResult, recordText(r)); } },
        { 114, [&](const Device &d) { return std::pair(RecordSetting::SetRecordInfo(d, recordToWrite()), std::string()); } },
        { 115, [&](const Device &d) { const auto t = DateTimeSetting::GetDateTimeInfo(d); return std::pair(t->nResult, timeText(t)); } },
        { 116, [&](const Device &d) { return std::pair(DateTimeSetting::SetDateTimeInfo(d, timeToWrite(true, 3)), std::string()); } },
        { 117, [&](const Device &d) { const auto a = AccountInfoSetting::GetAccountInfo(d); return std::pair(a->nResult, accountText(a)); } },
        { 118, [&](const Device &d) { return std::pair(AccountInfoSetting::SetAccountInfo(d, accountToWrite(kUser, kPassword)), std::string()); } },
        { 141, [&](const Device &d) { return std::pair(RecordSetting::StartSDCardFormat(d), std::string()); } },
    };
    for (const bool relay : { false, true }) {
        for (const Op &op : ops) {
            SCOPED_TRACE(std::to_string(op.code) + (relay ? " through the relay" : " direct"));
            SettingsWorld w;
            const Device d = relay ? w.relayOnlyDevice() : w.device();
            // The full reply is taken first, as the reference for the cut one. The server is told
            // to cut its replies only after this call.
            const auto whole = op.call(d);
            ASSERT_EQ(whole.first, 256);
            // The first call has already used the relay on that road, so the check below compares
            // the growth from here and not the total.
            const size_t relayBefore = w.relayConnections();
            (relay ? w.relayServer : w.cameraServer).setBehaviour(sim::Behaviour::cutAfter(200));
            const auto cut = op.call(d);
            EXPECT_EQ(cut.first, 256);
            EXPECT_EQ(cut.second, whole.second); // every field of these records lies before byte 200
            // One more relay connection means the short reply was accepted at once and not tried
            // again; none means the direct road settled it alone.
            EXPECT_EQ(w.relayConnections(), relayBefore + (relay ? 1 : 0));
        }
    }
    // A cut inside a record: the bytes that came fill their fields, the
    // missing ones read as zero (the password at 52 never came).
    SettingsWorld w;
    // The cut at 40 falls after the user name and before the password, so one reply shows both a
    // field that came and one that did not.
    w.cameraServer.setBehaviour(sim::Behaviour::cutAfter(40));
    const auto a = AccountInfoSetting::GetAccountInfo(w.device());
    EXPECT_EQ(a->nResult, 256);
    EXPECT_EQ(a->strUsername, OptText(kUser));
    EXPECT_EQ(a->strPassword, OptText(""));
    EXPECT_EQ(w.relayConnections(), 0u);
}

// Without a device the reads return a null pointer, while the writes and the format return -274.
TEST(RecordTimeAccount, MissingArgumentsSendNothing)
{
    SettingsWorld w;
    EXPECT_EQ(RecordSetting::GetRecordInfo(nullptr), nullptr);
    EXPECT_EQ(DateTimeSetting::GetDateTimeInfo(nullptr), nullptr);
    EXPECT_EQ(AccountInfoSetting::GetAccountInfo(nullptr), nullptr);
    EXPECT_EQ(RecordSetting::StartSDCardFormat(nullptr), -274);
    // The device is valid here and only the record is missing, which must be refused just the
    // same.
    EXPECT_EQ(RecordSetting::SetRecordInfo(w.device(), nullptr), -274);
    EXPECT_EQ(DateTimeSetting::SetDateTimeInfo(nullptr, timeToWrite(true, 1)), -274);
    EXPECT_EQ(DeviceConfigHellper::SetAcountInfo(nullptr, accountToWrite("a", "b")), -274);
    // Counts the connections on all three servers, dispatch included, so even a lookup made before
    // the argument check would be noticed.
    EXPECT_EQ(w.cameraConnections() + w.relayConnections() + w.dispatchConnections(), 0u);
}

TEST(RecordTimeAccount, CancelledDuringTheDirectWaitNothingMoreIsSent)
{
    struct Case {
        const char *what;
        std::function<int32_t(const Device &)> call;
    } cases[] = {
        { "card format", [](const Device &d) { return RecordSetting::StartSDCardFormat(d); } },
        { "record read", [](const Device &d) { return RecordSetting::GetRecordInfo(d)->nResult; } },
        { "time write",
            [](const Device &d) { return DateTimeSetting::SetDateTimeInfo(d, timeToWrite(true, 1)); } },
        { "account read", [](const Device &d) { return AccountInfoSetting::GetAccountInfo(d)->nResult; } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SettingsWorld w;
        SettingsTimings t = SettingsTimings::current();
        // This must come after the world is built, because its constructor installs a wait of 1500
        // ms. The copy from current() keeps the other shortened waits, and the world's destructor
        // puts them all back.
        t.fiveSeconds = 3000ms; // long enough to cancel in the middle of a wait
        SettingsTimings::set(t);
        // This peer takes the request but stays silent, which keeps the call inside its direct
        // wait. The relay would succeed, so a call that carried on after the cancel would leave a
        // trace.
        const auto d = w.quietDirectDevice(); // the relay would reach the camera
        auto &quiet = w.quiet;

        const int32_t result = onWorker([&] { return c.call(d); },
            [&] {
                // The cancel waits until all 412 bytes have arrived. The request is then surely
                // sent, and the call is interrupted while it waits for the reply and not before.
                ASSERT_TRUE(wqtest::waitUntil([&] {
                    return quiet.received().count() == 1 && quiet.received().bytes(0).size() == 412;
                }));
                DeviceConfigHellper::cancelConfig();
            });
        // An unreachable direct road also gives -257, so the result alone doesn't prove that the
        // cancel worked. The connection counts below make the difference, since a plain failure
        // would go on to the relay.
        EXPECT_EQ(result, -257);
        EXPECT_EQ(w.relayConnections() + w.dispatchConnections(), 0u);
        EXPECT_TRUE(w.commands.seen().empty()); // the camera's log: nothing reached it
    }
}
