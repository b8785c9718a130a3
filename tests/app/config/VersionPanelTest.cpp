// The version and firmware-update panel through the real SDK against the
// simulated camera: the versions shown, the button's title from the
// device's word, a start only while the tab screen holds "2" for the device
// (the camera's log), the check otherwise and after a start, every start
// result with its own alert, and the button hidden for a negative version id.
#include "tests/app/config/ConfigWorld.h"

#include "app/config/VersionInfoView.h"
#include "app/widgets/Localization.h"
#include "app/widgets/UIImageView.h"
#include "platform/NotificationCenter.h"
#include "tests/app/widgets/ShownAlert.h"

using namespace configtest;

namespace {

class VersionPanelTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        camera.model->update([](sim::CameraData &c) {
            c.firmware.appVersion = "V2.3.1";
            c.firmware.kernelVersion = "K3.10";
            c.firmware.hardwareVersion = "H1.2";
            c.firmware.newVersionId = 7;
            c.firmware.newVersion = "V2.4.0";
        });
    }
    VersionInfoView *openPanel()
    {
        config = openSettingsTab();
        if (!config)
            return nullptr;
        click(config->civVersion());
        EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageVersion);
        EXPECT_TRUE(waitForResults(config, ++results));
        return static_cast<VersionInfoView *>(config->panelOf(ConfigViewController::kPageVersion));
    }
    std::string &waiting() { return tabs->deviceShouldUpdate()[std::to_string(kCameraId)]; }
    bool started() const
    {
        const nlohmann::json s = camera.model->snapshot().settings;
        return s.contains("update") && s["update"].value("started", false);
    }
    // Taps the button and waits for its result.
    void tapUpdate(VersionInfoView *panel)
    {
        click(panel->btnVersionUpdate());
        EXPECT_TRUE(waitForResults(config, ++results));
    }

    ConfigViewController *config = nullptr;
    int results = 0;
};

TEST_F(VersionPanelTest, StartsOnlyWhileTheListSaysAnUpdateWaitsAndChecksOtherwise)
{
    VersionInfoView *panel = openPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->lblAppVersion()->text(), QStringLiteral("V2.3.1"));
    EXPECT_EQ(panel->lblKernalVersion()->text(), QStringLiteral("K3.10"));
    EXPECT_EQ(panel->lblHardwareVersion()->text(), QStringLiteral("H1.2"));
    EXPECT_EQ(config->versionInfo()->nServerID, kCameraId);
    ASSERT_TRUE(panel->btnVersionUpdate()->isVisible());
    // The device offers an update, so the title says so...
    EXPECT_EQ(panel->btnVersionUpdate()->currentTitle(), L("btnUpdateDevice"));

    // ... but without "2" in the list's table a tap only checks.
    tapUpdate(panel);
    EXPECT_EQ(camera.seen(127), 1u);
    EXPECT_EQ(camera.seen(128), 0u);
    EXPECT_EQ(lastToast(), L("noticeDeviceNOUpdate"));
    EXPECT_FALSE(config->isActivityShown());

    waiting() = "2";
    tabs->shouldShowDeviceUpdateRedPoint();
    int reloads = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        "reloadServerList", [&](const platform::Notification &) { ++reloads; });
    tapUpdate(panel);
    EXPECT_EQ(camera.seen(128), 1u);
    EXPECT_TRUE(started());
    const auto alert = widgetstest::takeShownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->first, QString());
    EXPECT_EQ(alert->second, L("btnDeviceUpdateStart"));
    EXPECT_EQ(waiting(), "0");
    EXPECT_FALSE(config->civVersion()->imgDeviceUpdate()->isVisible());
    EXPECT_EQ(reloads, 1);

    // A second tap checks again.
    tapUpdate(panel);
    EXPECT_EQ(camera.seen(128), 1u);
    EXPECT_EQ(camera.seen(127), 2u);
    token.remove();

    // Without an update on offer the title asks to check.
    camera.model->update([](sim::CameraData &c) { c.firmware.newVersionId = 0; });
    dismissToasts();
    // A closed card swings out as a picture of itself (the card hidden) and
    // goes once the swing ends (deleted later: no event loop runs the test,
    // so it hands the deletions over itself): the pictures wait for every
    // card to go.
    ASSERT_TRUE(wqtest::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !ModalGate::current() && delegate->window()->findChildren<TwoButtonAlertView *>().isEmpty();
    }));
    for (const char *lang : { "cn", "en" }) {
        configtest::loadLanguage(lang);
        click(config->civVersion());
        ASSERT_TRUE(waitForResults(config, ++results));
        EXPECT_EQ(panel->btnVersionUpdate()->currentTitle(), L("btnUpdateDeviceCheck"));
        wqtest::saveScreenPicture(delegate->window(), std::string("config_version_") + lang);
    }
}

TEST_F(VersionPanelTest, EveryStartResultHasItsOwnAlertAndOnlyAStartCounts)
{
    VersionInfoView *panel = openPanel();
    ASSERT_TRUE(panel);
    // What the camera answers the start with, and the alert it becomes.
    const struct {
        const char *what;
        int32_t reason; // the camera refuses with it; 0 accepts
        QString alert;
    } cases[] = {
        { "no update", 1019, L("noticeDeviceNOUpdate") },
        { "access-point mode", 1020, LWithReason("noticeGetConfigFail", "noticeAPCanNotUpdate") },
        { "bad user (-260)", 1011, LWithReason("noticeGetConfigFail", "noticeNOUser") },
        { "bad password (-259 with its reason)", 1012, LWithReason("noticeGetConfigFail", "noticePWDErr") },
        { "no privilege (-259 with its reason)", 1013, LWithReason("noticeGetConfigFail", "noticeNOPRI") },
        { "device error (-263)", 1018, LWithReason("noticeGetConfigFail", "noticeDeviceError") },
    };
    waiting() = "2";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sim::CommandScript script;
        script.refuse[128] = c.reason;
        camera.commands.setScript(script);
        tapUpdate(panel);
        const auto alert = widgetstest::takeShownAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->second, c.alert);
        EXPECT_EQ(waiting(), "2"); // a failed start changes nothing
        EXPECT_FALSE(started());
    }
    camera.commands.setScript({});
}

TEST(VersionPanelTexts, EachStartCodeReadsAsItsOwnAlert)
{
    Localization::load(QStringLiteral("en"));
    const QString fail = L("noticeGetConfigFail") + L("noticeReasonJoin");
    const struct {
        int32_t code;
        int32_t reason;
        QString text;
    } cases[] = {
        { 256, 0, L("btnDeviceUpdateStart") },
        { 1019, 0, L("noticeDeviceNOUpdate") },
        { 1020, 0, fail + L("noticeAPCanNotUpdate") },
        { 1011, 0, fail + L("noticeNOUser") },
        { 1012, 0, fail + L("noticePWDErr") },
        { 1013, 0, fail + L("noticeNOPRI") },
        { 1014, 0, fail + L("noticeTimeFMTErr") },
        { 1015, 0, fail + L("noticeAPPWDFMTErr") },
        { 1016, 0, fail + L("noticeStationPWDFMTErr") },
        { 1017, 0, fail + L("noticePWDFMTErr") },
        { -257, 0, fail + L("noticeCNNFail") },
        { -259, 1012, fail + L("noticePWDErr") },
        { -259, 0, fail + L("noticeDeviceRefused") },
        { -260, 1011, fail + L("noticeNOUser") },
        { -263, 1018, fail + L("noticeDeviceError") },
        { -101, 0, fail + L("noticeCNNFail") },
        { 0, 0, fail + L("noticeCNNFail") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConfigViewController::updateStartText(c.code, c.reason), c.text) << c.code << " " << c.reason;
}

TEST(VersionPanelButton, ANegativeVersionIdHidesTheButtonAndZeroShowsIt)
{
    VersionInfoView panel;
    panel.resize(320, 500);
    panel.show();
    VersionInfo info;
    info.strAPPVersionName = "V1";
    for (const int32_t id : { -1, 0, 1 }) {
        info.nVersionID = id;
        panel.showVersion(info);
        EXPECT_EQ(panel.btnVersionUpdate()->isVisible(), id >= 0) << id;
        EXPECT_TRUE(panel.versionInfoTableView()->isVisible());
    }
    panel.prepareForRead();
    EXPECT_FALSE(panel.btnVersionUpdate()->isVisible());
    EXPECT_EQ(panel.lblAppVersion()->text(), QStringLiteral("..."));
}

} // namespace
