// The whole program as a new user meets it, in English and in Chinese: the
// first start with the relay-zone pop-up and the guide, "try out", the demo
// fleet's cameras in the list, a device added by its ID through the
// chooser's form (its row and its store row), a camera opened and its
// picture drawn, back, its alarm messages asked for, a slow pull that
// searches without opening the edit list, the demo account logged in from
// the More tab with its cloud list, and logged out again. Driven only
// through the widgets, with taps where they show in the window.
#include "tests/app/journey/JourneyWorld.h"

#include "app/alarmlist/AlarmMessageListViewController.h"
#include "app/account/LoginController.h"
#include "app/devices/DeviceInfoTableViewCell_2.h"
#include "app/devices/DeviceListWidgets.h"
#include "app/devices/ServerListEditView.h"
#include "app/devices/ServerListViewController.h"
#include "app/devices/UIWQDeviceAddView.h"
#include "app/live/LivePlayLauncher.h"
#include "app/live/PlayViewController.h"
#include "app/more/HelpViewController.h"
#include "app/more/UIHelpItemView.h"
#include "app/shell/WQTabButton.h"
#include "app/widgets/IconTextField.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "tests/support/SqliteCli.h"

#include "WQSDK/player/WQMediaPlayer.h"
#include "WQSDK/player/YUVRenderer.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <set>

using namespace std::chrono_literals;

namespace {

using journey::tap;
using journey::type;

std::set<int32_t> idsShown(ServerListViewController *list)
{
    std::set<int32_t> ids;
    for (QWidget *row : list->rows())
        if (auto *cell = qobject_cast<DeviceInfoTableViewCell_2 *>(row))
            ids.insert(cell->faceTag());
    return ids;
}

// The two-button card up in the window, if any.
TwoButtonAlertView *alertShown(QWidget *window)
{
    for (TwoButtonAlertView *alert : window->findChildren<TwoButtonAlertView *>())
        if (alert->isVisible() && !alert->isLeaving())
            return alert;
    return nullptr;
}

class Journey : public journey::JourneyTest { };

TEST_P(Journey, FromTheFirstStartThroughTheDemoFleetAndTheDemoAccount)
{
    const QString language = QString::fromLatin1(GetParam());
    const std::string pictures = "journey-" + language.toStdString() + "-";
    startProgram(language);
    MainWindow *window = delegate->window();

    // The first start: the login screen; "try out".
    auto *login = qobject_cast<LoginController *>(Presenter::topmost());
    ASSERT_NE(login, nullptr);
    tap(login->tryoutButton());
    MainTabViewController *tabs = MainTabViewController::existingInstance();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(delegate->viewController(), tabs);

    // Its first appearance: the device list's guide under the relay-zone
    // pop-up (not for a Chinese system language). Picking a zone closes the
    // pop-up; a tap takes the guide away.
    QPointer<ZoneSelectPopView> zones;
    ASSERT_TRUE(wqtest::waitUntil([&] {
        zones = window->findChild<ZoneSelectPopView *>();
        return zones && zones->isVisible();
    }));
    wqtest::saveScreenPicture(window, pictures + "zone-popup");
    tap(zones->cellAt(1));
    EXPECT_TRUE(wqtest::waitUntil([&] { return !zones || !zones->isVisible(); }));
    QPointer<GuideView> guide = window->findChild<GuideView *>();
    ASSERT_NE(guide, nullptr);
    tap(guide);
    ASSERT_TRUE(wqtest::waitUntil([&] { return !guide || !guide->isVisible(); }));

    // The fleet's three cameras fill the list.
    ServerListViewController *list = tabs->serverListViewController();
    ASSERT_TRUE(wqtest::waitUntil([&] { return idsShown(list) == std::set<int32_t> { 10001, 10002, 10003 }; }));

    // Adding a device by its ID: the chooser, "a device already set up",
    // the form.
    tap(list->btnDeviceManage());
    ASSERT_NE(list->addSetupView(), nullptr);
    tap(list->btnSetupLinked());
    UIWQDeviceAddView *form = tabs->vDeviceAddView();
    ASSERT_TRUE(wqtest::waitUntil([&] { return form->isVisible(); }));
    EXPECT_TRUE(form->tfDevID()->text().isEmpty());
    type(form->tfDevID(), QStringLiteral("10004"));
    form->tfPassword()->clear();
    type(form->tfPassword(), QStringLiteral("secret4"));
    wqtest::saveScreenPicture(window, pictures + "add-form");
    tap(form->btnAddEnsure());
    ASSERT_TRUE(wqtest::waitUntil([&] { return !form->isVisible(); }));
    ASSERT_TRUE(wqtest::waitUntil([&] { return idsShown(list).count(10004) == 1; }));
    const std::string db = DataBaseManager().dataFilePath();
    EXPECT_EQ(wqtest::sqliteCli(db, "select dev_id, username, length(password) > 0, name from device_info"
                                    " where dev_id = 10004;\n"),
        "10004|admin|1|\n");

    // Opening the front door camera: its live view draws its pictures.
    DeviceInfoTableViewCell_2 *front = list->cellForDevice(10001);
    ASSERT_NE(front, nullptr);
    list->serverListView()->ensureWidgetVisible(front);
    tap(front, QPoint(front->width() / 2, 12));
    PlayViewController *live = LivePlayLauncher::shared().playViewController();
    ASSERT_TRUE(wqtest::waitUntil([&] { return live && Presenter::topmost() == live; }, 30s));
    ASSERT_TRUE(wqtest::waitUntil([&] { return live->mediaPlayer()->isRenderFresh(); }, 30s));
    // The view is cleared once after the first picture, until the next one:
    // the picture is taken once one shows.
    ASSERT_TRUE(wqtest::waitUntil([&] {
        const QImage shown = live->mediaPlayer()->renderer()->grab().toImage();
        int lit = 0;
        for (int y = 0; y < shown.height(); y += 8)
            for (int x = 0; x < shown.width(); x += 8)
                lit += qGray(shown.pixel(x, y)) > 40;
        return lit > 10;
    }, 30s));
    wqtest::saveScreenPicture(window, pictures + "live-view");
    // Back: the screen asks while it plays; yes leaves it.
    tap(live->btnBackToList());
    TwoButtonAlertView *leave = nullptr;
    ASSERT_TRUE(wqtest::waitUntil([&] { return (leave = alertShown(window)) != nullptr && !leave->animation(); }));
    tap(leave->leftBtn());
    ASSERT_TRUE(wqtest::waitUntil([&] { return Presenter::topmost() == tabs; }, 30s));

    // The row's "Messages" asks for that device's alarm messages: the
    // server's newest first when it has unread alarms, else the stored ones.
    // The fleet holds messages for this camera, so whether they count as
    // unread depends on whether the list's unread poll has come back yet
    // (it is dropped while the live view is up): the flag must follow the
    // row's state at the tap.
    front = nullptr;
    ASSERT_TRUE(wqtest::waitUntil([&] { return (front = list->cellForDevice(10001)) != nullptr; }));
    list->serverListView()->ensureWidgetVisible(front);
    const auto unread = [&] {
        return list->model()->withServerList([](ServerListModel::DeviceList &rows) {
            for (const auto &d : rows)
                if (d->NDevID() == 10001 && d->nAlarmMsgCount > 0)
                    return true;
            return false;
        });
    };
    const bool unreadBefore = unread();
    tap(front->btnAlarmMsg());
    EXPECT_EQ(tabs->alarmListDeviceID(), 10001);
    // The poll's worker may land between the two looks; only then either
    // answer is right.
    if (unreadBefore == unread()) {
        EXPECT_EQ(tabs->alarmListFetchesAnew(), unreadBefore);
    }
    ASSERT_NE(Presenter::topmost(), tabs);
    tap(tabs->alarmMessageListViewController()->backButton());
    ASSERT_TRUE(wqtest::waitUntil([&] { return Presenter::topmost() == tabs; }));

    // A slow pull from a row: the list searches, and no edit list opens
    // however long the finger stays down on its way.
    PullScrollArea *table = list->pullTable();
    list->serverListView()->verticalScrollBar()->setValue(0);
    QWidget *firstRow = list->rows().front();
    QPoint at;
    QPointer<QWidget> finger = journey::under(firstRow, QPoint(firstRow->width() / 2, 20), &at);
    ASSERT_FALSE(finger.isNull());
    const QPoint start = finger->mapToGlobal(at);
    // The finger's events go to the widget it pressed, or, when a reload
    // of the rows has made that one again, to the one under it now.
    const auto send = [&](QEvent::Type type, int dy) {
        const QPoint global = start + QPoint(0, dy);
        if (!finger)
            finger = window->childAt(window->mapFromGlobal(global));
        ASSERT_FALSE(finger.isNull());
        widgetstest::sendMouse(finger, type, finger->mapFromGlobal(global), Qt::LeftButton,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton);
    };
    send(QEvent::MouseButtonPress, 0);
    send(QEvent::MouseMove, 10);
    for (int step = 2; step <= 12; ++step) {
        // The user's pace: over a second for the pull, the finger held
        // down all the while.
        QTest::qWait(100);
        send(QEvent::MouseMove, 10 * step);
    }
    EXPECT_FALSE(table->isLongPressPending());
    send(QEvent::MouseButtonRelease, 120);
    EXPECT_TRUE(list->model()->isSearching.load());
    EXPECT_EQ(list->m_nListMode(), ServerListViewController::Normal);
    EXPECT_FALSE(list->editView() && list->editView()->view->isVisible());
    EXPECT_FALSE(tabs->isTabBarHidden());
    ASSERT_TRUE(wqtest::waitUntil([&] { return !list->model()->isSearching.load(); }, 30s));

    // The More tab: without an account its picture and label open the
    // login screen; the demo account logs in and the list is the cloud's.
    tap(tabs->btnTabMore());
    HelpViewController *more = tabs->helpViewController();
    ASSERT_TRUE(wqtest::waitUntil([&] { return more->usernameLabel()->isVisible(); }));
    tap(more->usernameLabel());
    login = nullptr;
    ASSERT_TRUE(wqtest::waitUntil([&] { return (login = qobject_cast<LoginController *>(Presenter::topmost())); }));
    login->usernameTextField()->clear();
    type(login->usernameTextField(), QStringLiteral("13800138000"));
    type(login->passwordTextField(), QStringLiteral("demo1234"));
    wqtest::saveScreenPicture(window, pictures + "login");
    tap(login->loginButton());
    ASSERT_TRUE(wqtest::waitUntil([&] { return delegate->isUserLogin(); }, 30s));
    tabs = nullptr;
    ASSERT_TRUE(wqtest::waitUntil([&] {
        tabs = MainTabViewController::existingInstance();
        return tabs && Presenter::topmost() == tabs && delegate->viewController() == tabs;
    }, 30s));
    // The tab screen is the one the login came from, on its More tab: the
    // user goes back to the devices.
    tap(tabs->btnTabDevice());
    list = tabs->serverListViewController();
    ASSERT_TRUE(wqtest::waitUntil([&] { return idsShown(list) == std::set<int32_t> { 10001, 10002, 10003 }; }, 30s));
    std::set<int32_t> cached;
    for (const auto &d : CLDDatabaseManager::defaultManager().deviceList())
        cached.insert(d->NDevID());
    EXPECT_EQ(cached, (std::set<int32_t> { 10001, 10002, 10003 }));
    wqtest::saveScreenPicture(window, pictures + "cloud-list");

    // Logging out: the More tab's last item, yes, and the login screen.
    tap(tabs->btnTabMore());
    more = tabs->helpViewController();
    ASSERT_TRUE(wqtest::waitUntil([&] { return more->usernameLabel()->text() == QStringLiteral("13800138000"); }));
    QWidget *logOut = more->btnExitApp()->btnAction();
    ASSERT_TRUE(wqtest::waitUntil([&] { return logOut->isVisible(); }));
    // The last item, below the fold on a phone's screen: the user scrolls.
    auto *items = more->findChild<QScrollArea *>(QStringLiteral("tvMainFunctionListView"));
    ASSERT_NE(items, nullptr);
    items->ensureWidgetVisible(more->btnExitApp());
    tap(logOut);
    TwoButtonAlertView *confirm = nullptr;
    ASSERT_TRUE(wqtest::waitUntil([&] { return (confirm = alertShown(window)) != nullptr && !confirm->animation(); }));
    tap(confirm->leftBtn());
    ASSERT_TRUE(wqtest::waitUntil([&] { return qobject_cast<LoginController *>(Presenter::topmost()) != nullptr; }));
    EXPECT_FALSE(delegate->isUserLogin());
    EXPECT_FALSE(CLDDatabaseManager::defaultManager().accessToken().has_value());
    EXPECT_FALSE(exitStatus.has_value());
}

INSTANTIATE_TEST_SUITE_P(Languages, Journey, ::testing::Values("en", "cn"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
