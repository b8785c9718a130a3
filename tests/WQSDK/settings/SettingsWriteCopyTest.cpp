// The settings writes send the record as it was when they were called: a
// screen that keeps editing its record while the write waits on the direct
// road changes nothing of what the relay road sends afterwards.
#include "WQSDK/settings/AccountInfoSetting.h"
#include "WQSDK/settings/AlarmConfigSetting.h"
#include "WQSDK/settings/DateTimeSetting.h"
#include "WQSDK/settings/NetworkSetting.h"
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

using namespace settingstest;

// Six settings writes go through one pattern. A worker thread starts the write at a device whose
// direct address stays silent, and the test's thread then edits the very record the write was
// given. The camera's request comes later through the relay and must still hold the values from
// before the edit. The edit has to fall between the direct request and the relayed one, so the
// quiet port's connection count gives the signal for it.
TEST(SettingsWrite, TheRecordIsTakenWhenTheWriteIsCalled)
{
    struct Case {
        const char *what;
        // Starts the write with a record of its own; returns the result.
        std::function<int32_t(const std::shared_ptr<WQDevice> &)> write;
        std::function<void()> edit; // what the screen changes meanwhile
        std::function<bool(const sim::Bytes &)> sentAsCalled; // on the request the camera got
    };
    auto alarm = std::make_shared<AlarmPromptInfo>();
    alarm->hasAlarmCtrl = true;
    alarm->bMotionAlarmSwitch = true;
    auto network = std::make_shared<NetworkInfo>();
    network->isAPCheck = true;
    network->strAPName = "hall-ap";
    network->strAPPassword = "ap-secret";
    auto ip = std::make_shared<IPConfigInfo>();
    ip->isDisableDHCP = true;
    ip->strIP = "127.0.0.50";
    auto record = std::make_shared<RecordInfo>();
    record->bAutoRecord = true;
    auto time = std::make_shared<DateTimeInfo>();
    time->strDateTime = "2026-12-16 12:00:05";
    auto account = std::make_shared<AccountInfo>();
    account->strUsername = "operator";
    const Case cases[] = {
        { "alarm", [&](const auto &d) { return AlarmConfigSetting::SetAlarmPromptInfo(d, alarm); },
            [&] { alarm->bMotionAlarmSwitch = false; },
            [](const sim::Bytes &q) { return wire::getLE32s(q, 100) == 1000; } },
        { "network", [&](const auto &d) { return NetworkSetting::SetNetworkInfo(d, network); },
            [&] { network->strAPName = "edited"; },
            [](const sim::Bytes &q) { return wire::getText(q, 72, 32) == "hall-ap"; } },
        { "IP", [&](const auto &d) { return NetworkSetting::SetIPConfigInfo(d, ip); },
            [&] {
                // The check reads byte 72, where 1 stands for the true held at the call; a record
                // read again after this edit would put another value there.
                ip->isDisableDHCP = false;
                ip->strIP = "127.0.0.60";
            },
            [](const sim::Bytes &q) { return q[72] == 1; } },
        { "record", [&](const auto &d) { return RecordSetting::SetRecordInfo(d, record); },
            [&] { record->bAutoRecord = false; },
            [](const sim::Bytes &q) { return wire::getLE32s(q, 68) == 1100; } },
        { "date and time", [&](const auto &d) { return DateTimeSetting::SetDateTimeInfo(d, time); },
            [&] { time->strDateTime = "2000-01-01 00:00:00"; },
            [](const sim::Bytes &q) { return wire::getText(q, 72, 32) == "2026-12-16 12:00:05"; } },
        { "account", [&](const auto &d) { return AccountInfoSetting::SetAccountInfo(d, account); },
            [&] { account->strUsername = "edited"; },
            [](const sim::Bytes &q) { return wire::getText(q, 72, 32) == "operator"; } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new world for each case starts the connection counts at zero, which the exact count of
        // one camera connection below relies on.
        SettingsWorld w;
        // Read after the world is made, so the other waits keep their shortened values and just
        // the road's deadline changes.
        SettingsTimings t = SettingsTimings::current();
        t.roadDeadline = std::chrono::milliseconds(1500); // the silent direct road's end
        SettingsTimings::set(t);
        const auto d = w.quietDirectDevice();
        auto &quiet = w.quiet;

        std::atomic<int32_t> result { 0 };
        // Set after result, so a thread that sees done also finds the result written.
        std::atomic<bool> done { false };
        std::thread worker([&] {
            result = c.write(d);
            done = true;
        });
        // A write that returns early also ends this wait, so the test goes on to the result
        // instead of sitting out the timeout.
        const bool waiting = wqtest::waitUntil([&] { return quiet.received().count() >= 1 || done; });
        c.edit();
        EXPECT_TRUE(wqtest::waitUntil([&] { return done.load(); }, std::chrono::seconds(10)));
        // Joined before the first ASSERT: a failed ASSERT returns from the test, and destroying a
        // thread still joinable would end the process.
        worker.join();
        ASSERT_TRUE(waiting);
        EXPECT_EQ(result, 256);
        // The device's direct address is the quiet one, so a direct attempt does not count here.
        ASSERT_EQ(w.cameraConnections(), 1u); // through the relay
        EXPECT_TRUE(c.sentAsCalled(w.lastCameraRequest()));
    }
}
