// The whole program against the demo fleet, for the journey tests: the
// fleet of sim/fleet.json started through the simulator library with every
// demo role, the client's settings pointed at it as scripts/run points them,
// fresh stores, and the program started as main() starts it. Input goes to
// the window at the point where a widget shows, as a user's click does, so a
// widget covered by another cannot be clicked through it.
#pragma once

#include "app/account/LoginController.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/devices/DeviceInfoTableViewCell_2.h"
#include "app/devices/DeviceListWidgets.h"
#include "app/devices/ServerListViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/screenkit/AppExit.h"
#include "app/settings/AppVersion.h"
#include "app/settings/ClientSettings.h"
#include "app/stores/DataBaseManager.h"
#include "app/shell/DemoDevices.h"
#include "app/shell/GuideView.h"
#include "app/shell/MainTabViewController.h"
#include "app/shell/ScreenHandoffs.h"
#include "app/shell/WQTabButton.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/Presenter.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/more/HelpViewController.h"
#include "app/more/ZoneSelectPopView.h"
#include "app/widgets/IconTextField.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/Localization.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "sim/FleetRoles.h"
#include "sim/Fleet.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/app/widgets/InputEvents.h"
#include "tests/support/DemoSettings.h"
#include "tests/support/TestSupport.h"

#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/SdkSettings.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace journey {

// Where the widget shows, in its window; true when nothing covers it there.
inline bool reachable(QWidget *widget, QPoint at, QPoint *inWindow, std::string *why)
{
    if (!widget || !widget->isVisible()) {
        *why = widget ? widget->objectName().toStdString() + " is not on screen" : "no widget";
        return false;
    }
    QWidget *window = widget->window();
    *inWindow = widget->mapTo(window, at);
    QWidget *hit = window->childAt(*inWindow);
    if (hit != widget && !widget->isAncestorOf(hit)) {
        *why = widget->objectName().toStdString() + " is covered by "
            + (hit ? hit->metaObject()->className() + std::string(" ") + hit->objectName().toStdString() : "nothing");
        return false;
    }
    return true;
}

// What a user's finger at that point of the widget reaches: the deepest
// widget the window shows there (a failure when another covers the
// widget), and the point in its coordinates.
inline QWidget *under(QWidget *widget, QPoint at, QPoint *local)
{
    QPoint p;
    std::string why;
    // A user waits for a passing layer (the busy overlay of a load) to go;
    // one that stays is a failure.
    wqtest::waitUntil([&] {
        why.clear();
        return reachable(widget, at, &p, &why);
    }, std::chrono::seconds(30));
    EXPECT_TRUE(why.empty()) << why;
    if (why.size())
        return nullptr;
    QWidget *hit = widget->window()->childAt(p);
    *local = hit->mapFrom(widget->window(), p);
    return hit;
}

// A user's tap on the widget (its middle, or a point of it): press and
// release go to the widget the window shows there, and on to its parents
// as far as none takes them, as the window system's clicks do.
inline void tap(QWidget *widget, QPoint at = QPoint(-1, -1))
{
    if (widget && at == QPoint(-1, -1))
        at = widget->rect().center();
    QPoint local;
    QWidget *hit = under(widget, at, &local);
    ASSERT_NE(hit, nullptr);
    QPointer<QWidget> target(hit);
    widgetstest::mousePress(hit, local);
    if (target)
        widgetstest::mouseRelease(target, local);
}

// A user's key: to the widget of the window that has the keyboard, or the
// window itself; shortcuts first, as the window system delivers keys.
inline void press(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The window a user types into is the active one: its shortcuts answer.
    // The test display has no window manager to make it so on request.
    if (!window->isActiveWindow()) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window, 2000))
            QApplication::setActiveWindow(window);
    }
    ASSERT_TRUE(window->isActiveWindow());
    QWidget *focus = window->focusWidget();
    QTest::keyClick(focus && focus->isVisible() ? focus : window, key, modifiers);
}

// The first appearance of the tab screen or a tab: the relay-zone pop-up
// and a guide, when they come, go with a tap each.
inline void passFirstAppearance(QWidget *window)
{
    QPointer<ZoneSelectPopView> zones;
    if (wqtest::waitUntil([&] {
            zones = window->findChild<ZoneSelectPopView *>();
            return zones && zones->isVisible();
        }, std::chrono::seconds(5))) {
        tap(zones->cellAt(1));
        EXPECT_TRUE(wqtest::waitUntil([&] { return !zones || !zones->isVisible(); }));
    }
    QPointer<GuideView> guide;
    if (wqtest::waitUntil([&] {
            guide = window->findChild<GuideView *>();
            return guide && guide->isVisible();
        }, std::chrono::seconds(5))) {
        tap(guide);
        EXPECT_TRUE(wqtest::waitUntil([&] { return !guide || !guide->isVisible(); }));
    }
}

// The alert card up in the window (a question, a notice), not one leaving;
// null when none is.
inline TwoButtonAlertView *alertShown(QWidget *window)
{
    for (TwoButtonAlertView *alert : window->findChildren<TwoButtonAlertView *>())
        if (alert->isVisible() && !alert->isLeaving())
            return alert;
    return nullptr;
}

// The device's row in the tab screen's device list, scrolled into view as a
// user scrolls to it; null (and a failure) when the list never shows one.
inline DeviceInfoTableViewCell_2 *deviceRow(MainTabViewController *tabs, int32_t id)
{
    ServerListViewController *list = tabs->serverListViewController();
    DeviceInfoTableViewCell_2 *cell = nullptr;
    EXPECT_TRUE(wqtest::waitUntil([&] { return (cell = list->cellForDevice(id)) != nullptr; }));
    if (cell)
        list->serverListView()->ensureWidgetVisible(cell);
    return cell;
}

// Types into a field as a user does: a tap on it, then the keys.
inline void type(QWidget *field, const QString &text)
{
    tap(field);
    QTest::keyClicks(field, text);
}

class JourneyTest : public ::testing::TestWithParam<const char *> {
protected:
    // A fixture may change the fleet before it starts (its options, say).
    virtual void configureFleet(sim::FleetConfig &) { }

    void SetUp() override
    {
        // What the first start finds: nothing stored, no account.
        platform::UserDefaults &d = platform::UserDefaults::standard();
        for (const char *key : shelltest::shellKeys())
            d.remove(key);
        for (const QString &version : { MainTabViewController::shortVersionString(), appShortVersionString() })
            for (const char *key : { "devlist", "tabsetting", "tabplayback", "devlistKey", "config", "playback" })
                d.remove(key + version.toStdString());
        d.remove("AppleLanguages");
        d.sync();
        FunctionTools::deleteUUID();
        ASSERT_TRUE(DataBaseManager().CleanLoginInfo());
        CLDDatabaseManager &cloud = CLDDatabaseManager::defaultManager();
        cloud.clearAccessToken();
        cloud.emptyDeviceList();
        cloud.updateTimestamp(std::nullopt);

        // The demo fleet, with its recordings and streams from the sample
        // media, and the client pointed at it.
        setenv("WQSIM_MEDIA_DIR", (wqtest::sourceDir() + "/resources/media").c_str(), 1);
        sim::FleetConfig config;
        std::string error;
        ASSERT_TRUE(sim::FleetConfig::load(wqtest::sourceDir() + "/sim/fleet.json", &config, &error)) << error;
        // LAN answers go to a port of this test's own, so that programs
        // running side by side do not take each other's.
        const uint16_t answerPort = wqtest::freeUdpPort();
        for (sim::PeerSpec &p : config.peers)
            if (p.role == "lan-search")
                p.options["answerPort"] = answerPort;
        configureFleet(config);
        fleetConfig = config;
        savedShell = ShellConfig::current();
        startFleet();

        Presenter::setAnimationsEnabled(false);
        AppExit::setHandler([this](int status) { exitStatus = status; });
        AppExit::resetRequested();
    }

    // The fleet of the config started, and the settings scripts/run writes
    // for it applied, as the demo starts them.
    void startFleet()
    {
        sim::RoleRegistry roles;
        sim::registerFleetRoles(roles);
        fleet = std::make_unique<sim::Fleet>(std::move(roles));
        std::string error;
        ASSERT_TRUE(fleet->start(fleetConfig, &error)) << error;
        ASSERT_TRUE(ClientSettings::apply(wqtest::demoSettingsFor(*fleet), &error)) << error;
        SdkSettings sdk = SdkSettings::current();
        for (const sim::PeerSpec &p : fleetConfig.peers)
            if (p.role == "lan-search")
                sdk.lanAnswerPort = p.options.value("answerPort", sdk.lanAnswerPort);
        SdkSettings::set(sdk);
    }

    // The program's end as main() ends it once its window closed, its
    // settings written.
    void quitProgram()
    {
        delegate->applicationWillTerminate();
        delegate.reset();
        MainTabViewController::attemptDealloc();
        ProgressOverlay::dismiss();
        platform::UserDefaults::standard().sync();
    }

    void TearDown() override
    {
        delegate.reset();
        MainTabViewController::attemptDealloc();
        MainTabViewController::setGuideHook({});
        MainTabViewController::setZonePopupHook({});
        ProgressOverlay::dismiss();
        AppExit::setHandler({});
        Localization::load(QStringLiteral("en"));
        if (fleet)
            fleet->stop();
        SdkSettings::reset();
        ShellConfig::set(savedShell);
    }

    // The program's start as main() makes it, with --demo-devices
    // sim/fleet.json and --language: the first start fills the empty device
    // list, a later one finds it kept.
    void startProgram(const QString &language, bool first = true)
    {
        Localization::load(language);
        DataBaseManager store;
        std::string error;
        const int seeded = DemoDevices::seedIfEmpty(wqtest::sourceDir() + "/sim/fleet.json", store, &error);
        ASSERT_EQ(seeded > 0, first) << error;
        GuideViewController::installAsMainTabGuide();
        installScreenHandoffs();
        MainTabViewController::installZoneSelectPopup();
        MainTabViewController::installCloudServiceScreens();
        delegate = std::make_unique<AppDelegate>();
        delegate->didFinishLaunching();
        delegate->initPush(delegate->_isRecvMsg);
        delegate->applicationDidBecomeActive();
        delegate->followApplicationState();
        delegate->window()->show();
    }

    // From the login screen of a first start to the device list, as a new
    // user gets there: "try out", a zone picked in the relay-zone pop-up,
    // the guide tapped away. The tab screen, or null after a failure.
    MainTabViewController *tryOutPastTheFirstStart()
    {
        MainWindow *window = delegate->window();
        auto *login = qobject_cast<LoginController *>(Presenter::topmost());
        EXPECT_NE(login, nullptr);
        if (!login)
            return nullptr;
        tap(login->tryoutButton());
        MainTabViewController *tabs = MainTabViewController::existingInstance();
        QPointer<ZoneSelectPopView> zones;
        EXPECT_TRUE(wqtest::waitUntil([&] {
            zones = window->findChild<ZoneSelectPopView *>();
            return zones && zones->isVisible();
        }));
        if (!zones)
            return nullptr;
        tap(zones->cellAt(1));
        EXPECT_TRUE(wqtest::waitUntil([&] { return !zones || !zones->isVisible(); }));
        QPointer<GuideView> guide = window->findChild<GuideView *>();
        if (guide) {
            tap(guide);
            EXPECT_TRUE(wqtest::waitUntil([&] { return !guide || !guide->isVisible(); }));
        }
        return tabs;
    }

    // The device list shows the demo fleet's three listed cameras, and only
    // them.
    static bool listsTheFleet(ServerListViewController *list)
    {
        return list->rows().size() == 3 && list->cellForDevice(10001) && list->cellForDevice(10002)
            && list->cellForDevice(10003);
    }

    // The program started in the language, tried out past its first start,
    // and on the device tab once that lists the fleet's cameras: where most
    // journeys begin. The tab screen, or null after a failure.
    MainTabViewController *startAndTryOut(const QString &language)
    {
        using namespace std::chrono_literals;
        startProgram(language);
        MainTabViewController *tabs = tryOutPastTheFirstStart();
        if (!tabs)
            return nullptr;
        ServerListViewController *list = tabs->serverListViewController();
        const bool listed = wqtest::waitUntil([&] { return listsTheFleet(list); }, 30s);
        EXPECT_TRUE(listed) << list->rows().size() << " rows";
        return listed ? tabs : nullptr;
    }

    // Logged out on the tab screen: the More tab's account label, the demo
    // account, and back on the device tab. The tab screen after the login,
    // or null after a failure.
    MainTabViewController *logInAsTheDemoUser(MainTabViewController *tabs)
    {
        using namespace std::chrono_literals;
        tap(tabs->btnTabMore());
        HelpViewController *more = tabs->helpViewController();
        EXPECT_TRUE(wqtest::waitUntil([&] { return more->usernameLabel()->isVisible(); }));
        tap(more->usernameLabel());
        LoginController *login = nullptr;
        EXPECT_TRUE(wqtest::waitUntil([&] { return (login = qobject_cast<LoginController *>(Presenter::topmost())); }));
        if (!login)
            return nullptr;
        login->usernameTextField()->clear();
        type(login->usernameTextField(), QStringLiteral("13800138000"));
        type(login->passwordTextField(), QStringLiteral("demo1234"));
        tap(login->loginButton());
        EXPECT_TRUE(wqtest::waitUntil([&] { return delegate->isUserLogin(); }, 30s));
        tabs = nullptr;
        EXPECT_TRUE(wqtest::waitUntil([&] {
            tabs = MainTabViewController::existingInstance();
            return tabs && Presenter::topmost() == tabs && delegate->viewController() == tabs;
        }, 30s));
        if (!tabs)
            return nullptr;
        tap(tabs->btnTabDevice());
        return tabs;
    }

    std::unique_ptr<sim::Fleet> fleet;
    sim::FleetConfig fleetConfig;
    ShellConfig savedShell;
    std::unique_ptr<AppDelegate> delegate;
    std::optional<int> exitStatus;
};

} // namespace journey
