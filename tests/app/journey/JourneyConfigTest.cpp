// The configuration screen in the whole program, in English and in Chinese:
// "try out", the settings tab with the demo fleet's cameras in its picker,
// another camera picked, its network settings read from the simulated
// camera through the load cycle, and back to the menu; its recording
// settings changed, saved and reopened at once (the card and every row
// still shown). Driven only through the widgets, with taps where they show
// in the window.
#include "app/config/ConfigPanelView.h"
#include "app/config/ConfigViewController.h"
#include "app/config/RecordConfigView.h"
#include "app/config/UIRecordItem.h"
#include "app/widgets/ToggleSwitch.h"
#include "app/widgets/UILabel.h"
#include "app/config/UIConfigItemView.h"
#include "app/devices/ServerListViewController.h"
#include "app/screenkit/PlayBackDeviceTableViewCell.h"
#include "app/shell/WQTabButton.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/UIWQDeviceSelectView.h"
#include "tests/app/journey/JourneyWorld.h"

using namespace std::chrono_literals;

namespace {

using journey::tap;

class JourneyConfig : public journey::JourneyTest { };

TEST_P(JourneyConfig, TheSettingsTabPicksADemoCameraAndReadsItsNetworkSettings)
{
    const QString language = QString::fromLatin1(GetParam());
    MainTabViewController *tabs = startAndTryOut(language);
    ASSERT_NE(tabs, nullptr);
    MainWindow *window = delegate->window();
    // The settings tab lays its own first-use guide over the tabs.
    auto dismissGuide = [&] {
        QPointer<GuideView> guide = window->findChild<GuideView *>();
        if (guide && guide->isVisible()) {
            tap(guide);
            ASSERT_TRUE(wqtest::waitUntil([&] { return !guide || !guide->isVisible(); }));
        }
    };

    // The settings tab: the menu under the picker of the demo cameras.
    tap(tabs->btnTabRemoteSetting());
    ASSERT_EQ(tabs->nItemIndex(), MainTabViewController::kTabConfig);
    dismissGuide();
    ConfigViewController *config = tabs->configViewController();
    ASSERT_TRUE(wqtest::waitUntil([&] { return config->isVisible(); }));
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);
    ASSERT_EQ(config->serverList().size(), 3u);

    // The picker opens; the second camera is picked.
    tap(config->dsvDeviceSelect()->btnAction());
    ASSERT_TRUE(config->isPickerOpen());
    ASSERT_EQ(config->pickerRows().size(), 3u);
    PlayBackDeviceTableViewCell *second = config->pickerRows()[1];
    tap(second, QPoint(40, second->height() / 2));
    EXPECT_FALSE(config->isPickerOpen());
    ASSERT_EQ(config->nServerSelectedIndex(), 1);
    const int32_t picked = config->serverInfo()->nDevID;

    // Its network settings, read from the camera, then back to the menu.
    tap(config->civNetwork()->btnAction());
    ConfigPanelView *panel = config->panelOf(ConfigViewController::kPageNetwork);
    ASSERT_TRUE(panel->isVisible());
    ASSERT_TRUE(wqtest::waitUntil([&] { return config->handledResults() >= 1; }, 30s));
    EXPECT_EQ(config->networkConfig()->nResult, 256);
    EXPECT_EQ(config->networkConfig()->nServerInfoID, picked);
    EXPECT_FALSE(config->isActivityShown());
    wqtest::saveScreenPicture(window, "journey-" + language.toStdString() + "-config-network");
    tap(panel->backButton());
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);
    EXPECT_TRUE(config->civNetwork()->isVisible());
    wqtest::saveScreenPicture(window, "journey-" + language.toStdString() + "-config-menu");

    // Its recording settings: alarm recording switched and saved, then the
    // panel opened again at once shows the saved settings with the card
    // and every row, from the record the save left (no second read).
    int results = config->handledResults();
    tap(config->civRecord()->btnAction());
    RecordConfigView *record = config->recordPanel();
    ASSERT_TRUE(wqtest::waitUntil([&] { return config->handledResults() > results; }, 30s));
    ASSERT_TRUE(record->isVisible());
    const auto showsTheCardAndEveryRow = [&] {
        EXPECT_FALSE(record->lblDiskSize()->text().contains(L("lblNoSDCard"))) << record->lblDiskSize()->text().toStdString();
        EXPECT_FALSE(record->lblDiskRemainSize()->text().isEmpty());
        EXPECT_TRUE(record->btnFormatSDCard()->isVisible());
        EXPECT_TRUE(record->riAudioEnalbe()->isVisible());
        EXPECT_TRUE(record->riFrameSize()->isVisible());
        EXPECT_NE(record->riFrameSize()->nSelectIndex(), UIRecordItem::kSelectNone);
    };
    showsTheCardAndEveryRow();
    const bool alarmRecording = record->riAlarmRecord()->isOn();
    tap(record->riAlarmRecord()->btnSwitchButton());
    results = config->handledResults();
    tap(record->btnRecordSave());
    ASSERT_TRUE(wqtest::waitUntil([&] { return config->handledResults() > results; }, 30s));
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);
    results = config->handledResults();
    tap(config->civRecord()->btnAction());
    ASSERT_TRUE(wqtest::waitUntil([&] { return config->handledResults() > results; }, 30s));
    EXPECT_EQ(config->recordConfig()->nResult, 260) << "read again instead of reused";
    EXPECT_EQ(record->riAlarmRecord()->isOn(), !alarmRecording);
    showsTheCardAndEveryRow();
    wqtest::saveScreenPicture(window, "journey-" + language.toStdString() + "-config-record-reopened");
    tap(record->backButton());
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);
}

INSTANTIATE_TEST_SUITE_P(Languages, JourneyConfig, ::testing::Values("en", "cn"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
