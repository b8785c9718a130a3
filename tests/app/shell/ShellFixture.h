// What the shell tests share: a clean store of settings and keychain items
// for each test, animations off, a manual clock, an exit hook that records
// instead of ending the test program, and drawing a pattern on the lock
// screen with the mouse button held.
#pragma once

#include "app/account/LoginController.h"
#include "app/shell/AppDelegate.h"
#include "app/screenkit/AppExit.h"
#include "app/shell/MainTabViewController.h"
#include "app/screenkit/Presenter.h"
#include "app/settings/UserSettings.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/Localization.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "tests/app/widgets/InputEvents.h"
#include "tests/support/TestSupport.h"

#include "WQSDK/connect/FunctionTools.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shelltest {

inline const std::vector<const char *> &shellKeys()
{
    using namespace UserSettingsKey;
    static const std::vector<const char *> keys { isRecvMsg, isAlarmSound, isAlarmVidrate, savePrompts, dbVer,
        isGesturePWDEnable, gesturePWD, lastLoginTime, isLimitOn, isLock, tryTimes, lockTime, userLoginStatus,
        phoneNumber, "zone_index" };
    return keys;
}

class ShellTest : public ::testing::Test {
protected:
    static void clearStores()
    {
        platform::UserDefaults &s = platform::UserDefaults::standard();
        for (const char *key : shellKeys())
            s.remove(key);
        s.sync();
        GesturePatternStore::save({});
        FunctionTools::deleteUUID();
    }

    void SetUp() override
    {
        clearStores();
        Presenter::setAnimationsEnabled(false);
        AppExit::setHandler([this](int status) { exitStatus = status; });
        AppExit::resetRequested();
        Localization::load(QStringLiteral("en"));
    }

    void TearDown() override
    {
        delegate.reset();
        AppExit::setHandler({});
        Localization::load(QStringLiteral("en"));
    }

    // A delegate started as the program starts it: launch, then active.
    AppDelegate &launch()
    {
        delegate.reset();
        delegate = std::make_unique<AppDelegate>();
        delegate->didFinishLaunching();
        delegate->applicationDidBecomeActive();
        return *delegate;
    }

    // The application as it starts without an account, then "try out": the
    // tab screen is the root (null, and a failure, when it is not).
    MainTabViewController *launchAndTryOut()
    {
        launch();
        auto *login = qobject_cast<LoginController *>(Presenter::topmost());
        EXPECT_NE(login, nullptr);
        if (!login)
            return nullptr;
        QTest::mouseClick(login->tryoutButton(), Qt::LeftButton);
        MainTabViewController *tabs = MainTabViewController::existingInstance();
        EXPECT_NE(tabs, nullptr);
        EXPECT_EQ(delegate->viewController(), tabs);
        return tabs;
    }

    // The lock enabled with a pattern, as the settings screen leaves it.
    static void enableLock(const QString &pattern)
    {
        platform::UserDefaults::standard().setBool(UserSettingsKey::isGesturePWDEnable, true);
        GesturePatternStore::save(pattern);
    }

    // Presses beside the nodes, then moves with the button held through the
    // centres of the nodes in the pattern, and lets go.
    static void draw(GesturePasswordView *lock, const QString &pattern)
    {
        TentacleView *layer = lock->tentacleView();
        const QPoint offset = layer->pos();
        widgetstest::mousePress(layer, QPoint(2, 2));
        for (QChar c : pattern) {
            const QPoint centre = lock->nodeCentre(c.digitValue()) - offset;
            widgetstest::mouseMove(layer, centre + QPoint(-20, 0));
            widgetstest::mouseMove(layer, centre);
        }
        widgetstest::mouseRelease(layer, layer->rect().bottomRight() - QPoint(2, 2));
    }

    platform::Clock::Manual clock;
    std::unique_ptr<AppDelegate> delegate;
    std::optional<int> exitStatus;
};

} // namespace shelltest
