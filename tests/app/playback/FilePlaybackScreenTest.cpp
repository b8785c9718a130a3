// The recording playback screen of ordinary cameras, end to end through the
// live player against the simulated camera's memory card and the simulated
// cloud storage: playing to the end, the slider's seeks and stale reports,
// previous and next at the ends of the list, starts with nothing to play,
// back, sound, snapshot, the landscape bars, a card that falters mid-file,
// and the road through the main tab screen.
#include "tests/app/playback/PlaybackWorld.h"

#include "app/settings/UserSettings.h"
#include "app/shell/AppDelegate.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "platform/PhotoAlbum.h"

using namespace playbacktest;

namespace {

// Presses the slider at a percent of its track and lets go at another
// point (inside or outside it).
void pressAt(PlaybackSlider *slider, int percent)
{
    // The track is inset by 8 pixels at each end, so a percent is taken of width - 16 and then
    // moved right by 8. On a slider 216 wide, 40 gives 8 + 200 * 40 / 100 = 88. The division is
    // done in integers and drops any fraction.
    const int x = 8 + (slider->width() - 16) * percent / 100;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));
}
void releaseAt(PlaybackSlider *slider, QPoint at)
{
    QTest::mouseRelease(slider, Qt::LeftButton, {}, at);
}
QPoint trackPoint(PlaybackSlider *slider, int percent)
{
    // This has to stay the same formula as in pressAt; otherwise a press and a release at the same
    // percent would land on different pixels and the seek values worked out from that percent
    // would no longer hold.
    return {8 + (slider->width() - 16) * percent / 100, slider->height() / 2};
}

// The IDs come in the order the peer was asked for them, and repeats are kept, so a replay of file
// 1 shows as 1, 1 and the last element is the latest file opened.
std::vector<int32_t> openedFiles(const sim::FilePlaybackPeer &peer)
{
    std::vector<int32_t> out;
    for (const sim::OpenSeen &o : peer.opens())
        out.push_back(o.fileId);
    return out;
}

} // namespace

TEST_F(PlaybackTest, ACardRecordingPlaysToItsEndAndTheNextEntryDoesNotStart)
{
    PlaybackScreen *screen = screens->presentDeviceFiles(files(), 0, peers->login());
    EXPECT_EQ(screen->objectName(), QStringLiteral("FilePlaybackViewController"));
    EXPECT_TRUE(screen->isPlaying());
    EXPECT_EQ(screen->lblRceFileName()->text(), QStringLiteral("1_sample-stream-320x240.h264"));
    EXPECT_TRUE(screen->playSlider()->isEnabled());
    EXPECT_EQ(imageNameOf(screen->btnStopAndPlay()), QStringLiteral("btn_pause_normal.png"));
    EXPECT_TRUE(AppDelegate::shared()->_isPlaying);

    // 100: stopped, the slider back at 0 and off, and nothing else opened.
    ASSERT_TRUE(wqtest::waitUntil([&] { return !screen->isPlaying(); }, 60s));
    // The slider is back at 0 by the time playing has stopped, so its final value can't show that
    // it ever reached the end. The highest value recorded from index 0 on can.
    EXPECT_EQ(highestSince(0), 100) << "the slider followed the recording to its end";
    EXPECT_EQ(screen->playSlider()->value(), 0);
    EXPECT_FALSE(screen->playSlider()->isEnabled());
    EXPECT_EQ(imageNameOf(screen->btnStopAndPlay()), QStringLiteral("btn_play_normal.png"));
    EXPECT_EQ(screen->fileSelectedIndex(), 0);
    EXPECT_FALSE(static_cast<FilePlaybackViewController *>(screen)->mediaPlayer()->isPlaying());
    // A list of exactly one open is the proof that entry 1 was not started by itself; a second
    // open would add another ID here.
    EXPECT_EQ(openedFiles(*peers->cardPeer()), std::vector<int32_t>{1});

    // Play starts the same entry again from its beginning.
    screen->onPlayAndStopClick();
    EXPECT_TRUE(screen->isPlaying());
    // The screen counts as playing as soon as the button is handled, while the open reaches the
    // card later over the connection. The count has to be waited for before the IDs are compared.
    ASSERT_TRUE(wqtest::waitUntil([&] { return peers->cardPeer()->opens().size() == 2; }, 60s));
    EXPECT_EQ(openedFiles(*peers->cardPeer()), (std::vector<int32_t>{1, 1}));
    screen->StopPlay();
}

TEST_F(PlaybackTest, OnlyAReleaseOnTheTrackBetweenTheEndsSeeks)
{
    auto *screen = static_cast<FilePlaybackViewController *>(playCard(1)); // 30 seconds
    PlaybackSlider *slider = screen->playSlider();
    // The seek targets below are percentages of fileTime. While that is still 0 each target would
    // be 0 too, which is also the value playIndexId has when no seek was made.
    ASSERT_TRUE(wqtest::waitUntil([&] { return screen->mediaPlayer()->filePosition()->fileTime.load() > 0; }, 60s));

    // At 0 and at 100 the player does not seek, and the next report moves
    // the slider back to where the recording plays.
    pressAt(slider, 0);
    EXPECT_TRUE(screen->isEditingSlider());
    releaseAt(slider, trackPoint(slider, 0));
    EXPECT_FALSE(screen->isEditingSlider());
    // playIndexId holds the target of the seek under way and 0 when there is none, so 0 after a
    // release means that the release asked for nothing.
    EXPECT_EQ(screen->playIndexId(), 0);
    pressAt(slider, 100);
    // The point is the last pixel of the widget, beyond the 8-pixel inset, so the release counts
    // as the very end of the track whatever the slider's width.
    releaseAt(slider, QPoint(slider->width() - 1, slider->height() / 2));
    EXPECT_EQ(screen->playIndexId(), 0);
    // The thumb was left at the far right. Falling below 50 needs a report from the player, which
    // shows that the slider is listening again after the release.
    ASSERT_TRUE(wqtest::waitUntil([&] { return slider->value() < 50; }, 60s))
        << "slider " << slider->value();
    EXPECT_TRUE(screen->isPlaying()) << "a release at 100 is no end";

    // Away from the track: no seek; the thumb stays until the next report.
    pressAt(slider, 40);
    // The point is level with the middle of the track but 40 pixels below the widget, so only its
    // height makes it a release outside.
    releaseAt(slider, QPoint(slider->width() / 2, slider->height() + 40));
    EXPECT_FALSE(screen->isEditingSlider());
    EXPECT_EQ(screen->playIndexId(), 0);

    // On the track at 40: one seek to 40 % of the file.
    pressAt(slider, 40);
    releaseAt(slider, trackPoint(slider, 40));
    // The expected target uses the same integer arithmetic as the player's position: a fileTime of
    // 30 gives 30 * 40 / 100 = 12, and 33 gives 13 with the fraction dropped.
    const int32_t fileTime = screen->mediaPlayer()->filePosition()->fileTime.load();
    EXPECT_EQ(screen->playIndexId(), fileTime * 40 / 100);
    ASSERT_TRUE(wqtest::waitUntil([&] { return !peers->seeks().empty(); }, 60s));
    // The slider follows the reports of the new position only.
    ASSERT_TRUE(wqtest::waitUntil([&] { return slider->value() > 40; }, 60s));
    // The list is read only after the slider has moved past 40. Its size of 1 therefore also shows
    // that the releases at 0, at 100 and outside the track sent no seek to the card.
    const auto seeks = peers->seeks();
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks.front().position, fileTime * 40 / 100);

    // The card plays on credits of 100 frames: once the seek's credit is
    // taken the player's reports carry id 0 again, and the slider still
    // follows them to the end.
    pressAt(slider, 80);
    releaseAt(slider, trackPoint(slider, 80));
    EXPECT_EQ(screen->playIndexId(), fileTime * 80 / 100);
    ASSERT_TRUE(wqtest::waitUntil([&] { return !screen->isPlaying(); }, 60s));
    // A recording that has ended leaves no seek target behind, so the reports of a later start,
    // which carry id 0, are not mistaken for another seek's.
    EXPECT_EQ(screen->playIndexId(), 0);
    EXPECT_EQ(slider->value(), 0);
    EXPECT_FALSE(slider->isEnabled());
}

TEST_F(PlaybackTest, AReportOfAnotherSeekOrUnderTheFingerLeavesTheSlider)
{
    // No recording is started here. The reports are handed to the screen directly, so the results
    // don't depend on timing and no report from the player comes between them.
    PlaybackScreen *screen = screens->filePlaybackViewController();
    Presenter::present(screen, false);
    PlaybackSlider *slider = screen->playSlider();
    screen->onProgressChange(33, 0);
    EXPECT_EQ(slider->value(), 33);
    // The second argument is the seek the report belongs to. The screen's own id is still 0, so 7
    // doesn't match and the value 50 is dropped.
    screen->onProgressChange(50, 7); // another seek's
    EXPECT_EQ(slider->value(), 33);
    // From here the id matches but the finger holds the thumb. Taking 60 would pull the thumb away
    // from under it.
    screen->onSliderTouchDown();
    screen->onProgressChange(60, 0);
    EXPECT_EQ(slider->value(), 33);
    // Letting go outside ends the hold without starting a seek. The id stays 0, which is why the
    // next report with id 0 is taken again.
    screen->TouchUpOutside();
    screen->onProgressChange(61, 0);
    EXPECT_EQ(slider->value(), 61);
}

TEST_F(PlaybackTest, PreviousOnTheFirstAndNextOnTheLastSayWhyNothingStarts)
{
    PlaybackScreen *screen = playCard(0);
    screen->onPlayPrevClick();
    EXPECT_TRUE(toastShown("noticeTheFirstOne"));
    EXPECT_EQ(screen->fileSelectedIndex(), 0);

    // Two clicks in a row go from index 0 to 2 without waiting for entry 1 to open. The wait below
    // looks at the latest open only, so it doesn't matter whether the skipped file got as far as
    // the card.
    QTest::mouseClick(screen->btnPlayNext(), Qt::LeftButton);
    QTest::mouseClick(screen->btnPlayNext(), Qt::LeftButton);
    EXPECT_EQ(screen->fileSelectedIndex(), 2);
    EXPECT_EQ(screen->lblRceFileName()->text(), QStringLiteral("3_sample-stream-320x240.h264"));
    ASSERT_TRUE(wqtest::waitUntil([&] { return openedFiles(*peers->cardPeer()).back() == 3; }, 60s));
    // Earlier notices are cleared so that the one checked next can only come from the step past
    // the last entry.
    dismissToasts();
    screen->onPlayNextClick();
    EXPECT_TRUE(toastShown("noticeTheLastOne"));
    EXPECT_EQ(screen->fileSelectedIndex(), 2);
    screen->onPlayPrevClick();
    EXPECT_EQ(screen->fileSelectedIndex(), 1);
    ASSERT_TRUE(wqtest::waitUntil([&] { return openedFiles(*peers->cardPeer()).back() == 2; }, 60s));
    screen->StopPlay();
}

TEST_F(PlaybackTest, AStartWithNothingToPlayStaysStoppedAndSaysSo)
{
    const struct {
        const char *what;
        bool handle;
        int files;
        int index;
    } rows[] = {
        {"no login handle", false, 3, 0},
        {"an empty list", true, 0, 0},
        {"an index past the list", true, 3, 3},
        {"a negative index", true, 3, -1},
    };
    // Each row breaks one condition of a start and leaves the others whole, so a failure points to
    // that condition. Index 3 with three files is the first one past the end, since the valid ones
    // are 0 to 2.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // Each row expects the same notice. One left over from the row before would let this row
        // pass without having shown its own.
        dismissToasts();
        RecFileList list = files();
        list.resize(size_t(row.files));
        PlaybackScreen *screen
            = screens->presentDeviceFiles(list, row.index, row.handle ? peers->login() : nullptr);
        EXPECT_FALSE(screen->isPlaying());
        EXPECT_FALSE(screen->playSlider()->isEnabled());
        EXPECT_EQ(imageNameOf(screen->btnStopAndPlay()), QStringLiteral("btn_play_normal.png"));
        EXPECT_TRUE(toastShown("noticePlaybackNoFile"));
        // Back closes at once: nothing plays.
        screen->onBackAnStopClick();
        EXPECT_FALSE(Presenter::isPresented(screen));
    }
    // Nothing reached the card; the cloud start without an entry is alike.
    PlaybackScreen *cloud = screens->presentCloudFiles({}, 0, peers->account(), Peers::device(), nullptr);
    EXPECT_FALSE(cloud->isPlaying());
    // Both peers are checked after all the starts. The refusal has to happen on the screen, before
    // any request goes out.
    EXPECT_TRUE(peers->cardPeer()->opens().empty());
    EXPECT_TRUE(peers->cloud->opens().empty());
}

TEST_F(PlaybackTest, BackAsksOnlyWhilePlaying)
{
    int closed = 0;
    PlaybackScreen *screen = playCard(1);
    // The callback counts closings, not answers: asking the question and answering No must both
    // leave it at 0, so that the Yes below brings it to exactly 1.
    screen->setOnClosed([&] { ++closed; });
    screen->onBackAnStopClick();
    ASSERT_NE(screen->backAlert(), nullptr);
    EXPECT_TRUE(screen->isBackAlertShow());
    EXPECT_TRUE(Presenter::isPresented(screen));
    // No: the playback goes on.
    screen->backAlert()->rightBtnClicked();
    EXPECT_FALSE(screen->isBackAlertShow());
    EXPECT_TRUE(screen->isPlaying());
    // Yes: stopped and gone.
    screen->onBackAnStopClick();
    screen->backAlert()->leftBtnClicked();
    EXPECT_FALSE(screen->isPlaying());
    EXPECT_FALSE(Presenter::isPresented(screen));
    EXPECT_FALSE(AppDelegate::shared()->_isPlaying);
    EXPECT_EQ(closed, 1);

    // Stopped: it closes at once without asking.
    screen = screens->presentDeviceFiles(files(), 0, peers->login());
    // The counter is not reset. It stands at 1 from the first closing, so 2 at the end means one
    // more call for this one.
    screen->setOnClosed([&] { ++closed; });
    screen->StopPlay();
    QTest::mouseClick(screen->btnBackToList(), Qt::LeftButton);
    EXPECT_FALSE(screen->isBackAlertShow());
    EXPECT_FALSE(Presenter::isPresented(screen));
    EXPECT_EQ(closed, 2);
}

TEST_F(PlaybackTest, ACloudRecordingPlaysWithTheAccountsTokenAsTheServerChecksIt)
{
    // The null login handle gives no camera type to choose by, and the recording opens on the
    // ordinary file screen. The panorama screen needs a handle that names such a camera.
    PlaybackScreen *screen = screens->presentCloudFiles(files(), 0, peers->account(), Peers::device(), nullptr);
    EXPECT_EQ(screen, screens->filePlaybackViewController());
    EXPECT_TRUE(screen->isPlayingCloudFile());
    ASSERT_TRUE(wqtest::waitUntil([&] { return highestSince(0) > 0; }, 60s));
    const auto opens = peers->cloud->opens();
    ASSERT_FALSE(opens.empty());
    EXPECT_EQ(opens.front().accountId, 900001);
    EXPECT_EQ(opens.front().token, "sim-cloud-server-token");
    EXPECT_EQ(opens.front().deviceId, kDeviceId);
    EXPECT_EQ(opens.front().fileId, 1);
    // The play button starts the cloud entry again.
    screen->StopPlay();
    screen->onPlayAndStopClick();
    ASSERT_TRUE(wqtest::waitUntil([&] { return peers->cloud->opens().size() >= 2; }, 60s));
    screen->StopPlay();
    // The number of opens is taken after the stop, so that the wait below is met only by the open
    // made with the other token.
    const size_t known = peers->cloud->opens().size();

    // A token the server does not know plays nothing.
    screen = screens->presentCloudFiles(files(), 0, peers->account("stale-token"), Peers::device(), nullptr);
    ASSERT_TRUE(wqtest::waitUntil([&] { return peers->cloud->opens().size() > known; }, 60s));
    // The request did reach the server and carried the token as given. The slider at 0 is thus a
    // refusal by the server and not a start that never happened.
    EXPECT_EQ(peers->cloud->opens().back().token, "stale-token");
    EXPECT_EQ(screen->playSlider()->value(), 0);
    screen->StopPlay();
}

// A cloud recording that no connection opens (the storage address of an
// earlier run, where nothing listens; a server that says nothing; one that
// answers garbage) once spun for as long as the screen stayed open, without
// a word. Both playback screens now stop and say so.
TEST_F(PlaybackTest, ACloudRecordingNothingOpensStopsTheScreenWithANotice)
{
    // Both players get the short limit because the last row plays on the panorama screen. It also
    // bounds the silent row, where no error from the connection would end the attempt.
    screens->filePlaybackViewController()->mediaPlayer()->fileTimings.giveUpAfter = 1500ms;
    screens->panoPlaybackController()->mediaPlayer()->fileTimings.giveUpAfter = 1500ms;
    uint16_t nothingListens = 0;
    {
        // A server is started only to be given a free port. The port is read while it runs, and it
        // is stopped before the rows use the number, so a connection there finds no listener.
        sim::TcpServer gone([](sim::Connection &) {}, "gone");
        ASSERT_TRUE(gone.start("127.0.0.1"));
        nothingListens = gone.port();
        gone.stop();
    }
    enum class Peer { Gone, Silent, Garbage };
    struct Row {
        const char *name;
        Peer peer;
        int camType; // 1: the panorama screen
    };
    const Row rows[] = {
        { "nothing listens", Peer::Gone, 0 },
        { "a silent server", Peer::Silent, 0 },
        { "a server that answers garbage", Peer::Garbage, 0 },
        { "a silent server, panorama screen", Peer::Silent, 1 },
    };
    PlaybackScreen *screen = nullptr;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        dismissToasts();
        // The row for the missing listener leaves the storage server normal, since its account is
        // pointed at another port and never talks to this one.
        peers->storage->setBehaviour(row.peer == Peer::Silent ? sim::Behaviour::silence()
                                         : row.peer == Peer::Garbage ? sim::Behaviour::garbled()
                                                                     : sim::Behaviour::normal());
        CLDUser account = peers->account();
        if (row.peer == Peer::Gone)
            account.ecsPort = std::to_string(nothingListens);
        // Camera type 0 becomes a null handle, which leads to the file screen; type 1 passes a
        // real handle and leads to the panorama screen. The check below makes sure the row tests
        // the screen it means to.
        screen = screens->presentCloudFiles(files(), 0, account, Peers::device(),
                                            row.camType ? peers->login(row.camType) : nullptr);
        ASSERT_EQ(screen == screens->panoPlaybackController(), row.camType == 1);
        // The screen is already playing before any connection is made. This makes the wait that
        // follows meaningful: it sees the change to stopped, not a start that was refused.
        EXPECT_TRUE(screen->isPlaying());
        ASSERT_TRUE(wqtest::waitUntil([&] { return !screen->isPlaying(); }, 60s));
        EXPECT_TRUE(wqtest::waitUntil([&] { return toastShown(PlaybackScreen::kUnreachable); }, 10s));
        EXPECT_FALSE(screen->playSlider()->isEnabled());
        EXPECT_EQ(screen->playSlider()->value(), 0);
        // The picture is taken for one row only, under one fixed name. The function passed along
        // clears the notices and raises this one again, so the picture doesn't depend on how long
        // the first one stays up.
        if (row.peer == Peer::Silent && row.camType == 0)
            livetest::savePictureOf(delegate->window(), "playback-cloud-unreachable",
                                    [&] {
                                        dismissToasts();
                                        screen->viewWillLayoutSubviews();
                                        screen->onPlaybackUnreachable();
                                    });
        Presenter::dismiss(screen, false);
    }
    peers->storage->setBehaviour(sim::Behaviour::normal());
}

TEST_F(PlaybackTest, ASnapshotWhileStoppedFailsAndWhilePlayingLandsInTheAlbum)
{
    PlaybackScreen *screen = screens->filePlaybackViewController();
    Presenter::present(screen, false);
    // The album may already hold pictures, so both halves compare with this count: unchanged after
    // the failed shot, one more after the good one.
    const size_t before = platform::PhotoAlbum::listImagesNow().size();
    screen->onScreenShotClick();
    // The button is off from the tap until the result is known, which keeps a second shot from
    // starting meanwhile. It has to come back after a failure as well as after a success.
    EXPECT_FALSE(screen->btnScreenShot()->isEnabled());
    ASSERT_TRUE(wqtest::waitUntil([&] { return toastShown("noticeScreenshotFail"); }, 60s));
    EXPECT_TRUE(screen->btnScreenShot()->isEnabled());
    EXPECT_EQ(platform::PhotoAlbum::listImagesNow().size(), before);

    auto *playing = static_cast<FilePlaybackViewController *>(playCard(1));
    // Playing alone is not enough for a snapshot. The player has to report that one can be taken,
    // or the click could meet the failure tested above.
    ASSERT_TRUE(wqtest::waitUntil([&] { return playing->mediaPlayer()->isShotcutEnable(); }, 60s));
    QTest::mouseClick(playing->btnScreenShot(), Qt::LeftButton);
    ASSERT_TRUE(wqtest::waitUntil([&] { return toastShown("noticeFileSaveToAlbums"); }, 60s));
    ASSERT_EQ(platform::PhotoAlbum::listImagesNow().size(), before + 1);
    // The saved picture has the recording's own 320 by 240 size, not that of the play area, which
    // is 320 by 262 in portrait.
    EXPECT_EQ(QImage(platform::PhotoAlbum::listImagesNow().back()).size(), QSize(320, 240));
    EXPECT_TRUE(playing->btnScreenShot()->isEnabled());
    savePictures(playing, "file-playback-playing");
    EXPECT_TRUE(playing->isPlaying());
    playing->StopPlay();
}

TEST_F(PlaybackTest, TheSoundSwitchIsOnWithoutASettingAndIsSharedWithTheLiveViews)
{
    PlaybackScreen *screen = screens->filePlaybackViewController();
    Presenter::present(screen, false);
    EXPECT_TRUE(screen->soundEnable());
    EXPECT_EQ(imageNameOf(screen->btnSoundEnable()), QStringLiteral("btn_playback_sound_on_normal"));
    screen->onSoundEnableClick();
    EXPECT_FALSE(screen->soundEnable());
    EXPECT_FALSE(UserSettings::soundEnable());
    // One click has to change three things together: the stored setting, the player's audio and
    // the button's picture. The setting alone would not silence a player that is already there.
    EXPECT_FALSE(screens->filePlaybackViewController()->mediaPlayer()->isAudioEnable());
    EXPECT_EQ(imageNameOf(screen->btnSoundEnable()), QStringLiteral("btn_playback_sound_off_normal"));
    // The panorama twin has its own pictures for the same switch.
    PlaybackScreen *pano = screens->panoPlaybackController();
    Presenter::present(pano, false);
    // The panorama screen was not clicked. It is off because it takes up the stored setting when
    // presented, and its own click then turns that setting on for both.
    EXPECT_FALSE(pano->soundEnable());
    EXPECT_EQ(imageNameOf(pano->btnSoundEnable()), QStringLiteral("pano_sound_off_normal"));
    pano->onSoundEnableClick();
    EXPECT_TRUE(UserSettings::soundEnable());
}

TEST_F(PlaybackTest, InLandscapeTheBarsHideTenTicksAfterATapAndInPortraitTheyStay)
{
    PlaybackScreen *screen = playCard(1);
    ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Landscape));
    EXPECT_FALSE(screen->barsShown()) << "turning starts with the bars hidden";
    EXPECT_EQ(screen->topView()->y(), -44);
    // Shown, the bottom bar sits at height - 100; hidden, at height + 31, which is 131 lower. At a
    // height of 320 that is 220 and 351. The slider strip begins 31 above the bar, so the larger
    // move leaves room for it too.
    EXPECT_EQ(screen->bottomView()->y(), screen->height() + 31);
    EXPECT_EQ(screen->imagePlayView()->geometry(), screen->rect());
    screen->onPlayAreaClick();
    EXPECT_TRUE(screen->barsShown());
    EXPECT_EQ(screen->topView()->y(), 0);
    EXPECT_EQ(screen->vSliderContainer()->y(), screen->height() - 131);
    EXPECT_EQ(screen->bottomView()->y(), screen->height() - 100);
    EXPECT_EQ(imageNameOf(screen->btnPlayNext()), QStringLiteral("btn_playback_next"));
    // The ticks are made by hand, so no real time passes. The loop makes one fewer than the limit
    // and the bars must outlast each; the single tick after it reaches the limit and hides them.
    for (int tick = 1; tick < PlaybackScreen::kTicksAfterTap; ++tick) {
        screen->onTickCountTimer();
        ASSERT_TRUE(screen->barsShown()) << "tick " << tick;
    }
    screen->onTickCountTimer();
    EXPECT_FALSE(screen->barsShown());
    EXPECT_EQ(screen->topView()->y(), -44);

    // A question asked in landscape comes back after a turn.
    screen->onBackAnStopClick();
    // The pointer is kept only to be compared with the later one. The turn replaces the alert, so
    // this one must not be used after it.
    TwoButtonAlertView *asked = screen->backAlert();
    ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Portrait));
    EXPECT_NE(screen->backAlert(), asked);
    ASSERT_NE(screen->backAlert(), nullptr);
    screen->backAlert()->rightBtnClicked();

    // Twice the number of ticks that hides the bars in landscape must do nothing here, so portrait
    // ignores the count altogether and doesn't merely wait longer.
    for (int tick = 0; tick < 2 * PlaybackScreen::kTicksAfterTap; ++tick)
        screen->onTickCountTimer();
    EXPECT_EQ(screen->topView()->y(), 0);
    EXPECT_EQ(screen->imagePlayView()->geometry(), QRect(0, 44, 320, 262));
    EXPECT_EQ(imageNameOf(screen->btnPlayNext()), QStringLiteral("btn_play_next_normal"));
    screen->StopPlay();
}

TEST_F(PlaybackTest, ACardThatClosesMidFileStillPlaysToTheEndAndOneThatStallsKeepsPlaying)
{
    sim::FilePlaybackScript script = sim::PlaybackLibrary::deviceScript();
    script.dropAfterFrame = 30;
    peers->cardPeer()->setScript(script);
    PlaybackScreen *screen = playCard(0);
    ASSERT_TRUE(wqtest::waitUntil([&] { return !screen->isPlaying(); }, 60s));
    // A single open would mean that the end was reached without a break. At least two show that
    // the connection dropped after frame 30 and that playing went on over a new one.
    EXPECT_GE(peers->cardPeer()->opens().size(), 2u) << "the player opened the file again";
    EXPECT_EQ(screen->playSlider()->value(), 0);
    EXPECT_FALSE(screen->playSlider()->isEnabled());

    // The script is taken afresh, not changed further, so that the drop set above doesn't cut the
    // second run short before it stalls.
    script = sim::PlaybackLibrary::deviceScript();
    script.stallAfterFrame = 20;
    peers->cardPeer()->setScript(script);
    const auto sentTwenty = [&] {
        const auto sent = peers->cardPeer()->sentIndices();
        return std::count(sent.begin(), sent.end(), 20);
    };
    // The first run has already sent index 20, perhaps more than once because the file was
    // reopened. Only a count above this one shows that the second run has reached the stall.
    const auto before = sentTwenty();
    screen->onPlayAndStopClick();
    EXPECT_TRUE(screen->isPlaying());
    // The card has sent all it will; the screen goes on playing, short of the end.
    const size_t from = sliderValues.size();
    // Both conditions are needed: the card has sent its last frame before the stall, and the
    // slider has moved in this run. Values recorded before it are left out by starting at from.
    ASSERT_TRUE(wqtest::waitUntil([&] { return sentTwenty() > before && highestSince(from) > 0; }, 60s));
    EXPECT_TRUE(screen->isPlaying());
    EXPECT_TRUE(screen->playSlider()->isEnabled());
    EXPECT_LT(screen->playSlider()->value(), 100);
    screen->onBackAnStopClick();
    ASSERT_NE(screen->backAlert(), nullptr) << "still playing: back asks";
    screen->backAlert()->leftBtnClicked();
    EXPECT_FALSE(Presenter::isPresented(screen));
}

TEST_F(PlaybackTest, TheTabScreensPlayFileDelegateOpensTheScreenForTheCameraType)
{
    // The tab screen brings its own pair of playback screens. The fixture's pair is dropped first,
    // so the presented screen can only be one that the tab screen made.
    screens.reset();
    MainTabViewController *tabs = launchAndTryOut();
    ASSERT_NE(tabs, nullptr);
    delegate->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate->window()));
    tabs->playbackScreens().filePlaybackViewController()->mediaPlayer()->fileTimings = fileplaybacktest::fastTimings();

    // The route of a direct login and its record handle.
    auto list = std::make_shared<std::vector<std::any>>();
    // The delegate takes its list as type-erased values, so each recording is wrapped on its own
    // in the order of the original list. The index passed below counts in that same order.
    for (const auto &f : files())
        list->push_back(f);
    const int32_t handle = peers->card->issueHandle();
    tabs->PlayFileDelegateStartPlay(list, 1, "127.0.0.1", peers->camera->port(), "", false, "", 0, handle);
    PlaybackScreen *screen = tabs->playbackScreens().filePlaybackViewController();
    ASSERT_TRUE(Presenter::isPresented(screen));
    EXPECT_EQ(screen->fileSelectedIndex(), 1);
    ASSERT_TRUE(wqtest::waitUntil([&] { return screen->playSlider()->value() > 0; }, 60s));
    // The card saw the very handle that was passed in, so the direct route doesn't log in for
    // another one. Index 1 is the second recording, whose file ID is 2.
    EXPECT_EQ(peers->cardPeer()->opens().front().handle, handle);
    EXPECT_EQ(peers->cardPeer()->opens().front().fileId, 2);
    screen->onBackAnStopClick();
    screen->backAlert()->leftBtnClicked();
    EXPECT_FALSE(Presenter::isPresented(screen));

    // No list: nothing opens.
    tabs->PlayFileDelegateStartPlay(nullptr, 0, "127.0.0.1", peers->camera->port(), "", false, "", 0, handle);
    EXPECT_FALSE(Presenter::isPresented(screen));

    // A fisheye camera's recordings open on the panorama screen.
    for (const int type : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "camera type " << type);
        tabs->PlayFileDelegateStartPlayWithHandle(files(), 1, peers->login(type));
        PlaybackScreen *pano = tabs->playbackScreens().panoPlaybackController();
        ASSERT_TRUE(Presenter::isPresented(pano));
        EXPECT_TRUE(pano->isPlaying());
        EXPECT_FALSE(Presenter::isPresented(screen));
        // Each round closes the screen before the next one starts; otherwise type 2 would find the
        // panorama screen still presented from type 1 and prove nothing.
        pano->onBackAnStopClick();
        pano->backAlert()->leftBtnClicked();
        EXPECT_FALSE(Presenter::isPresented(pano));
    }
}
