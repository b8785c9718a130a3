// Setting up a new camera by Wi-Fi smart link in the whole program, as a
// new user does it against the demo fleet: the add chooser's "set up a new
// device", the wizard showing the network the demo names, a password, Next;
// the fleet's camera that is only on the LAN learns the network from the
// group addresses, answers the search with the wizard's config ID, and
// joins the list and the store.
#include "tests/app/journey/JourneyWorld.h"

#include "app/devices/DeviceInfoTableViewCell_2.h"
#include "app/devices/ServerListViewController.h"
#include "app/devices/SmarkLinkViewController.h"
#include "app/widgets/UIButton.h"
#include "sim/CameraModel.h"
#include "tests/support/SqliteCli.h"

#include <QLineEdit>

using namespace std::chrono_literals;

namespace {

using journey::tap;
using journey::type;

class JourneySmartLink : public journey::JourneyTest { };

TEST_P(JourneySmartLink, ANewCameraJoinsThroughTheWizard)
{
    const QString language = QString::fromLatin1(GetParam());
    MainTabViewController *tabs = startAndTryOut(language);
    ASSERT_NE(tabs, nullptr);
    MainWindow *window = delegate->window();
    ServerListViewController *list = tabs->serverListViewController();
    ASSERT_EQ(list->cellForDevice(10004), nullptr);

    tap(list->btnDeviceManage());
    ASSERT_NE(list->addSetupView(), nullptr);
    tap(list->btnSetupUnlinked());
    SmarkLinkViewController *wizard = tabs->smartLinkSettingViewController();
    ASSERT_TRUE(wqtest::waitUntil([&] { return Presenter::topmost() == wizard; }));
    ASSERT_TRUE(wqtest::waitUntil([&] { return wizard->tfWifiName()->text() == QStringLiteral("Demo Wi-Fi"); }, 30s))
        << wizard->tfWifiName()->text().toStdString();
    type(wizard->tfWifiPWD(), QStringLiteral("garden-wifi"));
    wqtest::saveScreenPicture(window, "journey-" + language.toStdString() + "-smart-link");
    std::vector<int32_t> stored;
    QObject::connect(wizard, &SmarkLinkViewController::deviceStored, [&](int32_t id) { stored.push_back(id); });
    tap(wizard->btnConfigNext());

    // The camera hears the network and the config ID, is found, stored, and
    // the wizard closes onto the list that now shows it.
    ASSERT_TRUE(wqtest::waitUntil([&] { return !stored.empty(); }, 60s));
    EXPECT_EQ(stored, std::vector<int32_t>{10004});
    const sim::CameraData garden = fleet->camera(10004)->snapshot();
    EXPECT_EQ(garden.settings.value("wifiSsid", ""), "Demo Wi-Fi");
    EXPECT_EQ(garden.settings.value("wifiPassword", ""), "garden-wifi");
    EXPECT_EQ(garden.settings.value("smartLinkConfigId", 0), wizard->nConfigID());
    ASSERT_TRUE(wqtest::waitUntil([&] { return Presenter::topmost() == tabs; }, 30s));
    ASSERT_TRUE(wqtest::waitUntil([&] { return list->cellForDevice(10004) != nullptr; }, 30s));
    EXPECT_EQ(wqtest::sqliteCli(DataBaseManager().dataFilePath(), "select count(*) from device_info"
                                                                  " where dev_id = 10004;\n"),
        "1\n");
}

INSTANTIATE_TEST_SUITE_P(Languages, JourneySmartLink, ::testing::Values("en", "cn"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
