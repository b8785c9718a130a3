// The alarm and prompt page in the whole program, in English and in
// Chinese: the settings tab, the demo's "Hall fisheye" camera picked, its
// alarm page read, the schedule's custom-times list closed and opened, the
// alarm-area editor opened over the camera's live picture (on the panorama
// player, as for every fisheye camera), a cell marked
// and saved, the page saved (the camera then holds the cell), and the
// wireless sensor manager opened, a learned sensor added and deleted at
// once, and the manager closed. Driven only through the
// widgets, with taps where they show in the window.
#include "app/screenkit/AlarmAreaModel.h"
#include "app/alarmlist/AlarmAreaView.h"
#include "app/alarmlist/AlarmDeviceCells.h"
#include "app/alarmlist/AlarmDeviceManagerViewController.h"
#include "app/alarmlist/alarmAreaContainer.h"
#include "app/config/AlarmAndPromptView.h"
#include "app/config/AlarmMenuItem.h"
#include "app/config/ConfigViewController.h"
#include "app/config/UIAlarmAndPromtItem.h"
#include "app/config/UIConfigItemView.h"
#include "app/config/vSetAlarmTime.h"
#include "app/devices/ServerListViewController.h"
#include "app/screenkit/PlayBackDeviceTableViewCell.h"
#include "app/shell/WQTabButton.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/UIWQDeviceSelectView.h"
#include "tests/app/journey/JourneyConfigSteps.h"

#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/pano/WQPanoPlayer.h"

#include <QScrollArea>
#include <QScrollBar>

using namespace std::chrono_literals;

namespace {

using journey::tap;

constexpr int32_t kHallFisheye = 10002;

class JourneyAlarmPanel : public journey::JourneyTest { };

TEST_P(JourneyAlarmPanel, TheSettingsTabReachesTheAlarmPageItsScheduleTheAreaEditorAndTheSensors)
{
    const QString language = QString::fromLatin1(GetParam());
    const std::string lang = language.toStdString();
    MainTabViewController *tabs = startAndTryOut(language);
    ASSERT_NE(tabs, nullptr);
    MainWindow *window = delegate->window();

    ConfigViewController *config = journey::openSettingsTab(tabs);
    ASSERT_NE(config, nullptr);

    // "Hall fisheye" picked in the picker.
    ASSERT_TRUE(journey::pickDevice(config, kHallFisheye));

    // The alarm page, read from the camera.
    ASSERT_TRUE(journey::readAlarmPage(config));
    AlarmAndPromptView *panel = config->alarmAndPromptPanel();
    ASSERT_TRUE(panel->isVisible());
    ASSERT_TRUE(panel->alarmAndPromptTableView()->isVisible());
    EXPECT_TRUE(panel->aiAlarmMainSwitch()->isOn());

    // The schedule's list of ranges closes and opens again.
    vSetAlarmTime *schedule = panel->AlarmTimeView();
    ASSERT_TRUE(schedule->isExpand());
    tap(schedule->btnTimes());
    EXPECT_FALSE(schedule->isExpand());
    tap(schedule->btnTimes());
    EXPECT_TRUE(schedule->isExpand());
    ASSERT_EQ(schedule->cells().size(), 1u);
    wqtest::saveScreenPicture(window, "journey-" + lang + "-alarm-page");

    // The area editor over the live picture: the first cell marked, saved.
    tap(panel->btnArea());
    ASSERT_TRUE(wqtest::waitUntil([&] { return config->alarmAreaEditor() != nullptr; }, 30s));
    QPointer<alarmAreaContainer> editor = qobject_cast<alarmAreaContainer *>(config->alarmAreaEditor());
    ASSERT_TRUE(wqtest::waitUntil([&] { return editor->isPreviewStarted(); }, 10s));
    ASSERT_TRUE(editor->isPanoPlayer());
    ASSERT_TRUE(wqtest::waitUntil([&] { return editor->panoplayer()->isShotcutEnable(); }, 30s));
    AlarmAreaView *grid = editor->alarmAreaView();
    ASSERT_EQ(grid->cellCount(), 24);
    ASSERT_FALSE(grid->isMarked(0));
    tap(grid, grid->cellFrame(0).center().toPoint());
    EXPECT_TRUE(grid->isMarked(0));
    wqtest::saveScreenPicture(window, "journey-" + lang + "-alarm-area");
    tap(editor->btnSave());
    ASSERT_TRUE(wqtest::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !editor;
    }));
    EXPECT_EQ(AppDelegate::storedAlarmArea()->alarmArray.value(0), QStringLiteral("1"));

    // The page's save, scrolled to as a user would.
    QScrollArea *table = panel->alarmAndPromptTableView();
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    const int results = config->handledResults();
    tap(panel->btnAlarmAndPromptSave());
    ASSERT_TRUE(wqtest::waitUntil([&] { return config->handledResults() > results; }, 30s));
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);

    // Read again: the camera holds the marked cell; the sensor manager opens.
    ASSERT_TRUE(journey::readAlarmPage(config));
    EXPECT_EQ(AppDelegate::storedAlarmArea()->alarmArray.value(0), QStringLiteral("1"));
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    ASSERT_TRUE(panel->btnAlarmDeviceManage()->isVisible());
    tap(panel->btnAlarmDeviceManage());
    auto *sensors = qobject_cast<AlarmDeviceManagerViewController *>(config->alarmDeviceViewController());
    ASSERT_NE(sensors, nullptr);
    ASSERT_TRUE(wqtest::waitUntil([&] { return sensors->deliveredResults() > 0; }, 30s));
    EXPECT_EQ(sensors->alarmDeviceList().size(), 2u);
    wqtest::saveScreenPicture(window, "journey-" + lang + "-alarm-sensors");

    // The camera learns the sensor it hears; it is added, then opened from
    // the list and deleted at once.
    RowTable *listed = sensors->tbvAlarmDeviceList();
    ASSERT_EQ(listed->rowCount(), 3);
    int delivered = sensors->deliveredResults();
    tap(listed->rowAt(2));
    ASSERT_TRUE(wqtest::waitUntil([&] { return sensors->deliveredResults() > delivered; }, 30s));
    ASSERT_EQ(sensors->tbvNewAlarmDeviceList()->rowCount(), 1);
    tap(qobject_cast<AlarmDeviceNewTableViewCell *>(sensors->tbvNewAlarmDeviceList()->rowAt(0))->btnConfig());
    ASSERT_EQ(sensors->frontPage(), sensors->vModifyDeviceView());
    journey::type(sensors->tfName(), QStringLiteral("Garage"));
    delivered = sensors->deliveredResults();
    tap(sensors->btnAddEnsure());
    // The add's answer and the list read again.
    ASSERT_TRUE(wqtest::waitUntil([&] { return sensors->deliveredResults() >= delivered + 2; }, 30s));
    ASSERT_EQ(sensors->alarmDeviceList().size(), 3u);
    EXPECT_GE(sensors->alarmDeviceList()[2].nID, 0);
    ASSERT_EQ(listed->rowCount(), 4);
    wqtest::saveScreenPicture(window, "journey-" + lang + "-alarm-sensor-added");
    tap(listed->rowAt(2));
    ASSERT_EQ(sensors->frontPage(), sensors->vModifyDeviceView());
    delivered = sensors->deliveredResults();
    tap(sensors->btnDeleteEnsure());
    ASSERT_TRUE(wqtest::waitUntil([&] { return sensors->deliveredResults() > delivered; }, 30s));
    EXPECT_EQ(sensors->frontPage(), sensors->vAlarmDeviceListView());
    EXPECT_EQ(sensors->alarmDeviceList().size(), 2u);
    tap(sensors->btnBack());
    EXPECT_TRUE(wqtest::waitUntil([&] { return !sensors->isVisible(); }));
    EXPECT_TRUE(panel->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Languages, JourneyAlarmPanel, ::testing::Values("en", "cn"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
