// The panorama playback screen: its display-mode pop-up on its own and on
// the screen, the modes sent to the renderer (mode 12 in landscape for
// camera type 2), the time label, and a fisheye recording played from the
// simulated card and from the simulated cloud storage.
#include "tests/app/playback/PlaybackWorld.h"

#include "WQSDK/pano/WQPanoPlayer.h"
#include "app/playback/PanoPlaybackPopView.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"

#include <QLabel>

using namespace playbacktest;

namespace {

// The items placed on the pop-up (a frame that is not empty), left to right.
std::vector<int> placedItems(const PanoPickerStrip &popup)
{
    // Each pair is (x, tag), so sorting puts the buttons in order of their left edge, whatever
    // order modes() gives them in. Buttons with an empty frame are skipped because they have no
    // place in the strip. isHidden() is true only for a widget that is itself hidden, so the
    // result doesn't depend on the window being shown.
    std::vector<std::pair<int, int>> placed;
    for (const auto &[tag, button] : popup.modes())
        if (!button->geometry().isEmpty() && !button->isHidden())
            placed.push_back({button->x(), tag});
    std::sort(placed.begin(), placed.end());
    std::vector<int> out;
    for (const auto &p : placed)
        out.push_back(p.second);
    return out;
}

} // namespace

TEST(PanoPlaybackPopView, LaysOutTheModesOfItsCameraType)
{
    // Camera type 0 expects no placed items, yet the checks at the end of the loop still need its
    // item 0 to exist and be selected: the selection doesn't depend on an item having a frame.
    const struct {
        int type;
        int width;
        std::vector<int> items;
    } rows[] = {
        {1, 100, {0, 4}},
        {2, 250, {0, 3, 11, 7, 6}},
        {0, 250, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << "camera type " << row.type);
        // The test owns this parentless pop-up, and the unique_ptr deletes it at the end of each
        // row.
        std::unique_ptr<PanoPlaybackPopView> popup(PanoPlaybackPopView::panoModeViewWithType(row.type));
        popup->setGeometry(0, 0, row.width, 50);
        // Qt holds back the resize event of a hidden widget until it is shown, so the frames are
        // read only after this call.
        popup->show();
        EXPECT_EQ(placedItems(*popup), row.items);
        // The strip is divided into equal slots with a 40x40 button centred in each. Both widths
        // give slots of 50: 250 / 5 for type 2 and 100 / 2 for type 1. Item k then starts at k *
        // 50 + 5, so mode 4 of type 1 sits at x = 55.
        const double slot = row.type == 2 ? row.width / 5.0 : row.width / 2.0;
        for (size_t k = 0; k < row.items.size(); ++k)
            EXPECT_EQ(popup->item(row.items[k])->geometry(),
                      QRectF(double(k) * slot + (slot - 40) / 2, 5, 40, 40).toRect());
        EXPECT_EQ(popup->currentIndex(), 0);
        EXPECT_TRUE(popup->item(0)->isSelected());
    }
}

TEST_F(PlaybackTest, ThePopUpSitsOverThePictureWithTheItemsOfTheCameraType)
{
    PanoPlaybackController *screen = screens->panoPlaybackController();
    const struct {
        int type;
        QSize size;
        std::vector<int> items;
    } rows[] = {
        {1, {100, 50}, {0, 4}},
        {2, {250, 50}, {0, 3, 11, 7, 6}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << "camera type " << row.type);
        screen->SetPlayList(nullptr, nullptr, 0); // a null list changes nothing
        // With an empty list nothing plays; the login handle alone brings the camera type that
        // picks the pop-up's items.
        RecFileList none;
        screen->SetPlayList(&none, peers->login(row.type), 0);
        Presenter::present(screen, false);
        screen->viewWillLayoutSubviews();
        EXPECT_FALSE(screen->isModeViewShown()) << "laying out does not show it";
        screen->onBtnSetmodeClick();
        ASSERT_TRUE(screen->isModeViewShown());
        PanoPlaybackPopView *popup = screen->panoModeView();
        EXPECT_EQ(popup->size(), row.size);
        EXPECT_EQ(placedItems(*popup), row.items);
        const QRect picture = screen->imagePlayView()->geometry();
        // Both right() values are inclusive, so flush edges compare equal without a correction.
        EXPECT_EQ(popup->geometry().right(), picture.right());
        // QRect::bottom() is the last row inside the picture, so + 1 gives its lower edge. The
        // 50-high pop-up starts 60 above that edge and leaves a gap of 10 under it.
        EXPECT_EQ(popup->y(), picture.bottom() + 1 - 60);
        livetest::savePictureOf(delegate->window(), "pano-playback-popup-type" + std::to_string(row.type),
                                [&] { screen->viewWillLayoutSubviews(); });
        // The button toggles, so this tap closes the pop-up only if it stayed open through the
        // layout passes of the saved picture.
        screen->onBtnSetmodeClick();
        EXPECT_FALSE(screen->isModeViewShown()) << "the button closes it again";
        Presenter::dismiss(screen, false);
    }
}

TEST_F(PlaybackTest, ACameraType2RecordingDrawsMode12InLandscapeAndTheChosenModeInPortrait)
{
    // The script is set before playCard() opens the recording, so the pictures carry times from
    // the first one on.
    peers->cardPeer()->setScript([] {
        sim::FilePlaybackScript s = sim::PlaybackLibrary::deviceScript();
        s.stampRecordedVideo = true; // fisheye cameras send each picture's time
        s.recordingStart = kLastDaysOfDecember;
        return s;
    }());
    // Index 1 is file 2, the 30-second recording, which gives the steps below more playing time
    // than a 2-second one. The cast is unchecked; the comparison on the next line confirms which
    // screen came back.
    auto *screen = static_cast<PanoPlaybackController *>(playCard(1, 2));
    EXPECT_EQ(screen, screens->panoPlaybackController());
    EXPECT_EQ(screen->currentMode(), 0);

    // The time label comes with the first stamped picture, in the calendar year.
    QLabel *time = screen->panoTimeLabel();
    ASSERT_TRUE(wqtest::waitUntil([&] { return time->isVisible(); }, 60s));
    // The seconds are left out because the label may be read at any picture. The recording starts
    // at 23:50:00 and lasts 30 seconds, so the minute can't change.
    EXPECT_TRUE(time->text().startsWith(QStringLiteral("2024-12-30 23:50:"))) << time->text().toStdString();
    EXPECT_EQ(time->parentWidget(), screen->mediaPlayer());

    // A choice: sent to the renderer, selected, shown on the button, pop-up closed.
    screen->onBtnSetmodeClick();
    screen->panoModeView()->item(7)->click();
    EXPECT_EQ(screen->currentMode(), 7);
    EXPECT_EQ(screen->rendererMode(), 7);
    EXPECT_EQ(screen->panoModeView()->currentIndex(), 7);
    EXPECT_FALSE(screen->panoModeView()->item(0)->isSelected());
    EXPECT_EQ(imageNameOf(screen->btnSetMode()), QStringLiteral("fisheye_7_logo"));
    EXPECT_FALSE(screen->isModeViewShown());
    // This turns the screen to landscape and back, so the chosen mode has to survive one full turn
    // before the checked one below.
    savePictures(screen, "pano-playback-playing");

    screen->onBtnSetmodeClick();
    ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Landscape));
    // The renderer's mode and the user's choice are separate values: landscape replaces only the
    // first, and keeping 7 as the current mode is what lets portrait restore it.
    EXPECT_EQ(screen->rendererMode(), PanoPlaybackController::kLandscapeMode);
    EXPECT_EQ(screen->currentMode(), 7);
    EXPECT_FALSE(screen->isModeViewShown()) << "landscape closes the pop-up";
    EXPECT_EQ(screen->mediaPlayer()->geometry(), screen->rect());
    ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Portrait));
    EXPECT_EQ(screen->rendererMode(), 7);
    EXPECT_EQ(screen->imagePlayView()->geometry(), QRect(0, 44, 320, 352));

    // The label hides each time the screen is about to show again.
    Presenter::dismiss(screen, false);
    Presenter::present(screen, false);
    EXPECT_FALSE(time->isVisible());

    // Confirming back closes the pop-up with the screen.
    screen->onBtnSetmodeClick();
    ASSERT_TRUE(screen->isModeViewShown());
    screen->onBackAnStopClick();
    // Going back only raises the alert; the screen is dismissed and playback stopped once its left
    // button is pressed. The assertion guards the pointer used next.
    ASSERT_NE(screen->backAlert(), nullptr);
    screen->backAlert()->leftBtnClicked();
    EXPECT_FALSE(screen->isModeViewShown());
    EXPECT_FALSE(Presenter::isPresented(screen));
    EXPECT_FALSE(screen->mediaPlayer()->isPlaying());
}

TEST_F(PlaybackTest, ACameraType1KeepsItsModeInLandscapeAndPlaysFromTheCloudWithItsLogin)
{
    auto login = peers->login(1);
    // 160 and 120 are half of the 320x240 in the sample clip's name, and 110 is smaller than both.
    login->nPanoX = 160;
    login->nPanoY = 120;
    login->nPanoRad = 110;
    // Starting again from deviceScript() keeps the pacing that Peers gave the cloud, since
    // setScript() is called with a whole script.
    sim::FilePlaybackScript stamped = sim::PlaybackLibrary::deviceScript();
    stamped.stampRecordedVideo = true; // a fisheye camera's recordings carry each picture's time
    peers->cloud->setScript(stamped);
    PlaybackScreen *screen = screens->presentCloudFiles(files(), 1, peers->account(), Peers::device(), login);
    auto *pano = static_cast<PanoPlaybackController *>(screen);
    ASSERT_EQ(screen, screens->panoPlaybackController());
    EXPECT_EQ(screen->loginHandle(), login);
    // The slider log is new for each test, so counting from 0 covers this playback from its start.
    ASSERT_TRUE(wqtest::waitUntil([&] { return highestSince(0) > 0; }, 60s));
    ASSERT_FALSE(peers->cloud->opens().empty());
    // The token is the default of account(), the same one Peers registers with the cloud server.
    // File 2 is the entry at index 1, as the IDs start at 1.
    EXPECT_EQ(peers->cloud->opens().front().token, "sim-cloud-server-token");
    EXPECT_EQ(peers->cloud->opens().front().fileId, 2);
    EXPECT_EQ(pano->mediaPlayer()->nPanoType(), 1);

    pano->onBtnSetmodeClick();
    pano->panoModeView()->item(4)->click();
    ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Landscape));
    EXPECT_EQ(pano->rendererMode(), 4) << "only camera type 2 is switched in landscape";
    ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Portrait));
    screen->StopPlay();
}

TEST(PanoPlaybackTime, TheLastDaysOfDecemberReadInTheirCalendarYear)
{
    EXPECT_EQ(WQPanoPlayer::recordedTimeText(kLastDaysOfDecember).toStdString(), "2024-12-30 23:50:00");
    // This is the last second of 2024 in UTC, 86999 seconds (24:09:59) after the first value; one
    // more would read 2025-01-01 00:00:00.
    EXPECT_EQ(WQPanoPlayer::recordedTimeText(1735689599).toStdString(), "2024-12-31 23:59:59");
}
