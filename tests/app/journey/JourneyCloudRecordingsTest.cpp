// The playback tab's cloud source as a user meets it: logged in with the
// demo account, the playback tab, the demo's Hall fisheye (which holds a
// running cloud service) chosen, the cloud source chosen, today searched
// and one cloud recording played on the panorama playback screen and
// closed, back to the list and the form. With a Chinese first language the
// source row is offered; with an English one it is not there at all.
// Driven only through the widgets.
#include "tests/app/journey/JourneyWorld.h"

#include "app/account/LoginController.h"
#include "app/playback/CloudFileViewController.h"
#include "app/playback/PanoPlaybackController.h"
#include "app/playback/PlaybackScreens.h"
#include "app/playback/PlaybackSlider.h"
#include "app/playback/RecFileSearchViewController.h"
#include "app/screenkit/PlayBackDeviceTableViewCell.h"
#include "app/shell/WQTabButton.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/IconTextField.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIWQDeviceSelectView.h"
#include "platform/PlatformInfo.h"

#include "WQSDK/connect/GlobleVar.h"
#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/pano/WQPanoPlayer.h"
#include "WQSDK/player/PCMDataPlayer.h"

using namespace std::chrono_literals;

namespace {

using journey::tap;
using journey::type;

constexpr int32_t kFisheye = 10002;

class JourneyCloudRecordings : public journey::JourneyTest {
protected:
    void TearDown() override
    {
        journey::JourneyTest::TearDown();
        platform::PlatformInfo::setPreferredLanguages({});
    }
};

TEST_P(JourneyCloudRecordings, TheDemoAccountSearchesAndPlaysTheFisheyesCloudRecordings)
{
    const bool chinese = std::string(GetParam()) == "cn";
    // What main() makes of --language: the string table and the system's language.
    platform::PlatformInfo::setPreferredLanguages({ chinese ? "zh-Hans-CN" : "en-US" });
    startProgram(QString::fromLatin1(GetParam()));
    MainWindow *window = delegate->window();

    // Logged in with the demo account.
    auto *login = qobject_cast<LoginController *>(Presenter::topmost());
    ASSERT_NE(login, nullptr);
    // A name the last run left in the field goes first, as a user clears it.
    login->usernameTextField()->clear();
    login->passwordTextField()->clear();
    type(login->usernameTextField(), QStringLiteral("13800138000"));
    type(login->passwordTextField(), QStringLiteral("demo1234"));
    tap(login->loginButton());
    const bool loggedIn = wqtest::waitUntil([&] {
        MainTabViewController *tabs = MainTabViewController::existingInstance();
        return tabs && delegate->isUserLogin() && Presenter::topmost() == tabs;
    }, 60s);
    if (!loggedIn)
        wqtest::saveScreenPicture(window, "journey-cloud-recordings-debug");
    ASSERT_TRUE(loggedIn) << (Presenter::topmost() ? Presenter::topmost()->metaObject()->className() : "none")
                          << " login " << delegate->isUserLogin();
    MainTabViewController *tabs = MainTabViewController::existingInstance();
    journey::passFirstAppearance(window);

    // The playback tab with the account's cameras.
    tap(tabs->btnTabPlayBack());
    RecFileSearchViewController *search = tabs->playbackViewController();
    journey::passFirstAppearance(window);
    ASSERT_TRUE(wqtest::waitUntil([&] {
        search->updateServerListData();
        return search->serverList().size() >= 3;
    }, 60s));
    if (!chinese) {
        // No cloud source for an English first language.
        EXPECT_FALSE(search->btnSelectCloud()->isVisible());
        EXPECT_FALSE(search->btnSelectCloud()->isEnabled());
        return;
    }

    // Hall fisheye, chosen in the picker; then the cloud source.
    tap(search->dsvDeviceSelect()->btnAction());
    int fisheye = -1;
    for (size_t i = 0; i < search->serverList().size(); ++i)
        if (search->serverList()[i]->NDevID() == kFisheye)
            fisheye = int(i);
    ASSERT_GE(fisheye, 0);
    tap(search->deviceRows()[size_t(fisheye)]);
    tap(search->btnSelectCloud());
    ASSERT_TRUE(search->btnSelectCloud()->isSelected());
    wqtest::saveScreenPicture(window, "journey-cloud-recordings-cn-form");

    // Today's cloud recordings.
    tap(search->searchButton());
    CloudFileViewController *list = nullptr;
    ASSERT_TRUE(wqtest::waitUntil(
        [&] { return (list = qobject_cast<CloudFileViewController *>(Presenter::topmost())) != nullptr; }, 60s));
    ASSERT_GE(list->rows().size(), 1u);
    ASSERT_NE(list->loginhandle(), nullptr);
    EXPECT_EQ(list->loginhandle()->nCamType, 1);
    wqtest::saveScreenPicture(window, "journey-cloud-recordings-cn-list");

    // The first one plays on the panorama screen, then closes.
    tap(list->rows()[0], QPoint(30, 20));
    PanoPlaybackController *player = list->playbackScreens().panoPlaybackController();
    ASSERT_TRUE(wqtest::waitUntil([&] { return Presenter::isPresented(player); }, 10s));
    const uint64_t soundBefore = GlobleVar::getSoundPlayer()->bytesEnqueued();
    ASSERT_TRUE(wqtest::waitUntil([&] { return player->playSlider()->value() > 0; }, 90s));
    // The camera's own fisheye picture, with its sound.
    int width = 0, height = 0;
    ASSERT_TRUE(wqtest::waitUntil([&] {
        player->mediaPlayer()->renderer().PictureI420(width, height);
        return width > 0;
    }, 30s));
    EXPECT_EQ(QSize(width, height), QSize(960, 960));
    EXPECT_TRUE(wqtest::waitUntil(
        [&] { return GlobleVar::getSoundPlayer()->bytesEnqueued() > soundBefore + 8000; }, 30s))
        << "a second of sound";
    wqtest::saveScreenPicture(window, "journey-cloud-recordings-cn-playing");
    tap(player->btnBackToList());
    ASSERT_TRUE(wqtest::waitUntil([&] { return player->backAlert() && player->isBackAlertShow(); }, 10s));
    ASSERT_TRUE(wqtest::waitUntil([&] { return player->backAlert()->leftBtn()->isVisible(); }, 10s));
    tap(player->backAlert()->leftBtn());
    ASSERT_TRUE(wqtest::waitUntil([&] { return !Presenter::isPresented(player); }, 30s));

    // Back to the list, then to the form.
    QPointer<CloudFileViewController> shown(list);
    tap(list->backItem());
    ASSERT_TRUE(wqtest::waitUntil([&] { return !shown || !Presenter::isPresented(shown); }, 10s));
    EXPECT_EQ(Presenter::topmost(), tabs);
}

INSTANTIATE_TEST_SUITE_P(Languages, JourneyCloudRecordings, ::testing::Values("en", "cn"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
