// The panorama live view: its two pickers on their own, then the screen
// opened through the launcher on the simulated fisheye camera, playing, its
// view modes and mount types, turning, the landscape picker's life, a
// recording that ffprobe reads, and the tools it shares with the live view.
#include "tests/app/live/LiveWorld.h"

#include "WQSDK/pano/WQPanoPlayer.h"
#include "app/live/PanoPickers.h"
#include "app/live/PanoPlayViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DataBaseManager.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "platform/PhotoAlbum.h"
#include "tests/support/SqliteCli.h"

#include <QLabel>

using namespace livetest;
using namespace std::chrono_literals;

namespace {

// The items a picker shows, in the order of their place on the strip.
std::vector<int> shownItemsInOrder(const PanoPickerStrip &picker, bool vertical)
{
    std::vector<std::pair<int, int>> placed;
    for (const auto &[tag, button] : picker.modes())
        if (!button->isHidden())
            placed.push_back({vertical ? button->y() : button->x(), tag});
    std::sort(placed.begin(), placed.end());
    std::vector<int> out;
    for (const auto &p : placed)
        out.push_back(p.second);
    return out;
}

sim::CameraData fisheyeCamera(int type)
{
    sim::CameraData c = cameraData("Hall fisheye");
    c.cameraType = type;
    c.fisheyeX = 160;
    c.fisheyeY = 120;
    c.fisheyeRadius = 110;
    return c;
}

} // namespace

TEST(PanoPickers, TheViewModePickerOffersTheModesOfItsMountTypeInEqualSlots)
{
    const struct {
        int type;
        bool demo;
        std::vector<int> items;
    } rows[] = {
        {1, false, {0, 4, 13}},
        {1, true, {0, 4}},
        {2, false, {0, 3, 11, 7, 6, 13}},
        {2, true, {0, 3, 11, 7, 6}},
    };
    for (const auto &row : rows) {
        for (const bool vertical : {false, true}) {
            SCOPED_TRACE(testing::Message() << "type " << row.type << " demo " << row.demo << " vertical " << vertical);
            std::unique_ptr<PanoModeView> picker(PanoModeView::panoModeViewWithType(row.type));
            picker->setIsDemo(row.demo);
            const int length = 60 * int(row.items.size());
            picker->setGeometry(vertical ? QRect(0, 0, 50, length) : QRect(0, 0, length, 50));
            picker->show();
            EXPECT_EQ(shownItemsInOrder(*picker, vertical), row.items);
            // n equal slots of 60 points, each item centred in its own.
            for (size_t k = 0; k < row.items.size(); ++k) {
                const QRect r = picker->item(row.items[k])->geometry();
                EXPECT_EQ(r.size(), QSize(40, 40));
                EXPECT_EQ(r.topLeft(),
                          vertical ? QPoint(5, int(k) * 60 + 10) : QPoint(int(k) * 60 + 10, 5));
            }
            EXPECT_EQ(picker->currentIndex(), 0);
            EXPECT_TRUE(picker->item(0)->isSelected());
        }
    }
}

TEST(PanoPickers, TheFlipItemOnlyShowsTheFlipStateAndAnUnknownTagDeselects)
{
    std::unique_ptr<PanoModeView> picker(PanoModeView::panoModeViewWithType(2));
    picker->selecteItemAtIndex(3);
    picker->setIsRe(true);
    picker->selecteItemAtIndex(PanoModeView::kFlipTag);
    EXPECT_TRUE(picker->item(13)->isSelected());
    EXPECT_TRUE(picker->item(3)->isSelected());
    EXPECT_EQ(picker->currentIndex(), 3);
    picker->setIsRe(false);
    picker->selecteItemAtIndex(PanoModeView::kFlipTag);
    EXPECT_FALSE(picker->item(13)->isSelected());
    EXPECT_EQ(picker->currentIndex(), 3);

    picker->selecteItemAtIndex(5); // no such item
    EXPECT_FALSE(picker->item(3)->isSelected());
    EXPECT_EQ(picker->currentIndex(), 5);

    std::unique_ptr<CamTypePopView> types(CamTypePopView::camtypePopview());
    types->setGeometry(0, 0, 100, 50);
    types->show();
    EXPECT_FALSE(types->item(1)->isSelected());
    EXPECT_FALSE(types->item(2)->isSelected());
    EXPECT_EQ(types->item(1)->geometry(), QRect(5, 5, 40, 40));
    EXPECT_EQ(types->item(2)->geometry(), QRect(55, 5, 40, 40));
}

class PanoViewTest : public LiveViewTest {
protected:
    void TearDown() override
    {
        if (launcher && launcher->panoPlayViewController()->isPlaying())
            launcher->panoPlayViewController()->StopPlay(false);
        LiveViewTest::TearDown();
    }

    // Opens the fisheye camera through the login and waits for drawn pictures.
    PanoPlayViewController *openPano(int type)
    {
        camera = std::make_unique<Camera>(fisheyeCamera(type));
        launcher->openDevice(camera->device());
        PanoPlayViewController *screen = launcher->panoPlayViewController();
        EXPECT_TRUE(wqtest::waitUntil([&] { return Presenter::isPresented(screen); }, 10s));
        EXPECT_TRUE(wqtest::waitUntil([&] { return screen->mediaPlayer()->picturesRendered() > 2; }, 20s));
        return screen;
    }

    static void choose(PanoPickerStrip *picker, int tag) { picker->item(tag)->click(); }
};

TEST_F(PanoViewTest, FisheyeCamerasOpenOnThePanoramaScreenAndOthersOnTheLiveView)
{
    for (const int type : {0, 1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "camera type " << type);
        camera = std::make_unique<Camera>(fisheyeCamera(type));
        launcher->openDevice(camera->device());
        const bool pano = type == 1 || type == 2;
        QWidget *expected = pano ? static_cast<QWidget *>(launcher->panoPlayViewController())
                                 : static_cast<QWidget *>(launcher->playViewController());
        QWidget *other = pano ? static_cast<QWidget *>(launcher->playViewController())
                              : static_cast<QWidget *>(launcher->panoPlayViewController());
        ASSERT_TRUE(wqtest::waitUntil([&] { return Presenter::isPresented(expected); }, 10s));
        EXPECT_FALSE(Presenter::isPresented(other));
        if (pano) {
            PanoPlayViewController *screen = launcher->panoPlayViewController();
            EXPECT_EQ(screen->currentCamType(), type);
            EXPECT_EQ(screen->loginParam()->nCamType, type);
            EXPECT_EQ(screen->streamType(), 1);
            ASSERT_TRUE(wqtest::waitUntil([&] { return !camera->stream->logins().empty(); }, 10s));
            EXPECT_EQ(camera->stream->logins().back().streamType, 1);
        }
        Presenter::dismiss(expected, false);
        launcher->PlayDelegateStopPlay();
        camera.reset();
    }
}

TEST_F(PanoViewTest, ThePickerIsShorterOnTheDemonstrationDeviceWhichCannotFlip)
{
    PanoPlayViewController *screen = launcher->panoPlayViewController();
    Presenter::present(screen, false);
    const struct {
        int camType, addType;
        QSize size;
        std::vector<int> items;
    } rows[] = {
        {1, 0, {150, 50}, {0, 4, 13}},
        {1, 13, {100, 50}, {0, 4}},
        {2, 0, {300, 50}, {0, 3, 11, 7, 6, 13}},
        {2, 13, {250, 50}, {0, 3, 11, 7, 6}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << "camera type " << row.camType << " add type " << row.addType);
        auto handle = std::make_shared<LoginHandle>();
        handle->nCamType = row.camType;
        handle->nAddType = row.addType;
        screen->SetLoginParam(handle);
        screen->onImageQLClick();
        PanoModeView *picker = screen->panoModeView();
        ASSERT_TRUE(picker->isVisible());
        EXPECT_EQ(picker->size(), row.size);
        EXPECT_EQ(shownItemsInOrder(*picker, false), row.items);
        // Its right edge is the view-mode button's, 60 points above the bar.
        const QRect button = screen->btnImgQL()->geometry().translated(screen->bottomView()->pos());
        EXPECT_EQ(picker->geometry().right(), button.right());
        EXPECT_EQ(picker->y(), screen->bottomView()->y() - 60);
        screen->onImageQLClick();
        EXPECT_FALSE(picker->isVisible());
    }
    Presenter::dismiss(screen, false);
}

TEST_F(PanoViewTest, ViewModesMountTypesAndTurning)
{
    PanoPlayViewController *screen = openPano(1);
    EXPECT_TRUE(screen->isPlaying());
    savePictureOf(delegate->window(), "pano-view-mode-0", [&] { screen->initInferface(); });

    // A view mode goes to the renderer as its number; the flip item only flips.
    screen->onImageQLClick();
    PanoModeView *modes = screen->panoModeView();
    ASSERT_TRUE(modes->isVisible());
    EXPECT_EQ(shownItemsInOrder(*modes, false), (std::vector<int>{0, 4, 13}));
    choose(modes, 4);
    EXPECT_FALSE(modes->isVisible()) << "a choice closes the picker";
    EXPECT_EQ(screen->currentMode(), 4);
    EXPECT_EQ(screen->rendererMode(), 4);
    screen->onImageQLClick();
    choose(modes, 13);
    EXPECT_TRUE(screen->isReverse());
    EXPECT_EQ(screen->currentMode(), 4);
    EXPECT_EQ(screen->rendererMode(), 4);
    EXPECT_EQ(modes->currentIndex(), 4);
    EXPECT_TRUE(modes->item(13)->isSelected());
    EXPECT_TRUE(wqtest::waitUntil([&] { return screen->mediaPlayer()->picturesRendered() > 10; }));
    screen->onImageQLClick();
    savePictureOf(delegate->window(), "pano-view-mode-4", [&] { screen->initInferface(); });
    screen->onImageQLClick();

    // A mount choice, the same type included, starts again from mode 0; the
    // two pickers are never up together.
    for (const int type : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "mount type " << type);
        screen->onImageQLClick();
        choose(screen->panoModeView(), 4); // mount type 1 offers it
        screen->onImageQLClick();
        screen->ShowCamtypeSettingView();
        EXPECT_FALSE(screen->panoModeView()->isVisible());
        ASSERT_TRUE(screen->camtypePopView()->isVisible());
        choose(screen->camtypePopView(), type);
        EXPECT_FALSE(screen->camtypePopView()->isVisible());
        EXPECT_EQ(screen->currentCamType(), type);
        EXPECT_EQ(screen->currentMode(), 0);
        EXPECT_EQ(screen->rendererMode(), 0);
        EXPECT_EQ(screen->panoModeView()->currentIndex(), 0);
        EXPECT_EQ(screen->camtypePopView()->currentIndex(), type);
    }
    screen->onImageQLClick();
    EXPECT_EQ(shownItemsInOrder(*screen->panoModeView(), false), (std::vector<int>{0, 3, 11, 7, 6, 13}));
    choose(screen->panoModeView(), 7);

    // Mount type 2: landscape looks all round (mode 12), a tap shows no
    // picker, and portrait brings the chosen mode back.
    ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Landscape));
    EXPECT_EQ(screen->rendererMode(), PanoPlayViewController::kLandscapeMode);
    EXPECT_EQ(screen->currentMode(), 7);
    EXPECT_FALSE(screen->topView()->isVisible());
    EXPECT_FALSE(screen->bottomView()->isVisible());
    screen->handelTap();
    EXPECT_FALSE(screen->panoModeView()->isVisible());
    ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Portrait));
    EXPECT_EQ(screen->rendererMode(), 7);

    // Recording does not hold the screen; only the held talk button would.
    screen->onRecordingClick();
    ASSERT_TRUE(screen->isRecording());
    EXPECT_TRUE(screen->mayRotateTo(InterfaceOrientation::Landscape));
    screen->onRecordingClick();

    // Reopening takes the mount type from the device again.
    launcher->PlayDelegateStopPlay();
    Presenter::dismiss(screen, false);
    screen = openPano(1);
    EXPECT_EQ(screen->currentCamType(), 1);
    EXPECT_FALSE(screen->isReverse());
}

TEST_F(PanoViewTest, InLandscapeATapTogglesThePickerWhichClosesFiveTicksAfterTheLastTap)
{
    PanoPlayViewController *screen = openPano(1);
    screen->handelTap();
    EXPECT_FALSE(screen->panoModeView()->isVisible()) << "a tap in portrait does nothing";

    ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Landscape));
    PanoModeView *picker = screen->panoModeView();
    screen->handelTap();
    ASSERT_TRUE(picker->isVisible());
    savePictureOf(delegate->window(), "pano-view-landscape-picker", [&] { screen->panoModeView(); });
    EXPECT_EQ(picker->parentWidget(), screen->mediaPlayer());
    EXPECT_LT(picker->width(), picker->height()) << "a vertical strip at the picture's right edge";
    EXPECT_EQ(picker->geometry().right(), screen->mediaPlayer()->width() - 11);
    screen->handelTap();
    EXPECT_FALSE(picker->isVisible()) << "a second tap hides it";

    screen->handelTap();
    for (int tick = 1; tick < PanoPlayViewController::kPickerTicks; ++tick) {
        screen->onTickCountTimer();
        ASSERT_TRUE(picker->isVisible()) << "tick " << tick;
    }
    screen->onTickCountTimer();
    EXPECT_FALSE(picker->isVisible());

    // A later tap starts the count afresh.
    screen->handelTap();
    for (int tick = 1; tick < 4; ++tick)
        screen->onTickCountTimer();
    screen->handelTap();
    screen->handelTap();
    for (int tick = 1; tick < PanoPlayViewController::kPickerTicks; ++tick)
        screen->onTickCountTimer();
    EXPECT_TRUE(picker->isVisible());
    screen->onTickCountTimer();
    EXPECT_FALSE(picker->isVisible());
    ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Portrait));
}

TEST_F(PanoViewTest, TheRecordToggleRecordsAFileFfprobeReads)
{
    PanoPlayViewController *screen = openPano(2);
    const size_t before = platform::PhotoAlbum::listVideosNow().size();
    screen->btnRecord()->click();
    ASSERT_TRUE(screen->isRecording());
    EXPECT_TRUE(screen->mediaPlayer()->IsRecording());
    const QString path = screen->recordingPath();
    // A whole round of the looped clip: a key frame came.
    const size_t frames = camera->stream->framesSent();
    const size_t round = camera->stream->frames().size();
    ASSERT_TRUE(wqtest::waitUntil([&] { return camera->stream->framesSent() > frames + round + 10; }, 30s));
    screen->btnRecord()->click();
    EXPECT_FALSE(screen->isRecording());
    EXPECT_FALSE(screen->mediaPlayer()->IsRecording());
    ASSERT_TRUE(wqtest::waitUntil([&] { return platform::PhotoAlbum::listVideosNow().size() > before; }, 20s));
    ASSERT_TRUE(wqtest::waitUntil([&] { return toastShown("lblsavesuccess"); }));
    EXPECT_FALSE(QFileInfo::exists(path)) << "the documents copy goes once the album has it";
    const auto [declared, decoded] = probeVideoFrames(platform::PhotoAlbum::listVideosNow().back());
    EXPECT_GT(declared, 0);
    EXPECT_EQ(declared, decoded) << "every frame the file declares decodes";

    // Leaving the foreground ends a running recording, and its file still
    // reaches the album.
    screen->onRecordingClick();
    ASSERT_TRUE(screen->isRecording());
    const size_t sent = camera->stream->framesSent();
    ASSERT_TRUE(wqtest::waitUntil([&] { return camera->stream->framesSent() > sent + round + 10; }, 30s));
    platform::NotificationCenter::defaultCenter().post(AppDelegate::kResignActive);
    ASSERT_TRUE(wqtest::waitUntil([&] { return !screen->isRecording(); }));
    ASSERT_TRUE(wqtest::waitUntil([&] { return platform::PhotoAlbum::listVideosNow().size() > before + 1; }, 20s));
    platform::NotificationCenter::defaultCenter().post(AppDelegate::kBecomeActive);
}

TEST_F(PanoViewTest, AConfirmedCloseResetsTheViewModeUnlessTheQuestionCameBackAfterATurn)
{
    for (const bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "asked again after a turn" : "asked once");
        PanoPlayViewController *screen = openPano(1);
        screen->onImageQLClick();
        choose(screen->panoModeView(), 4);
        screen->onBackAnStopClick();
        ASSERT_TRUE(screen->backAlert());
        if (turned) {
            ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Landscape));
            ASSERT_TRUE(screen->backAlert());
        }
        screen->backAlert()->leftBtnClicked();
        ASSERT_TRUE(wqtest::waitUntil([&] { return !Presenter::isPresented(screen); }));
        EXPECT_FALSE(screen->isPlaying());
        EXPECT_EQ(screen->currentMode(), turned ? 4 : 0);
        EXPECT_EQ(screen->rendererMode(), turned ? 4 : 0);
        EXPECT_EQ(screen->panoModeView()->currentIndex(), turned ? 4 : 0);
        ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Portrait));
        camera.reset();
    }
}

TEST_F(PanoViewTest, FlipAndSoundReachTheCameraAndTheSoundSwitchIsShared)
{
    PanoPlayViewController *screen = openPano(2);
    // The values the camera received in its control messages of one code.
    const auto received = [&](int32_t code, int at) {
        std::vector<int32_t> out;
        for (const sim::Bytes &m : camera->stream->controlMessages())
            if (wire::getLE32s(m, 0) == code)
                out.push_back(wire::getLE32s(m, at) & 0xffff);
        return out;
    };
    constexpr int32_t kOrientation = 190, kSound = 8449;

    // Without the flip right the flip state goes out; with it the camera
    // flips its own picture (1000). The picker shows the state either way.
    struct FlipCase {
        bool flipRight;
        std::vector<int32_t> sent;
    };
    std::vector<int32_t> expected;
    for (const FlipCase &c : {FlipCase{false, {1, 0}}, FlipCase{true, {1000, 1000}}}) {
        SCOPED_TRACE(c.flipRight);
        screen->loginParam()->bReverse_PRI = c.flipRight;
        for (size_t k = 0; k < c.sent.size(); ++k) {
            screen->onImageQLClick();
            choose(screen->panoModeView(), PanoModeView::kFlipTag);
            EXPECT_EQ(screen->isReverse(), k == 0);
            EXPECT_EQ(screen->panoModeView()->isRe(), k == 0);
            expected.push_back(c.sent[k]);
            ASSERT_TRUE(wqtest::waitUntil([&] { return received(kOrientation, 4).size() == expected.size(); }, 10s));
        }
        EXPECT_EQ(received(kOrientation, 4), expected);
    }
    EXPECT_EQ(screen->currentMode(), 0) << "the flip item never changes the mode";

    // The sound switch tells the camera at once and is kept for both live views.
    ASSERT_TRUE(screen->soundEnable());
    ASSERT_TRUE(wqtest::waitUntil([&] { return received(kSound, 8) == std::vector<int32_t>{4097}; }, 10s));
    QTest::mouseClick(screen->btnSoundEnable(), Qt::LeftButton);
    EXPECT_FALSE(screen->soundEnable());
    EXPECT_EQ(imageNameOf(screen->btnSoundEnable()), QStringLiteral("pano_sound_off_normal"));
    ASSERT_TRUE(wqtest::waitUntil([&] { return received(kSound, 8).size() == 2; }, 10s));
    EXPECT_EQ(received(kSound, 8).back(), 4096);
    EXPECT_FALSE(PlayViewController::storedSoundEnable());
    savePictureOf(delegate->window(), "pano-view-sound-off", [&] { screen->initInferface(); });
    screen->SoundEnableClick();
    ASSERT_TRUE(wqtest::waitUntil([&] { return received(kSound, 8).size() == 3; }, 10s));
    EXPECT_EQ(received(kSound, 8).back(), 4097);
    EXPECT_TRUE(PlayViewController::storedSoundEnable());
}

TEST_F(PanoViewTest, ASnapshotGoesToTheAlbumAndStoppingKeepsAFacePictureExceptForTheDemoDevice)
{
    DataBaseManager store;
    store.CleanLoginInfo();
    {
        Camera probe(fisheyeCamera(2));
        ASSERT_TRUE(store.addLoginInfo(*probe.device()));
    }
    const std::string db = store.dataFilePath();
    const auto faces = [&] {
        return wqtest::sqliteCli(db, "select count(*) from device_info where length(face_data) > 0;\n");
    };
    PanoPlayViewController *screen = openPano(2);
    const size_t before = platform::PhotoAlbum::listImagesNow().size();
    QTest::mouseClick(screen->btnScreenShot(), Qt::LeftButton);
    ASSERT_TRUE(wqtest::waitUntil([&] { return toastShown("noticeFileSaveToAlbums"); }));
    ASSERT_EQ(platform::PhotoAlbum::listImagesNow().size(), before + 1);
    EXPECT_GT(QImage(platform::PhotoAlbum::listImagesNow().back()).width(), 0);
    EXPECT_TRUE(screen->btnScreenShot()->isEnabled());
    savePictureOf(delegate->window(), "pano-view-snapshot", [&] { screen->initInferface(); });

    screen->StopPlay(true);
    EXPECT_EQ(faces(), "1\n");
    EXPECT_EQ(wqtest::sqliteCli(db, "select hex(substr(face_data, 1, 3)) from device_info;\n"), "FFD8FF\n");
    // Stopped: no picture, so the snapshot says it failed and nothing more is kept.
    dismissToasts();
    screen->onScreenShotClick();
    ASSERT_TRUE(wqtest::waitUntil([&] { return toastShown("noticeScreenshotFail"); }));
    EXPECT_EQ(platform::PhotoAlbum::listImagesNow().size(), before + 1);
    EXPECT_TRUE(screen->btnScreenShot()->isEnabled());

    // The demonstration device keeps its face picture.
    wqtest::sqliteCli(db, "update device_info set face_data = null;\n");
    screen->loginParam()->nAddType = PanoPlayViewController::kAddTypeDemo;
    const int64_t drawn = screen->mediaPlayer()->picturesRendered();
    screen->StartPlay();
    ASSERT_TRUE(wqtest::waitUntil([&] { return screen->mediaPlayer()->picturesRendered() > drawn + 2; }, 20s));
    screen->StopPlay(true);
    EXPECT_EQ(faces(), "0\n");
}
