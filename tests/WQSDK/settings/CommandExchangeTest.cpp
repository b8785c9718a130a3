// The shared command exchange: road order and the remembered road, the
// judging of replies (reasons, wrong reply codes, -100), tolerant and strict
// reading of split and cut replies, cancellation that sends nothing more,
// the road deadline, and requests refused before anything is sent. The
// network service serves as the vehicle where a real command helps.
#include "WQSDK/settings/CommandExchange.h"
#include "WQSDK/connect/AppVars.h"
#include "WQSDK/connect/OperationIds.h"
#include "WQSDK/settings/NetworkSetting.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "sim/Behaviour.h"
#include "tests/WQSDK/settings/SettingsWorld.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace settingstest;
using namespace std::chrono_literals;

namespace {

// Runs f on a worker; gives its result once it ended (within 10 s).
template <class F> auto onWorker(F f, const std::function<void()> &whileRunning = {})
{
    using R = decltype(f());
    std::atomic<bool> done { false };
    R result {};
    std::thread t([&] {
        result = f();
        done = true;
    });
    if (whileRunning)
        whileRunning();
    EXPECT_TRUE(wqtest::waitUntil([&] { return done.load(); }, 10s));
    t.join();
    return result;
}

// A camera that takes requests and never answers, keeping the connection
// open until the client goes.
void silentCamera(SettingsWorld &w)
{
    w.cameraServer.setBehaviour(sim::Behaviour::silence());
    sim::CommandScript script;
    script.stayOpen = true;
    w.commands.setScript(script);
}

} // namespace

TEST(CommandExchange, RoadOrderAndTheRememberedRoad)
{
    struct Case {
        const char *what;
        RoadOrder order;
        int32_t remembered; // route recorded before the entry; 0 none
        int32_t directResult;
        int32_t relayResult;
        std::vector<CommandRoad> calls;
        int32_t result;
        int32_t recorded; // route memory afterwards
    } cases[] = {
        { "direct succeeds", RoadOrder::DirectFirst, 0, 256, 256, { CommandRoad::Direct }, 256, 1 },
        { "direct -257, relay succeeds", RoadOrder::DirectFirst, 0, -257, 256,
            { CommandRoad::Direct, CommandRoad::Relay }, 256, 2 },
        { "a refusal never goes to the relay", RoadOrder::DirectFirst, 0, -260, 256, { CommandRoad::Direct },
            -260, 0 },
        { "both fail: the relay's result", RoadOrder::DirectFirst, 0, -257, -263,
            { CommandRoad::Direct, CommandRoad::Relay }, -263, 0 },
        { "remembered relay goes first", RoadOrder::RememberedFirst, 2, -257, 256, { CommandRoad::Relay },
            256, 2 },
        { "remembered relay, then direct", RoadOrder::RememberedFirst, 2, 256, -257,
            { CommandRoad::Relay, CommandRoad::Direct }, 256, 1 },
        { "nothing remembered: direct first", RoadOrder::RememberedFirst, 0, 256, 256,
            { CommandRoad::Direct }, 256, 1 },
        { "DirectFirst ignores the memory", RoadOrder::DirectFirst, 2, 256, 256, { CommandRoad::Direct }, 256,
            1 },
    };
    platform::Clock::Manual clock;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AppVars::reset();
        if (c.remembered)
            AppVars::setConnectMRMode(kCameraId, c.remembered);
        OperationCounter counter;
        const uint32_t id = counter.begin();
        std::vector<CommandRoad> calls;
        const int32_t r = CommandExchange::runRoads(
            kCameraId, counter, id,
            [&](CommandRoad road) {
                calls.push_back(road);
                return road == CommandRoad::Direct ? c.directResult : c.relayResult;
            },
            c.order);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(AppVars::getConnectMRMode(kCameraId), c.recorded ? c.recorded : c.remembered);
    }
    AppVars::reset();
}

TEST(CommandExchange, EntriesRecordTheRoadThatWorked)
{
    SettingsWorld w;
    EXPECT_EQ(NetworkSetting::GetNetworkInfo(w.relayOnlyDevice())->nResult, 256);
    EXPECT_EQ(AppVars::getConnectMRMode(kCameraId), 2);
    EXPECT_EQ(w.relayConnections(), 1u);
    EXPECT_EQ(NetworkSetting::GetIPConfigInfo(w.device())->nResult, 256);
    EXPECT_EQ(AppVars::getConnectMRMode(kCameraId), 1);
    EXPECT_EQ(w.relayConnections(), 1u);
    // The Wi-Fi list records no road.
    AppVars::reset();
    EXPECT_TRUE(NetworkSetting::GetDeviceVisibleWifiList(w.device()).has_value());
    EXPECT_EQ(AppVars::getConnectMRMode(kCameraId), 0);
}

TEST(CommandExchange, RefusalReasonsAndNoRelayAttempt)
{
    SettingsWorld w;
    struct Case {
        int32_t reason;
        int32_t result;
    } cases[] = { { 1011, -260 }, { 1018, -263 }, { 0, -259 }, { 1012, -259 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        sim::CommandScript script;
        script.refuse = { { 111, c.reason }, { 120, c.reason }, { 143, c.reason } };
        w.commands.setScript(script);
        const auto n = NetworkSetting::GetNetworkInfo(w.device());
        EXPECT_EQ(n->nResult, c.result);
        EXPECT_EQ(n->strAPName, ""); // nothing filled in on a refusal
        EXPECT_EQ(NetworkSetting::SetNetworkInfo(w.device(), std::make_shared<NetworkInfo>()), c.result);
        auto ip = std::make_shared<IPConfigInfo>();
        EXPECT_EQ(NetworkSetting::SetIPConfigInfo(w.device(), ip), c.result);
        EXPECT_EQ(w.relayConnections(), 0u);
    }
    // The camera's own credential check gives reason 1011 for another user.
    sim::CommandScript none;
    w.commands.setScript(none);
    auto stranger = w.device();
    stranger->strUsername = "guest";
    EXPECT_EQ(NetworkSetting::GetNetworkInfo(stranger)->nResult, -260);
    EXPECT_EQ(w.relayConnections(), 0u);
}

TEST(CommandExchange, WrongReplyCodeIsNoReplyEvenWithStatus1001)
{
    SettingsWorld w;
    sim::CommandScript script;
    script.replyCode = { { 111, 212 }, { 143, 244 } };
    w.commands.setScript(script);
    const auto n = NetworkSetting::GetNetworkInfo(w.device());
    EXPECT_EQ(n->nResult, -257);
    EXPECT_EQ(n->nWifiMode, 0);
    EXPECT_EQ(w.relayConnections(), 1u); // -257 sends the entry on to the relay, which fares no better
    EXPECT_EQ(NetworkSetting::SetIPConfigInfo(w.device(), std::make_shared<IPConfigInfo>()), -257);
    EXPECT_EQ(w.relayConnections(), 2u);
}

TEST(CommandExchange, UnknownCommandIsNotSupportedOnlyForTheIPRead)
{
    SettingsWorld w;
    sim::CommandScript script;
    script.unknown = { 142, 111 };
    w.commands.setScript(script);
    EXPECT_EQ(NetworkSetting::GetIPConfigInfo(w.device())->nResult, -276);
    EXPECT_EQ(w.relayConnections(), 0u);
    EXPECT_EQ(NetworkSetting::GetNetworkInfo(w.device())->nResult, -257);
    EXPECT_EQ(w.relayConnections(), 1u);
}

TEST(CommandExchange, SplitRepliesArePutTogether)
{
    SettingsWorld w;
    w.cameraServer.setBehaviour(sim::Behaviour::split({ 3, 100, 150 }, 30ms));
    const auto n = NetworkSetting::GetNetworkInfo(w.device());
    EXPECT_EQ(n->nResult, 256);
    EXPECT_EQ(n->strStationName, "Home");
    EXPECT_EQ(n->nDeviceAppVersion, 3);
    EXPECT_EQ(
        NetworkSetting::SetNetworkInfo(w.device(), std::make_shared<NetworkInfo>()), 256); // strict reading
    EXPECT_EQ(w.relayConnections(), 0u);
}

TEST(CommandExchange, ReplyCutAfter200Bytes)
{
    SettingsWorld w;
    w.cameraServer.setBehaviour(sim::Behaviour::cutAfter(200));
    // Tolerant: what arrived is judged, the rest reads as zero.
    const auto n = NetworkSetting::GetNetworkInfo(w.device());
    EXPECT_EQ(n->nResult, 256);
    EXPECT_EQ(n->strStationName, "Home"); // bytes 112..175 arrived
    EXPECT_EQ(n->nDeviceAppVersion, 0); // byte 208 did not
    EXPECT_EQ(w.relayConnections(), 0u);
    // Strict: an attempt that brings nothing ends the road; the relay meets
    // the same camera.
    EXPECT_EQ(NetworkSetting::SetNetworkInfo(w.device(), std::make_shared<NetworkInfo>()), -257);
    EXPECT_EQ(w.relayConnections(), 1u);
}

TEST(CommandExchange, CancelDuringTheDirectWaitSendsNothingToTheRelay)
{
    SettingsWorld w;
    silentCamera(w);
    SettingsTimings t = SettingsTimings::current();
    t.twoSeconds = t.fiveSeconds = 2000ms; // long enough to cancel in the middle
    SettingsTimings::set(t);

    const int32_t read = onWorker([&] { return NetworkSetting::GetNetworkInfo(w.device())->nResult; },
        [&] {
            ASSERT_TRUE(wqtest::waitUntil([&] { return w.lastCameraRequest().size() == 412; }));
            NetworkSetting::cancelConfig();
        });
    EXPECT_EQ(read, -257);
    const int32_t write = onWorker(
        [&] { return NetworkSetting::SetIPConfigInfo(w.device(), std::make_shared<IPConfigInfo>()); },
        [&] {
            ASSERT_TRUE(wqtest::waitUntil(
                [&] { return w.cameraConnections() == 2 && w.lastCameraRequest().size() == 412; }));
            NetworkSetting::cancelConfig();
        });
    EXPECT_EQ(write, -257);
    const auto wifi = onWorker([&] { return NetworkSetting::GetDeviceVisibleWifiList(w.device()); },
        [&] {
            ASSERT_TRUE(wqtest::waitUntil(
                [&] { return w.cameraConnections() == 3 && w.lastCameraRequest().size() == 412; }));
            NetworkSetting::cancelConfig();
        });
    EXPECT_FALSE(wifi.has_value());
    EXPECT_EQ(w.relayConnections(), 0u);
    EXPECT_EQ(w.dispatchConnections(), 0u);
}

TEST(CommandExchange, CancelOnTheRelayRoadEndsIt)
{
    SettingsWorld w;
    silentCamera(w);
    SettingsTimings t = SettingsTimings::current();
    t.fiveSeconds = 2000ms;
    SettingsTimings::set(t);
    const int32_t r = onWorker([&] { return NetworkSetting::GetNetworkInfo(w.relayOnlyDevice())->nResult; },
        [&] {
            // The relay forwarded the request to the silent camera.
            ASSERT_TRUE(wqtest::waitUntil([&] { return w.lastCameraRequest().size() == 412; }));
            NetworkSetting::cancelConfig();
        });
    EXPECT_EQ(r, -257);
    EXPECT_EQ(w.relayConnections(), 1u);
    EXPECT_EQ(w.cameraConnections(), 1u); // nothing more went out
}

TEST(CommandExchange, RelayRoadEndsAtItsDeadline)
{
    SettingsWorld w;
    silentCamera(w);
    SettingsTimings t = SettingsTimings::current();
    t.fiveSeconds = 60000ms; // a device wait far beyond the deadline
    t.roadDeadline = 500ms;
    SettingsTimings::set(t);
    const int32_t r = onWorker([&] { return NetworkSetting::GetNetworkInfo(w.relayOnlyDevice())->nResult; });
    EXPECT_EQ(r, -257);
}

TEST(CommandExchange, RequestThatCannotBeSentWholeOpensNoConnection)
{
    SettingsWorld w;
    CommandSpec spec;
    spec.request = 122;
    CommandBody body;
    body.build = [](CommandRequest &q) {
        const std::string cells(64, '\1'); // a full 8 x 8 alarm grid at direct 139
        return q.putInt32("device ID", 112, kCameraId) && q.putText("alarm grid cells", 139, 64, cells);
    };
    const uint32_t id = OperationIds::alarmConfig.begin();
    const RoadResult relay = CommandExchange::runRoad(
        *w.device(), CommandRoad::Relay, spec, body, OperationIds::alarmConfig, id);
    EXPECT_EQ(relay.result, -274);
    EXPECT_EQ(relay.end, RoadEnd::BuildRefused);
    EXPECT_EQ(w.relayConnections() + w.dispatchConnections(), 0u);
    // The direct form has room for it (the camera refuses a 122 without its
    // switch words, but it got the request and answered).
    const RoadResult direct = CommandExchange::runRoad(
        *w.device(), CommandRoad::Direct, spec, body, OperationIds::alarmConfig, id);
    EXPECT_EQ(direct.end, RoadEnd::Judged);
    EXPECT_EQ(w.lastCameraRequest().size(), 412u);
}
