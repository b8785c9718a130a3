// The network and Wi-Fi panel through the real SDK against the simulated
// camera: the two layouts by the device's application version, the password
// rule, one role per request and nothing sent for unchanged values, the
// stored record following a role switch, the Wi-Fi list's icons, a list
// landing after the station box was cleared, and the relay question.
#include "app/config/NetworkConfigView.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/UILabel.h"
#include "sim/Behaviour.h"
#include "sim/NetworkScenario.h"
#include "tests/app/config/ConfigWorld.h"
#include "tests/app/widgets/ShownAlert.h"

#include <QLineEdit>
#include <QScrollArea>

using namespace configtest;

namespace {

class NetworkPanelTest : public ConfigTest {
protected:
    // The settings tab with the camera at that application version (and in
    // that mode), then the network panel with its read done.
    bool open(int32_t appVersion, int32_t wifiMode = NetworkConfigView::kModeStation)
    {
        camera.model->update([&](sim::CameraData &c) {
            sim::setNetworkAppVersion(c, appVersion);
            sim::setNetworkRoles(c, wifiMode, "Cam-AP", "ap-secret", "Home", "home-secret");
        });
        config = openSettingsTab();
        if (!config)
            return false;
        return reopen();
    }
    bool reopen()
    {
        click(config->civNetwork());
        panel = static_cast<NetworkConfigView *>(config->panelOf(ConfigViewController::kPageNetwork));
        return panel->isVisible() && waitForResults(config, ++results);
    }
    // Saves and waits for the write's end (a short-cut ends at once).
    bool save()
    {
        click(panel->btnNetSave());
        return waitForResults(config, ++results);
    }
    nlohmann::json network() const { return camera.model->setting("network"); }
    bool waitForRows(size_t n)
    {
        return wqtest::waitUntil([&] { return panel->wifiRows().size() == n && !panel->btnWifiFresh()->isHidden(); });
    }

    ConfigViewController *config = nullptr;
    NetworkConfigView *panel = nullptr;
    int results = 0;
};

} // namespace

TEST_F(NetworkPanelTest, OlderDevicesTickRolesIndependentlyNewerOnesAsARadioPair)
{
    ASSERT_TRUE(open(0));
    // Titled as every panel is: "Version (Front door)".
    EXPECT_EQ(panel->lblTitle()->text(), L("lblNetSetting") + QStringLiteral(" (Front door)"));
    EXPECT_EQ(panel->nDeviceAppVersion(), 0);
    // An older device opens with both boxes clear, the station's fields shown.
    EXPECT_FALSE(panel->bAPChecked());
    EXPECT_FALSE(panel->bStationChecked());
    EXPECT_TRUE(panel->tfStationName()->isVisible());
    EXPECT_EQ(panel->tfStationName()->text(), QStringLiteral("Home"));
    EXPECT_FALSE(panel->wifiListView()->isVisible());
    click(panel->btnCheckBoxAP());
    click(panel->btnCheckBoxStation());
    EXPECT_TRUE(panel->bAPChecked());
    EXPECT_TRUE(panel->bStationChecked());
    EXPECT_EQ(imageNameOf(panel->btnCheckBoxAP()), QStringLiteral("net_checked.png"));
    EXPECT_TRUE(panel->wifiListView()->isVisible());
    click(panel->btnCheckBoxAP());
    EXPECT_FALSE(panel->bAPChecked());
    EXPECT_TRUE(panel->bStationChecked());
    EXPECT_EQ(imageNameOf(panel->btnCheckBoxAP()), QStringLiteral("net_uncheck.png"));
    click(panel->backButton());

    // A newer device in station mode: one box, switching like a radio.
    camera.model->update([](sim::CameraData &c) { sim::setNetworkAppVersion(c, 1); });
    clock.advance(31);
    ASSERT_TRUE(reopen());
    EXPECT_EQ(panel->nDeviceAppVersion(), 1);
    EXPECT_FALSE(panel->bAPChecked());
    EXPECT_TRUE(panel->bStationChecked());
    EXPECT_EQ(panel->lblWifiMode()->text(), L("lblNetModeStation"));
    click(panel->btnCheckBoxAP());
    EXPECT_TRUE(panel->bAPChecked());
    EXPECT_FALSE(panel->bStationChecked());
    EXPECT_TRUE(panel->tfAPName()->isVisible());
    EXPECT_EQ(panel->tfAPName()->text(), QStringLiteral("Cam-AP"));
    EXPECT_FALSE(panel->wifiListView()->isVisible());
    click(panel->btnCheckBoxAP()); // ticked already: nothing changes
    EXPECT_TRUE(panel->bAPChecked());
    // Ticking the station again discards the unsaved station edits.
    panel->tfStationName()->setText(QStringLiteral("edited"));
    click(panel->btnCheckBoxStation());
    EXPECT_TRUE(panel->bStationChecked());
    EXPECT_FALSE(panel->bAPChecked());
    EXPECT_EQ(panel->tfStationName()->text(), QStringLiteral("Home"));

    // The eye masks and shows both passwords, and keeps its state.
    EXPECT_EQ(panel->tfStationPassword()->echoMode(), QLineEdit::Password);
    click(panel->btnWifiHidenPwd());
    EXPECT_EQ(panel->tfStationPassword()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(panel->tfAPPassword()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(imageNameOf(panel->btnWifiHidenPwd()), QStringLiteral("btn_visible.png"));
    click(panel->backButton());
    ASSERT_TRUE(reopen());
    EXPECT_FALSE(panel->isHidenPwd());
    EXPECT_EQ(panel->tfStationPassword()->echoMode(), QLineEdit::Normal);
}

TEST_F(NetworkPanelTest, PasswordsAreEmptyOrOfEightCharactersOrMore)
{
    ASSERT_TRUE(open(1));
    struct Case {
        const char *password;
        bool sent;
    } cases[] = { { "1234567", false }, { "12345678", true }, { "", true } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.password);
        const size_t writes = camera.seen(120);
        panel->tfStationPassword()->setText(QString::fromLatin1(c.password));
        click(panel->btnNetSave());
        if (!c.sent) {
            const auto alert = widgetstest::takeShownAlert();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->first, L("noticeStationPWDFMTErr"));
            EXPECT_EQ(camera.seen(120), writes);
            EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageNetwork);
            continue;
        }
        ASSERT_TRUE(waitForResults(config, ++results));
        EXPECT_EQ(camera.seen(120), writes + 1);
        EXPECT_EQ(network()["stationPassword"], c.password);
        const auto alert = widgetstest::takeShownAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->first, L("noticeMsgNetsettingSucceed"));
        EXPECT_TRUE(alert->second.isEmpty());
        EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);
        ASSERT_TRUE(reopen()); // within 30 s: the stored record
    }
    // An empty access-point name is refused before anything is sent.
    click(panel->btnCheckBoxAP());
    panel->tfAPName()->clear();
    click(panel->btnNetSave());
    const auto alert = widgetstest::takeShownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->first, L("noticeMsgApNameIsNULL"));
}

TEST_F(NetworkPanelTest, AnOlderDeviceGetsOnlyTheChangedRoleAndNothingWhenNothingChanged)
{
    ASSERT_TRUE(open(0, NetworkConfigView::kModeAP));
    click(panel->btnCheckBoxAP());
    click(panel->btnCheckBoxStation());
    ASSERT_TRUE(save());
    EXPECT_EQ(camera.seen(120), 0u);
    auto alert = widgetstest::takeShownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->first, L("noticeMsgNetsettingSucceed"));
    EXPECT_EQ(alert->second, L("noticeMsgChangeMode"));

    // Only the station changed: one request, carrying the station role.
    ASSERT_TRUE(reopen());
    click(panel->btnCheckBoxAP());
    click(panel->btnCheckBoxStation());
    panel->tfStationName()->setText(QStringLiteral("Office"));
    ASSERT_TRUE(save());
    EXPECT_EQ(camera.seen(120), 1u);
    EXPECT_EQ(network()["stationName"], "Office");
    EXPECT_EQ(network()["apName"], "Cam-AP");
    EXPECT_EQ(network()["wifiMode"], NetworkConfigView::kModeStation);
    EXPECT_EQ(config->networkConfig()->nWifiMode, NetworkConfigView::kModeStation);
    ASSERT_TRUE(widgetstest::takeShownAlert());

    // Both changed: one request per role, the access point first.
    ASSERT_TRUE(reopen());
    click(panel->btnCheckBoxAP());
    click(panel->btnCheckBoxStation());
    panel->tfAPName()->setText(QStringLiteral("Cam-AP-2"));
    panel->tfStationName()->setText(QStringLiteral("Lab"));
    ASSERT_TRUE(save());
    EXPECT_EQ(camera.seen(120), 3u);
    EXPECT_EQ(network()["apName"], "Cam-AP-2");
    EXPECT_EQ(network()["stationName"], "Lab");
    EXPECT_EQ(config->networkConfig()->strAPName, std::optional<std::string>("Cam-AP-2"));
    EXPECT_EQ(config->networkConfig()->strStationName, std::optional<std::string>("Lab"));
    ASSERT_TRUE(widgetstest::takeShownAlert());
}

TEST_F(NetworkPanelTest, ARoleSwitchIsWhatAReopenWithinThirtySecondsShows)
{
    ASSERT_TRUE(open(1));
    ASSERT_TRUE(waitForRows(3)); // the station's list comes by itself
    click(panel->btnCheckBoxAP());
    panel->tfAPName()->setText(QStringLiteral("Cam-AP-new"));
    ASSERT_TRUE(save());
    EXPECT_EQ(network()["wifiMode"], NetworkConfigView::kModeAP);
    ASSERT_TRUE(widgetstest::takeShownAlert());

    const size_t reads = camera.seen(111);
    clock.advance(20);
    ASSERT_TRUE(reopen());
    EXPECT_EQ(camera.seen(111), reads); // the stored record, not the device
    EXPECT_EQ(config->networkConfig()->nResult, 260);
    EXPECT_EQ(panel->lblWifiMode()->text(), L("lblNetModeAP"));
    EXPECT_TRUE(panel->bAPChecked());
    EXPECT_FALSE(panel->bStationChecked());
    EXPECT_EQ(panel->tfAPName()->text(), QStringLiteral("Cam-AP-new"));

    // Unchanged values of the current role: success, nothing sent.
    const size_t writes = camera.seen(120);
    ASSERT_TRUE(save());
    EXPECT_EQ(camera.seen(120), writes);
    ASSERT_TRUE(widgetstest::takeShownAlert());
}

TEST_F(NetworkPanelTest, SignalLevelsAndFlagsChooseTheIconsAndWhatATapAsks)
{
    const int32_t levels[] = { -55, -56, -70, -71, -80, -81, -100, -101 };
    const int icons[] = { 4, 3, 3, 2, 2, 1, 1, 0 };
    camera.model->update([&](sim::CameraData &c) {
        std::vector<sim::ScriptedWifi> list;
        for (size_t i = 0; i < std::size(levels); ++i)
            list.push_back({ "net" + std::to_string(i), levels[i], int32_t(i % 3) });
        sim::setWifiList(c, list);
    });
    ASSERT_TRUE(open(1));
    ASSERT_TRUE(waitForRows(std::size(levels)));
    for (size_t i = 0; i < std::size(levels); ++i) {
        SCOPED_TRACE(levels[i]);
        EXPECT_EQ(NetworkConfigView::signalLevel(levels[i]), icons[i]);
        const auto *icon = panel->wifiRows()[i]->findChild<QWidget *>(QStringLiteral("wifiSignal"));
        ASSERT_TRUE(icon);
        // Flag 1 alone shows the lock.
        const QString lock = i % 3 == 1 ? QStringLiteral("lock") : QStringLiteral("unlock");
        EXPECT_EQ(imageNameOf(icon), QStringLiteral("wifi_%1_%2.png").arg(lock).arg(icons[i]));
    }
    wqtest::saveScreenPicture(delegate->window(), "config_network_list_en");

    // Flag 2: unlocked icon, but a password is asked for.
    click(panel->wifiRows()[2]);
    EXPECT_EQ(panel->tfStationName()->text(), QStringLiteral("net2"));
    EXPECT_TRUE(panel->tfStationPassword()->isVisible());
    EXPECT_TRUE(panel->tfStationPassword()->text().isEmpty());
    EXPECT_FALSE(panel->lblWifiSecureTypeOpen()->isVisible());
    // Flag 0: an open network; the password gives way to the open line.
    panel->tfStationPassword()->setText(QStringLiteral("typed-before"));
    click(panel->wifiRows()[0]);
    EXPECT_TRUE(panel->lblWifiSecureTypeOpen()->isVisible());
    EXPECT_FALSE(panel->tfStationPassword()->isVisible());
    EXPECT_TRUE(panel->tfStationPassword()->text().isEmpty());

    // The same panel in Chinese.
    configtest::loadLanguage("cn");
    click(panel->backButton());
    ASSERT_TRUE(reopen());
    ASSERT_TRUE(waitForRows(std::size(levels)));
    wqtest::saveScreenPicture(delegate->window(), "config_network_list_cn");
    Localization::load(QStringLiteral("en"));
}

TEST_F(NetworkPanelTest, AListLandingAfterTheStationBoxWasClearedIsDropped)
{
    ASSERT_TRUE(open(0));
    // The list answers slowly; the box is cleared while it travels.
    sim::Behaviour slow;
    slow.writeDelay = std::chrono::milliseconds(300);
    camera.server.setBehaviour(slow);
    click(panel->btnCheckBoxStation());
    ASSERT_TRUE(wqtest::waitUntil([&] { return camera.seen(110) == 1; }));
    EXPECT_FALSE(panel->btnWifiFresh()->isVisible());
    click(panel->btnCheckBoxStation());
    EXPECT_FALSE(panel->wifiListView()->isVisible());
    // The camera has sent the whole list; the list's result must not show
    // (a bounded wait for what must not happen).
    ASSERT_TRUE(wqtest::waitUntil([&] { return camera.server.openConnections() == 0; }));
    EXPECT_FALSE(wqtest::waitUntil([&] { return !panel->wifiRows().empty(); }, std::chrono::seconds(1)));
    EXPECT_TRUE(panel->wifiDeviceList().empty());

    // Ticked again, the list comes and shows.
    camera.server.setBehaviour(sim::Behaviour::normal());
    click(panel->btnCheckBoxStation());
    ASSERT_TRUE(waitForRows(3));
    EXPECT_EQ(panel->lblWifiList()->text(), L("lblNetWifiList"));
}

TEST_F(NetworkPanelTest, ARelayDeviceAsksFirstAndNoLeavesSaveUsable)
{
    ASSERT_TRUE(open(1));
    config->serverInfo()->isMRMode = true;
    panel->tfStationName()->setText(QStringLiteral("Relay-net"));
    click(panel->btnNetSave());
    TwoButtonAlertView *question = widgetstest::shownAlert();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->alertContentLabel()->text(), L("noticeWANSettingAlarm"));
    EXPECT_EQ(question->leftBtn()->currentTitle(), L("btnYES"));
    EXPECT_FALSE(panel->btnNetSave()->isEnabled());
    question->rightBtnClicked(); // NO
    EXPECT_TRUE(panel->btnNetSave()->isEnabled());
    EXPECT_EQ(camera.seen(120), 0u);

    ASSERT_TRUE(wqtest::waitUntil([] { return !widgetstest::shownAlert(); }));
    click(panel->btnNetSave());
    question = widgetstest::shownAlert();
    ASSERT_TRUE(question);
    question->leftBtnClicked(); // YES
    ASSERT_TRUE(waitForResults(config, ++results));
    EXPECT_EQ(camera.seen(120), 1u);
    EXPECT_EQ(network()["stationName"], "Relay-net");
    ASSERT_TRUE(wqtest::waitUntil([] {
        TwoButtonAlertView *a = widgetstest::shownAlert();
        return a && a->alertTitleLabel()->text() == L("noticeMsgNetsettingSucceed");
    }));
}

TEST_F(NetworkPanelTest, APictureOfEachLayoutInBothLanguages)
{
    ASSERT_TRUE(open(0));
    click(panel->btnCheckBoxAP());
    for (const char *lang : { "en", "cn" }) {
        configtest::loadLanguage(lang);
        click(panel->backButton());
        ASSERT_TRUE(reopen());
        click(panel->btnCheckBoxAP());
        QCoreApplication::processEvents();
        wqtest::saveScreenPicture(delegate->window(), std::string("config_network_older_") + lang);
    }
    Localization::load(QStringLiteral("en"));
}
