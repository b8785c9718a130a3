// The gesture lock over the running application: when it shows, how wrong
// patterns count down to the lock-out, and what survives leaving and
// restarting.
#include "tests/app/shell/ShellFixture.h"

#include "app/screenkit/MainWindow.h"
#include "platform/AppFolders.h"
#include "platform/NotificationCenter.h"

#include <QFile>

#include <QLabel>
#include <QPushButton>

namespace {

using shelltest::ShellTest;

class RecordingLockDelegate : public GesturePasswordDelegate {
public:
    std::vector<QString> patterns;
    int cancels = 0;
    void cancelView() override { ++cancels; }
    void gesturePasswordResult(const QString &password) override { patterns.push_back(password); }
};

QString wrongText(int left)
{
    return QStringLiteral("%1%2 %3 %4")
        .arg(L("str_gesturepwdwrong1"), L("str_gesturepwdwrong2"), QString::number(left), L("str_gesturepwdwrong3"));
}

TEST_F(ShellTest, DrawingWithTheButtonHeldGivesTheNodesInTheOrderEntered)
{
    GesturePasswordView view;
    view.resize(MainWindow::kPortrait);
    view.show();
    ASSERT_TRUE(widgetstest::waitForExposed(&view));
    RecordingLockDelegate recorder;
    view.setGesturePasswordDelegate(&recorder);

    // Starts outside every node and crosses 0, 4 and 8.
    draw(&view, QStringLiteral("048"));
    // Crossing a node again adds nothing; a press with no node crossed is no
    // pattern at all.
    draw(&view, QStringLiteral("04840"));
    EXPECT_TRUE(view.nodes()[4]->selected());
    EXPECT_FALSE(view.nodes()[1]->selected());
    widgetstest::mouseClick(view.tentacleView(), QPoint(2, 2));
    EXPECT_EQ(recorder.patterns, (std::vector<QString> { "048", "048" }));
    draw(&view, QStringLiteral("048"));

    // A failure turns the drawn nodes red; clearing makes every node idle.
    view.onFail();
    EXPECT_FALSE(view.nodes()[4]->success());
    view.setClear();
    EXPECT_FALSE(view.nodes()[4]->selected());
    EXPECT_TRUE(view.nodes()[4]->success());

    // Without input the layer takes no pattern and the lock icon shows.
    view.setInputEnable(false);
    EXPECT_TRUE(view.lockIcon()->isVisible());
    draw(&view, QStringLiteral("012"));
    EXPECT_EQ(recorder.patterns.size(), 3u);
    widgetstest::mouseClick(view.cancelButton());
    EXPECT_EQ(recorder.cancels, 1);
}

TEST_F(ShellTest, FiveWrongPatternsLockOutForSixtySecondsAcrossARestart)
{
    enableLock(QStringLiteral("01258"));
    AppDelegate &app = launch();
    GesturePasswordView *lock = app.gesturePasswordView();
    ASSERT_TRUE(app.isLockShown());
    EXPECT_EQ(lock->title(), L("lblPlsEnterPassword"));

    for (int left : { 4, 3, 2, 1 }) {
        draw(lock, QStringLiteral("048"));
        EXPECT_EQ(lock->title(), wrongText(left));
        EXPECT_FALSE(lock->nodes()[4]->success()); // drawn red
        EXPECT_TRUE(lock->inputEnabled());
    }
    draw(lock, QStringLiteral("048"));
    EXPECT_TRUE(app._isAppLock());
    EXPECT_FALSE(lock->inputEnabled());
    EXPECT_TRUE(lock->lockIcon()->isVisible());
    EXPECT_EQ(lock->title(), L("lblRetryAfterSeconds").arg(60));

    // The application object ends and starts again 20 s later: the same
    // lock-out goes on.
    clock.advance(20);
    AppDelegate &again = launch();
    ASSERT_TRUE(again.isLockShown());
    lock = again.gesturePasswordView();
    EXPECT_FALSE(lock->inputEnabled());
    EXPECT_EQ(lock->title(), L("lblRetryAfterSeconds").arg(40));
    draw(lock, QStringLiteral("01258")); // ignored while locked out
    EXPECT_TRUE(again.isLockShown());

    // Once the minute is over the countdown gives back five attempts.
    clock.advance(41);
    // The countdown ticks each second of real time and reads the clock.
    ASSERT_TRUE(wqtest::waitUntil([&] { return lock->inputEnabled(); }, std::chrono::seconds(15)));
    EXPECT_EQ(lock->title(), L("lblPlsEnterPassword"));
    EXPECT_EQ(again._nTryTimes(), 5);
    draw(lock, QStringLiteral("01258"));
    EXPECT_FALSE(again.isLockShown());
}

TEST_F(ShellTest, AttemptsLeftSurviveLeavingRestartingAndCancel)
{
    enableLock(QStringLiteral("01258"));
    AppDelegate &app = launch();
    draw(app.gesturePasswordView(), QStringLiteral("048"));
    draw(app.gesturePasswordView(), QStringLiteral("036"));
    EXPECT_EQ(app._nTryTimes(), 3);

    // Leaving for a moment does not give the attempts back.
    app.applicationWillResignActive();
    clock.advance(5);
    app.applicationDidBecomeActive();
    EXPECT_TRUE(app.isLockShown());
    EXPECT_EQ(app._nTryTimes(), 3);
    EXPECT_EQ(app.gesturePasswordView()->title(), wrongText(3));

    // Nor does ending the application through the lock's cancel.
    widgetstest::mouseClick(app.gesturePasswordView()->cancelButton());
    EXPECT_EQ(exitStatus, 0);
    AppDelegate &again = launch();
    EXPECT_TRUE(again.isLockShown());
    EXPECT_EQ(again._nTryTimes(), 3);
    EXPECT_EQ(again.gesturePasswordView()->title(), wrongText(3));

    // The right pattern starts the count again.
    draw(again.gesturePasswordView(), QStringLiteral("01258"));
    EXPECT_FALSE(again.isLockShown());
    again.applicationWillResignActive();
    clock.advance(31);
    again.applicationDidBecomeActive();
    EXPECT_EQ(again._nTryTimes(), 5);
    EXPECT_EQ(again.gesturePasswordView()->title(), L("lblPlsEnterPassword"));
}

TEST_F(ShellTest, TimeAwayDecidesTheLockAndAnEndLocksAtOnce)
{
    enableLock(QStringLiteral("258"));
    AppDelegate &app = launch();
    // The first start after no departure at all locks.
    ASSERT_TRUE(app.isLockShown());
    draw(app.gesturePasswordView(), QStringLiteral("258"));
    ASSERT_FALSE(app.isLockShown());

    struct Case {
        double away;
        bool locks;
    };
    for (const Case &c : { Case { 30, false }, Case { 31, true } }) {
        SCOPED_TRACE(c.away);
        app.applicationWillResignActive();
        clock.advance(c.away);
        app.applicationDidBecomeActive();
        EXPECT_EQ(app.isLockShown(), c.locks);
    }
    draw(app.gesturePasswordView(), QStringLiteral("258"));
    ASSERT_FALSE(app.isLockShown());

    // An orderly end with the lock on: the next start locks even at once.
    app.applicationWillResignActive();
    app.applicationWillTerminate();
    AppDelegate &again = launch();
    EXPECT_TRUE(again.isLockShown());
}

TEST_F(ShellTest, WhilePlayingNoLockCheckRunsButBecomingActiveIsPosted)
{
    enableLock(QStringLiteral("258"));
    AppDelegate &app = launch();
    draw(app.gesturePasswordView(), QStringLiteral("258"));
    int resigned = 0, active = 0;
    auto &centre = platform::NotificationCenter::defaultCenter();
    auto resignToken = centre.addObserver(AppDelegate::kResignActive, [&](const platform::Notification &) { ++resigned; });
    auto activeToken = centre.addObserver(AppDelegate::kBecomeActive, [&](const platform::Notification &) { ++active; });

    app.applicationWillResignActive();
    app._isPlaying = true;
    clock.advance(300);
    app.applicationDidBecomeActive();
    EXPECT_FALSE(app.isLockShown());
    EXPECT_EQ(resigned, 1);
    EXPECT_EQ(active, 1);

    app._isPlaying = false;
    app.applicationWillResignActive();
    clock.advance(300);
    app.applicationDidBecomeActive();
    EXPECT_TRUE(app.isLockShown());
    EXPECT_EQ(active, 2);
}

TEST_F(ShellTest, TheLockCoversTheTopmostPresentedScreen)
{
    enableLock(QStringLiteral("258"));
    AppDelegate &app = launch();
    draw(app.gesturePasswordView(), QStringLiteral("258"));
    auto *screen = new QWidget;
    Presenter::present(screen, true);
    app.applicationWillResignActive();
    clock.advance(60);
    app.applicationDidBecomeActive();
    ASSERT_TRUE(app.isLockShown());
    EXPECT_EQ(app.gesturePasswordView()->parentWidget(), screen);
    EXPECT_EQ(app.gesturePasswordView()->geometry(), screen->rect());
    draw(app.gesturePasswordView(), QStringLiteral("258"));
    Presenter::dismiss(screen, false);
}

TEST_F(ShellTest, PatternLivesInTheKeychainAndALegacyOneMovesThere)
{
    auto &s = platform::UserDefaults::standard();
    s.setBool(UserSettingsKey::isGesturePWDEnable, true);
    s.setString(UserSettingsKey::gesturePWD, "3456");
    s.sync();
    AppDelegate &app = launch();
    ASSERT_TRUE(app.isLockShown());
    EXPECT_FALSE(s.contains(UserSettingsKey::gesturePWD));
    EXPECT_EQ(GesturePatternStore::load(), QStringLiteral("3456"));
    draw(app.gesturePasswordView(), QStringLiteral("3456"));
    EXPECT_FALSE(app.isLockShown());

    // Saved settings keep the pattern out of the settings file.
    app.set_strPassword(QStringLiteral("0124"));
    app.updateUserSetting();
    QFile file(QString::fromStdString(platform::AppFolders::configFolder() + "/wqclient.conf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("0124"));
    EXPECT_EQ(GesturePatternStore::load(), QStringLiteral("0124"));
    // No pattern: the keychain item goes.
    app.set_strPassword({});
    app.updateUserSetting();
    EXPECT_EQ(GesturePatternStore::load(), std::nullopt);
}

TEST_F(ShellTest, PicturesOfTheLockAndTheFirstScreen)
{
    for (const char *language : { "en", "cn" }) {
        Localization::load(QString::fromLatin1(language));
        clearStores();
        AppDelegate &first = launch();
        ASSERT_TRUE(widgetstest::waitForExposed(first.window()));
        EXPECT_FALSE(wqtest::saveScreenPicture(first.window(), std::string("shell-first-screen-") + language).empty());

        enableLock(QStringLiteral("01258"));
        AppDelegate &app = launch();
        ASSERT_TRUE(widgetstest::waitForExposed(app.window()));
        draw(app.gesturePasswordView(), QStringLiteral("048"));
        EXPECT_EQ(app.gesturePasswordView()->title(), wrongText(4));
        EXPECT_FALSE(wqtest::saveScreenPicture(app.window(), std::string("shell-lock-screen-") + language).empty());
    }
}

} // namespace
