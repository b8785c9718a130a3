// Escape as the back button, in the whole program against the demo fleet, in
// English and in Chinese: for every road to a screen, panel or page with a
// way back (the device tab's add-device chooser and add form, the LAN search, the Wi-Fi
// wizard, the demo devices, the edit list, the modify panel and its device
// account, the alarm messages and their picture; the settings tab's panels,
// the alarm panel's sensor manager and its learning page; the More tab's
// panels, the About page and the album), each level is opened with taps,
// then Escape is pressed once per level: each press closes the level on
// top and leaves the one below it. On the tab screen itself Escape does
// nothing.
#include "tests/app/journey/JourneyConfigSteps.h"

#include "app/alarmlist/AlarmDeviceCells.h"
#include "app/alarmlist/AlarmDeviceManagerViewController.h"
#include "app/alarmlist/AlarmMessageListViewController.h"
#include "app/config/AlarmAndPromptView.h"
#include "app/config/DevicePWDModefyView.h"
#include "app/config/UIConfigItemView.h"
#include "app/devices/DeviceDemoView.h"
#include "app/devices/DeviceInfoTableViewCell_2.h"
#include "app/devices/DeviceListWidgets.h"
#include "app/devices/ServerListEditView.h"
#include "app/devices/SmarkLinkViewController.h"
#include "app/devices/UIWQDeviceAddView.h"
#include "app/devices/UIWQDeviceModifyView.h"
#include "app/devices/UIWQSearchView.h"
#include "app/more/AboutVersionView.h"
#include "app/more/HelpViewController.h"
#include "app/more/UIHelpItemView.h"
#include "app/playback/album/GxPhotoBrowser.h"
#include "platform/Push.h"

#include <httplib.h>

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>

using namespace std::chrono_literals;

namespace {

using journey::press;
using journey::tap;

// One level of a road: the taps that bring it up from the level below,
// whether it is up, and (when given) whether it has settled enough for a
// user to go back from it.
struct Level {
    std::string name;
    std::function<void()> open;
    std::function<bool()> up;
    std::function<bool()> settled = [] { return true; };
};

struct Road {
    std::function<void()> toTab; // the tab the road starts from
    std::vector<Level> levels;
};

class JourneyEscape : public journey::JourneyTest {
protected:
    // Opens every level of the road, then goes back with Escape one level
    // per press, down to the tab screen.
    void walk(const Road &road)
    {
        MainWindow *window = delegate->window();
        road.toTab();
        for (const Level &level : road.levels) {
            SCOPED_TRACE("opening " + level.name);
            ASSERT_NO_FATAL_FAILURE(level.open());
            ASSERT_TRUE(wqtest::waitUntil(level.up, 30s));
            ASSERT_TRUE(wqtest::waitUntil(level.settled, 30s));
        }
        for (size_t i = road.levels.size(); i-- > 0;) {
            SCOPED_TRACE("Escape on " + road.levels[i].name + " (" + whatEscapeFinds() + ")");
            ASSERT_NO_FATAL_FAILURE(press(window, Qt::Key_Escape));
            ASSERT_TRUE(wqtest::waitUntil([&] { return !road.levels[i].up(); }, 10s)) << "still up; " << whatEscapeFinds();
            if (i > 0) {
                EXPECT_TRUE(road.levels[i - 1].up()) << road.levels[i - 1].name << " went as well";
                ASSERT_TRUE(wqtest::waitUntil(road.levels[i - 1].settled, 30s));
            }
        }
        ASSERT_TRUE(wqtest::waitUntil([&] { return Presenter::topmost() == tabs; }, 10s));
    }

    // The arrow Escape would press now, and where the keys go.
    std::string whatEscapeFinds() const
    {
        QWidget *focus = delegate->window()->focusWidget();
        QAbstractButton *back = MainWindow::backButtonOnTop();
        return std::string("arrow on top: ") + (back ? back->objectName().toStdString() : "none") + ", keys to: "
            + (focus ? focus->metaObject()->className() + std::string(" ") + focus->objectName().toStdString()
                     : "the window");
    }

    MainTabViewController *tabs = nullptr;
};

TEST_P(JourneyEscape, EscapeGoesBackOneLevelOnEveryScreenWithABackArrow)
{
    const QString language = QString::fromLatin1(GetParam());
    tabs = startAndTryOut(language);
    ASSERT_NE(tabs, nullptr);
    MainWindow *window = delegate->window();
    ServerListViewController *list = tabs->serverListViewController();
    ConfigViewController *config = tabs->configViewController();
    HelpViewController *more = tabs->helpViewController();
    const auto deviceTab = [&] { tap(tabs->btnTabDevice()); };
    const auto settingsTab = [&] {
        if (tabs->nItemIndex() != MainTabViewController::kTabConfig) {
            ASSERT_NE(journey::openSettingsTab(tabs), nullptr);
        }
    };
    const auto moreTab = [&] {
        tap(tabs->btnTabMore());
        journey::passFirstAppearance(window);
    };
    // A More tab item, scrolled into view as a user does (the last ones lie
    // below the fold).
    const auto tapMoreItem = [&](UIHelpItemView *item) {
        auto *items = more->findChild<QScrollArea *>(QStringLiteral("tvMainFunctionListView"));
        ASSERT_NE(items, nullptr);
        items->ensureWidgetVisible(item);
        QCoreApplication::processEvents();
        tap(item->btnAction());
    };
    const auto row = [&](int32_t id) {
        DeviceInfoTableViewCell_2 *cell = list->cellForDevice(id);
        if (cell)
            list->serverListView()->ensureWidgetVisible(cell);
        return cell;
    };
    // A settings panel opened from its menu row, scrolled into view.
    const auto panel = [&](const char *name, UIConfigItemView *item, int32_t page) {
        return Level { name,
            [=] {
                config->configTableView()->ensureWidgetVisible(item);
                QCoreApplication::processEvents();
                tap(item->btnAction());
            },
            [=] { return config->nPageIndex() == page && config->panelOf(page)->isVisible(); },
            [=] { return !config->isActivityShown(); } };
    };

    // The alarm messages need a message: the camera raises one once the
    // phone and its devices are registered for pushes.
    ASSERT_TRUE(wqtest::waitUntil([&] { return delegate->pushRegistration()._isDevcieRegisted(); }, 30s));
    ASSERT_TRUE(wqtest::waitUntil([&] { return !delegate->_isListModify; }, 30s));
    const sim::PeerInfo *alarm = fleet->find("alarm");
    ASSERT_NE(alarm, nullptr);
    httplib::Client alarmServer(alarm->address, alarm->port);
    const httplib::Result raised = alarmServer.Post("/wqsim/alarm?dev=10001", "", "text/plain");
    ASSERT_TRUE(raised && raised->status == 200);
    ASSERT_TRUE(wqtest::waitUntil([&] {
        DeviceInfoTableViewCell_2 *cell = row(10001);
        return cell && cell->btnAlarmMsg()->isShowBedge();
    }, 30s));

    const auto openAddForm = [&] {
        tap(list->btnDeviceManage());
        ASSERT_NE(list->addSetupView(), nullptr);
        tap(list->btnSetupLinked());
    };
    AlarmMessageListViewController *messages = tabs->alarmMessageListViewController();
    AlarmDeviceManagerViewController *sensors = nullptr;
    const std::vector<Road> roads = {
        // The chooser closes with a tap beside it: it has no arrow.
        { deviceTab,
            { { "the add-device chooser", [&] { tap(list->btnDeviceManage()); },
                [&] { return list->addSetupView() && list->addSetupView()->isVisible(); } } } },
        { deviceTab, { { "the add form", openAddForm, [&] { return tabs->vDeviceAddView()->isVisible(); } } } },
        // The form gives its place to the LAN search it asks for.
        { deviceTab,
            { { "the LAN search",
                [&] {
                    openAddForm();
                    ASSERT_TRUE(wqtest::waitUntil([&] { return tabs->vDeviceAddView()->isVisible(); }));
                    tap(tabs->vDeviceAddView()->btnSearchWlan());
                },
                [&] { return tabs->vSearchView()->isVisible(); },
                [&] { return !tabs->vSearchView()->isSearchingDevice(); } } } },
        { deviceTab,
            { { "the Wi-Fi wizard",
                [&] {
                    tap(list->btnDeviceManage());
                    ASSERT_NE(list->addSetupView(), nullptr);
                    tap(list->btnSetupUnlinked());
                },
                [&] { return Presenter::topmost() == tabs->smartLinkSettingViewController(); } } } },
        { deviceTab,
            { { "the demo devices", [&] { tap(list->btnDemoList()); },
                [&] { return list->vDeviceDemoView() && list->vDeviceDemoView()->isVisible(); } } } },
        { deviceTab,
            { { "the edit list",
                [&] {
                    // Held still on the first row: a long press.
                    QWidget *first = list->rows().front();
                    QPoint at;
                    QPointer<QWidget> finger = journey::under(first, QPoint(first->width() / 2, 20), &at);
                    ASSERT_FALSE(finger.isNull());
                    widgetstest::sendMouse(finger, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
                    ASSERT_TRUE(wqtest::waitUntil(
                        [&] { return list->editView() && list->editView()->view->isVisible(); }, 10s));
                    if (finger)
                        widgetstest::sendMouse(finger, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
                },
                [&] { return list->editView() && list->editView()->view->isVisible(); } } } },
        { deviceTab,
            { { "the modify panel", [&] { tap(row(10001)->btnEdit()); },
                  [&] { return list->vModifyView() && list->vModifyView()->isVisible(); } },
                { "its device account", [&] { tap(list->vModifyView()->btnModify()); },
                    [&] { return list->vModifyView()->PWDmodifyView()->isVisible(); },
                    [&] { return qobject_cast<DevicePWDModefyView *>(list->vModifyView()->PWDmodifyView())->handledResults() >= 1; } } } },
        { deviceTab,
            { { "the alarm messages", [&] { tap(row(10001)->btnAlarmMsg()); },
                  [&] { return Presenter::topmost() == messages; },
                  [&] { return messages->tvMessageList()->rowCount() >= 1 && !messages->activityIndicatorView()->isVisible(); } },
                { "a message's picture", [&] { tap(messages->tvMessageList()->rowAt(0)); },
                    [&] { return messages->vAlarmImageShowView()->isVisible(); },
                    [&] { return messages->btnSaveAlarmImage()->isEnabled(); } } } },
        { [&] {
             settingsTab();
             ASSERT_TRUE(journey::pickDevice(config, 10002));
         },
            { panel("the network panel", config->civNetwork(), ConfigViewController::kPageNetwork) } },
        { settingsTab, { panel("the recording panel", config->civRecord(), ConfigViewController::kPageRecord) } },
        { settingsTab, { panel("the date and time panel", config->civDatetime(), ConfigViewController::kPageDateTime) } },
        { settingsTab, { panel("the version panel", config->civVersion(), ConfigViewController::kPageVersion) } },
        { settingsTab, { panel("the device account panel", config->civAccount(), ConfigViewController::kPageAccount) } },
        { settingsTab,
            { panel("the alarm panel", config->civAlarmAndPromts(), ConfigViewController::kPageAlarmAndPrompt),
                { "its sensor manager",
                    [&] {
                        QScrollArea *table = config->alarmAndPromptPanel()->alarmAndPromptTableView();
                        table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
                        tap(config->alarmAndPromptPanel()->btnAlarmDeviceManage());
                        sensors = qobject_cast<AlarmDeviceManagerViewController *>(config->alarmDeviceViewController());
                        ASSERT_NE(sensors, nullptr);
                    },
                    [&] { return sensors && sensors->isVisible() && Presenter::topmost() == sensors; },
                    [&] { return sensors->deliveredResults() > 0 && sensors->tbvAlarmDeviceList()->isVisible(); } },
                { "its learning page", [&] { tap(sensors->tbvAlarmDeviceList()->rowAt(2)); },
                    [&] { return sensors->frontPage() == sensors->vAddDeviceView(); } } } },
        { moreTab,
            { { "the prompt settings", [&] { tapMoreItem(more->btnAlarmSetting()); },
                [&] { return more->frontPanel() == more->vAlarmSettingView(); } } } },
        { moreTab,
            { { "the gesture password", [&] { tapMoreItem(more->btnPWDMange()); },
                [&] { return more->frontPanel() == more->vPWDManageView(); } } } },
        { moreTab,
            { { "the About page", [&] { tapMoreItem(more->btnAboutApp()); },
                [&] {
                    for (AboutVersionView *page : window->findChildren<AboutVersionView *>())
                        if (page->isVisible())
                            return true;
                    return false;
                } } } },
        { moreTab,
            { { "the album", [&] { tapMoreItem(more->btnAlbumManager()); },
                [&] { return more->browser() && Presenter::topmost() == more->browser(); } } } },
    };
    for (size_t i = 0; i < roads.size(); ++i) {
        SCOPED_TRACE("road " + std::to_string(i) + ": " + roads[i].levels.front().name);
        ASSERT_NO_FATAL_FAILURE(walk(roads[i]));
    }

    // The server zone panel, where the More tab offers it.
    moreTab();
    if (more->btnZoonSelect()->isVisible()) {
        ASSERT_NO_FATAL_FAILURE(walk({ moreTab,
            { { "the server zone", [&] { tapMoreItem(more->btnZoonSelect()); },
                [&] { return more->frontPanel() == more->vZoonSelectView(); } } } }));
    }

    // On the tab screen itself there is nothing to go back to.
    deviceTab();
    ASSERT_NO_FATAL_FAILURE(press(window, Qt::Key_Escape));
    QCoreApplication::processEvents();
    EXPECT_EQ(Presenter::topmost(), tabs);
    EXPECT_EQ(tabs->nItemIndex(), MainTabViewController::kTabDevices);
    EXPECT_FALSE(exitStatus.has_value());
}

INSTANTIATE_TEST_SUITE_P(Languages, JourneyEscape, ::testing::Values("en", "cn"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
