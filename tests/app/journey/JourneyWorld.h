// The whole program against the demo fleet, for the journey tests: the
// fleet of sim/fleet.json started through the simulator library with every
// demo role, the client's settings pointed at it as scripts/run points them,
// fresh stores, and the program started as main() starts it. Input goes to
// the window at the point where a widget shows, as a user's click does, so a
// widget covered by another cannot be clicked through it.
#pragma once

#include "app/cloud/CLDDatabaseManager.h"
#include "app/shell/AppDelegate.h"
#include "app/screenkit/AppExit.h"
#include "app/settings/AppVersion.h"
#include "app/settings/ClientSettings.h"
#include "app/stores/DataBaseManager.h"
#include "app/shell/DemoDevices.h"
#include "app/shell/GuideView.h"
#include "app/shell/MainTabViewController.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/Presenter.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/more/ZoneSelectPopView.h"
#include "app/widgets/Localization.h"
#include "sim/FleetRoles.h"
#include "sim/Fleet.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/app/widgets/InputEvents.h"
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

// The settings scripts/run writes for the fleet it started: every server
// and port of the fleet, its cloud keys, no help pages.
inline std::string demoSettings(const sim::Fleet &fleet)
{
    nlohmann::json s = nlohmann::json::object();
    std::vector<std::string> alarms;
    for (const sim::PeerInfo &p : fleet.peers()) {
        const std::string hostPort = p.address + ":" + std::to_string(p.port);
        if (p.role == "relay") {
            const nlohmann::json hosts = nlohmann::json::array({ p.address });
            s["relayPort"] = p.port;
            s["panoRelayPort"] = p.port;
            for (const char *key : { "chinaRelayHosts", "chinaFallbacks", "overseasRelayHosts", "overseasFallbacks",
                     "panoRelayHosts" })
                s[key] = hosts;
            s["panoFallback"] = p.address;
            s["zoneHosts"] = std::vector<std::string>(11, p.address);
        } else if (p.role == "relay-online") {
            s["onlineCheckPort"] = p.port;
        } else if (p.role == "dispatch") {
            s["dispatchHost"] = p.address;
            s["dispatchPort"] = p.port;
            s["chinaDispatchFallbacks"] = nlohmann::json::array({ p.address });
            s["overseasDispatchFallbacks"] = nlohmann::json::array({ p.address });
        } else if (p.role == "cloud-api") {
            s["cloudApiBase"] = "http://" + hostPort;
        } else if (p.role == "advert") {
            s["adServer"] = hostPort;
        } else if (p.role == "alarm") {
            alarms.push_back(p.address);
            s["alarmPort"] = p.port;
        } else if (p.role == "preview") {
            s["previewServer"] = p.address;
            s["previewPort"] = p.port;
        }
    }
    if (alarms.size() >= 3) {
        s["alarmServer"] = alarms[0];
        s["alarmRecServer1"] = alarms[1];
        s["alarmRecServer2"] = alarms[2];
    }
    s["cloudApiKey"] = "demokey123";
    s["cloudPasswordKey"] = "2468135790246813";
    s["helpPageBase"] = "http://127.0.0.1:9";
    return s.dump();
}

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
        sim::RoleRegistry roles;
        sim::registerFleetRoles(roles);
        fleet = std::make_unique<sim::Fleet>(std::move(roles));
        configureFleet(config);
        ASSERT_TRUE(fleet->start(config, &error)) << error;
        savedShell = ShellConfig::current();
        ASSERT_TRUE(ClientSettings::apply(demoSettings(*fleet), &error)) << error;

        Presenter::setAnimationsEnabled(false);
        AppExit::setHandler([this](int status) { exitStatus = status; });
        AppExit::resetRequested();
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
    // sim/fleet.json and --language.
    void startProgram(const QString &language)
    {
        Localization::load(language);
        DataBaseManager store;
        std::string error;
        ASSERT_GT(DemoDevices::seedIfEmpty(wqtest::sourceDir() + "/sim/fleet.json", store, &error), 0) << error;
        GuideViewController::installAsMainTabGuide();
        MainTabViewController::installZoneSelectPopup();
        delegate = std::make_unique<AppDelegate>();
        delegate->didFinishLaunching();
        delegate->initPush(delegate->_isRecvMsg);
        delegate->applicationDidBecomeActive();
        delegate->followApplicationState();
        delegate->window()->show();
    }

    std::unique_ptr<sim::Fleet> fleet;
    ShellConfig savedShell;
    std::unique_ptr<AppDelegate> delegate;
    std::optional<int> exitStatus;
};

} // namespace journey
