// The device account and version panels in the whole program, in English
// and in Chinese: "try out", a demo camera's edit button in the device
// list, its "Device account" button, the password changed on the simulated
// camera; the settings tab then logs in to the camera with the new password
// (its account panel reads it), and the version panel shows its firmware.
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

#include <QLineEdit>
#include <QScrollArea>

using namespace std::chrono_literals;

namespace {

using journey::tap;
using journey::type;

class JourneyDeviceAccount : public journey::JourneyTest { };

TEST_P(JourneyDeviceAccount, ACameraGetsANewPasswordAndTheSettingsTabLogsInWithIt)
{
    const QString language = QString::fromLatin1(GetParam());
    const std::string lang = language.toStdString();
    MainTabViewController *tabs = startAndTryOut(language);
    ASSERT_NE(tabs, nullptr);
    MainWindow *window = delegate->window();
    ServerListViewController *list = tabs->serverListViewController();

    // The first row's edit button, then "Device account".
    auto *row = qobject_cast<DeviceInfoTableViewCell_2 *>(list->rows()[0]);
    ASSERT_NE(row, nullptr);
    tap(row->btnEdit());
    UIWQDeviceModifyView *modify = list->vModifyView();
    ASSERT_TRUE(modify && modify->isVisible());
    tap(modify->btnModify());
    DevicePWDModefyView *view = modify->PWDmodifyView();
    ASSERT_TRUE(view->isVisible());
    ASSERT_TRUE(wqtest::waitUntil([&] { return view->handledResults() >= 1; }, 30s));
    ASSERT_TRUE(view->isVisible());
    const std::shared_ptr<WQDevice> camera = view->device();
    ASSERT_TRUE(camera);
    const int32_t id = camera->nDevID;
    AccountForm *form = view->form();
    EXPECT_EQ(form->tfUserUsername()->text(), QStringLiteral("admin"));
    wqtest::saveScreenPicture(window, "journey-" + lang + "-device-password");

    const QString fresh = QStringLiteral("Journey-") + QString::number(id);
    type(form->tfOldPwd(), QStringLiteral("sim-") + QString::number(id));
    type(form->tfNewPwd(), fresh);
    type(form->tfConfirmPwd(), fresh);
    tap(form->btnUserSave());
    // The camera took it: the view and the modify panel close.
    ASSERT_TRUE(wqtest::waitUntil([&] { return !view->isVisible() && !modify->isVisible(); }, 30s));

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

INSTANTIATE_TEST_SUITE_P(Languages, JourneyDeviceAccount, ::testing::Values("en", "cn"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
