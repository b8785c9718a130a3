// The version and firmware-update service against the simulated camera and
// relay, and against scripted replies for the layouts the camera does not
// send: the 219, 227 and 228 judging, the road orders, what a cancel stops.
#include "WQSDK/connect/AppVars.h"
#include "WQSDK/connect/OperationIds.h"
#include "WQSDK/settings/DeviceVersionSetting.h"
#include "WQSDK/settings/SettingsTimings.h"
#include "sim/Behaviour.h"
#include "tests/WQSDK/settings/SettingsWorld.h"
#include "tests/WQSDK/settings/VersionAlarmPeers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace settingstest;
using sim::Bytes;

namespace {

// Fixed replies are built byte by byte and served by a scripted port, to pin down how each reply
// code, status and reason becomes a result; the simulated camera and relay then show which road a
// call takes. The judging tests call the single-road steps with an operation number from
// OperationIds, or the public reads where the direct answer settles the matter. The road tests
// compare connection counts at the camera, relay and dispatch server before and after a call. The
// remembered road in AppVars is shared by the calls, so tests set or reset it before they depend
// on it.
Bytes versionReply(int8_t updateFlag, int32_t updateState)
{
    Bytes r = replyOf(219, 1001);
    // This layout has text from byte 8 on, where other replies carry a reason word; the zero
    // written there by replyOf is overwritten.
    wire::putText(r, 8, 64, "APP-2.1");
    // The date's ten characters fill its field to the last byte, and the next name starts at 72 +
    // 10 = 82. A reader must therefore go by the field's width and not look for a closing zero.
    wire::putText(r, 72, 10, "2016-03-04", false);
    wire::putText(r, 82, 64, "Kernel 3.10");
    wire::putText(r, 146, 10, "2015-12-01", false);
    wire::putText(r, 156, 64, "HW-B");
    wire::putText(r, 220, 10, "2014-06-30", false);
    // A flag of -1 travels as the byte 0xFF.
    r[230] = uint8_t(updateFlag);
    wire::putLE32(r, 231, uint32_t(updateState)); // not on a 4-byte boundary
    wire::putText(r, 235, 32, "APP-2.2");
    return r;
}

// Builds a 227 reply whose fields lie back to back: the running version 7 at 8, its name at 12,
// its date at 12 + 32 = 44, then the new version 8 at 44 + 20 = 64 with its name at 68 and date at
// 100. The fields are filled whatever the status, so a test can tell whether the reader took or
// ignored them.
Bytes updateReply(int32_t status)
{
    Bytes r = replyOf(227, status, 7);
    wire::putText(r, 12, 32, "FW-7");
    wire::putText(r, 44, 20, "2016-01-02");
    wire::putLE32(r, 64, 8);
    wire::putText(r, 68, 32, "FW-8");
    wire::putText(r, 100, 20, "2016-05-06");
    return r;
}

// Gives the camera a firmware 322 above the running 321. Without this step the camera answers an
// update start with 1019, so tests that expect a started update call it first.
void offerUpdate(SettingsWorld &w)
{
    w.camera->update([](sim::CameraData &c) {
        c.firmware.appVersion = "V3.2.1";
        c.firmware.appDate = "2016-02-03";
        c.firmware.versionId = 321;
        c.firmware.newVersionId = 322;
        c.firmware.newVersion = "V3.2.2";
        c.firmware.newDate = "2016-04-05";
        return 0;
    });
}

} // namespace

// Each case has its scripted device in a block of its own, because the device's destructor resets
// the SDK's state and so the next case begins afresh.
TEST(VersionSetting, VersionReplyJudging)
{
    {
        SCOPED_TRACE("byte 230 = 0: texts, no update information, hasUpdate as made");
        ScriptedDevice dev({ versionReply(0, 1000) });
        auto d = dev.device();
        // Set beforehand so that the check at the end shows the direct answer clearing it, and not
        // merely a value that was false all along.
        d->isMRMode = true;
        const auto v = DeviceVersionSetting::GetVersionInfo(d);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->nResult, 256);
        EXPECT_EQ(v->strAPPVersionName, "APP-2.1");
        EXPECT_EQ(v->strAPPVersionDate, "2016-03-04");
        EXPECT_EQ(v->strKernalVersionName, "Kernel 3.10");
        EXPECT_EQ(v->strKernalVersionDate, "2015-12-01");
        EXPECT_EQ(v->strHardwareVersionName, "HW-B");
        EXPECT_EQ(v->strHardwareVersionDate, "2014-06-30");
        // The reply does carry 1000 at 231 and a name at 235, yet neither is used: a flag of 0 at
        // byte 230 shuts out both.
        EXPECT_EQ(v->nVersionID, 0);
        EXPECT_FALSE(v->hasUpdate);
        EXPECT_EQ(v->strNewVersionName, "");
        EXPECT_FALSE(d->isMRMode); // answered directly
    }
    {
        SCOPED_TRACE("byte 230 = 1 and 1000 at 231: a newer firmware");
        ScriptedDevice dev({ versionReply(1, 1000) });
        const auto v = DeviceVersionSetting::GetVersionInfo(dev.device());
        EXPECT_EQ(v->nResult, 256);
        EXPECT_EQ(v->nVersionID, 1);
        EXPECT_TRUE(v->hasUpdate);
        EXPECT_EQ(v->strNewVersionName, "APP-2.2");
    }
    {
        SCOPED_TRACE("byte 230 = 1 and another state: no newer firmware, no name");
        ScriptedDevice dev({ versionReply(1, 1001) });
        const auto v = DeviceVersionSetting::GetVersionInfo(dev.device());
        EXPECT_EQ(v->nVersionID, 1);
        EXPECT_FALSE(v->hasUpdate);
        EXPECT_EQ(v->strNewVersionName, "");
    }
    {
        SCOPED_TRACE("a name filling its 64 bytes is taken whole; bad UTF-8 gives no text");
        Bytes r = versionReply(-1, 0);
        // No zero is left between the name and the date at 72, so a read that ran past the field
        // would append 2016-03-04 to the name.
        std::memset(r.data() + 8, 'A', 64);
        // 0xFF cannot occur in UTF-8, so the kernel name has no value at all, which differs from
        // the empty text expected for an absent new name. The date after it is unaffected by the
        // full name before it.
        r[82] = 0xff;
        ScriptedDevice dev({ r });
        const auto v = DeviceVersionSetting::GetVersionInfo(dev.device());
        EXPECT_EQ(v->strAPPVersionName, std::string(64, 'A'));
        EXPECT_EQ(v->strAPPVersionDate, "2016-03-04");
        EXPECT_FALSE(v->strKernalVersionName.has_value());
        EXPECT_EQ(v->nVersionID, 0);
    }
    // With status 2002 the word at byte 8 is the reason, and the result follows from that reason:
    // 1018 gives -263, 1011 gives -260 and 1019 gives -259.
    const struct {
        int32_t reason;
        int32_t result;
    } refusals[] = { { 1018, -263 }, { 1011, -260 }, { 1019, -259 } };
    for (const auto &c : refusals) {
        SCOPED_TRACE("refusal with reason " + std::to_string(c.reason));
        ScriptedDevice dev({ replyOf(219, 2002, c.reason) });
        const uint32_t opID = OperationIds::versionInfo.begin();
        EXPECT_EQ(DeviceVersionSetting::getVersionConfigFromServer(dev.device(), opID)->nResult, c.result);
    }
}

// Statuses reach the caller in two ways: some are translated to the SDK's results, others pass
// through unchanged. A 2002 with reason 1011 comes back as 2002, while the same status with reason
// 1018 becomes -263. A raw status of 256 may not pass through, since the caller would take it for
// success, and so it becomes -259.
TEST(VersionSetting, UpdateInformationJudging)
{
    const struct {
        const char *what;
        Bytes reply;
        int32_t result;
        bool filled;
    } cases[] = {
        { "1001", updateReply(1001), 256, true },
        { "1019 no update reads like a success", updateReply(1019), 256, true },
        { "1020 passes through", updateReply(1020), 1020, false },
        { "2002 with 1011 passes through", replyOf(227, 2002, 1011), 2002, false },
        { "2002 with 1018", replyOf(227, 2002, 1018), -263, false },
        { "a status that would read as success", replyOf(227, 256, 0), -259, false },
        { "another reply code", replyOf(228, 1001, 0), -257, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDevice dev({ c.reply });
        const uint32_t opID = OperationIds::versionUpdate.begin();
        const auto u = DeviceVersionSetting::getDeviceUpdateFromServer(dev.device(), opID);
        EXPECT_EQ(u->nResult, c.result);
        if (c.filled) {
            EXPECT_EQ(u->nCurrentVersion, 7);
            EXPECT_EQ(u->strCurrentVersionName, "FW-7");
            EXPECT_EQ(u->strCurrentVersionDate, "2016-01-02");
            EXPECT_EQ(u->nNewVersion, 8);
            EXPECT_EQ(u->strNewVersionName, "FW-8");
            EXPECT_EQ(u->strNewVersionDate, "2016-05-06");
        } else {
            // These are the values the object is made with. The 1020 case sends the same filled
            // fields as the 1001 case, so it shows that they are left unread for a status that is
            // no success.
            EXPECT_EQ(u->nCurrentVersion, -1);
            EXPECT_FALSE(u->strNewVersionName.has_value());
        }
    }
}

// The reason at byte 8 is weighed before the status: 1019 there means no update even when the
// status is the accepting 1001. Reasons 1019 and 1020 are handed to the caller as they are, 1018
// becomes -263 and 1012 the general -259. With an empty reply list the port reads the request and
// closes, which gives -257 just as a foreign reply code does.
TEST(VersionSetting, UpdateStartJudging)
{
    const struct {
        const char *what;
        std::vector<Bytes> replies;
        int32_t result;
    } cases[] = {
        { "status 1001: started", { replyOf(228, 1001, 0) }, 256 },
        { "reason 1019: no update", { replyOf(228, 2002, 1019) }, 1019 },
        { "1019 at 8 under an accepting status is still no update", { replyOf(228, 1001, 1019) }, 1019 },
        { "another refusal is no start", { replyOf(228, 2002, 1012) }, -259 },
        { "reason 1020: no update in access-point mode", { replyOf(228, 2002, 1020) }, 1020 },
        { "refusal 1018", { replyOf(228, 2002, 1018) }, -263 },
        { "another reply code", { replyOf(227, 1001, 0) }, -257 },
        { "no reply at all", {}, -257 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDevice dev(c.replies);
        const uint32_t opID = OperationIds::versionUpdate.begin();
        EXPECT_EQ(DeviceVersionSetting::startDeviceUpdateFromServer(dev.device(), opID), c.result);
    }
}

TEST(VersionSetting, ReadsAndStartsAgainstTheCameraOnBothRoads)
{
    SettingsWorld w;
    offerUpdate(w);
    // The direct road goes first, and the byte checks after the loop depend on that order.
    for (const bool relay : { false, true }) {
        SCOPED_TRACE(relay ? "relay" : "direct");
        auto d = relay ? w.relayOnlyDevice() : w.device();
        d->isMRMode = true;
        const auto v = DeviceVersionSetting::GetVersionInfo(d);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->nResult, 256);
        EXPECT_EQ(v->strAPPVersionName, "V3.2.1");
        EXPECT_EQ(v->strKernalVersionName, "K1.0.0");
        EXPECT_TRUE(v->hasUpdate);
        EXPECT_EQ(v->strNewVersionName, "V3.2.2");
        EXPECT_EQ(d->isMRMode, relay); // only a direct answer clears it

        const auto u = DeviceVersionSetting::GetDeviceUpdateInfo(d);
        ASSERT_TRUE(u);
        EXPECT_EQ(u->nResult, 256);
        EXPECT_EQ(u->nCurrentVersion, 321);
        EXPECT_EQ(u->nNewVersion, 322);
        EXPECT_EQ(u->strNewVersionDate, "2016-04-05");

        // Wipes the mark left by the direct pass; otherwise the relay pass would find started
        // already true and prove nothing.
        w.camera->setSetting("update", nullptr);
        EXPECT_EQ(DeviceVersionSetting::StartDeviceUpdate(d), 256);
        EXPECT_EQ(w.camera->setting("update").value("started", false), true);
        // A successful start remembers the road that worked, 1 for direct and 2 for relay.
        EXPECT_EQ(AppVars::getConnectMRMode(kCameraId), relay ? 2 : 1);
        // Forgets the road again, so the relay pass does not begin with the direct road
        // remembered.
        AppVars::reset();
    }
    for (const auto &seen : w.commands.seen()) {
        SCOPED_TRACE("request " + std::to_string(seen.code));
        EXPECT_TRUE(seen.whole);
        EXPECT_EQ(seen.problem, "");
    }
    // Request bytes: the device ID after the header on both roads.
    const Bytes direct = w.cameraServer.received().bytes(0);
    // Connection 0 belongs to the first call of the direct pass, the version read, hence code 119
    // below.
    ASSERT_EQ(direct.size(), 412u);
    EXPECT_EQ(wire::getLE32s(direct, 0), 119);
    EXPECT_EQ(wire::getLE32s(direct, 68), kCameraId);
    const Bytes relayed = w.lastRelayRequest();
    // The newest relay request is the update start of the second pass. In this form the code 128
    // stands at 0 and the device ID at 126, not at 68 as in the direct request.
    ASSERT_GE(relayed.size(), 256u);
    EXPECT_EQ(wire::getLE32s(relayed, 0), 128);
    EXPECT_EQ(wire::getLE32s(relayed, 126), kCameraId);
}

TEST(VersionSetting, CameraWithoutUpdateOrInAccessPointMode)
{
    SettingsWorld w;
    // No update was offered to this camera, so the start reports 1019, while the read below turns
    // the same 1019 into a success with 0 as the new version.
    EXPECT_EQ(DeviceVersionSetting::StartDeviceUpdate(w.device()), 1019);
    const auto u = DeviceVersionSetting::GetDeviceUpdateInfo(w.device());
    EXPECT_EQ(u->nResult, 256); // 1019 carries the running firmware's fields
    EXPECT_EQ(u->nNewVersion, 0);
    // Switches the camera to access-point mode, after which the information read passes 1020
    // through instead of a success.
    w.camera->setSetting("network", { { "wifiMode", 1001 } });
    EXPECT_EQ(DeviceVersionSetting::GetDeviceUpdateInfo(w.device())->nResult, 1020);
}

// The connection counts run on through the blocks of this test, since they share one world. After
// the first block the camera has one connection, made by the relay, so the direct start in the
// second block brings it to two.
TEST(VersionSetting, UpdateStartTakesTheRememberedRoadFirst)
{
    SettingsWorld w;
    offerUpdate(w);
    {
        SCOPED_TRACE("relay remembered and reachable: the relay alone");
        AppVars::setConnectMRMode(kCameraId, 2);
        EXPECT_EQ(DeviceVersionSetting::StartDeviceUpdate(w.device()), 256);
        EXPECT_EQ(w.relayConnections(), 1u);
        EXPECT_EQ(w.cameraConnections(), 1u); // the relay's own, no direct one
    }
    {
        SCOPED_TRACE("relay remembered but unreachable: then the direct road");
        w.relayServer.stop();
        // Remembered anew, so that the start really begins with the stopped relay before it turns
        // to the direct road.
        AppVars::setConnectMRMode(kCameraId, 2);
        EXPECT_EQ(DeviceVersionSetting::StartDeviceUpdate(w.device()), 256);
        EXPECT_EQ(w.cameraConnections(), 2u);
        // The road that worked replaces the remembered one: 2 before the call, 1 after it.
        EXPECT_EQ(AppVars::getConnectMRMode(kCameraId), 1);
    }
    {
        SCOPED_TRACE("neither road");
        // The direct address refuses and the relay is still stopped from the block before, so the
        // start has no road left.
        EXPECT_EQ(DeviceVersionSetting::StartDeviceUpdate(w.relayOnlyDevice()), -257);
    }
    // Without a device the start returns 0, which is neither the success 256 nor one of the
    // negative results; the two reads return a null pointer.
    EXPECT_EQ(DeviceVersionSetting::StartDeviceUpdate(nullptr), 0);
    EXPECT_EQ(DeviceVersionSetting::GetVersionInfo(nullptr), nullptr);
    EXPECT_EQ(DeviceVersionSetting::GetDeviceUpdateInfo(nullptr), nullptr);
}

// Only a road that reached nobody leads the update start to the other road:
// a device that took the request may be updating already.
TEST(VersionSetting, UpdateStartAfterATakenRequestStaysOnItsRoad)
{
    SettingsWorld w;
    offerUpdate(w);
    ScriptedDevice quiet({}, true); // takes the request and never answers
    ScriptedDevice other({ replyOf(227, 1001, 0) }); // answers for another command
    SettingsTimings t = SettingsTimings::current();
    // Set after both scripted devices are made, because their constructors put the folder's short
    // timings in force and would replace these values.
    t.twoSeconds = t.fiveSeconds = std::chrono::milliseconds(300);
    SettingsTimings::set(t);
    struct Case {
        const char *what;
        std::shared_ptr<WQDevice> device;
        bool relayRemembered;
    } cases[] = {
        { "direct road silent", quiet.device(), false },
        { "direct road answers another command", other.device(), false },
        { "remembered relay silent", w.device(), true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // With no road remembered the start tries the direct road first, as the first two cases
        // need.
        AppVars::reset();
        if (c.relayRemembered) {
            AppVars::setConnectMRMode(kCameraId, 2);
            // The silence stays on for the rest of the test, which is why this case comes last.
            w.relayServer.setBehaviour(sim::Behaviour::silence());
        }
        const size_t relayBefore = w.relayConnections(), cameraBefore = w.cameraConnections();
        const size_t dispatchBefore = w.dispatchConnections();
        EXPECT_EQ(DeviceVersionSetting::StartDeviceUpdate(c.device), -257);
        EXPECT_EQ(w.relayConnections(), relayBefore + (c.relayRemembered ? 1 : 0));
        // The silent relay still passed the request on (the relay's own
        // connection); no direct one followed.
        EXPECT_EQ(w.cameraConnections(), cameraBefore + (c.relayRemembered ? 1 : 0));
        // For the direct cases even the dispatch server hears nothing, so the relay is not looked
        // up, let alone used. The relay case is left out because there the camera did get the
        // request and may have marked the update as started.
        if (!c.relayRemembered) {
            EXPECT_EQ(w.dispatchConnections(), dispatchBefore);
            const auto update = w.camera->setting("update");
            EXPECT_FALSE(update.is_object() && update.value("started", false));
        }
    }
}

// The quiet device holds a call in its direct wait, which gives the cancel a known moment to
// strike. Update start and update information must then end with -257 and no relay connection,
// whereas a version read is expected to carry on to the relay.
TEST(VersionSetting, CancelSendsNothingToTheRelay)
{
    SettingsWorld w;
    offerUpdate(w);
    ScriptedDevice quiet({}, true); // takes the request and never answers
    for (const bool start : { false, true }) {
        SCOPED_TRACE(start ? "update start" : "update information");
        const size_t relayBefore = w.relayConnections();
        const size_t quietBefore = quiet.connections();
        std::atomic<bool> done { false };
        // A plain integer is enough: it is read after join, which orders the worker's write before
        // the read.
        int32_t result = 0;
        std::thread worker([&] {
            result = start ? DeviceVersionSetting::StartDeviceUpdate(quiet.device())
                           : DeviceVersionSetting::GetDeviceUpdateInfo(quiet.device())->nResult;
            done = true;
        });
        // The cancel waits until the request has reached the device, so it meets a running
        // operation and not one that has yet to begin.
        EXPECT_TRUE(wqtest::waitUntil(
            [&] { return quiet.connections() == quietBefore + 1; }, std::chrono::seconds(5)));
        DeviceVersionSetting::cancelConfig();
        EXPECT_TRUE(wqtest::waitUntil([&] { return done.load(); }, std::chrono::seconds(10)));
        worker.join();
        EXPECT_EQ(result, -257);
        EXPECT_EQ(w.relayConnections(), relayBefore);
    }
    {
        SCOPED_TRACE("a version read goes on through a cancel");
        std::atomic<bool> done { false };
        int32_t result = 0;
        const size_t quietBefore = quiet.connections();
        // Both cancelled calls must have left the relay untouched, or the single connection
        // counted at the end could not be credited to this read.
        ASSERT_EQ(w.relayConnections(), 0u);
        std::thread worker([&] {
            result = DeviceVersionSetting::GetVersionInfo(quiet.device())->nResult;
            done = true;
        });
        EXPECT_TRUE(wqtest::waitUntil(
            [&] { return quiet.connections() == quietBefore + 1; }, std::chrono::seconds(5)));
        DeviceVersionSetting::cancelConfig();
        // Longer than the limit above, since this call sits out the direct road's read passes and
        // then makes the relay exchange too.
        EXPECT_TRUE(wqtest::waitUntil([&] { return done.load(); }, std::chrono::seconds(15)));
        worker.join();
        // The direct road ran out of read passes and the relay was still
        // tried: it reaches the device by its ID and answers for it.
        EXPECT_EQ(result, 256);
        EXPECT_EQ(w.relayConnections(), 1u);
    }
}
