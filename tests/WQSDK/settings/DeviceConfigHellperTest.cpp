// The settings facade: each of its operations reaches the camera with its
// service's command and hands back the service's result unchanged, and its
// cancelConfig ends every settings service's running operations except the
// version read.
#include "WQSDK/settings/DeviceConfigHellper.h"
#include "WQSDK/connect/OperationIds.h"
#include "WQSDK/settings/AlarmConfigSetting.h"
#include "WQSDK/settings/NetworkSetting.h"
#include "tests/WQSDK/settings/SettingsWorld.h"

#include <gtest/gtest.h>

#include <functional>

using namespace settingstest;
using H = DeviceConfigHellper;

// The rows run in order against one simulated camera, so a write in one row is what later rows
// find there. Each row checks two things: the number the facade returned and the command code of
// the newest request the camera recorded.
TEST(DeviceConfigHellper, EveryOperationReachesItsCommandAndReturnsItsResult)
{
    SettingsWorld w;
    const auto d = w.device();
    H::cancelConfig(); // with nothing running it changes no later result
    // A missing record becomes 0, which no row expects, so a null return fails its row instead of
    // crashing the test.
    auto ok = [](const auto &record) { return record ? record->nResult : 0; };
    struct Case {
        const char *what;
        // The write rows that read their record first send two requests, for example 113 and then
        // 114 for SetRecordInfo. The last one is compared because it belongs to the operation
        // under test.
        int32_t command; // the last request the camera got
        std::function<int32_t()> call;
        int32_t result;
    } cases[] = {
        { "GetAccountInfo", 117, [&] { return ok(H::GetAccountInfo(d)); }, 256 },
        { "GetRecordInfo", 113, [&] { return ok(H::GetRecordInfo(d)); }, 256 },
        { "SetRecordInfo", 114, [&] { return H::SetRecordInfo(d, H::GetRecordInfo(d)); }, 256 },
        { "StartFormatSDCard", 141, [&] { return H::StartFormatSDCard(d); }, 256 },
        { "GetVersionInfo", 119, [&] { return ok(H::GetVersionInfo(d)); }, 256 },
        { "GetDeviceUpdateInfo", 127, [&] { return ok(H::GetDeviceUpdateInfo(d)); }, 256 },
        // The camera has no update on offer: the service's 1019 comes back as it is.
        { "StartDeviceUpdate", 128, [&] { return H::StartDeviceUpdate(d); }, 1019 },
        { "GetDateTimeInfo", 115, [&] { return ok(H::GetDateTimeInfo(d)); }, 256 },
        { "SetDateTimeInfo", 116, [&] { return H::SetDateTimeInfo(d, H::GetDateTimeInfo(d)); }, 256 },
        { "GetAlarmPromptInfo", 121, [&] { return ok(H::GetAlarmPromptInfo(d)); }, 256 },
        { "SetAlarmPromptInfo", 122, [&] { return H::SetAlarmPromptInfo(d, H::GetAlarmPromptInfo(d)); },
            256 },
        { "SetOneKeyAlarm", 144, [&] { return H::SetOneKeyAlarm(d, true); }, 256 },
        { "GetNetworkInfo", 111, [&] { return ok(H::GetNetworkInfo(d)); }, 256 },
        { "SetNetworkInfo", 120, [&] { return H::SetNetworkInfo(d, H::GetNetworkInfo(d)); }, 256 },
        { "GetIPConfigInfo", 142, [&] { return ok(H::GetIPConfigInfo(d)); }, 256 },
        { "SetIPConfigInfo", 143, [&] { return H::SetIPConfigInfo(d, std::make_shared<IPConfigInfo>()); },
            256 },
        { "GetDeviceVisibleWifiList", 110,
            [&] {
                // A list carries no result number of its own, so the row turns it into one: the
                // simulated camera's three networks count as 256, and a missing list or another
                // size as -1.
                const auto list = H::GetDeviceVisibleWifiList(d);
                return list && list->size() == 3 ? 256 : -1;
            },
            256 },
        { "SetAcountInfo", 118,
            [&] {
                // Writes the name and password that the device already signs in with, so the
                // camera's account stays as it was.
                auto a = std::make_shared<AccountInfo>();
                a->strUsername = kUser;
                a->strPassword = kPassword;
                return H::SetAcountInfo(d, a);
            },
            256 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.result);
        const auto seen = w.commands.seen();
        // Has to be an ASSERT, since back() on an empty list is undefined.
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().code, c.command);
    }
    // Every row was answered on the direct road; a request that had fallen over to the relay would
    // show here even if its result was right.
    EXPECT_EQ(w.relayConnections(), 0u);
    // Missing arguments come back as their services give them.
    EXPECT_EQ(H::GetRecordInfo(nullptr), nullptr);
    EXPECT_EQ(H::SetAcountInfo(nullptr, std::make_shared<AccountInfo>()), -274);
    // Compared with the service's own answer instead of a number, so the facade is held to
    // whatever the service decides for a missing device.
    EXPECT_EQ(H::SetOneKeyAlarm(nullptr, false), AlarmConfigSetting::SetOneKeyAlarm(nullptr, false));
}

// The counters are shared by the whole process and earlier tests move them, so their absolute
// values mean nothing here. The test takes every value first, cancels once and compares the
// differences.
TEST(DeviceConfigHellper, CancelEndsEverySettingsServiceButTheVersionRead)
{
    struct Counter {
        const char *what;
        // A reference to the live counter; a copy would stay still while cancelConfig moves the
        // original.
        const OperationCounter &counter;
        // Zero for the version read means that a read of the version under way must survive the
        // cancel.
        uint32_t step; // how far cancelConfig moves it
    } counters[] = {
        { "account", OperationIds::accountInfoSetting, 1 },
        { "recording", OperationIds::recordSetting, 1 },
        { "update", OperationIds::versionUpdate, 1 },
        { "version read", OperationIds::versionInfo, 0 },
        { "date and time", OperationIds::dateTimeSetting, 1 },
        { "alarm", OperationIds::alarmConfig, 1 },
        { "network", OperationIds::networkSettings, 1 },
        { "Wi-Fi list", OperationIds::networkWifiList, 1 },
        { "IP", OperationIds::networkIP, 1 },
    };
    // Filled in the order of counters, so that index i below means the same counter in both.
    std::vector<uint32_t> before;
    for (const Counter &c : counters)
        before.push_back(c.counter.value());
    H::cancelConfig();
    for (size_t i = 0; i < std::size(counters); ++i) {
        SCOPED_TRACE(counters[i].what);
        EXPECT_EQ(counters[i].counter.value(), before[i] + counters[i].step);
    }
}

// The results fold the device's reasons together (1012 and every unnamed
// reason give -259); the reads keep the reason next to the result, and a
// write's caller reads it on its own thread right after the write.
TEST(DeviceConfigHellper, RefusalsKeepTheDevicesReasonNextToTheResult)
{
    SettingsWorld w;
    const auto d = w.device();
    struct Case {
        int32_t command;
        int32_t reason;
        // Both numbers are needed: 1012, 1013, 1016 and 1017 all come back as -259 and can be told
        // apart by the reason alone, while 1011 gives -260, 1018 gives -263 and 1014 gives -275.
        std::function<std::pair<int32_t, int32_t>()> call; // result, reason
        int32_t result;
    } cases[] = {
        { 111, 1012, [&] { auto r = H::GetNetworkInfo(d); return std::pair(r->nResult, r->nReason); }, -259 },
        { 111, 1011, [&] { auto r = H::GetNetworkInfo(d); return std::pair(r->nResult, r->nReason); }, -260 },
        { 113, 1013, [&] { auto r = H::GetRecordInfo(d); return std::pair(r->nResult, r->nReason); }, -259 },
        { 115, 1018, [&] { auto r = H::GetDateTimeInfo(d); return std::pair(r->nResult, r->nReason); }, -263 },
        { 117, 1017, [&] { auto r = H::GetAccountInfo(d); return std::pair(r->nResult, r->nReason); }, -259 },
        { 116, 1014,
            [&] {
                const int32_t r = H::SetDateTimeInfo(d, std::make_shared<DateTimeInfo>());
                // Asked for in the same lambda straight after the write, before another exchange
                // on this thread can replace the reason.
                return std::pair(r, H::lastRefusalReason());
            },
            -275 },
        { 120, 1016,
            [&] {
                auto n = std::make_shared<NetworkInfo>();
                n->isStationCheck = true;
                const int32_t r = H::SetNetworkInfo(d, n);
                return std::pair(r, H::lastRefusalReason());
            },
            -259 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        // A new script per row refuses this row's command alone; reusing one would keep the
        // refusals of the rows before it.
        sim::CommandScript script;
        script.refuse[c.command] = c.reason;
        w.commands.setScript(script);
        const auto [result, reason] = c.call();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(reason, c.reason);
    }
    // An accepted exchange after a refusal carries no reason.
    w.commands.setScript({});
    // The exchange before this one was refused with 1016. A reason that was not cleared would show
    // up as 1016 in the record or in lastRefusalReason().
    const auto accepted = H::GetNetworkInfo(d);
    EXPECT_EQ(accepted->nResult, 256);
    EXPECT_EQ(accepted->nReason, 0);
    EXPECT_EQ(H::lastRefusalReason(), 0);
}
