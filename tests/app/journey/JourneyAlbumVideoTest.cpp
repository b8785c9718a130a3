// An album video as a user meets it, in English and in Chinese: "try out",
// a few seconds recorded from the front door camera's live view, then the
// More tab's album: the videos, the recording's page, its play button, and
// the movie played until its player closes by itself, then played again
// and left with Escape. Driven only through the widgets.
#include "tests/app/journey/JourneyAlbumSteps.h"

#include "app/devices/DeviceInfoTableViewCell_2.h"
#include "app/devices/ServerListViewController.h"
#include "app/live/LivePlayLauncher.h"
#include "app/live/PlayViewController.h"
#include "app/more/HelpViewController.h"
#include "app/more/UIHelpItemView.h"
#include "app/playback/album/GxMoviePlayer.h"
#include "app/playback/album/GxPhotoBrowser.h"
#include "app/shell/WQTabButton.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "platform/PhotoAlbum.h"

#include "WQSDK/player/WQMediaPlayer.h"
#include "WQSDK/player/YUVRenderer.h"

#include <QDir>

using namespace std::chrono_literals;

namespace {

using journey::tap;

class JourneyAlbumVideo : public journey::JourneyAlbumTestBase { };

TEST_P(JourneyAlbumVideo, ARecordingPlayedFromTheAlbumUntilItsPlayerCloses)
{
    const std::string language = GetParam();
    MainTabViewController *tabs = startAndTryOut(QString::fromStdString(language));
    ASSERT_NE(tabs, nullptr);
    MainWindow *window = delegate->window();

    // The front door camera's live view: a few seconds recorded.
    PlayViewController *live = openFrontDoorLiveView(tabs);
    ASSERT_NE(live, nullptr);
    tap(live->btnStartRecord());
    ASSERT_TRUE(wqtest::waitUntil([&] { return live->isRecording(); }));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(wqtest::waitUntil([&] { return std::chrono::steady_clock::now() - started >= 4s; }, 10s));
    tap(live->btnStartRecord());
    ASSERT_TRUE(wqtest::waitUntil([&] { return !live->isRecording(); }));
    ASSERT_TRUE(wqtest::waitUntil([&] { return platform::PhotoAlbum::listVideosNow().size() == 1; }, 30s));
    ASSERT_TRUE(leaveLiveViewForTheList(live, tabs));

    // The More tab's album, its videos, the recording's page.
    GxPhotoBrowser *browser
        = openAlbumFromMore(tabs, [](HelpViewController *more) { return more->loadedVideoAssets().size() == 1; });
    ASSERT_NE(browser, nullptr);
    tap(browser->btnVideos());
    ASSERT_TRUE(wqtest::waitUntil([&] { return browser->segment() == 1 && browser->cells().size() == 1; }));
    tap(browser->cells()[0]);
    ASSERT_FALSE(browser->showingGrid());
    GxZoomingScrollView *page = nullptr;
    ASSERT_TRUE(wqtest::waitUntil([&] {
        page = browser->pageDisplayedAtIndex(0);
        return page && page->playButton && page->playButton->isVisible();
    }, 10s));

    // Play: the movie draws the recording and closes by itself after its end.
    tap(page->playButton);
    QPointer<GxMoviePlayer> player;
    ASSERT_TRUE(wqtest::waitUntil([&] { return (player = browser->currentVideoPlayer()) != nullptr; }, 10s));
    ASSERT_TRUE(wqtest::waitUntil([&] { return player && player->picturesShown() >= 10; }, 10s));
    EXPECT_GT(player->renderer()->dataWidth(), 0);
    wqtest::saveScreenPicture(window, "journey-album-video-" + language + "-playing");
    ASSERT_TRUE(wqtest::waitUntil([&] { return !player || player->isFinished(); }, 30s));
    if (player) {
        EXPECT_EQ(player->finishReason(), GxMoviePlayer::PlaybackEnded);
    }
    ASSERT_TRUE(wqtest::waitUntil([&] { return player.isNull(); }, 10s));
    EXPECT_EQ(browser->currentVideoPlayer(), nullptr);
    EXPECT_EQ(Presenter::topmost(), browser);

    // Played again and left with Escape, as with its Done button: back on
    // the recording's page.
    ASSERT_TRUE(wqtest::waitUntil([&] { return page->playButton->isVisible(); }, 10s));
    tap(page->playButton);
    ASSERT_TRUE(wqtest::waitUntil([&] { return (player = browser->currentVideoPlayer()) != nullptr; }, 10s));
    ASSERT_TRUE(wqtest::waitUntil([&] { return player && player->picturesShown() >= 1; }, 10s));
    int reason = GxMoviePlayer::PlaybackEnded;
    QObject::connect(player, &GxMoviePlayer::playbackDidFinish, player, [&reason](int r) { reason = r; });
    journey::press(window, Qt::Key_Escape);
    ASSERT_TRUE(wqtest::waitUntil([&] { return player.isNull(); }, 10s));
    EXPECT_EQ(reason, int(GxMoviePlayer::UserExited));
    EXPECT_EQ(Presenter::topmost(), browser);
    EXPECT_FALSE(browser->showingGrid());
}

INSTANTIATE_TEST_SUITE_P(Languages, JourneyAlbumVideo, ::testing::Values("en", "cn"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
