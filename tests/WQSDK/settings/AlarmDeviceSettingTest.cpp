// The wireless alarm sensor commands against the simulated camera and relay:
// every command's request bytes on both routes, the list and learn replies
// (no sensors, the preset byte, a count above 16, a reply cut short, names
// in GB 18030 checked against iconv), learning over several 235s on one
// connection, a list that ends a running learn, which route answers, and a
// refused command sent again on the other route.
#include "WQSDK/settings/AlarmDeviceSetting.h"
#include "WQSDK/connect/OperationIds.h"
#include "platform/ByteOrder.h"
#include "tests/WQSDK/settings/SettingsWorld.h"
#include "tests/support/TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace settingstest;
using sim::Bytes;
using nlohmann::json;

namespace {

// The device must not be null: it is dereferenced to take the address and login the commands need.
AlarmDeviceTarget targetOf(const std::shared_ptr<WQDevice> &d)
{
    return AlarmDeviceTarget::of(*d);
}

// The four fixed values differ from one another, so two swapped bytes at the end of a packed
// record would be noticed: enabled 1, type 3, level 2, preset 4.
AlarmDevice sensor(int32_t id, const std::string &name, int32_t address)
{
    AlarmDevice d;
    d.nID = id;
    d.strName = name;
    d.nAddress = address;
    d.isAlarmEnable = true;
    d.nAlarmType = 3;
    d.nAlarmLevel = 2;
    d.nPTZXID = 4;
    return d;
}

// An out-of-range request gives no bytes, so a short message fails a comparison rather than being
// read past its end.
Bytes slice(const Bytes &b, size_t offset, size_t n)
{
    return offset + n <= b.size() ? Bytes(b.begin() + std::ptrdiff_t(offset), b.begin() + std::ptrdiff_t(offset + n))
                                  : Bytes {};
}

Bytes le32(int32_t v)
{
    Bytes b(4);
    wire::putLE32(b, 0, uint32_t(v));
    return b;
}

// The UTF-8 text of GB 18030 bytes as iconv reads them.
std::string iconvToUtf8(const Bytes &gb)
{
    // A second decoder, independent of the code under test, so an encoding mistake made alike in
    // both directions cannot cancel out. When iconv is missing or refuses the bytes, the text in
    // brackets matches no expected name and the test fails instead of passing unnoticed.
    QProcess p;
    p.start("iconv", { "-f", "GB18030", "-t", "UTF-8" });
    if (!p.waitForStarted(5000))
        return "(no iconv)";
    p.write(reinterpret_cast<const char *>(gb.data()), qint64(gb.size()));
    // iconv reads until the end of its input; without closing the channel it would go on waiting
    // and the 5 s limit would run out.
    p.closeWriteChannel();
    if (!p.waitForFinished(5000) || p.exitCode() != 0)
        return "(iconv refused)";
    return p.readAllStandardOutput().toStdString();
}

// The name slot of a direct request's record, up to its first NUL.
Bytes sentName(const Bytes &request)
{
    // The record starts at 72 and its first byte is the ID, so the name's 16 bytes start at 73. A
    // name that fills the slot has no NUL; the search then ends at the end and nothing is cut off.
    Bytes name = slice(request, 73, 16);
    name.erase(std::find(name.begin(), name.end(), 0), name.end());
    return name;
}

// A fresh world and counter serve each test, so numbers and stored sensors do not carry over.
// Setting the script replaces the whole of it: a key from an earlier script is gone once a new one
// is set.
class AlarmDeviceTest : public ::testing::Test {
protected:
    void sensors(json value) { w.camera->setSetting("sensors", std::move(value)); }
    void script(json value) { w.camera->setSetting("sensorScript", std::move(value)); }
    // Starts a new operation and thereby makes the earlier ones on this counter stale. A call must
    // be given the number begun last if its result is to count.
    uint32_t begin() { return counter.begin(); }
    json stored() const { return w.camera->setting("sensors"); }

    SettingsWorld w;
    OperationCounter counter;
};

} // namespace

TEST_F(AlarmDeviceTest, RequestBytesOfEveryCommandOnBothRoutes)
{
    const AlarmDeviceTarget direct = targetOf(w.device());
    const AlarmDevice listed = sensor(1, "Porch", 8738);
    const AlarmDevice learned = sensor(7, "Garage", 13107);
    // The record as it goes out with a given id byte.
    auto record = [](const AlarmDevice &d, uint8_t id) {
        // A record is 25 bytes: the ID at 0, the name at 1 to 16, the address at 17 to 20, then
        // the enabled flag, type, level and preset. The names used here are plain ASCII, whose
        // bytes are the same in GB 18030.
        Bytes r(25, 0);
        r[0] = id;
        const std::string name = *d.strName;
        std::copy(name.begin(), name.end(), r.begin() + 1);
        wire::putLE32(r.data(), r.size(), 17, uint32_t(d.nAddress));
        r[21] = 1;
        r[22] = 3;
        r[23] = 2;
        r[24] = 4;
        return r;
    };
    auto deletion = [](const AlarmDevice &d) {
        Bytes r(25, 0); // the name, type, level and preset bytes stay zero
        r[0] = uint8_t(d.nID);
        // A deletion has the address right after the ID, where other records have the name. For
        // sensor 1 at 8738, which is 0x2222, the record begins 1, 0x22, 0x22, 0, 0.
        wire::putLE32(r.data(), r.size(), 1, uint32_t(d.nAddress));
        return r;
    };
    using Run = std::function<void(bool relay, uint32_t op)>;
    // The direct code is the command itself. The relay wraps the list in 880 and the three changes
    // in 881, with the command inside, while learn keeps 131. Payloads are given apart because an
    // add differs by route: ID 7 directly, 0xFF through the relay.
    const struct {
        const char *what;
        int32_t code;
        int32_t relayCode;
        Bytes directPayload;
        Bytes relayPayload;
        Run run;
    } rows[] = {
        { "list", 130, 880, {}, {},
            [&](bool relay, uint32_t op) {
                relay ? AlarmDeviceSetting::getAlarmDeviceListFromMRServer(direct, counter, op)
                      : AlarmDeviceSetting::getAlarmDeviceListFromServer(direct, counter, op);
            } },
        { "learn", 131, 131, le32(100), le32(100),
            [&](bool relay, uint32_t op) {
                relay ? AlarmDeviceSetting::searchAlarmDeviceFromMRServer(direct, counter, op)
                      : AlarmDeviceSetting::searchAlarmDeviceFromServer(direct, counter, op);
            } },
        { "add (the relay sends no id)", 132, 881, record(learned, 7), record(learned, 0xFF),
            [&](bool relay, uint32_t op) {
                relay ? AlarmDeviceSetting::addAlarmDeviceFromMRServer(direct, counter, op, learned)
                      : AlarmDeviceSetting::addAlarmDeviceFromServer(direct, counter, op, learned);
            } },
        { "modify", 133, 881, record(listed, 1), record(listed, 1),
            [&](bool relay, uint32_t op) {
                relay ? AlarmDeviceSetting::modifyAlarmDeviceFromMRServer(direct, counter, op, listed)
                      : AlarmDeviceSetting::modifyAlarmDeviceFromServer(direct, counter, op, listed);
            } },
        { "delete", 134, 881, deletion(listed), deletion(listed),
            [&](bool relay, uint32_t op) {
                relay ? AlarmDeviceSetting::deleteAlarmDeviceFromMRServer(direct, counter, op, listed)
                      : AlarmDeviceSetting::deleteAlarmDeviceFromServer(direct, counter, op, listed);
            } },
    };
    const std::string domain = *w.device()->strDomain;
    for (const auto &row : rows) {
        for (const bool relay : { false, true }) {
            SCOPED_TRACE(std::string(row.what) + (relay ? " through the relay" : " direct"));
            // A new number for each run keeps the request current; the result is ignored because
            // this test looks at the bytes sent.
            row.run(relay, begin());
            const Bytes sent = relay ? w.lastRelayRequest() : w.lastCameraRequest();
            ASSERT_EQ(sent.size(), 412u);
            // The expected request starts as zeros and is compared whole, so a stray byte in an
            // unused place fails the test as surely as a wrong field.
            Bytes expected(412, 0);
            const Bytes &payload = relay ? row.relayPayload : row.directPayload;
            if (!relay) {
                // Direct layout: command at 0, user at 4, password at 36, camera ID at 68 and the
                // payload from 72.
                wire::putLE32(expected, 0, uint32_t(row.code));
                wire::putText(expected, 4, 32, kUser, false);
                wire::putText(expected, 36, 32, kPassword, false);
                wire::putLE32(expected, 68, uint32_t(kCameraId));
                std::copy(payload.begin(), payload.end(), expected.begin() + 72);
            } else {
                // The relay needs to find the camera first, so the domain and port come before the
                // login. That moves the user to 62, the password to 94 and the camera ID to 126.
                wire::putLE32(expected, 0, uint32_t(row.relayCode));
                wire::putLE32(expected, 4, 1001);
                wire::putText(expected, 8, 50, domain, false);
                wire::putLE32(expected, 58, uint32_t(w.device()->nPort));
                wire::putText(expected, 62, 32, kUser, false);
                wire::putText(expected, 94, 32, kPassword, false);
                wire::putLE32(expected, 126, uint32_t(kCameraId));
                // Learn goes in the plain form: its payload where the others
                // carry the command.
                const size_t payloadAt = row.relayCode == 131 ? 130 : 134;
                if (row.relayCode != 131)
                    wire::putLE32(expected, 130, uint32_t(row.code));
                std::copy(payload.begin(), payload.end(), expected.begin() + std::ptrdiff_t(payloadAt));
            }
            EXPECT_EQ(sent, expected);
        }
    }
}

TEST_F(AlarmDeviceTest, ListRepliesAreReadWithinTheirBytesOnBothRoutes)
{
    const AlarmDeviceTarget target = targetOf(w.device());
    // The pair covers both ends of the fields: ID 0 is a valid sensor, an address may be negative
    // and must keep its sign, and preset -1 is stored as byte 0xFF while 0 stays 0.
    const json two = json::array({ { { "id", 0 }, { "name", "Door" }, { "address", 4660 }, { "enabled", true },
                                       { "type", 1 }, { "level", 3 }, { "preset", -1 } },
        { { "id", 5 }, { "name", "Smoke" }, { "address", -2 }, { "enabled", false }, { "type", 2 }, { "level", 1 },
            { "preset", 0 } } });
    for (const bool relay : { false, true }) {
        SCOPED_TRACE(relay ? "relay" : "direct");
        // Every call takes a new operation number, so a list is not discarded as stale when the
        // next one is asked for.
        auto list = [&] {
            return relay ? AlarmDeviceSetting::getAlarmDeviceListFromMRServer(target, counter, begin())
                         : AlarmDeviceSetting::getAlarmDeviceListFromServer(target, counter, begin());
        };
        // The pass before ended with presets off, a cut reply and two sensors. The presets, script
        // and sensors are therefore set again before this route is checked.
        w.camera->update([](sim::CameraData &c) {
            c.privileges.presets = true;
            c.presetCount = 6;
        });
        script(json::object());
        sensors(json::array());
        // An empty list is a successful answer and not a failure, and the preset information in
        // the reply's head is read all the same.
        AlarmDeviceExchange e = list();
        EXPECT_EQ(e.status, AlarmDeviceStatus::Done);
        EXPECT_TRUE(e.devices.empty());
        EXPECT_TRUE(e.isPTZXPIR);
        EXPECT_EQ(e.nPTZXCount, 6);

        sensors(two);
        e = list();
        ASSERT_EQ(e.devices.size(), 2u);
        EXPECT_EQ(e.devices[0].strName, "Door");
        EXPECT_EQ(e.devices[0].nAddress, 4660);
        EXPECT_TRUE(e.devices[0].isAlarmEnable);
        EXPECT_EQ(e.devices[0].nAlarmLevel, 3);
        EXPECT_EQ(e.devices[0].nPTZXID, -1) << "preset byte 0xFF";
        EXPECT_EQ(e.devices[1].nID, 5);
        EXPECT_EQ(e.devices[1].nAddress, -2);
        EXPECT_FALSE(e.devices[1].isAlarmEnable);
        EXPECT_EQ(e.devices[1].nPTZXID, 0);

        // Without preset linking the count is 0 whatever byte 6 holds.
        w.camera->update([](sim::CameraData &c) { c.privileges.presets = false; });
        e = list();
        EXPECT_FALSE(e.isPTZXPIR);
        EXPECT_EQ(e.nPTZXCount, 0);

        // A count above 16 reads the 16 records the reply holds.
        script({ { "claimCount", 100 } });
        e = list();
        EXPECT_EQ(e.status, AlarmDeviceStatus::Done);
        ASSERT_EQ(e.devices.size(), 16u);
        // The two real sensors come first and the other 14 records are the reply's zero bytes, so
        // the last one has address 0. The claimed 100 is never used as the number of records to
        // read.
        EXPECT_EQ(e.devices[1].strName, "Smoke");
        EXPECT_EQ(e.devices[15].nAddress, 0);

        // A reply cut inside the second record: the rest reads as zero.
        script({ { "replyBytes", 40 } });
        e = list();
        EXPECT_EQ(e.status, AlarmDeviceStatus::Done);
        // The count in the head is still 2, so the second sensor is kept although it is
        // incomplete. With records from byte 7, it begins at 7 + 25 = 32: its ID is within the 40
        // bytes, but its address at 49 and preset at 56 are not. The missing preset reads 0, not
        // the -1 that a byte of 0xFF would give.
        ASSERT_EQ(e.devices.size(), 2u);
        EXPECT_EQ(e.devices[0].nPTZXID, -1);
        EXPECT_EQ(e.devices[1].nID, 5);
        EXPECT_EQ(e.devices[1].nAddress, 0);
        EXPECT_EQ(e.devices[1].nPTZXID, 0);
    }
}

TEST_F(AlarmDeviceTest, NamesTravelInGb18030CutToSixteenBytes)
{
    const AlarmDeviceTarget target = targetOf(w.device());
    // The camera must already hold a sensor with this ID and address, because the names are sent
    // with modify commands and are then read back from the same record.
    sensors(json::array({ { { "id", 2 }, { "name", "x" }, { "address", 77 }, { "enabled", true }, { "type", 0 },
        { "level", 1 }, { "preset", -1 } } }));
    // The limit is 16 bytes of GB 18030, not characters. In the last row the two Chinese
    // characters take 4 bytes, which leaves room for 12 letters, A to L, out of 14.
    const struct {
        std::string name;
        std::string sentAndKept;
    } rows[] = {
        { "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP" },
        { "客厅门磁", "客厅门磁" },
        // Nine characters of two bytes: the cut keeps eight whole ones.
        { "一二三四五六七八九", "一二三四五六七八" },
        { "前门ABCDEFGHIJKLMN", "前门ABCDEFGHIJKL" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        AlarmDevice d = sensor(2, row.name, 77);
        const AlarmDeviceOutcome o = AlarmDeviceSetting::modifyAlarmDevice(target, false, counter, begin(), d);
        EXPECT_EQ(o.result, 1001);
        // The name is checked on the wire first and after a round trip second. The first catches a
        // wrong encoding, the second a wrong decoding of the camera's reply.
        const Bytes name = sentName(w.lastCameraRequest());
        EXPECT_LE(name.size(), 16u);
        EXPECT_EQ(iconvToUtf8(name), row.sentAndKept);
        const AlarmDeviceExchange e = AlarmDeviceSetting::getAlarmDeviceListFromServer(target, counter, begin());
        ASSERT_EQ(e.devices.size(), 1u);
        EXPECT_EQ(e.devices[0].strName, row.sentAndKept);
    }
}

TEST_F(AlarmDeviceTest, LearningWaitsThroughSeveral235sOnOneConnection)
{
    const AlarmDeviceTarget target = targetOf(w.device());
    script({ { "learnWaits", 3 } });
    // 4660 belongs to a sensor the camera already holds and 99 does not. The reply has to tell
    // them apart: the known one comes with its ID and name, the new one with ID -1.
    w.camera->setSetting("learnable", json::array({ 4660, 99 }));
    for (const bool relay : { false, true }) {
        SCOPED_TRACE(relay ? "relay" : "direct");
        const size_t cameraBefore = w.cameraConnections();
        const size_t relayBefore = w.relayConnections();
        const auto found = AlarmDeviceSetting::searchAlarmDevice(target, relay, counter, begin());
        ASSERT_TRUE(found);
        ASSERT_EQ(found->size(), 2u);
        EXPECT_EQ((*found)[0].nID, 0) << "a sensor the camera has already";
        EXPECT_EQ((*found)[0].strName, "Front door");
        EXPECT_EQ((*found)[1].nID, -1);
        EXPECT_EQ((*found)[1].nAddress, 99);
        // One more camera connection on both routes, despite three waiting replies, shows that the
        // learn keeps reading where it is and does not ask again. Through the relay the camera is
        // still reached once, by way of one relay connection.
        EXPECT_EQ(w.cameraConnections(), cameraBefore + 1);
        EXPECT_EQ(w.relayConnections(), relayBefore + (relay ? 1 : 0));
    }
}

TEST_F(AlarmDeviceTest, StartingAListEndsARunningLearnWithoutAResult)
{
    const AlarmDeviceTarget target = targetOf(w.device());
    w.camera->setSetting("learnable", json::array()); // the camera hears nothing: 235, again and again
    std::atomic<bool> ended { false };
    std::optional<std::vector<AlarmDevice>> learned;
    // The learn's number is taken before the thread starts. Taken inside it, the number could come
    // after the list's, and the list would be the stale one.
    const uint32_t learnOp = begin();
    std::thread learning([&] {
        learned = AlarmDeviceSetting::searchAlarmDevice(target, false, counter, learnOp);
        ended = true;
    });
    // Three connections mean that the learn has gone through its asking loop more than once, so
    // the list interrupts a learn at work and not one just starting. The expectation does not
    // leave the test, because the thread still has to be joined.
    EXPECT_TRUE(wqtest::waitUntil([&] { return w.cameraConnections() >= 3; }, std::chrono::seconds(20)))
        << "the learn asks again after each 235";
    // The same counter is what links the two: beginning the list makes the learn's number stale.
    // The list itself is current and has its devices.
    const AlarmDeviceOutcome list = AlarmDeviceSetting::getAlarmDeviceList(target, false, counter, begin());
    EXPECT_TRUE(list.current);
    EXPECT_TRUE(list.devices);
    EXPECT_TRUE(wqtest::waitUntil([&] { return ended.load(); }, std::chrono::seconds(10)));
    learning.join();
    // No value at all, as opposed to an empty list, which would mean a learn that finished and
    // found nothing.
    EXPECT_FALSE(learned);
}

TEST_F(AlarmDeviceTest, ARouteThatFailsOnItsRoadGivesWayAndTheRouteThatWorkedIsKept)
{
    // The relay cannot place the camera's domain: the list comes directly.
    AlarmDeviceTarget target = targetOf(w.device());
    target.strDomain = "not-a-camera";
    AlarmDeviceOutcome o = AlarmDeviceSetting::getAlarmDeviceList(target, true, counter, begin());
    ASSERT_TRUE(o.devices);
    // isMRMode names the route that worked, true for the relay and false for direct, so that a
    // caller can start with it next time. Here it is the opposite of the route asked for.
    EXPECT_EQ(o.isMRMode, false);

    // No direct road: the add goes through the relay.
    target = targetOf(w.relayOnlyDevice());
    // ID -1 marks a sensor the camera does not know yet. The stored list is checked afterwards, so
    // the success reported is matched by a change on the camera.
    o = AlarmDeviceSetting::addAlarmDevice(target, false, counter, begin(), sensor(-1, "Shed", 13107));
    EXPECT_EQ(o.result, 1001);
    EXPECT_EQ(o.isMRMode, true);
    EXPECT_EQ(stored().back().value("name", ""), "Shed");

    // Neither: the list is absent, the command fails with -101.
    target.strDomain = "not-a-camera";
    // The operation is still current, which sets a failure on both routes apart from one that was
    // overtaken. No route worked, so isMRMode has no value and a caller has nothing new to keep.
    o = AlarmDeviceSetting::getAlarmDeviceList(target, false, counter, begin());
    EXPECT_TRUE(o.current);
    EXPECT_FALSE(o.devices);
    EXPECT_FALSE(o.isMRMode);
    o = AlarmDeviceSetting::deleteAlarmDevice(target, false, counter, begin(), sensor(0, "", 4660));
    EXPECT_EQ(o.result, AlarmDeviceStatus::Failed);
}

TEST_F(AlarmDeviceTest, ARefusedCommandIsSentAgainOnTheOtherRouteWhoseAnswerCounts)
{
    // The stale direct address reaches another camera of the same ID; the
    // relay reaches the camera. Whichever route comes first refuses, the
    // other takes the command: the refusal is handed on at once, and the
    // outcome is the other route's.
    const AlarmDeviceTarget target = targetOf(w.staleAddressDevice());
    // Both cameras start from this one sensor. An add uses a different address, a modify changes
    // the name and a delete removes 4660, so the three changes can be told apart from the
    // untouched list.
    const json kept = json::array({ { { "id", 0 }, { "name", "Door" }, { "address", 4660 },
        { "enabled", true }, { "type", 1 }, { "level", 3 }, { "preset", -1 } } });
    const auto hasAddress = [](const json &sensors, int32_t address) {
        return std::any_of(sensors.begin(), sensors.end(),
            [address](const json &s) { return s.value("address", 0) == address; });
    };
    using Run = std::function<AlarmDeviceOutcome(bool relayFirst, const AlarmDeviceRefusal &)>;
    // changed looks at the camera that accepted the command and tells whether that command took
    // effect there. The commands run by both routes in turn against each kind of refusal, 3 x 3 x
    // 2 = 18 cases.
    const struct {
        const char *what;
        int32_t code;
        Run run;
        std::function<bool(const json &)> changed;
    } commands[] = {
        { "add (232)", 132,
            [&](bool relayFirst, const AlarmDeviceRefusal &r) {
                return AlarmDeviceSetting::addAlarmDevice(
                    target, relayFirst, counter, begin(), sensor(-1, "Shed", 13107), r);
            },
            [&](const json &s) { return hasAddress(s, 13107); } },
        { "modify (233)", 133,
            [&](bool relayFirst, const AlarmDeviceRefusal &r) {
                return AlarmDeviceSetting::modifyAlarmDevice(
                    target, relayFirst, counter, begin(), sensor(0, "Porch", 4660), r);
            },
            [](const json &s) { return s[0].value("name", "") == "Porch"; } },
        { "delete (234)", 134,
            [&](bool relayFirst, const AlarmDeviceRefusal &r) {
                return AlarmDeviceSetting::deleteAlarmDevice(
                    target, relayFirst, counter, begin(), sensor(0, "", 4660), r);
            },
            [&](const json &s) { return !hasAddress(s, 4660); } },
    };
    // A refusal comes in two forms: a normal reply whose result word is not 1001, or the reply
    // code -100 for a command the camera does not know. A result word is handed on as it is, even
    // -100, while the reply code becomes the Failed status.
    const struct {
        const char *what;
        int32_t result; // the result word; 0: the reply code is -100 instead
        int32_t handedOn;
    } refusals[] = {
        { "result 1002", 1002, 1002 },
        { "result -100", -100, -100 },
        { "reply code -100", 0, AlarmDeviceStatus::Failed },
    };
    for (const auto &command : commands) {
        for (const auto &refusal : refusals) {
            for (const bool relayFirst : { false, true }) {
                SCOPED_TRACE(std::string(command.what) + ", " + refusal.what
                    + (relayFirst ? ", relay first" : ", direct first"));
                // The relay leads to w.camera and the direct address to w.lanCamera. The one
                // reached first is made to refuse, so the other has to take the command.
                auto &refusing = relayFirst ? w.camera : w.lanCamera;
                auto &refusingCommands = relayFirst ? w.commands : w.lanCommands;
                auto &taking = relayFirst ? w.lanCamera : w.camera;
                // The case before changed the accepting camera's sensors and left a refusal set on
                // the other. Both are put back, since the next case may swap their parts.
                for (auto *camera : { &w.camera, &w.lanCamera }) {
                    (*camera)->setSetting("sensors", kept);
                    (*camera)->setSetting("sensorScript", json::object());
                }
                w.commands.setScript({});
                w.lanCommands.setScript({});
                if (refusal.result != 0) {
                    refusing->setSetting("sensorScript", { { "result", refusal.result } });
                } else {
                    // An unknown code is set in the command layer and not in the sensor script,
                    // because this reply carries no result word at all.
                    sim::CommandScript unknown;
                    unknown.unknown = { command.code };
                    refusingCommands.setScript(unknown);
                }
                const size_t lanBefore = w.lanServer.received().count();
                const size_t relayBefore = w.relayConnections();
                std::vector<int32_t> handedOn;
                const AlarmDeviceOutcome o
                    = command.run(relayFirst, [&handedOn](int32_t result) { handedOn.push_back(result); });
                // The callback runs once, for the first route's refusal. The second route's
                // success is given just as the outcome and is not handed on as well.
                EXPECT_EQ(handedOn, std::vector<int32_t> { refusal.handedOn });
                EXPECT_TRUE(o.current);
                EXPECT_EQ(o.result, 1001);
                EXPECT_EQ(o.isMRMode, !relayFirst) << "the route that worked";
                EXPECT_TRUE(command.changed(taking->setting("sensors")));
                EXPECT_EQ(refusing->setting("sensors"), kept);
                // One request on each road: the refusing route is not tried again, and the
                // accepted command is not repeated, which for an add could store the sensor twice.
                EXPECT_EQ(w.lanServer.received().count(), lanBefore + 1);
                EXPECT_EQ(w.relayConnections(), relayBefore + 1);
            }
        }
    }
}

TEST_F(AlarmDeviceTest, ACameraThatRefusesOnBothRoutesIsAskedTwiceAndAnAcceptedCommandOnce)
{
    const AlarmDeviceTarget target = targetOf(w.device());
    const AlarmDevice d = sensor(0, "Door", 4660);
    // Both routes lead to the same camera here, so the second request is refused too. Just the
    // first refusal goes to the callback; the second is the outcome's result. requests counts what
    // the camera gets: one per route when refused, and one alone when done.
    const struct {
        const char *what;
        json script;
        int32_t result;
        std::vector<int32_t> handedOn;
        size_t requests;
    } rows[] = {
        { "refused with 1002", { { "result", 1002 } }, 1002, { 1002 }, 2 },
        { "result word -100", { { "result", -100 } }, -100, { -100 }, 2 },
        { "done", json::object(), 1001, {}, 1 },
    };
    for (const auto &row : rows) {
        for (const bool relay : { false, true }) {
            SCOPED_TRACE(std::string(row.what) + (relay ? " through the relay first" : " direct first"));
            script(row.script);
            const size_t cameraBefore = w.cameraConnections();
            std::vector<int32_t> handedOn;
            const AlarmDeviceOutcome o = AlarmDeviceSetting::modifyAlarmDevice(target, relay, counter,
                begin(), d, [&handedOn](int32_t result) { handedOn.push_back(result); });
            EXPECT_TRUE(o.current);
            EXPECT_EQ(o.result, row.result);
            EXPECT_EQ(handedOn, row.handedOn);
            // The route is named for a success and absent after a refusal, so a refusal on both
            // routes gives no reason to change the route kept.
            EXPECT_EQ(o.isMRMode.has_value(), row.result == 1001);
            EXPECT_EQ(w.cameraConnections(), cameraBefore + row.requests);
        }
    }

    // An operation that goes stale while its refusal is handed on asks no
    // other route and gives nothing.
    script({ { "result", 1002 } });
    const size_t cameraBefore = w.cameraConnections();
    // begin() is called for the argument first, and the callback then begins a newer operation
    // while the refusal is being handed on. The number must be checked again after the callback:
    // the outcome is not current, and the camera has had one request instead of two.
    const AlarmDeviceOutcome stale = AlarmDeviceSetting::modifyAlarmDevice(
        target, false, counter, begin(), d, [this](int32_t) { begin(); });
    EXPECT_FALSE(stale.current);
    EXPECT_EQ(w.cameraConnections(), cameraBefore + 1);
}

TEST(AlarmDeviceRecord, AbsentOrEmptyNamesLeaveTheSlotZeroAndUndecodableNamesReadAsAbsent)
{
    EXPECT_TRUE(AlarmDeviceSetting::nameBytes(std::nullopt).empty());
    EXPECT_TRUE(AlarmDeviceSetting::nameBytes(std::string()).empty());
    // The length is given with the bytes, which are not valid UTF-8. Text that cannot be converted
    // gives no bytes, the same as an absent name, so the slot stays zero.
    EXPECT_TRUE(AlarmDeviceSetting::nameBytes(std::string("\xff\xfe", 2)).empty());

    uint8_t buf[412] = {};
    const uint8_t bad[] = { 0x81, 0x20 }; // a lead byte without its trail
    std::copy(bad, bad + 2, buf + 8);
    // The record begins at 7, so this byte is its ID and the bad name bytes at 8 and 9 open its
    // name slot. The ID must still read as 127: an undecodable name does not spoil the rest of the
    // record.
    buf[7] = 0x7f;
    const AlarmDevice d = AlarmDeviceSetting::readRecord(CommandReply(buf, sizeof buf), 7);
    EXPECT_EQ(d.nID, 127);
    EXPECT_FALSE(d.strName);
    // A record read at the end of the buffer stays inside it.
    const AlarmDevice tail = AlarmDeviceSetting::readRecord(CommandReply(buf, sizeof buf), 400);
    // The record would run from 400 to 424, beyond the 412 bytes of the buffer. Its preset byte at
    // 424 lies outside and so reads as 0.
    EXPECT_EQ(tail.nPTZXID, 0);
}
