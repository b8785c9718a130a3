// The alarm and prompt panel through the real SDK against a simulated camera
// that also streams: the reading (motion follows the main switch), the save
// and what the camera then holds, the armed state in the local store (read
// back with sqlite3), the schedule (all day, ranges, the tap cycle, refusals),
// the sensor manager, and the alarm-area editor (one editor for two quick
// taps, also when their workers start in the other order; the grid's cells
// on the phone's screen, slides, select all, save and back). Pictures of the
// page, the schedule and the editor over a live picture in English and
// Chinese.
#include "tests/app/config/ConfigWorld.h"

#include "app/screenkit/AlarmAreaModel.h"
#include "app/alarmlist/AlarmAreaView.h"
#include "app/alarmlist/AlarmDeviceManagerViewController.h"
#include "app/alarmlist/alarmAreaContainer.h"
#include "app/config/AlarmAndPromptView.h"
#include "app/config/AlarmMenuItem.h"
#include "app/config/UIAlarmAndPromtItem.h"
#include "app/config/alarmSettingCell.h"
#include "app/config/vSetAlarmTime.h"
#include "app/screenkit/Presenter.h"
#include "app/widgets/DatePickerView.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ToggleSwitch.h"
#include "app/widgets/UIDatePicker.h"
#include "app/widgets/UIImageView.h"
#include "platform/Dispatch.h"
#include "tests/app/live/LiveWorld.h"
#include "tests/app/widgets/ShownAlert.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/player/WQMediaPlayer.h"

#include <QMouseEvent>
#include <QProcess>

#include <atomic>
#include <thread>

using namespace configtest;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

json alarmState(bool main, bool motion, int ioMode, json ranges = json::array(), int rows = 2, int columns = 3)
{
    json cells = json::array();
    for (int i = 0; i < rows * columns; ++i)
        cells.push_back(i % 2);
    return { { "sound", true }, { "soundMain", true }, { "alarmAudio", false }, { "language", 1100 },
        { "external", true }, { "ioMode", ioMode }, { "alarmCtrl", true }, { "main", main }, { "motion", motion },
        { "pir", true }, { "smoke", false }, { "area", true }, { "slots", ranges }, { "rows", rows },
        { "columns", columns }, { "cells", cells }, { "armed", main } };
}

json range(bool on, int fromHour, int toHour)
{
    return json::array({ on ? 1 : 0, fromHour, 0, 0, toHour, 0, 0 });
}

// The entry's stored armed value, read by the sqlite3 program.
QString storedArmed(int32_t id)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"),
        { QString::fromStdString(DataBaseManager().dataFilePath()),
            QStringLiteral("select is_alarm_on from device_info where dev_id=%1").arg(id) });
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

void press(QWidget *w, QPointF at, QEvent::Type type)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Pictures of the window in English and in Chinese; relayout puts the
// language's texts on the views.
void savePictures(QWidget *window, const std::string &name, const std::function<void()> &relayout,
    const wqtest::TextRules &rules = {})
{
    for (const char *lang : { "en", "cn" }) {
        configtest::loadLanguage(lang);
        relayout();
        QCoreApplication::processEvents();
        wqtest::saveScreenPicture(window, "config_" + name + "_" + lang, rules);
    }
    Localization::load(QStringLiteral("en"));
}

class AlarmPanelTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        // The panel's camera streams as well: the entry points at it.
        ASSERT_TRUE(DataBaseManager().CleanLoginInfo());
        ASSERT_TRUE(DataBaseManager().addLoginInfo(*live.device()));
    }
    void TearDown() override
    {
        for (alarmAreaContainer *e : delegate->window()->findChildren<alarmAreaContainer *>())
            delete e;
        ConfigTest::TearDown();
    }

    // The settings tab, then the alarm page once its reading came.
    ConfigViewController *openAlarmPage(json state)
    {
        live.model->setSetting("alarm", std::move(state));
        ConfigViewController *config = openSettingsTab();
        if (!config)
            return nullptr;
        const int before = config->handledResults();
        click(config->civAlarmAndPromts());
        EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageAlarmAndPrompt);
        EXPECT_TRUE(waitForResults(config, before + 1));
        panel = config->alarmAndPromptPanel();
        return config;
    }
    // Saves the page and waits for the camera's answer.
    void save(ConfigViewController *config)
    {
        const int before = config->handledResults();
        click(panel->btnAlarmAndPromptSave());
        ASSERT_TRUE(waitForResults(config, before + 1));
        EXPECT_EQ(lastToast(), L("noticeSetConfigOK"));
    }
    json cameraAlarm() const { return live.model->setting("alarm"); }
    // Opens the editor from the area entry and waits for its grid.
    alarmAreaContainer *openEditor(ConfigViewController *config)
    {
        click(panel->btnArea()->btnAction());
        EXPECT_TRUE(wqtest::waitUntil([&] { return config->alarmAreaEditor() != nullptr; }, 20s));
        auto *editor = qobject_cast<alarmAreaContainer *>(config->alarmAreaEditor());
        if (editor) {
            EXPECT_TRUE(wqtest::waitUntil([&] { return editor->isPreviewStarted(); }, 10s));
        }
        return editor;
    }

    livetest::Camera live;
    AlarmAndPromptView *panel = nullptr;
};

} // namespace

TEST_F(AlarmPanelTest, MotionFollowsTheMainSwitchAndTheSaveSendsItWithTheArmedStateStored)
{
    ConfigViewController *config = openAlarmPage(alarmState(true, false, 10, json::array({ range(true, 8, 12) })));
    ASSERT_TRUE(config);
    EXPECT_TRUE(panel->alarmAndPromptTableView()->isVisible());
    EXPECT_TRUE(panel->aiAlarmMainSwitch()->isOn());
    EXPECT_TRUE(panel->aiAlarmMotionSwitch()->isOn()); // the camera said off
    EXPECT_TRUE(panel->rowCell(1)->isVisible());
    EXPECT_FALSE(panel->btnAlarmDeviceManage()->isVisible()); // mode 10
    EXPECT_EQ(panel->aiLuangage()->getLanguage(), 1100);
    // The entry held 0: an armed reading stores 20.
    EXPECT_EQ(storedArmed(livetest::kCameraId), QStringLiteral("20"));
    savePictures(delegate->window(), "alarm_page", [&] { config->initSurfacelanguage(); });

    save(config);
    const json a = cameraAlarm();
    EXPECT_TRUE(a["main"].get<bool>());
    EXPECT_TRUE(a["motion"].get<bool>());
    EXPECT_EQ(a["ioMode"].get<int>(), 10); // sent back unchanged
    EXPECT_EQ(a["language"].get<int>(), 1100);
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);
}

TEST_F(AlarmPanelTest, MainSwitchOffHidesTheScheduleTheAreaEntryAsksForItAndTheStoreTurnsTwoIntoOne)
{
    // An entry of the older list: 2 armed, 1 disarmed.
    WQDevice entry = *live.device();
    entry.isAlarmOn = 2;
    ASSERT_TRUE(DataBaseManager().updateAlarmStatu(entry));
    ConfigViewController *config = openAlarmPage(alarmState(true, true, 10));
    ASSERT_TRUE(config);
    EXPECT_EQ(storedArmed(livetest::kCameraId), QStringLiteral("2"));

    click(panel->aiAlarmMainSwitch()->btnSwitchButton());
    EXPECT_FALSE(panel->aiAlarmMainSwitch()->isOn());
    EXPECT_FALSE(panel->aiAlarmMotionSwitch()->isOn());
    EXPECT_FALSE(panel->rowCell(1)->isVisible());
    click(panel->btnArea()->btnAction());
    EXPECT_EQ(lastToast(), L("str_AlarmSwitch"));
    EXPECT_FALSE(config->isActivityShown());
    dismissToasts();

    save(config);
    EXPECT_FALSE(cameraAlarm()["main"].get<bool>());
    EXPECT_FALSE(cameraAlarm()["motion"].get<bool>());
    EXPECT_EQ(storedArmed(livetest::kCameraId), QStringLiteral("1"));
}

TEST_F(AlarmPanelTest, TheSensorButtonIsOfferedForMode315AndOpensTheSensorManagerForTheDevice)
{
    ConfigViewController *config = openAlarmPage(alarmState(true, true, 315));
    ASSERT_TRUE(config);
    ASSERT_TRUE(panel->btnAlarmDeviceManage()->isVisible());
    click(panel->btnAlarmDeviceManage());
    auto *manager = qobject_cast<AlarmDeviceManagerViewController *>(config->alarmDeviceViewController());
    ASSERT_TRUE(manager);
    EXPECT_EQ(Presenter::topmost(), manager);
    ASSERT_TRUE(wqtest::waitUntil([&] { return manager->deliveredResults() > 0; }, 20s));
    EXPECT_TRUE(manager->isVisible());
    manager->onBackClick();
    EXPECT_FALSE(Presenter::isPresented(manager));

    // Mode 10 does not offer it; the save sends the mode back unchanged.
    click(panel->backButton());
    live.model->setSetting("alarm", alarmState(true, true, 10));
    const int before = config->handledResults();
    click(config->civAlarmAndPromts());
    ASSERT_TRUE(waitForResults(config, before + 1));
    EXPECT_FALSE(panel->btnAlarmDeviceManage()->isVisible());
}

TEST_F(AlarmPanelTest, AllDaySendsTheStoredRangesNoneOfThemSelected)
{
    ConfigViewController *config
        = openAlarmPage(alarmState(true, true, 10, json::array({ range(true, 8, 12), range(true, 18, 22) })));
    ASSERT_TRUE(config);
    vSetAlarmTime *schedule = panel->AlarmTimeView();
    EXPECT_FALSE(schedule->isalldayalarm());
    ASSERT_EQ(schedule->cells().size(), 2u);
    click(schedule->btnAllday()->btnAction());
    EXPECT_TRUE(schedule->isalldayalarm());
    EXPECT_EQ(imageNameOf(schedule->btnAllday()->imgFace()), QStringLiteral("btn_setting_checked.png"));
    EXPECT_EQ(panel->alarmViewheight(), 100u); // the list closed
    save(config);
    const json ranges = cameraAlarm()["slots"];
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], range(false, 8, 12));
    EXPECT_EQ(ranges[1], range(false, 18, 22));
}

TEST_F(AlarmPanelTest, RangesAreAddedThroughTwoPickersAtMostThreeNeverEmptyAndDeletedAfterAQuestion)
{
    ConfigViewController *config
        = openAlarmPage(alarmState(true, true, 10, json::array({ range(true, 8, 12), range(false, 18, 22) })));
    ASSERT_TRUE(config);
    vSetAlarmTime *schedule = panel->AlarmTimeView();
    // Adds a range through both pickers; the end picker's time given.
    auto add = [&](QTime begin, QTime end) {
        click(schedule->btnAddAlarmTime()->btnAction());
        ASSERT_TRUE(schedule->picker());
        EXPECT_EQ(schedule->picker()->titleLabel()->text(), L("str_add_start_time"));
        schedule->picker()->datePicker()->setDate(QDateTime(QDate::currentDate(), begin));
        click(schedule->picker()->confirmButton());
        ASSERT_TRUE(wqtest::waitUntil([&] {
            return schedule->picker() && schedule->picker()->titleLabel()->text() == L("str_add_end_time");
        }));
        schedule->picker()->datePicker()->setDate(QDateTime(QDate::currentDate(), end));
        click(schedule->picker()->confirmButton());
        EXPECT_TRUE(wqtest::waitUntil([&] { return !schedule->backGroundView(); }));
    };

    // An end equal to its begin is refused, not turned into a 23-hour range.
    add(QTime(9, 0), QTime(9, 0));
    EXPECT_EQ(lastToast(), L("str_fail_to_set_time"));
    EXPECT_EQ(schedule->dataArr().size(), 2u);
    dismissToasts();

    add(QTime(20, 30), QTime(23, 0));
    ASSERT_EQ(schedule->cells().size(), 3u);
    EXPECT_EQ(schedule->cells()[2]->timeLabel()->text(), QStringLiteral("20:30:00 - 23:00:00"));
    EXPECT_EQ(imageNameOf(schedule->cells()[2]->imgStatu()), QStringLiteral("btn_setting_checked.png"));
    EXPECT_EQ(panel->alarmViewheight(), 100u + 40u + 3u * 40u);
    savePictures(delegate->window(), "alarm_schedule", [&] { config->initSurfacelanguage(); });

    // A fourth is refused.
    click(schedule->btnAddAlarmTime()->btnAction());
    EXPECT_FALSE(schedule->picker());
    auto alert = widgetstest::takeShownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->first, L("str_time_quantity"));

    // Tapping the second row turns it on; deleting the first asks, cancel keeps it.
    QTest::mouseClick(schedule->cells()[1], Qt::LeftButton, {}, QPoint(100, 20));
    EXPECT_EQ(imageNameOf(schedule->cells()[1]->imgStatu()), QStringLiteral("btn_setting_checked.png"));
    click(schedule->cells()[0]->deleButton());
    ASSERT_TRUE(wqtest::waitUntil([] { return widgetstest::shownAlert() != nullptr; }));
    EXPECT_EQ(widgetstest::shownAlert()->alertTitleLabel()->text(), L("str_confirm_deleteAlarmtime"));
    widgetstest::shownAlert()->leftBtnClicked();
    EXPECT_EQ(schedule->dataArr().size(), 3u);
    ASSERT_TRUE(wqtest::waitUntil([] { return widgetstest::shownAlert() == nullptr; }));
    click(schedule->cells()[0]->deleButton());
    ASSERT_TRUE(wqtest::waitUntil([] { return widgetstest::shownAlert() != nullptr; }));
    widgetstest::shownAlert()->rightBtnClicked();
    ASSERT_EQ(schedule->dataArr().size(), 2u);

    save(config);
    const json ranges = cameraAlarm()["slots"];
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], range(true, 18, 22)); // switched on by its tap
    EXPECT_EQ(ranges[1], json::array({ 1, 20, 30, 0, 23, 0, 0 }));
}

TEST_F(AlarmPanelTest, TheCustomTimesRowOpensOnItsFirstTapAfterAllDayThenToggles)
{
    ConfigViewController *config = openAlarmPage(alarmState(true, true, 10, json::array({ range(true, 8, 12) })));
    ASSERT_TRUE(config);
    vSetAlarmTime *schedule = panel->AlarmTimeView();
    click(schedule->btnAllday()->btnAction());
    const bool expected[] = { true, false, true };
    for (bool open : expected) {
        click(schedule->btnTimes()->btnAction());
        EXPECT_FALSE(schedule->isalldayalarm());
        EXPECT_EQ(schedule->isExpand(), open);
        EXPECT_EQ(panel->fields()._isExpand, open);
        EXPECT_EQ(imageNameOf(schedule->btnTimes()->imgViewGO()),
            open ? QStringLiteral("btn_pb_drop_flag_normal.png") : QStringLiteral("icon_go.png"));
        EXPECT_EQ(panel->alarmViewheight(), open ? 180u : 100u);
    }
}

TEST_F(AlarmPanelTest, TwoQuickAreaTapsOpenOneEditor)
{
    ConfigViewController *config = openAlarmPage(alarmState(true, true, 10));
    ASSERT_TRUE(config);
    click(panel->btnArea()->btnAction());
    click(panel->btnArea()->btnAction());
    ASSERT_TRUE(wqtest::waitUntil([&] { return config->alarmAreaEditor() != nullptr; }, 20s));
    // By the time the editor starts its preview the first login, overtaken
    // by the second, has long ended.
    auto *editor = qobject_cast<alarmAreaContainer *>(config->alarmAreaEditor());
    ASSERT_TRUE(wqtest::waitUntil([&] { return editor->isPreviewStarted(); }, 10s));
    EXPECT_EQ(delegate->window()->findChildren<alarmAreaContainer *>().size(), 1);
    EXPECT_FALSE(config->isActivityShown());
}

TEST_F(AlarmPanelTest, TwoQuickAreaTapsWhoseWorkersStartInTheOtherOrderStillOpenTheEditor)
{
    ConfigViewController *config = openAlarmPage(alarmState(true, true, 10));
    ASSERT_TRUE(config);
    // The workers are held, then started in the other order: the second
    // tap's first, the first tap's while the camera still holds the second
    // tap's login.
    std::vector<std::function<void()>> held;
    ConfigViewController::setAreaLoginStarter([&](std::function<void()> work) { held.push_back(std::move(work)); });
    std::atomic<int> loginsRead { 0 };
    std::atomic<bool> release { false };
    sim::CameraLoginScript script = live.login.script();
    script.beforeAnswer = [&] {
        if (loginsRead.fetch_add(1) > 0)
            return;
        const auto bound = std::chrono::steady_clock::now() + 30s;
        while (!release.load() && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(5ms);
    };
    live.login.setScript(script);
    const int results = config->handledResults();
    click(panel->btnArea()->btnAction());
    click(panel->btnArea()->btnAction());
    ConfigViewController::setAreaLoginStarter({});
    ASSERT_EQ(held.size(), 2u);
    std::atomic<bool> secondDone { false };
    std::thread second([&] {
        held[1]();
        secondDone = true;
    });
    ASSERT_TRUE(wqtest::waitUntil([&] { return loginsRead.load() >= 1; }, 20s));
    std::thread(held[0]).join();
    // Had the first tap's worker logged in, the held login is over (ended
    // as overtaken) before the camera answers it.
    if (loginsRead.load() > 1) {
        EXPECT_TRUE(wqtest::waitUntil([&] { return secondDone.load(); }, 30s));
    }
    release = true;
    second.join();
    ASSERT_TRUE(wqtest::waitUntil([&] { return config->alarmAreaEditor() != nullptr; }, 20s))
        << config->handledResults() - results << " results";
    EXPECT_EQ(config->handledResults(), results + 1);
    EXPECT_EQ(loginsRead.load(), 1) << "the overtaken tap's worker logs in to nothing";
    EXPECT_EQ(delegate->window()->findChildren<alarmAreaContainer *>().size(), 1);
    EXPECT_FALSE(config->isActivityShown());
    live.login.setScript({});
}

TEST_F(AlarmPanelTest, AFourBySixGridOnThePhoneScreenSlidesSelectsAllAndReachesTheCameraOnlyWithThePagesSave)
{
    ConfigViewController *config = openAlarmPage(alarmState(true, true, 10, json::array(), 4, 6));
    ASSERT_TRUE(config);
    alarmAreaContainer *editor = openEditor(config);
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->size(), QSize(320, 568));
    EXPECT_FALSE(editor->isPanoPlayer());
    AlarmAreaView *grid = editor->alarmAreaView();
    EXPECT_EQ(editor->player()->height(), 284);
    EXPECT_EQ(grid->cellSize(), QSize(53, 71));
    EXPECT_EQ(grid->cellFrame(6).topLeft(), QPointF(0, 71));
    ASSERT_EQ(grid->cellCount(), 24);
    // The live picture under the grid.
    ASSERT_TRUE(wqtest::waitUntil([&] { return editor->normalplayer()->isShotcutEnable(); }, 20s));
    savePictures(delegate->window(), "alarm_area_editor", [&] { editor->initSurfacelanguage(); });

    // A slide from the first cell into the second and back.
    const bool first = grid->isMarked(0);
    const bool second = grid->isMarked(1);
    press(grid, QPointF(20, 30), QEvent::MouseButtonPress);
    press(grid, QPointF(35, 30), QEvent::MouseMove);
    press(grid, QPointF(80, 30), QEvent::MouseMove);
    press(grid, QPointF(20, 30), QEvent::MouseMove);
    press(grid, QPointF(20, 30), QEvent::MouseButtonRelease);
    EXPECT_EQ(grid->isMarked(0), first);
    EXPECT_NE(grid->isMarked(1), second);
    // A tap toggles once.
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(60, 100));
    EXPECT_NE(grid->isMarked(7), (7 % 2) == 1);

    // Back after select all leaves the stored model as it was.
    const QStringList before = AppDelegate::storedAlarmArea()->alarmArray;
    click(editor->btnSelectAllArea());
    QPointer<alarmAreaContainer> gone(editor);
    click(editor->btnback());
    ASSERT_TRUE(wqtest::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !gone;
    }));
    EXPECT_EQ(AppDelegate::storedAlarmArea()->alarmArray, before);

    // Select all and save: stored, not yet sent; the page's save sends it.
    editor = openEditor(config);
    ASSERT_TRUE(editor);
    click(editor->btnSelectAllArea());
    click(editor->btnSave());
    EXPECT_EQ(AppDelegate::storedAlarmArea()->alarmArray, QStringList(24, QStringLiteral("1")));
    EXPECT_EQ(cameraAlarm()["cells"][1].get<int>(), 1 % 2);
    EXPECT_EQ(cameraAlarm()["cells"][0].get<int>(), 0);
    save(config);
    EXPECT_EQ(cameraAlarm()["cells"], json(std::vector<int>(24, 1)));
}

TEST_F(AlarmPanelTest, AreaEntriesWithoutALoginSayWhyAndTheOverlayNeverStaysUp)
{
    ConfigViewController *config = openAlarmPage(alarmState(true, true, 10));
    ASSERT_TRUE(config);
    // A wrong password is answered with the login alert.
    config->serverInfo()->strPassword = "wrong";
    const int before = config->handledResults();
    click(panel->btnArea()->btnAction());
    ASSERT_TRUE(waitForResults(config, before + 1));
    EXPECT_FALSE(config->isActivityShown());
    EXPECT_FALSE(config->alarmAreaEditor());
    auto alert = widgetstest::takeShownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->first, L("noticeTitleLoginFail"));
    EXPECT_FALSE(alert->second.isEmpty());

    // An entry reached only through its stored relay: no login, a notice.
    config->serverInfo()->nAddType = AddType::RelayOnly;
    click(panel->btnArea()->btnAction());
    EXPECT_FALSE(config->isActivityShown());
    EXPECT_EQ(lastToast(), L("str_alarm_area_no_login"));
}

TEST(AlarmPanelRules, ArmedValuesAndAreaLoginAlerts)
{
    struct Armed {
        int32_t held;
        bool on;
        int32_t stored;
    };
    for (const Armed &c : { Armed { 0, true, 20 }, Armed { 0, false, 10 }, Armed { 10, true, 20 },
             Armed { 20, false, 10 }, Armed { 2, false, 1 }, Armed { 1, true, 2 }, Armed { 5, true, 2 } }) {
        SCOPED_TRACE(c.held);
        EXPECT_EQ(ConfigViewController::armedState(c.held, c.on), c.stored);
    }
    // Every refusal, the SDK's own included, has a message; success and
    // connection failures none.
    for (int32_t code : { 1011, 1012, 1013, 1014, 1015, 1016, 1017, -259, -260, -261, -262, -263 }) {
        SCOPED_TRACE(code);
        const char *key = ConfigViewController::areaLoginAlertKey(code);
        ASSERT_NE(key, nullptr);
        EXPECT_FALSE(L(key).isEmpty());
    }
    EXPECT_STREQ(ConfigViewController::areaLoginAlertKey(1011), "noticeMsgUsernameOrPwdMismacth");
    for (int32_t code : { 256, -257, 1018 })
        EXPECT_EQ(ConfigViewController::areaLoginAlertKey(code), nullptr);
}

TEST(AlarmAreaGrid, AnEmptyGridOrNoModelHasNoCellsAndHandsNothingBack)
{
    AlarmAreaView grid;
    grid.resize(320, 284);
    int handed = 0;
    auto count = [&](const std::shared_ptr<AlarmAreaModel> &) { ++handed; };
    grid.updateAlarmArea(count);
    for (auto [rows, columns] : { std::pair { 0, 6 }, std::pair { 4, 0 } }) {
        auto model = std::make_shared<AlarmAreaModel>();
        model->row = rows;
        model->column = columns;
        model->alarmArray = QStringList(6, QStringLiteral("1"));
        grid.setAlarmModel(model);
        EXPECT_EQ(grid.cellCount(), 0);
        EXPECT_EQ(grid.cellSize(), QSize(0, 0));
        grid.selectallArea();
        grid.updateAlarmArea(count);
    }
    EXPECT_EQ(handed, 0);
    // A location on the border of two cells is in both.
    auto model = std::make_shared<AlarmAreaModel>();
    model->row = 1;
    model->column = 2;
    model->alarmArray = { QStringLiteral("0"), QStringLiteral("0") };
    grid.resize(100, 50);
    grid.setAlarmModel(model);
    grid.panGesture(AlarmAreaView::PanState::Changed, QPointF(50, 10));
    EXPECT_TRUE(grid.isMarked(0));
    EXPECT_TRUE(grid.isMarked(1));
}
