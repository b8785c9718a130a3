// Start-up of the application: the defaults of the user settings, what a
// settings save writes, the install identifier and the root screen.
#include "tests/app/shell/ShellFixture.h"

#include "WQSDK/connect/LibContext.h"
#include "app/screenkit/MainWindow.h"

#include <QStackedWidget>

namespace {

using shelltest::ShellTest;

// Launches the application delegate on prepared settings and compares what it holds with what was
// stored. Calling launch() again within a test plays the part of a later run, which can then be
// checked against the settings or identifier the earlier one left. Stored values and the clock are
// therefore set before the call that reads them.
TEST_F(ShellTest, SettingsDefaultWhenAbsentAndASaveWritesThemBack)
{
    AppDelegate &app = launch();
    EXPECT_TRUE(app._isRecvMsg);
    EXPECT_FALSE(app._isAlarmSound);
    EXPECT_FALSE(app._isAlarmVibrate);
    EXPECT_TRUE(app._isSavePrompts);
    EXPECT_EQ(app.dbVer, 0);
    EXPECT_FALSE(app._isPWDEnable());
    EXPECT_TRUE(app._strPassword().isEmpty());
    EXPECT_EQ(app._nLastLoginTime(), 0);
    EXPECT_FALSE(app._isLimitOn());
    EXPECT_FALSE(app._isAppLock());
    EXPECT_EQ(app._nTryTimes(), 5);
    EXPECT_EQ(app._nLockTime(), 0);
    EXPECT_FALSE(app.isUserLogin());
    EXPECT_EQ(app._strPhoneNumber, QStringLiteral("unknow"));
    EXPECT_EQ(LibContext::getZoneIndex(), 0);
    EXPECT_TRUE(app._isToLoadDeviceList);
    EXPECT_TRUE(app._isListModify);
    EXPECT_FALSE(app._isPlaying);
    EXPECT_EQ(app.payVersion, 1);
    EXPECT_FALSE(app.isLockShown()); // no lock without a pattern

    // A save writes the eleven keys; a later load reads what was written.
    app._isRecvMsg = false;
    app._isAlarmSound = true;
    app._isSavePrompts = false;
    app.dbVer = 13;
    // Must come before the save, which stamps lastLoginTime from this clock. The stored value is
    // the reading less 978307200, so 978308200 comes back as 1000.0 below.
    clock.set(978307200.0 + 1000.0);
    app.applicationWillResignActive();
    auto &s = platform::UserDefaults::standard();
    for (const char *key : { "isRecvMsg", "isAlarmSound", "isAlarmVidrate", "isGesturePWDEnable", "lastLoginTime",
             "isLimitOn", "isLock", "tryTimes", "lockTime", "dbVer", "save_prompts" })
        EXPECT_TRUE(s.contains(key)) << key;
    EXPECT_EQ(s.doubleForKey("lastLoginTime"), 1000.0);
    EXPECT_EQ(s.integerForKey("tryTimes"), 5);
    AppDelegate &again = launch();
    // These four values all differ from the defaults checked at the top, so a load that fell back
    // to defaults would fail here.
    EXPECT_FALSE(again._isRecvMsg);
    EXPECT_TRUE(again._isAlarmSound);
    EXPECT_FALSE(again._isSavePrompts);
    EXPECT_EQ(again.dbVer, 13);
}

TEST_F(ShellTest, TheInstallIdentifierIsMadeOnceAndKept)
{
    launch();
    const std::optional<std::string> made = FunctionTools::readUUID();
    ASSERT_TRUE(made);
    // The usual text form of a UUID: 32 hex digits and four hyphens.
    EXPECT_EQ(made->size(), 36u);
    launch();
    EXPECT_EQ(FunctionTools::readUUID(), made);
}

TEST_F(ShellTest, TheRootScreenFollowsTheLoginStatus)
{
    struct Case {
        std::optional<bool> stored;
        const char *root;
    };
    for (const Case &c : { Case { std::nullopt, "LoginController" }, Case { false, "LoginController" },
             Case { true, "MainTabViewController" } }) {
        SCOPED_TRACE(c.root);
        auto &s = platform::UserDefaults::standard();
        // Clears what the previous case stored; with nullopt the key then stays absent, which must
        // give the same root as false.
        s.remove(UserSettingsKey::userLoginStatus);
        if (c.stored)
            s.setBool(UserSettingsKey::userLoginStatus, *c.stored);
        AppDelegate &app = launch();
        ASSERT_NE(app.viewController(), nullptr);
        EXPECT_EQ(app.viewController()->objectName(), QLatin1String(c.root));
        EXPECT_EQ(app.window()->rootStack()->currentWidget(), app.viewController());
        EXPECT_EQ(app.window()->size(), MainWindow::kPortrait);
    }
    // A later status change and a new root choice replace the root.
    AppDelegate &app = launch();
    // The last case left the status stored as true, so this launch began at MainTabViewController
    // and the login screen must come from these two calls.
    app.updateUserLoginStatus(false);
    app.disMissADImageVC();
    EXPECT_EQ(app.viewController()->objectName(), QLatin1String("LoginController"));
    // The old root has to leave the stack, not stay hidden beneath the new one.
    EXPECT_EQ(app.window()->rootStack()->count(), 1);
}

} // namespace
