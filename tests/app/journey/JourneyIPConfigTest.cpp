// The static IP panel in the whole program, in English and in Chinese: the
// settings tab, the menu's static IP item, the demo camera's IP settings
// read, a fixed address typed and saved, the success notice, and the panel
// opened again showing the address read back from the camera; then the
// network panel with the camera's Wi-Fi list. Driven only through the
// widgets, with taps where they show in the window.
#include "app/config/ConfigViewController.h"
#include "app/config/IPConfigView.h"
#include "app/config/NetworkConfigView.h"
#include "app/config/UIConfigItemView.h"
#include "app/devices/ServerListViewController.h"
#include "app/shell/WQTabButton.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/UILabel.h"
#include "tests/app/journey/JourneyConfigSteps.h"
#include "tests/app/widgets/ShownAlert.h"

#include <QLineEdit>

using namespace std::chrono_literals;

namespace {

using journey::tap;
using journey::type;

class JourneyIPConfig : public journey::JourneyTest { };

TEST_P(JourneyIPConfig, TheSettingsTabWritesAFixedAddressAndReadsItBack)
{
    const QString language = QString::fromLatin1(GetParam());
    MainTabViewController *tabs = startAndTryOut(language);
    ASSERT_NE(tabs, nullptr);
    MainWindow *window = delegate->window();

    ConfigViewController *config = journey::openSettingsTab(tabs);
    ASSERT_NE(config, nullptr);
    ASSERT_TRUE(config->serverInfo());

    // The static IP panel: the camera uses DHCP, the fields are greyed.
    int results = 0;
    auto openIP = [&] {
        tap(config->civIPConfig()->btnAction());
        EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageIPConfig);
        return wqtest::waitUntil([&] { return config->handledResults() >= results + 1; }, 30s) && ++results;
    };
    ASSERT_TRUE(openIP());
    auto *panel = static_cast<IPConfigView *>(config->panelOf(ConfigViewController::kPageIPConfig));
    ASSERT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->mCheck());
    EXPECT_FALSE(panel->tfIPaddr()->isEnabled());

    // A fixed address, typed as a user types it, and saved.
    tap(panel->btnManualDevideIP());
    ASSERT_TRUE(panel->mCheck());
    const QString address = QStringLiteral("127.0.0.77");
    QLineEdit *fields[] = { panel->tfIPaddr(), panel->tfMask(), panel->tfGateway(), panel->tfDNS1() };
    const QString texts[] = { address, QStringLiteral("255.0.0.0"), QStringLiteral("127.0.0.1"),
        QStringLiteral("127.0.0.53") };
    for (size_t i = 0; i < std::size(fields); ++i) {
        fields[i]->clear();
        type(fields[i], texts[i]);
    }
    wqtest::saveScreenPicture(window, "journey-" + language.toStdString() + "-config-ip");
    tap(panel->btnSave());
    ASSERT_TRUE(wqtest::waitUntil([&] { return config->handledResults() >= results + 1; }, 30s));
    ++results;
    TwoButtonAlertView *notice = nullptr;
    ASSERT_TRUE(wqtest::waitUntil([&] { return (notice = widgetstest::shownAlert()) != nullptr; }));
    EXPECT_EQ(notice->alertTitleLabel()->text(), L("StaticIpSuccess"));
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);
    QPointer<TwoButtonAlertView> card(notice);
    tap(notice->rightBtn());
    ASSERT_TRUE(wqtest::waitUntil([&] { return !card || !card->isVisible(); }));

    // Opened again: the camera's own answer shows the address.
    ASSERT_TRUE(openIP());
    EXPECT_TRUE(panel->mCheck());
    EXPECT_EQ(panel->tfIPaddr()->text(), address);
    EXPECT_EQ(panel->tfDNS1()->text(), QStringLiteral("127.0.0.53"));
    EXPECT_TRUE(panel->tfDNS2()->text().isEmpty());
    tap(panel->backButton());
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);

    // The network panel of the same camera: station mode, its Wi-Fi list.
    tap(config->civNetwork()->btnAction());
    auto *network = static_cast<NetworkConfigView *>(config->panelOf(ConfigViewController::kPageNetwork));
    ASSERT_TRUE(wqtest::waitUntil([&] { return config->handledResults() >= results + 1; }, 30s));
    EXPECT_TRUE(network->bStationChecked());
    ASSERT_TRUE(wqtest::waitUntil([&] { return !network->wifiRows().empty(); }, 30s));
    wqtest::saveScreenPicture(window, "journey-" + language.toStdString() + "-config-wifi");
    tap(network->backButton());
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);
}

INSTANTIATE_TEST_SUITE_P(Languages, JourneyIPConfig, ::testing::Values("en", "cn"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
