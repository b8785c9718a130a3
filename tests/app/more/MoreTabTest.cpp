// The More tab driven as a user drives it: exit against log-out, the prompt
// switches (saved and registered again at the simulated alarm server), the
// pattern dialogs with their states and cancel, the zone page and the help
// page's address per language.
#include "tests/app/more/MoreFixture.h"

#include "WQSDK/connect/LibContext.h"
#include "WQSDK/connect/SdkSettings.h"
#include "app/account/LoginController.h"
#include "app/alarms/AlarmServerClient.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/more/UIHelpItemView.h"
#include "app/more/ZoneSelectPopView.h"
#include "app/settings/ClientSettings.h"
#include "app/shell/MainTabViewController.h"
#include "app/shell/WQTabButton.h"
#include "app/widgets/IconTextField.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/ToggleSwitch.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/WebPageView.h"
#include "platform/Dispatch.h"
#include "platform/Push.h"
#include "sim/AlarmServer.h"
#include "sim/HttpServer.h"

#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTest>

using namespace std::chrono_literals;
using moretest::MoreTest;

namespace {

// Drives the More screen through mouse clicks and checks each result from several sides: the
// widgets, the stored settings and the application delegate. The cases open the screen with
// openMore, except the last one, which takes the screen that lives inside the tab screen from
// tryOut. The SDK settings and the shell configuration outlive a case, so the alarm and help cases
// reset them as their last step. exitAlert finds the exit question by its object name and gives
// null once the question has gone, which is what the exit case polls for.
TwoButtonAlertView *exitAlert(QWidget *window)
{
    return window->findChild<TwoButtonAlertView *>(QStringLiteral("ExitAlertView"));
}

} // namespace

// Runs both meanings of the same row in one running application. The first half relies on SetUp
// having cleared the login information; the second half stores a user and a token and raises the
// login status by hand, with no login request.
TEST_F(MoreTest, ExitWithoutAnAccountAndLogOutWithOne)
{
    // No account: "Exit", and yes ends the application; no only closes.
    HelpViewController *more = openMore();
    EXPECT_EQ(more->btnExitApp()->lblTitle()->text(), L("lblExitApp"));
    EXPECT_EQ(more->usernameLabel()->text(), L("appName"));
    click(more->btnExitApp());
    // Looked up straight after the click with no wait, so the row has to put the question up
    // before the click returns.
    TwoButtonAlertView *alert = exitAlert(delegate->window());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertContentLabel()->text(), L("noticeIfExitApp"));
    // The right button is "no" and the left one "yes", the same order pressAlbumDelete in the
    // fixture relies on.
    QTest::mouseClick(alert->rightBtn(), Qt::LeftButton);
    EXPECT_FALSE(exitStatus.has_value());
    // The question leaves the window some time after the answer. It has to be gone before the row
    // is clicked again, or the next lookup by name could find the answered one.
    EXPECT_TRUE(wqtest::waitUntil([&] { return exitAlert(delegate->window()) == nullptr; }));
    click(more->btnExitApp());
    QTest::mouseClick(exitAlert(delegate->window())->leftBtn(), Qt::LeftButton);
    ASSERT_TRUE(wqtest::waitUntil([&] { return exitStatus.has_value(); }));
    EXPECT_EQ(*exitStatus, 0);
    // Waited for again, because the second half looks the question up by the same object name and
    // would otherwise read the exit text from the old one.
    ASSERT_TRUE(wqtest::waitUntil([&] { return exitAlert(delegate->window()) == nullptr; }));

    // With an account: "Log out", its name under the icon, and yes logs out:
    // no token kept, the login screen up with the name filled in.
    CLDUser user;
    user.userID = 42;
    user.username = "owner@mail.test";
    CLDDatabaseManager &store = CLDDatabaseManager::defaultManager();
    ASSERT_TRUE(store.updateUserInfo(user));
    // A token is stored so that its absence after the log-out proves something; the check at the
    // end would pass trivially if none had been there.
    ASSERT_TRUE(store.updateAccessToken(std::string("token-1")));
    delegate->updateUserLoginStatus(true);
    // The screen was built while nobody was logged in. No tab change happens here to tell it that
    // it is visible again, so the test calls viewDidAppear itself to bring the row and the name up
    // to date.
    more->viewDidAppear();
    EXPECT_EQ(more->btnExitApp()->lblTitle()->text(), L("helpViewControllerLogOut"));
    EXPECT_EQ(more->usernameLabel()->text(), QStringLiteral("owner@mail.test"));
    click(more->btnExitApp());
    alert = exitAlert(delegate->window());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertContentLabel()->text(), L("helpViewControllerLogOutConfirm"));
    // exitStatus still holds 0 from the first half. Without this reset the check that logging out
    // does not end the application would fail.
    exitStatus.reset();
    QTest::mouseClick(alert->leftBtn(), Qt::LeftButton);
    ASSERT_TRUE(wqtest::waitUntil([&] { return qobject_cast<LoginController *>(Presenter::topmost()) != nullptr; }));
    EXPECT_FALSE(exitStatus.has_value());
    EXPECT_FALSE(delegate->isUserLogin());
    EXPECT_TRUE(delegate->isGotoLoginVC);
    EXPECT_FALSE(store.accessToken().has_value());
    auto *login = qobject_cast<LoginController *>(Presenter::topmost());
    EXPECT_EQ(login->usernameTextField()->text(), QStringLiteral("owner@mail.test"));
}

// Follows one click along its whole way: the switch writes the user defaults, the push
// registration sends the flags over HTTP, and the simulated server records what arrived. Flags add
// up from step to step, so the order of the steps matters.
TEST_F(MoreTest, ASwitchChangeIsSavedAndRegisteredWithTheNewFlags)
{
    auto alarm = std::make_shared<sim::AlarmServer>();
    sim::HttpServer http(alarm->handler(), "alarm");
    std::string why;
    // Started with port 0, so the system picks a free port; the real number is read back through
    // http.port() for the settings below.
    ASSERT_TRUE(http.start({ "127.0.0.1" }, 0, &why)) << why;
    SdkSettings s;
    s.alarmServer = "127.0.0.1";
    s.alarmPort = http.port();
    // Has to come before the application is launched and push is started, so that the first
    // registration already goes to the local server.
    SdkSettings::set(s);

    HelpViewController *more = openMore();
    delegate->initPush(true);
    ASSERT_TRUE(wqtest::waitUntil([&] { return delegate->pushRegistration()._isDevcieRegisted(); }, 10s));
    // The registration made by initPush is the baseline: exactly one, which is why seen starts at
    // 1 below.
    ASSERT_EQ(alarm->phoneRegistrations().size(), 1u);

    click(more->btnAlarmSetting());
    EXPECT_EQ(more->frontPanel(), more->vAlarmSettingView());
    EXPECT_TRUE(more->zjsAlarmMsg()->isOn());
    EXPECT_FALSE(more->zjsAlarmSound()->isOn());

    struct Step {
        ToggleSwitch *sw;
        int recv, sound, vibrate; // what the server must see next
    };
    // Receiving starts on, with sound and vibration off. Written as recv, sound, vibrate, the
    // clicks lead from 1,0,0 to 1,1,0, then 1,1,1, then 0,1,1. The message switch comes last
    // because turning it off disables the other two, and the last row shows that their flags are
    // still sent as 1.
    const Step steps[] = { { more->zjsAlarmSound(), 1, 1, 0 }, { more->zjsAlarmVibrate(), 1, 1, 1 },
        { more->zjsAlarmMsg(), 0, 1, 1 } };
    size_t seen = 1;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.sw->objectName().toStdString());
        QTest::mouseClick(step.sw, Qt::LeftButton);
        // Waits for one more registration than before, so back() below is the one this click
        // caused and not an earlier one.
        ASSERT_TRUE(wqtest::waitUntil([&] { return alarm->phoneRegistrations().size() == seen + 1; }, 10s));
        ++seen;
        const nlohmann::json sent = alarm->phoneRegistrations().back();
        EXPECT_EQ(sent.at("recv_msg_pri"), step.recv);
        EXPECT_EQ(sent.at("sound"), step.sound);
        EXPECT_EQ(sent.at("vibrate"), step.vibrate);
        // Saved in the user defaults at once.
        platform::UserDefaults &d = platform::UserDefaults::standard();
        EXPECT_EQ(d.boolForKey(UserSettingsKey::isRecvMsg), step.recv == 1);
        EXPECT_EQ(d.boolForKey(UserSettingsKey::isAlarmSound), step.sound == 1);
        EXPECT_EQ(d.boolForKey(UserSettingsKey::isAlarmVidrate), step.vibrate == 1);
        // The server records a request before the client has handled the answer. Waiting for the
        // registered state keeps the next click from overlapping with a registration still under
        // way.
        ASSERT_TRUE(wqtest::waitUntil([&] { return delegate->pushRegistration()._isDevcieRegisted(); }, 10s));
    }
    // Receiving off: sound and vibration greyed and disabled.
    EXPECT_FALSE(more->zjsAlarmSound()->isEnabled());
    EXPECT_FALSE(more->zjsAlarmVibrate()->isEnabled());
    EXPECT_EQ(more->lblAlarmSoundTitle()->textColor(), QColor(170, 170, 170));
    saveScreen("more-prompts");

    // The order matters: push is turned off and the device unregistered, then pending work gets up
    // to five seconds to finish while the server still runs. Only then do the server stop and the
    // settings go back.
    delegate->initPush(false);
    platform::Push::shared().unregisterDevice();
    platform::Dispatch::waitForIdle(5s);
    http.stop();
    SdkSettings::reset();
}

// The stages build on each other: creation leaves "0124" stored, the changes end with "3456", and
// removal starts from there. Reordering a stage or a table row changes what the later ones must
// expect.
TEST_F(MoreTest, PatternDialogsCreateChangeAndRemoveTheLock)
{
    HelpViewController *more = openMore();
    click(more->btnPWDMange());
    ASSERT_EQ(more->frontPanel(), more->vPWDManageView());
    EXPECT_FALSE(more->zjsPWDEnable()->isOn());
    EXPECT_FALSE(more->btnPWDModify()->isVisible());

    // Draws one pattern on the dialog's lock screen; checks the state and
    // prompt that follow.
    const auto drawStep = [&](const char *pattern, int state, const char *prompt) {
        SCOPED_TRACE(pattern);
        // A failed ASSERT here leaves only the lambda, not the test, so the steps after the call
        // still run.
        ASSERT_TRUE(more->vGSPasswordView() && more->vGSPasswordView()->isVisible());
        draw(more->gesturePasswordView(), QString::fromLatin1(pattern));
        EXPECT_EQ(more->nStat(), state);
        // A null prompt means the title is not checked, for example when the drawing closes the
        // dialog.
        if (prompt) {
            EXPECT_EQ(more->gesturePasswordView()->title(), L(prompt));
        }
    };
    // The dialog's view still exists after closing, so closed means hidden here, not deleted.
    const auto closed = [&] { return !more->vGSPasswordView()->isVisible(); };

    // Creation: two different drawings leave the lock off.
    QTest::mouseClick(more->zjsPWDEnable(), Qt::LeftButton);
    EXPECT_EQ(more->nStat(), HelpViewController::kCreateDraw);
    EXPECT_EQ(more->gesturePasswordView()->title(), L("lblPlsSetAPassword"));
    drawStep("0124", HelpViewController::kCreateConfirm, "lblPlsConfirmPassword");
    // The second drawing differs in its last digit, which ends the creation. The dialog closes
    // without resetting nStat, so the expected state is still kCreateConfirm.
    drawStep("0125", HelpViewController::kCreateConfirm, nullptr);
    EXPECT_TRUE(closed());
    EXPECT_EQ(lastToast(), L("lblCreatePwdFail"));
    EXPECT_FALSE(more->zjsPWDEnable()->isOn());
    EXPECT_FALSE(delegate->_isPWDEnable());

    // Cancel in the middle restores the switch.
    QTest::mouseClick(more->zjsPWDEnable(), Qt::LeftButton);
    // The switch shows the wish as soon as it is clicked, although no lock exists yet; cancelling
    // has to turn it back and leave the delegate's flag off.
    EXPECT_TRUE(more->zjsPWDEnable()->isOn());
    drawStep("0124", HelpViewController::kCreateConfirm, "lblPlsConfirmPassword");
    QTest::mouseClick(more->gesturePasswordView()->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(closed());
    EXPECT_FALSE(more->zjsPWDEnable()->isOn());
    EXPECT_FALSE(delegate->_isPWDEnable());

    // Two equal drawings: lock on, stored, the change row shows.
    QTest::mouseClick(more->zjsPWDEnable(), Qt::LeftButton);
    drawStep("0124", HelpViewController::kCreateConfirm, nullptr);
    drawStep("0124", HelpViewController::kCreateConfirm, nullptr);
    EXPECT_EQ(lastToast(), L("lblCreatePWDOK"));
    EXPECT_TRUE(delegate->_isPWDEnable());
    // load() gives an optional; value_or turns an absent pattern into an empty string, so the
    // comparison fails cleanly instead of reading an empty optional.
    EXPECT_EQ(GesturePatternStore::load().value_or(QString()), QStringLiteral("0124"));
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(UserSettingsKey::isGesturePWDEnable));
    EXPECT_TRUE(more->btnPWDModify()->isVisible());

    // Change: a wrong old pattern ends it at once; then old, new, a
    // different confirmation; then old, new, confirmation.
    struct Change {
        std::vector<const char *> draws;
        const char *toast;
        const char *stored;
    };
    // "048" is not the stored "0124", so the dialog ends after a single drawing. In the second row
    // the old pattern fits, but "345" does not confirm "3456", and "0124" stays. Only the third
    // row stores "3456", which the removals below need.
    const Change changes[] = { { { "048" }, "lblModifyPwdFailPWDErr", "0124" },
        { { "0124", "3456", "345" }, "lblModifyPwdFailConfirmNOMatch", "0124" },
        { { "0124", "3456", "3456" }, "lblModifyPWDOK", "3456" } };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.toast);
        QTest::mouseClick(more->btnPWDModify(), Qt::LeftButton);
        EXPECT_EQ(more->nStat(), HelpViewController::kChangeOld);
        EXPECT_EQ(more->gesturePasswordView()->title(), L("lblPlsEnterOld"));
        // The states between the drawings are not checked here, only the start above and the
        // outcome below.
        for (const char *p : c.draws)
            draw(more->gesturePasswordView(), QString::fromLatin1(p));
        EXPECT_TRUE(closed());
        EXPECT_EQ(lastToast(), L(c.toast));
        EXPECT_EQ(GesturePatternStore::load().value_or(QString()), QString::fromLatin1(c.stored));
        // The delegate's pattern has to agree with the store after failed attempts as well, not
        // just after a successful change.
        EXPECT_EQ(delegate->_strPassword(), QString::fromLatin1(c.stored));
    }

    // Removal needs the stored pattern twice.
    struct Removal {
        const char *first, *second, *toast;
        bool lockLeft;
    };
    // All three rows start with "3456" stored, so the one that removes it must come last. In the
    // second row both drawings agree with each other but not with the stored pattern, which gives
    // a different message from a mismatch between the two.
    const Removal removals[] = { { "3456", "345", "lblDeletePwdFailConfirmNOMatch", true },
        { "0124", "0124", "lblDeletePwdFailPWDErr", true }, { "3456", "3456", "lblDeletePWDOK", false } };
    for (const Removal &r : removals) {
        SCOPED_TRACE(r.toast);
        QTest::mouseClick(more->zjsPWDEnable(), Qt::LeftButton);
        EXPECT_FALSE(more->zjsPWDEnable()->isOn()); // what the user asked for, while the dialog runs
        // The first drawing leads to the confirmation whether it is right or wrong, so "0124" is
        // turned down only after the second. Changing the pattern differs: there a wrong old
        // pattern ends the dialog at once.
        drawStep(r.first, HelpViewController::kRemoveConfirm, "lblPlsConfirmPassword");
        draw(more->gesturePasswordView(), QString::fromLatin1(r.second));
        EXPECT_TRUE(closed());
        EXPECT_EQ(lastToast(), L(r.toast));
        // After a failed removal the switch has to go back on by itself, which also lets the next
        // row start with a click that turns it off.
        EXPECT_EQ(more->zjsPWDEnable()->isOn(), r.lockLeft);
        EXPECT_EQ(delegate->_isPWDEnable(), r.lockLeft);
        EXPECT_EQ(more->btnPWDModify()->isVisible(), r.lockLeft);
    }
    EXPECT_FALSE(GesturePatternStore::load().has_value());
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(UserSettingsKey::isGesturePWDEnable));
}

// Starts on the automatic zone, row 0, picks row 3 and opens the list again to see the mark move.
// Row numbers and stored zone indexes are the same numbers.
TEST_F(MoreTest, ZonePageShowsTheStoredZoneAndStoresAChoiceAtOnce)
{
    HelpViewController *more = openMore();
    click(more->btnZoonSelect());
    ASSERT_EQ(more->frontPanel(), more->vZoonSelectView());
    EXPECT_EQ(more->lblZoonShowingRegion()->text(), L("lblZoneAuto"));
    EXPECT_EQ(more->lblZoonShowingDesc()->text(), QStringLiteral("(%1)").arg(L("lblZoneAuto")));

    QTest::mouseClick(more->btnZoonShowing(), Qt::LeftButton);
    ASSERT_NE(more->vZoonSelectListView(), nullptr);
    // Row 12 is the last of the thirteen zones, so its presence shows that the list was filled to
    // the end.
    ASSERT_NE(more->zoneCellAt(12), nullptr);
    EXPECT_TRUE(more->zoneCellAt(0)->isChecked());
    ZoneTableViewCell *cell = more->zoneCellAt(3);
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, cell->height() / 2));
    EXPECT_EQ(LibContext::getZoneIndex(), 3);
    // One click both stores the zone and closes the list, after which the accessor gives null; no
    // separate confirmation follows.
    EXPECT_EQ(more->vZoonSelectListView(), nullptr);
    EXPECT_EQ(more->lblZoonShowingRegion()->text(), L("lblZoneAS2"));

    QTest::mouseClick(more->btnZoonShowing(), Qt::LeftButton);
    EXPECT_TRUE(more->zoneCellAt(3)->isChecked());
    EXPECT_FALSE(more->zoneCellAt(0)->isChecked());
    // Puts the list away without a choice, so zone 3 stays stored, before the page's own back
    // button is used.
    more->onHideZoonSelectListView();
    // Back to the main list.
    QTest::mouseClick(more->backButtonOf(more->vZoonSelectView()), Qt::LeftButton);
    EXPECT_EQ(more->frontPanel(), more->vMainView());
}

// Checks the address in three stages: from a language tag alone, from a system locale turned into
// a tag, and through the real row with a stored language list.
TEST_F(MoreTest, HelpPageAddressFollowsTheLanguageAndTheHostSetting)
{
    std::string error;
    // Nothing listens there: the page is only pointed at, never fetched off
    // this machine.
    ASSERT_TRUE(ClientSettings::apply(R"({"helpPageBase": "http://127.0.0.1:9"})", &error)) << error;
    const QString zh = QStringLiteral("http://127.0.0.1:9/guide/index_zelk.html");
    const QString en = QStringLiteral("http://127.0.0.1:9/guide/index_zelk_en.html");
    struct Case {
        const char *language;
        bool version8;
        // Refers to zh or en above, which both outlive the table.
        const QString &url;
    };
    // With version8 false only the exact tag "zh-Hans" gets the Chinese page, so "zh-Hans-CN" gets
    // the English one. With true, "zh-Hans-CN" and "zh-Hant-TW" count as Chinese, but "zh-HK",
    // which names no script, does not.
    const Case cases[] = { { "zh-Hans", false, zh }, { "zh-Hant", false, en }, { "zh-Hans-CN", false, en },
        { "en-US", false, en }, { "zh-Hans-CN", true, zh }, { "zh-Hant-TW", true, zh }, { "zh-HK", true, en },
        { "de-DE", true, en } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(HelpViewController::helpPageUrl(QString::fromLatin1(c.language), c.version8), c.url);
    }

    // With no list in the user defaults the system's locale speaks: a
    // Chinese desktop, simplified or traditional, gets the Chinese page.
    const std::pair<const char *, const QString &> systems[] = { { "zh_CN", zh }, { "zh_TW", zh }, { "zh_HK", zh },
        { "en_US", en }, { "de_DE", en } };
    // The locale zh_HK has to reach the Chinese page, while the bare tag "zh-HK" in the table
    // above leads to the English one. phoneLanguageTag therefore has to return something other
    // than that bare tag.
    for (const auto &[locale, url] : systems) {
        SCOPED_TRACE(locale);
        EXPECT_EQ(HelpViewController::helpPageUrl(
                      HelpViewController::phoneLanguageTag(QLocale(QString::fromLatin1(locale))), true),
            url);
    }

    // The item opens the page over the window with the address for the
    // preferred language.
    platform::UserDefaults::standard().setStringList(UserSettingsKey::appleLanguages, { "zh-Hant-TW" });
    // Opened after the language list is set, so the address the row uses comes from "zh-Hant-TW"
    // and not from the machine's locale.
    HelpViewController *more = openMore();
    click(more->btnHplp());
    WebPageView *page = more->webViewhelp();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->url(), zh);
    EXPECT_EQ(page->title(), L("btnMoreHelp"));
    EXPECT_EQ(page->parentWidget(), delegate->window());
    // Both the stored language list and the host setting would otherwise carry over into cases
    // that run later.
    platform::UserDefaults::standard().remove(UserSettingsKey::appleLanguages);
    ShellConfig::set({});
}

TEST_F(MoreTest, TheMoreTabInTheTabScreenFollowsTheSettingsAndPictures)
{
    MainTabViewController *tabs = tryOut();
    ASSERT_NE(tabs, nullptr);
    // This screen belongs to the tab screen; the fixture's more_ stays empty in this case.
    HelpViewController *more = tabs->helpViewController();
    // A panel left open stays open; its switches follow the settings.
    QTest::mouseClick(tabs->btnTabMore(), Qt::LeftButton);
    click(more->btnAlarmSetting());
    QTest::mouseClick(tabs->btnTabDevice(), Qt::LeftButton);
    // Set on the delegate while another tab is in front, so the switch can only learn of it when
    // the More tab is chosen again.
    delegate->_isAlarmSound = true;
    QTest::mouseClick(tabs->btnTabMore(), Qt::LeftButton);
    EXPECT_EQ(more->frontPanel(), more->vAlarmSettingView());
    EXPECT_TRUE(more->zjsAlarmSound()->isOn());
    QTest::mouseClick(more->backButtonOf(more->vAlarmSettingView()), Qt::LeftButton);
    EXPECT_EQ(more->frontPanel(), more->vMainView());

    for (const char *language : { "en", "cn" }) {
        ASSERT_TRUE(Localization::load(QString::fromLatin1(language)));
        QResizeEvent relayout(tabs->size(), tabs->size()); // the tab titles are set as the bar is laid out
        // sendEvent delivers the event before it returns, so an event on the stack is fine. Old
        // and new size are equal: the tab screen lays itself out again without really changing
        // size.
        QCoreApplication::sendEvent(tabs, &relayout);
        // Makes the screen take its texts from the language just loaded. L() reads the same table,
        // so the expected text changes with each round.
        more->viewDidAppear();
        EXPECT_EQ(more->btnAlbumManager()->lblTitle()->text(), L("btnMoreAlbum"));
        EXPECT_EQ(more->lblAppVersion()->text(), QStringLiteral("V%1").arg(appShortVersionString()));
        saveScreen(std::string("more-tab-") + language);
    }
}
