// The settings value records: their starting values, the cache-stamp match
// (device ID and exact credentials) and the 30-second reuse window on the
// replaceable clock.
#include "WQSDK/settings/AccountInfo.h"
#include "WQSDK/settings/AlarmDevice.h"
#include "WQSDK/settings/DateTimeInfo.h"
#include "WQSDK/settings/DeviceUpdateInfo.h"
#include "WQSDK/settings/IPConfigInfo.h"
#include "WQSDK/settings/NetworkInfo.h"
#include "WQSDK/settings/RecordInfo.h"
#include "WQSDK/settings/VersionInfo.h"
#include "WQSDK/settings/WifiInfo.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

// The starting IDs are not uniform: RecordInfo begins with an nServerInfoID of -1 and NetworkInfo
// with 0, so code can't use one value for "not stamped" across the records.
TEST(SettingsRecords, StartWithTheirInitialValues)
{
    const RecordInfo r;
    EXPECT_TRUE(r.isAudioEnable);
    EXPECT_EQ(r.nServerInfoID, -1);
    EXPECT_EQ(r.nOPID, -1);
    EXPECT_EQ(r.refreshTime, 0.0);
    // Absent credentials match absent ones, so an untouched record matches the ID -1. A match
    // alone doesn't mean the record was ever filled.
    EXPECT_TRUE(r.checkSaveAcount(-1, std::nullopt, std::nullopt));
    EXPECT_FALSE(r.checkSaveAcount(10001, std::nullopt, std::nullopt));

    const NetworkInfo n;
    EXPECT_EQ(n.nServerInfoID, 0);
    EXPECT_EQ(n.nOPID, -1);
    for (const OptText *t : { &n.strAPName, &n.strAPPassword, &n.strStationName, &n.strStationPassword })
        EXPECT_EQ(*t, std::optional<std::string>(""));
    // The saved user name starts absent, while the Wi-Fi texts above start empty. The stamp match
    // treats these two states differently.
    EXPECT_FALSE(n.strSaveUsername.has_value());

    const VersionInfo v;
    EXPECT_EQ(v.nResult, -1);
    EXPECT_EQ(v.nServerID, -1);

    const DeviceUpdateInfo u;
    for (int32_t x : { u.nResult, u.nServerID, u.nCurrentVersion, u.nNewVersion })
        EXPECT_EQ(x, -1);
    for (const OptText *t :
        { &u.strCurrentVersionName, &u.strCurrentVersionDate, &u.strNewVersionName, &u.strNewVersionDate })
        EXPECT_FALSE(t->has_value());

    const DateTimeInfo t;
    // A refused time read hands these same values to its caller.
    EXPECT_EQ(t.strDateTime, OptText("1972-01-01 00:00:00"));
    EXPECT_EQ(t.nTimeZone, 8);
    EXPECT_FALSE(t.bTimeZoneEnable);
    EXPECT_EQ(t.nResult, 0);
    EXPECT_EQ(t.nOPID, -1);

    EXPECT_EQ(AlarmDevice {}.nID, -1);
    EXPECT_EQ(AlarmDevice {}.nPTZXID, -1);
    EXPECT_EQ(AccountInfo {}.strUsername, std::optional<std::string>(""));
    EXPECT_FALSE(IPConfigInfo {}.isDisableDHCP);
    EXPECT_FALSE(IPConfigInfo {}.strIP.has_value());
}

// All three parts must be equal, and the texts are compared by case. An absent password and an
// empty one both fail against "Secret".
TEST(SettingsRecords, StampMatchesOnlyTheSameDeviceAndExactCredentials)
{
    NetworkInfo n;
    n.nServerInfoID = 10001;
    n.strSaveUsername = "admin";
    n.strSavePassword = "Secret";
    struct Case {
        const char *what;
        int32_t id;
        OptText user, password;
        bool match;
    } cases[] = {
        { "the same three", 10001, "admin", "Secret", true },
        { "password differing only in case", 10001, "admin", "secret", false },
        { "user differing only in case", 10001, "Admin", "Secret", false },
        { "another device", 10002, "admin", "Secret", false },
        { "no password given", 10001, "admin", std::nullopt, false },
        { "empty password given", 10001, "admin", "", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(n.checkSaveAcount(c.id, c.user, c.password), c.match);
    }
    n.strSaveUsername.reset();
    EXPECT_FALSE(n.checkSaveAcount(10001, "admin", "Secret")); // stamped absent, given present
    EXPECT_TRUE(VersionInfo {}.checkSaveAcount(-1, std::nullopt, std::nullopt));
}

TEST(SettingsRecords, ReusedForThirtySecondsOfTheClock)
{
    // The manual clock has to exist before stamp() is called, because the stamp takes its
    // refreshTime from it.
    platform::Clock::Manual clock(1'700'000'000.0);
    RecordInfo r;
    r.stamp(10001, "admin", "Secret");
    EXPECT_EQ(r.refreshTime, 1'700'000'000.0);
    struct Case {
        double after;
        bool reused;
    } cases[] = { { 0.0, true }, { 30.0, true }, { 31.0, false }, { -5.0, false } };
    // Exactly 30 seconds still counts as fresh and 31 does not. At -5 the clock stands before the
    // stamp, as after a clock was set back, and the record is not reused.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.after);
        clock.set(1'700'000'000.0 + c.after);
        EXPECT_EQ(r.canReuse(10001, "admin", "Secret"), c.reused);
    }
    // Ten seconds is well inside the window, so only the password's case can cause the refusal.
    clock.set(1'700'000'010.0);
    EXPECT_FALSE(r.canReuse(10001, "admin", "SECRET")); // fresh, but not these credentials
}
