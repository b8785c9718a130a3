// The playback tab as a user meets it, in English and in Chinese: "try out",
// the playback tab (its first-use guide tapped away), the demo fleet's
// recorder chosen in the device picker, its memory card searched, a
// recording played on the playback screen and closed again, and another
// downloaded into the album. Driven only through the widgets.
#include "tests/app/journey/JourneyWorld.h"

#include "app/account/LoginController.h"
#include "app/playback/FilePlaybackViewController.h"
#include "app/playback/PlaybackScreens.h"
#include "app/playback/PlaybackSlider.h"
#include "app/playback/RecFileSearchViewController.h"
#include "app/playback/RecFileTableViewCell.h"
#include "app/screenkit/PlayBackDeviceTableViewCell.h"
#include "app/shell/WQTabButton.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIWQDeviceSelectView.h"
#include "platform/PhotoAlbum.h"

#include "WQSDK/connect/GlobleVar.h"
#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/player/PCMDataPlayer.h"

#include <QDir>

using namespace std::chrono_literals;

namespace {

using journey::tap;

class JourneyPlayback : public journey::JourneyTest { };

TEST_P(JourneyPlayback, TheRecordersCardSearchedPlayedAndDownloaded)
{
    MainTabViewController *tabs = startAndTryOut(QString::fromLatin1(GetParam()));
    ASSERT_NE(tabs, nullptr);
    MainWindow *window = delegate->window();
    // The playback tab lays its own first-use guide over the tabs.
    auto tapGuideAway = [&] {
        QPointer<GuideView> guide;
        if (wqtest::waitUntil([&] {
                guide = window->findChild<GuideView *>();
                return guide && guide->isVisible();
            }, 10s)) {
            tap(guide);
            ASSERT_TRUE(wqtest::waitUntil([&] { return !guide || !guide->isVisible(); }));
        }
    };

    // The playback tab: the recording search with the fleet's devices.
    tap(tabs->btnTabPlayBack());
    RecFileSearchViewController *search = tabs->playbackViewController();
    ASSERT_EQ(tabs->currentPage(), search->parentWidget());
    tapGuideAway();
    ASSERT_TRUE(wqtest::waitUntil([&] {
        search->updateServerListData();
        return search->serverList().size() >= 3;
    }, 30s));
    wqtest::saveScreenPicture(window, "journey-playback-" + std::string(GetParam()) + "-form");

    // The recorder, chosen in the picker.
    tap(search->dsvDeviceSelect()->btnAction());
    int recorder = -1;
    for (size_t i = 0; i < search->serverList().size(); ++i)
        if (search->serverList()[i]->NDevID() == 10003)
            recorder = int(i);
    ASSERT_GE(recorder, 0);
    ASSERT_LT(size_t(recorder), search->deviceRows().size());
    tap(search->deviceRows()[size_t(recorder)]);
    EXPECT_EQ(search->nServerSelectedIndex(), recorder);

    // Its card searched: the day's recordings, listed by file ID.
    tap(search->searchButton());
    ASSERT_TRUE(wqtest::waitUntil([&] { return !search->isSearching(); }, 120s));
    ASSERT_GE(search->recFileList().size(), 10u);
    EXPECT_TRUE(search->vRecFileListView()->isVisible());
    EXPECT_TRUE(tabs->isTabBarHidden());
    for (size_t i = 1; i < search->recFileList().size(); ++i)
        ASSERT_LT(search->recFileList()[i - 1]->nFileID, search->recFileList()[i]->nFileID);

    // A recording played, then closed.
    ASSERT_GE(search->fileRows().size(), 2u);
    tap(search->fileRows()[1], QPoint(30, 20));
    FilePlaybackViewController *player = tabs->playbackScreens().filePlaybackViewController();
    const uint64_t soundBefore = GlobleVar::getSoundPlayer()->bytesEnqueued();
    ASSERT_TRUE(wqtest::waitUntil([&] { return Presenter::isPresented(player); }, 10s));
    ASSERT_TRUE(wqtest::waitUntil([&] { return player->playSlider()->value() > 0; }, 60s));
    // With its sound.
    EXPECT_TRUE(wqtest::waitUntil(
        [&] { return GlobleVar::getSoundPlayer()->bytesEnqueued() > soundBefore + 8000; }, 30s))
        << "a second of sound";
    // Back while it plays asks first; yes stops and closes it.
    tap(player->btnBackToList());
    ASSERT_TRUE(wqtest::waitUntil([&] { return player->backAlert() && player->isBackAlertShow(); }, 10s));
    ASSERT_TRUE(wqtest::waitUntil([&] { return player->backAlert()->leftBtn()->isVisible(); }, 10s));
    tap(player->backAlert()->leftBtn());
    ASSERT_TRUE(wqtest::waitUntil([&] { return !Presenter::isPresented(player); }, 30s));

    // Another downloaded into the album.
    const QString album = platform::PhotoAlbum::folder();
    const int before = QDir(album).entryList(QDir::Files).size();
    tap(search->fileRows()[0]->btnDownloadTF());
    ASSERT_TRUE(wqtest::waitUntil([&] { return search->recFileList()[0]->nDownloadStat == 10; }, 60s));
    wqtest::saveScreenPicture(window, "journey-playback-" + std::string(GetParam()) + "-downloading");
    ASSERT_TRUE(wqtest::waitUntil([&] { return search->recFileList()[0]->nDownloadStat == 11; }, 120s));
    EXPECT_TRUE(wqtest::waitUntil([&] { return QDir(album).entryList(QDir::Files).size() == before + 1; }, 30s));

    // The list closes and the tab bar comes back.
    tap(search->btnCloseFileListView());
    EXPECT_FALSE(search->vRecFileListView()->isVisible());
    EXPECT_FALSE(tabs->isTabBarHidden());
}

INSTANTIATE_TEST_SUITE_P(Languages, JourneyPlayback, ::testing::Values("en", "cn"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
