// A Chinese-speaking user's cloud storage, in the whole program against the
// demo fleet: logged in with the demo account, the rows' cloud icons show
// the fisheye camera's running service; the front door camera's
// cloud-service button opens its screen; the account's free service is
// bound (the camera's token, the cloud's bind, the camera's activation), the
// row's icon then shows it, its cloud recordings' search opened, the shop
// opened with the account's token, then the service unbound with the code
// the cloud texts to the account's number (read from the simulated server's
// mailbox). Where the system's language is not Chinese the rows offer no
// cloud service at all.
#include "tests/app/journey/JourneyWorld.h"

#include "app/account/CloudServiceViewController.h"
#include "app/account/CloudShopViewController.h"
#include "app/account/UnbindServiceViewController.h"
#include "app/cloud/WQDeviceCloud.h"
#include "app/devices/DeviceInfoTableViewCell_2.h"
#include "app/devices/ServerListViewController.h"
#include "app/playback/CloudFileSearchViewController.h"
#include "app/widgets/DatePickerView.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/WebPageView.h"
#include "platform/PlatformInfo.h"
#include "sim/CloudApiServer.h"

#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

using journey::tap;
using journey::type;

class JourneyCloudService : public journey::JourneyTest {
protected:
    void SetUp() override
    {
        mailbox = dir.filePath(QStringLiteral("mailbox")).toStdString();
        setenv("WQSIM_MAILBOX", mailbox.c_str(), 1);
        JourneyTest::SetUp();
    }
    void TearDown() override
    {
        JourneyTest::TearDown();
        platform::PlatformInfo::setPreferredLanguages({});
        unsetenv("WQSIM_MAILBOX");
    }

    // The two-button card up in the window, once it has swung in.
    static TwoButtonAlertView *alertShown(QWidget *window)
    {
        for (TwoButtonAlertView *alert : window->findChildren<TwoButtonAlertView *>())
            if (alert->isVisible() && !alert->isLeaving() && !alert->animation())
                return alert;
        return nullptr;
    }
    // The card swings in for 350 ms, but the window draws its frames: on a
    // machine with every core busy, the unbinding card (after the shop's web
    // page) was seen to take 8 to 9 s to settle. A user waits for it as for
    // any passing layer.
    static void answerYes(QWidget *window)
    {
        TwoButtonAlertView *alert = nullptr;
        ASSERT_TRUE(wqtest::waitUntil([&] { return (alert = alertShown(window)) != nullptr; }, 30s));
        tap(alert->leftBtn());
    }

    QTemporaryDir dir;
    std::string mailbox;
};

TEST_P(JourneyCloudService, BindTheFreeServiceToACameraThenUnbindItWithTheTextedCode)
{
    const std::string language = GetParam();
    MainTabViewController *tabs = startAndTryOut(QString::fromStdString(language));
    ASSERT_NE(tabs, nullptr);
    MainWindow *window = delegate->window();
    // The system's language, as --language sets it; the rows made from now
    // on follow it.
    platform::PlatformInfo::setPreferredLanguages({ language == "cn" ? "zh-Hans-CN" : "en-US" });
    tabs = logInAsTheDemoUser(tabs);
    ASSERT_NE(tabs, nullptr);
    ServerListViewController *list = tabs->serverListViewController();
    DeviceInfoTableViewCell_2 *front = nullptr;
    ASSERT_TRUE(wqtest::waitUntil([&] { return (front = list->cellForDevice(10001)) != nullptr; }, 30s));
    if (language != "cn") {
        EXPECT_TRUE(front->btnCloudService()->isHidden());
        return;
    }

    // The rows' cloud icons: the demo account's running service on the
    // fisheye camera, none on the front door.
    const auto cloudIcon = [&](int32_t id) {
        DeviceInfoTableViewCell_2 *cell = list->cellForDevice(id);
        return cell ? imageNameOf(cell->btnCloudService()) : QString();
    };
    EXPECT_TRUE(wqtest::waitUntil([&] { return cloudIcon(10002) == QLatin1String("btn_cloud_enable.png"); }, 30s))
        << cloudIcon(10002).toStdString();
    EXPECT_EQ(cloudIcon(10001), QLatin1String("btn_cloud_disable.png"));
    wqtest::saveScreenPicture(window, "journey-cn-cloud-icons");
    // The entry's word on one line beside the list's scroll bar.
    EXPECT_EQ(list->cellForDevice(10001)->lblCloudService()->drawnLines(), QStringList { QStringLiteral("云服务") });

    // The row's cloud button: the account's services are fetched and the
    // screen offers the free one.
    const auto openService = [&]() -> CloudServiceViewController * {
        DeviceInfoTableViewCell_2 *row = nullptr;
        EXPECT_TRUE(
            wqtest::waitUntil([&] { return (row = list->cellForDevice(10001)) && row->btnCloudService()->isVisible(); }, 10s));
        if (!row)
            return nullptr;
        list->serverListView()->ensureWidgetVisible(row);
        tap(row->btnCloudService());
        CloudServiceViewController *shown = nullptr;
        EXPECT_TRUE(wqtest::waitUntil(
            [&] { return (shown = qobject_cast<CloudServiceViewController *>(Presenter::topmost())) != nullptr; }, 30s));
        return shown;
    };
    CloudServiceViewController *screen = openService();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(wqtest::waitUntil([&] { return !ProgressOverlay::isVisible() && screen->serviceCell(0); }, 10s));
    EXPECT_FALSE(screen->hasService());
    wqtest::saveScreenPicture(window, "journey-cn-cloud-service-offered");

    // Bind it: the camera's token, the cloud, the camera's activation.
    tap(screen->serviceCell(0));
    answerYes(window);
    ASSERT_TRUE(wqtest::waitUntil([&] { return screen->hasService() && !screen->isBinding(); }, 30s));
    const int64_t bound = WQDeviceCloud::serviceID(*screen->device()).value_or(0);
    EXPECT_GT(bound, 0);
    ASSERT_TRUE(wqtest::waitUntil([&] { return screen->unbindButton()->isVisible() && !ProgressOverlay::isVisible(); }, 10s));
    wqtest::saveScreenPicture(window, "journey-cn-cloud-service-bound");

    // Back on the list the front door's row shows its running service; its
    // button opens the bound service.
    tap(screen->backItem());
    ASSERT_TRUE(wqtest::waitUntil([&] { return Presenter::topmost() == tabs; }, 10s));
    EXPECT_TRUE(wqtest::waitUntil([&] { return cloudIcon(10001) == QLatin1String("btn_cloud_enable.png"); }, 10s))
        << cloudIcon(10001).toStdString();
    screen = openService();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(wqtest::waitUntil([&] { return !ProgressOverlay::isVisible() && screen->hasService(); }, 10s));
    ASSERT_TRUE(wqtest::waitUntil([&] { return screen->unbindButton()->isVisible(); }, 10s));

    // The service's recordings: the cloud search form, and back.
    tap(screen->searchButton());
    CloudFileSearchViewController *search = nullptr;
    ASSERT_TRUE(wqtest::waitUntil(
        [&] { return (search = qobject_cast<CloudFileSearchViewController *>(Presenter::topmost())) != nullptr; }, 10s));
    tap(search->backItem());
    ASSERT_TRUE(wqtest::waitUntil([&] { return Presenter::topmost() == screen; }, 10s));

    // Buying: the shop opens logged in with the account's token; closing it
    // asks for the service again.
    tap(screen->operationCell(0));
    CloudShopViewController *shop = nullptr;
    ASSERT_TRUE(wqtest::waitUntil(
        [&] { return (shop = qobject_cast<CloudShopViewController *>(Presenter::topmost())) != nullptr; }, 10s));
    // The page itself loads in the shop's own tests; here, the address.
    const QString address = shop->webView()->url();
    EXPECT_TRUE(address.startsWith(CloudShopViewController::shopOrigin() + QStringLiteral("/site/login?access_token=")))
        << address.toStdString();
    EXPECT_TRUE(address.endsWith(QStringLiteral("&ver=1"))) << address.toStdString();
    wqtest::saveScreenPicture(window, "journey-cn-cloud-shop");
    tap(shop->backButton());
    ASSERT_TRUE(wqtest::waitUntil([&] { return Presenter::topmost() == screen; }, 10s));
    EXPECT_TRUE(screen->hasService());

    // Unbind with the code the cloud texts to the account's number.
    tap(screen->unbindButton());
    answerYes(window);
    UnbindServiceViewController *unbind = nullptr;
    ASSERT_TRUE(wqtest::waitUntil(
        [&] { return (unbind = qobject_cast<UnbindServiceViewController *>(Presenter::topmost())) != nullptr; }, 10s));
    tap(unbind->validCodeButton());
    std::optional<std::string> code;
    ASSERT_TRUE(wqtest::waitUntil(
        [&] { return (code = sim::CloudApiServer::codeInMailbox(mailbox, "13800138000")).has_value(); }, 10s));
    type(unbind->validCodeTextField(), QString::fromStdString(*code));
    ASSERT_TRUE(unbind->unbindButton()->isEnabled());
    wqtest::saveScreenPicture(window, "journey-cn-cloud-unbind");
    tap(unbind->unbindButton());
    ASSERT_TRUE(wqtest::waitUntil([&] { return Presenter::topmost() == screen && !screen->hasService(); }, 30s));
    EXPECT_EQ(WQDeviceCloud::serviceID(*screen->device()).value_or(0), 0);
    ASSERT_TRUE(wqtest::waitUntil([&] { return screen->serviceCell(0) != nullptr; }, 10s)) << "the service is offered again";
    tap(screen->backItem());
    ASSERT_TRUE(wqtest::waitUntil([&] { return Presenter::topmost() == tabs; }, 10s));
    EXPECT_TRUE(wqtest::waitUntil([&] { return cloudIcon(10001) == QLatin1String("btn_cloud_disable.png"); }, 10s))
        << cloudIcon(10001).toStdString();
    EXPECT_FALSE(exitStatus.has_value());
}

INSTANTIATE_TEST_SUITE_P(Languages, JourneyCloudService, ::testing::Values("en", "cn"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
