// The device account and version panels in the whole program, in English
// and in Chinese: "try out", a demo camera's edit button in the device
// list, its "Device account" button, the password changed on the simulated
// camera; the settings tab then logs in to the camera with the new password
// (its account panel reads it), and the version panel shows its firmware.
// The camera keeps its new password when the program and the fleet start
// again, as scripts/run starts them: its live view opens.
// Driven only through the widgets, with taps where they show in the window.
#include "app/config/AccountConfigView.h"
#include "app/config/ConfigViewController.h"
#include "app/config/DevicePWDModefyView.h"
#include "app/config/UIConfigItemView.h"
#include "app/config/VersionInfoView.h"
#include "app/devices/DeviceInfoTableViewCell_2.h"
#include "app/devices/ServerListViewController.h"
#include "app/devices/UIWQDeviceModifyView.h"
#include "app/screenkit/PlayBackDeviceTableViewCell.h"
#include "app/shell/WQTabButton.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/UIWQDeviceSelectView.h"
#include "tests/app/journey/JourneyConfigSteps.h"

#include "app/account/LoginController.h"
#include "app/live/LivePlayLauncher.h"
#include "app/live/PlayViewController.h"
#include "WQSDK/ResultCodes.h"
#include "WQSDK/player/WQMediaPlayer.h"

#include <QLineEdit>
#include <QScrollArea>

#include <filesystem>

using namespace std::chrono_literals;

namespace {

using journey::tap;
using journey::type;

class JourneyDeviceAccount : public journey::JourneyTest {
protected:
    // The first row's edit button, "Device account", the camera's password
    // changed in its form (a picture of the form saved as "picture" when
    // given); the camera's ID and new password, or 0 after a failure.
    std::pair<int32_t, QString> changeTheFirstCamerasPassword(MainTabViewController *tabs, const std::string &picture)
    {
        ServerListViewController *list = tabs->serverListViewController();
        auto *row = qobject_cast<DeviceInfoTableViewCell_2 *>(list->rows()[0]);
        EXPECT_NE(row, nullptr);
        if (!row)
            return {};
        tap(row->btnEdit());
        UIWQDeviceModifyView *modify = list->vModifyView();
        EXPECT_TRUE(modify && modify->isVisible());
        if (!modify)
            return {};
        tap(modify->btnModify());
        auto *view = qobject_cast<DevicePWDModefyView *>(modify->PWDmodifyView());
        EXPECT_TRUE(view->isVisible());
        EXPECT_TRUE(wqtest::waitUntil([&] { return view->handledResults() >= 1; }, 30s));
        const std::shared_ptr<WQDevice> camera = view->device();
        EXPECT_TRUE(view->isVisible() && camera);
        if (!camera)
            return {};
        const int32_t id = camera->nDevID;
        AccountForm *form = view->form();
        EXPECT_EQ(form->tfUserUsername()->text(), QStringLiteral("admin"));
        if (!picture.empty())
            wqtest::saveScreenPicture(delegate->window(), picture);

        const QString fresh = QStringLiteral("Journey-") + QString::number(id);
        type(form->tfOldPwd(), QStringLiteral("sim-") + QString::number(id));
        type(form->tfNewPwd(), fresh);
        type(form->tfConfirmPwd(), fresh);
        tap(form->btnUserSave());
        // The camera took it: the view and the modify panel close.
        const bool taken = wqtest::waitUntil([&] { return !view->isVisible() && !modify->isVisible(); }, 30s);
        EXPECT_TRUE(taken);
        return taken ? std::make_pair(id, fresh) : std::make_pair(0, QString());
    }
};

TEST_P(JourneyDeviceAccount, ACameraGetsANewPasswordAndTheSettingsTabLogsInWithIt)
{
    const QString language = QString::fromLatin1(GetParam());
    const std::string lang = language.toStdString();
    MainTabViewController *tabs = startAndTryOut(language);
    ASSERT_NE(tabs, nullptr);
    MainWindow *window = delegate->window();
    const auto [id, fresh] = changeTheFirstCamerasPassword(tabs, "journey-" + lang + "-device-password");
    ASSERT_NE(id, 0);

    // The settings tab logs in with the new password: its account panel
    // (the last row of the menu) reads the camera's account.
    ConfigViewController *config = journey::openSettingsTab(tabs);
    ASSERT_NE(config, nullptr);
    ASSERT_TRUE(journey::pickDevice(config, id));
    EXPECT_EQ(config->serverInfo()->strPassword, std::optional<std::string>(fresh.toStdString()));

    // The row sits low in the menu: scrolled up into view as a user does.
    config->configTableView()->ensureWidgetVisible(config->civAccount());
    QCoreApplication::processEvents();
    tap(config->civAccount()->btnAction());
    auto *account = static_cast<AccountConfigView *>(config->panelOf(ConfigViewController::kPageAccount));
    ASSERT_TRUE(account->isVisible());
    ASSERT_TRUE(wqtest::waitUntil([&] { return config->handledResults() >= 1; }, 30s));
    ASSERT_EQ(config->userConfig()->nResult, 256);
    EXPECT_EQ(config->userConfig()->strPassword, std::optional<std::string>(fresh.toStdString()));
    EXPECT_EQ(account->form()->tfUserUsername()->text(), QStringLiteral("admin"));
    wqtest::saveScreenPicture(window, "journey-" + lang + "-config-account");
    tap(account->backButton());
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);

    // The version panel reads the camera's firmware.
    config->configTableView()->ensureWidgetVisible(config->civVersion());
    QCoreApplication::processEvents();
    tap(config->civVersion()->btnAction());
    auto *version = static_cast<VersionInfoView *>(config->panelOf(ConfigViewController::kPageVersion));
    ASSERT_TRUE(version->isVisible());
    ASSERT_TRUE(wqtest::waitUntil([&] { return config->handledResults() >= 2; }, 30s));
    EXPECT_EQ(config->versionInfo()->nResult, 256);
    EXPECT_TRUE(version->versionInfoTableView()->isVisible());
    EXPECT_FALSE(version->lblAppVersion()->text().isEmpty());
    wqtest::saveScreenPicture(window, "journey-" + lang + "-config-version");
    tap(version->backButton());
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);
}

// The fleet keeps its state in a folder of the test's own, as scripts/run
// has it keep the demo's beside the client's data.
class JourneyDeviceAccountAcrossRuns : public JourneyDeviceAccount {
protected:
    void configureFleet(sim::FleetConfig &config) override
    {
        config.stateFolder = wqtest::tempHome() + "/journey-fleet-state-" + GetParam();
        std::filesystem::remove_all(config.stateFolder);
    }
};

TEST_P(JourneyDeviceAccountAcrossRuns, ACameraKeepsItsNewPasswordWhenTheProgramAndTheFleetStartAgain)
{
    const QString language = QString::fromLatin1(GetParam());
    MainTabViewController *tabs = startAndTryOut(language);
    ASSERT_NE(tabs, nullptr);
    const auto [id, fresh] = changeTheFirstCamerasPassword(tabs, "");
    ASSERT_NE(id, 0);

    // The user quits; the next scripts/run starts the fleet and the program
    // again.
    quitProgram();
    fleet->stop();
    startFleet();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(fleet->camera(id)->snapshot().password, fresh.toStdString());
    startProgram(language, false);
    ASSERT_FALSE(HasFatalFailure());
    MainWindow *window = delegate->window();
    if (auto *login = qobject_cast<LoginController *>(Presenter::topmost()))
        tap(login->tryoutButton());
    journey::passFirstAppearance(window);
    tabs = MainTabViewController::existingInstance();
    ASSERT_NE(tabs, nullptr);
    ServerListViewController *list = tabs->serverListViewController();
    ASSERT_TRUE(wqtest::waitUntil([&] { return listsTheFleet(list); }, 30s));

    // Its row opens its live view with pictures, with the password the
    // program kept: no "wrong password".
    DeviceInfoTableViewCell_2 *row = list->cellForDevice(id);
    ASSERT_NE(row, nullptr);
    list->serverListView()->ensureWidgetVisible(row);
    tap(row, QPoint(row->width() / 2, 12));
    PlayViewController *live = nullptr;
    ASSERT_TRUE(wqtest::waitUntil(
        [&] { return (live = LivePlayLauncher::shared().playViewController()) && Presenter::topmost() == live; }, 30s));
    ASSERT_TRUE(wqtest::waitUntil([&] { return live->mediaPlayer()->isRenderFresh(); }, 30s));
    EXPECT_EQ(live->loginParam()->nResult, ResultCode::LoginSuccess);
    live->StopPlay(false);
}

INSTANTIATE_TEST_SUITE_P(Languages, JourneyDeviceAccountAcrossRuns, ::testing::Values("en", "cn"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(Languages, JourneyDeviceAccount, ::testing::Values("en", "cn"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
