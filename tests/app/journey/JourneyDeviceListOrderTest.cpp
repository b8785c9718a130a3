// The device list of an account as a user keeps it, in English and in
// Chinese: "try out", the demo account logged in from the More tab (the tab
// screen then shows the device list), a camera's password saved in its
// modify panel (every camera keeps its place), a log-out and a new login
// (the device list again, in the same order), and the next start of the
// program (the same order still). Driven only through the widgets.
#include "tests/app/journey/JourneyWorld.h"

#include "app/devices/DeviceInfoTableViewCell_2.h"
#include "app/devices/ServerListModel.h"
#include "app/devices/ServerListViewController.h"
#include "app/devices/UIWQDeviceModifyView.h"
#include "app/more/HelpViewController.h"
#include "app/more/UIHelpItemView.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/TwoButtonAlertView.h"

#include <QLineEdit>
#include <QScrollArea>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

using journey::tap;
using journey::type;

class JourneyDeviceListOrder : public journey::JourneyTest {
protected:
    // The fleet's three cameras as the list shows them, top to bottom;
    // empty while it does not show all three.
    static std::vector<int32_t> shownOrder(ServerListViewController *list)
    {
        std::vector<std::pair<int, int32_t>> rows;
        for (int32_t id : { 10001, 10002, 10003 }) {
            DeviceInfoTableViewCell_2 *cell = list->cellForDevice(id);
            if (!cell || list->rows().size() != 3)
                return {};
            rows.emplace_back(cell->mapTo(list, QPoint()).y(), id);
        }
        std::sort(rows.begin(), rows.end());
        std::vector<int32_t> order;
        for (const auto &row : rows)
            order.push_back(row.second);
        return order;
    }

    // The tab screen on top again after a login, with nothing over it.
    MainTabViewController *tabsAfterLogin()
    {
        MainTabViewController *tabs = nullptr;
        EXPECT_TRUE(wqtest::waitUntil([&] {
            tabs = MainTabViewController::existingInstance();
            return delegate->isUserLogin() && tabs && Presenter::topmost() == tabs
                && delegate->viewController() == tabs && !ProgressOverlay::isVisible();
        }, 30s));
        return tabs;
    }

    // The login screen's fields filled with the demo account, and its
    // login button.
    void logInOn(LoginController *login)
    {
        login->usernameTextField()->clear();
        type(login->usernameTextField(), QStringLiteral("13800138000"));
        login->passwordTextField()->clear();
        type(login->passwordTextField(), QStringLiteral("demo1234"));
        tap(login->loginButton());
    }

    // The list's order once the account's answer since `answers` has come.
    std::vector<int32_t> orderAfterAnswer(ServerListViewController *list, int answers)
    {
        std::vector<int32_t> order;
        EXPECT_TRUE(wqtest::waitUntil([&] {
            if (list->model()->cloudAnswers.load() <= answers || ProgressOverlay::isVisible())
                return false;
            QCoreApplication::processEvents(); // the rows the answer asked for
            order = shownOrder(list);
            return !order.empty();
        }, 30s));
        return order;
    }
};

TEST_P(JourneyDeviceListOrder, EditingLoggingOutAndInAndStartingAgainKeepEveryCamerasPlace)
{
    const QString language = QString::fromLatin1(GetParam());
    MainTabViewController *tabs = startAndTryOut(language);
    ASSERT_NE(tabs, nullptr);

    // The demo account logged in from the More tab: the tab screen comes
    // back on the device list, with the account's cameras.
    tap(tabs->btnTabMore());
    HelpViewController *more = tabs->helpViewController();
    ASSERT_TRUE(wqtest::waitUntil([&] { return more->usernameLabel()->isVisible(); }));
    tap(more->usernameLabel());
    LoginController *login = nullptr;
    ASSERT_TRUE(wqtest::waitUntil([&] { return (login = qobject_cast<LoginController *>(Presenter::topmost())); }));
    logInOn(login);
    tabs = tabsAfterLogin();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->nItemIndex(), MainTabViewController::kTabDevices);
    ServerListViewController *list = tabs->serverListViewController();
    const std::vector<int32_t> order = orderAfterAnswer(list, 0);
    ASSERT_EQ(order.size(), 3u);

    // The first camera's password saved in its modify panel: the account
    // takes it, and every camera keeps its place.
    auto *first = list->cellForDevice(order.front());
    ASSERT_NE(first, nullptr);
    tap(first->btnEdit());
    UIWQDeviceModifyView *modify = list->vModifyView();
    ASSERT_TRUE(modify && modify->isVisible());
    int answers = list->model()->cloudAnswers.load();
    modify->tfPassword()->clear();
    type(modify->tfPassword(), QStringLiteral("kept-place"));
    tap(modify->btnSave());
    ASSERT_TRUE(wqtest::waitUntil([&] { return !modify->isVisible(); }, 30s));
    EXPECT_EQ(orderAfterAnswer(list, answers), order);
    wqtest::saveScreenPicture(delegate->window(), "journey-list-order-" + language.toStdString() + "-edited");

    // Logged out from the More tab and in again: the device list, in the
    // same order.
    tap(tabs->btnTabMore());
    auto *items = more->findChild<QScrollArea *>(QStringLiteral("tvMainFunctionListView"));
    ASSERT_NE(items, nullptr);
    items->ensureWidgetVisible(more->btnExitApp());
    QCoreApplication::processEvents();
    tap(more->btnExitApp()->btnAction());
    TwoButtonAlertView *question = nullptr;
    ASSERT_TRUE(wqtest::waitUntil([&] {
        question = delegate->window()->findChild<TwoButtonAlertView *>(QStringLiteral("ExitAlertView"));
        return question && question->isVisible() && !question->animation();
    }));
    tap(question->leftBtn());
    login = nullptr;
    ASSERT_TRUE(wqtest::waitUntil([&] {
        return !delegate->isUserLogin() && (login = qobject_cast<LoginController *>(Presenter::topmost()));
    }));
    answers = list->model()->cloudAnswers.load();
    logInOn(login);
    ASSERT_EQ(tabsAfterLogin(), tabs);
    EXPECT_EQ(tabs->nItemIndex(), MainTabViewController::kTabDevices) << "the tab screen opened on another tab";
    EXPECT_EQ(orderAfterAnswer(list, answers), order);

    // The next start: the same order, from the account's copy and from
    // its answer.
    quitProgram();
    startProgram(language, false);
    ASSERT_FALSE(HasFatalFailure());
    tabs = tabsAfterLogin();
    ASSERT_NE(tabs, nullptr);
    list = tabs->serverListViewController();
    EXPECT_EQ(orderAfterAnswer(list, 0), order);
    EXPECT_FALSE(exitStatus.has_value());
}

INSTANTIATE_TEST_SUITE_P(Languages, JourneyDeviceListOrder, ::testing::Values("en", "cn"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
