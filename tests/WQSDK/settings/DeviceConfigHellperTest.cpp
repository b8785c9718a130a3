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

TEST(DeviceConfigHellper, EveryOperationReachesItsCommandAndReturnsItsResult)
{
    SettingsWorld w;
    const auto d = w.device();
    H::cancelConfig(); // with nothing running it changes no later result
    auto ok = [](const auto &record) { return record ? record->nResult : 0; };
    struct Case {
        const char *what;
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
                const auto list = H::GetDeviceVisibleWifiList(d);
                return list && list->size() == 3 ? 256 : -1;
            },
            256 },
        { "SetAcountInfo", 118,
            [&] {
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
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().code, c.command);
    }
    EXPECT_EQ(w.relayConnections(), 0u);
    // Missing arguments come back as their services give them.
    EXPECT_EQ(H::GetRecordInfo(nullptr), nullptr);
    EXPECT_EQ(H::SetAcountInfo(nullptr, std::make_shared<AccountInfo>()), -274);
    EXPECT_EQ(H::SetOneKeyAlarm(nullptr, false), AlarmConfigSetting::SetOneKeyAlarm(nullptr, false));
}

TEST(DeviceConfigHellper, CancelEndsEverySettingsServiceButTheVersionRead)
{
    struct Counter {
        const char *what;
        const OperationCounter &counter;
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
    std::vector<uint32_t> before;
    for (const Counter &c : counters)
        before.push_back(c.counter.value());
    H::cancelConfig();
    for (size_t i = 0; i < std::size(counters); ++i) {
        SCOPED_TRACE(counters[i].what);
        EXPECT_EQ(counters[i].counter.value(), before[i] + counters[i].step);
    }
}
