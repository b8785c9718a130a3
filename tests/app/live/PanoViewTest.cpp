// The panorama live view: its two pickers on their own, then the screen
// opened through the launcher on the simulated fisheye camera, playing, its
// view modes and mount types, turning, the landscape picker's life, a
// recording that ffprobe reads, the picture's time, and the tools it shares
// with the live view (talk-back, presets, the PTZ loop, snapshot, sound).
#include "tests/app/live/LiveWorld.h"

#include "WQSDK/pano/WQPanoPlayer.h"
#include "app/screenkit/PanoPickers.h"
#include "app/live/PanoPlayViewController.h"
#include "app/live/UIPTZLocationNote.h"
#include "app/live/UIWQMicPhoneView.h"
#include "app/settings/UserSettings.h"
#include "app/widgets/UIImageView.h"
#include "app/shell/AppDelegate.h"
#include "app/stores/DataBaseManager.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "platform/PhotoAlbum.h"
#include "tests/platform/ChildProcess.h"
#include "tests/support/SqliteCli.h"

#include <QDateTime>
#include <QLabel>
#include <QTimeZone>

using namespace livetest;
using namespace std::chrono_literals;

namespace {

// The items a picker shows, in the order of their place on the strip.
std::vector<int> shownItemsInOrder(const PanoPickerStrip &picker, bool vertical)
{
    // The position comes first in the pair, so the plain sort orders by place and the tag decides
    // only between items at the same place. With items at x 10, 70 and 130 the result is their
    // tags from left to right, whatever order the picker stores them in. Hidden items are left
    // out, which is how a missing flip item shows up in the comparisons.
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

// The cameras' time of the first picture: 2024-12-30 23:50:00 UTC, a day of
// the first week of 2025 (a week-based year would show 2025).
constexpr int32_t kFirstSecond = 1735602600;

// Starts from the common camera data, so the device id, the login and the rights stay those of the
// other live tests. The circle fits the 320x240 clip: its centre 160, 120 is the middle of the
// picture, and the radius 110 leaves 10 pixels above and below.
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
    // The order within items is checked as well as the set: mount type 2 shows 11 before 7 before
    // 6, which is not the order of the tags. A demo row is its neighbour's row without 13, the
    // flip item.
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
            // The length is taken from the items expected to show, so a hidden item that still
            // took up a slot would move or shrink the others. Without the flip item type 1 gets
            // 120 points for two slots, with it 180 for three.
            const int length = 60 * int(row.items.size());
            picker->setGeometry(vertical ? QRect(0, 0, 50, length) : QRect(0, 0, length, 50));
            // Qt holds back the resize event of a hidden widget until the widget is shown, so the
            // strip is shown before its items' places are read.
            picker->show();
            EXPECT_EQ(shownItemsInOrder(*picker, vertical), row.items);
            // n equal slots of 60 points, each item centred in its own.
            for (size_t k = 0; k < row.items.size(); ++k) {
                // A 40 point item centred in a 60 point slot leaves 10 points before it, and in
                // the 50 point width of the strip 5 on either side. Item k = 2 of a horizontal
                // strip thus starts at (130, 5), and of a vertical one at (5, 130).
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

// The picker keeps two separate things: the chosen mode, which currentIndex reports, and the flip
// state, which setIsRe sets. Selecting the flip tag lights or clears item 13 from that state and
// leaves the chosen mode alone, so two items can be lit at once.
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
    // The same call that lit the item now clears it. It follows the state set just before and does
    // not toggle by itself, so setIsRe has to come first.
    picker->selecteItemAtIndex(PanoModeView::kFlipTag);
    EXPECT_FALSE(picker->item(13)->isSelected());
    EXPECT_EQ(picker->currentIndex(), 3);

    // An unknown tag is stored all the same: currentIndex gives 5 while the old choice goes dark.
    // The index is therefore no proof that an item with that tag exists.
    picker->selecteItemAtIndex(5); // no such item
    EXPECT_FALSE(picker->item(3)->isSelected());
    EXPECT_EQ(picker->currentIndex(), 5);

    std::unique_ptr<CamTypePopView> types(CamTypePopView::camtypePopview());
    types->setGeometry(0, 0, 100, 50);
    types->show();
    // Unlike the view mode picker, this one starts with nothing lit. Its 100 points make two slots
    // of 50, so the 40 point items start at 5 and at 50 + 5 = 55.
    EXPECT_FALSE(types->item(1)->isSelected());
    EXPECT_FALSE(types->item(2)->isSelected());
    EXPECT_EQ(types->item(1)->geometry(), QRect(5, 5, 40, 40));
    EXPECT_EQ(types->item(2)->geometry(), QRect(55, 5, 40, 40));
}

// Adds the panorama screen to the live view fixture. The base class supplies the window, the
// launcher and the place for the camera; this class opens the fisheye camera through them and
// stops its playback at the end.
class PanoViewTest : public LiveViewTest {
protected:
    void TearDown() override
    {
        // The panorama player is stopped before the base class runs, because that stops only the
        // ordinary live view and then drops the launcher and the camera. The launcher is tested
        // first: a failed assertion in SetUp skips the test body but still leads here, perhaps
        // before a launcher was made.
        if (launcher && launcher->panoPlayViewController()->isPlaying())
            launcher->panoPlayViewController()->StopPlay(false);
        LiveViewTest::TearDown();
    }

    // Opens the fisheye camera through the login and waits for drawn
    // pictures. Its H.264 frames carry their time, as a fisheye camera's do.
    PanoPlayViewController *openPano(int type) { return openPano(fisheyeCamera(type)); }
    PanoPlayViewController *openPano(sim::CameraData data)
    {
        // The camera must be listening before the launcher is called, since device() copies the
        // port the server was given at its start. A camera from an earlier opening is replaced
        // here; the new one is complete before the old one stops, and asking for port 0 keeps the
        // two from wanting the same port.
        camera = std::make_unique<Camera>(std::move(data), sim::withFrameTimes(clipFrames(), kFirstSecond));
        launcher->openDevice(camera->device());
        PanoPlayViewController *screen = launcher->panoPlayViewController();
        // Being presented and having drawn are waited for separately, so a failure tells whether
        // the opening or the picture is at fault. These are EXPECT checks because ASSERT cannot be
        // used in a function that returns a value; after a timeout the test goes on with the
        // screen as it is.
        EXPECT_TRUE(wqtest::waitUntil([&] { return Presenter::isPresented(screen); }, 10s));
        EXPECT_TRUE(wqtest::waitUntil([&] { return screen->mediaPlayer()->picturesRendered() > 2; }, 20s));
        return screen;
    }

    // Clicks the real button, so the screen's own reaction to a choice runs too, such as closing
    // the picker and passing the mode to the renderer. A call to selecteItemAtIndex on the picker
    // would test the strip alone. The tag must be one the picker has.
    static void choose(PanoPickerStrip *picker, int tag) { picker->item(tag)->click(); }
};

TEST_F(PanoViewTest, FisheyeCamerasOpenOnThePanoramaScreenAndOthersOnTheLiveView)
{
    for (const int type : {0, 1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "camera type " << type);
        camera = std::make_unique<Camera>(fisheyeCamera(type));
        launcher->openDevice(camera->device());
        // Types 1 and 2 belong to the panorama screen. Types 0 and 3 stand on either side of that
        // range and must open the ordinary live view, although the camera carries the same fisheye
        // circle.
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
            // The screen can be up before its stream request has reached the camera, so the list
            // of logins is waited for. It must not be empty when back() is called on it.
            ASSERT_TRUE(wqtest::waitUntil([&] { return !camera->stream->logins().empty(); }, 10s));
            EXPECT_EQ(camera->stream->logins().back().streamType, 1);
        }
        // The screen goes down and the launcher is told that play has stopped before the camera is
        // dropped, so the next type opens from a closed state and with a camera of its own.
        Presenter::dismiss(expected, false);
        launcher->PlayDelegateStopPlay();
        camera.reset();
    }
}

// Without a GL driver the fisheye picture cannot be drawn: the panorama live
// view once stayed black without a word. It now says why in the picture's
// place, in the program's language. Each language opens the view in a child
// process of this program whose GL driver cannot load.
TEST_F(PanoViewTest, WithoutOpenGLTheFisheyeViewSaysWhyItStaysBlack)
{
    // One test body plays two parts. With the variable set it is the child, which opens the view
    // and returns before the loop below; without it, it is the parent, which starts this same test
    // once per language. The early return keeps a child from starting children of its own.
    const QString language = qEnvironmentVariable("WQ_TEST_NO_GL_LANGUAGE");
    if (!language.isEmpty()) {
        Localization::load(language);
        camera = std::make_unique<Camera>(fisheyeCamera(1), sim::withFrameTimes(clipFrames(), kFirstSecond));
        launcher->openDevice(camera->device());
        PanoPlayViewController *screen = launcher->panoPlayViewController();
        ASSERT_TRUE(wqtest::waitUntil([&] { return Presenter::isPresented(screen); }, 20s));
        WQPanoPlayer *view = screen->mediaPlayer();
        EXPECT_EQ(view->glSurface(), nullptr);
        EXPECT_EQ(view->noGLText(), L(ZqFisheyePanoView::kNoGLText));
        auto *said = view->findChild<QLabel *>(QStringLiteral("fisheyeNoGL"));
        ASSERT_NE(said, nullptr);
        EXPECT_TRUE(said->isVisible());
        EXPECT_TRUE(view->rect().contains(said->geometry()));
        EXPECT_GT(said->y(), view->height() / 2) << "below the middle, clear of the spinner";
        EXPECT_FALSE(wqtest::saveWidgetPicture(delegate->window(), "pano-live-no-gl-" + language.toStdString()).empty());
        screen->StopPlay(false);
        // The parent looks for this line in the output. A failed assertion above leaves the
        // function before it is printed, and a child in which no test ran would not print it
        // either, though it could still exit with 0.
        std::printf("child: the view said why\n");
        return;
    }
    for (const char *lang : { "en", "cn" }) {
        SCOPED_TRACE(lang);
        const platformtest::ChildResult child = platformtest::runChildTest(
            "PanoViewTest.WithoutOpenGLTheFisheyeViewSaysWhyItStaysBlack",
            { { "WQ_TEST_NO_GL_LANGUAGE", lang }, { "LIBGL_DRIVERS_PATH", "/nonexistent" },
              { "MESA_LOADER_DRIVER_OVERRIDE", "nonexistent" } });
        ASSERT_TRUE(child.finished) << child.output;
        // The exit code and the printed line cover different failures: an EXPECT that fails in the
        // child lets it reach the line but makes its exit code nonzero.
        EXPECT_EQ(child.exitCode, 0) << child.output;
        EXPECT_NE(child.output.find("child: the view said why"), std::string::npos) << child.output;
    }
}

TEST_F(PanoViewTest, ThePickerIsShorterOnTheDemonstrationDeviceWhichCannotFlip)
{
    PanoPlayViewController *screen = launcher->panoPlayViewController();
    Presenter::present(screen, false);
    // No camera is needed here, because the mount type and the kind of device come from a login
    // handle made by hand. Every item takes 50 points of the width, so three make 150 and six make
    // 300. The 13 among the items is the flip tag and has nothing to do with the add type 13.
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
        // The picker is asked for again after each handle, so no pointer to it is kept across a
        // change of mount type.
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

// The screen keeps three things apart: the mode the user chose (currentMode), the mode being drawn
// (rendererMode) and the flip state (isReverse). The steps build on each other, so their order
// matters: flip, then mount types, then landscape, then a fresh opening.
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
    // The picker closed itself after the last choice and has to be opened again. Choosing 13 turns
    // the flip on but leaves 4 as the mode in the screen, the renderer and the picker, where items
    // 4 and 13 now differ in role: one is the choice, the other a state.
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
        // The order 1, 2 of the loop is needed. Both rounds begin with mount type 1, the second
        // because the first chose it again, so mode 4 is on offer in both; after type 2 it would
        // not be. Setting mode 4 first is what makes the return to 0 visible.
        screen->onImageQLClick();
        choose(screen->panoModeView(), 4); // mount type 1 offers it
        // The view mode picker is opened on purpose just before the mount type picker, which has
        // to close it.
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
    // Mode 7 is neither the starting mode nor the landscape one, so finding it again in portrait
    // shows that the choice was remembered and not merely reset.
    choose(screen->panoModeView(), 7);

    // Mount type 2: landscape looks all round (mode 12), a tap shows no
    // picker, and portrait brings the chosen mode back.
    ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Landscape));
    // In landscape only the drawn mode changes. currentMode still says 7, and that is the value
    // the turn back to portrait hands to the renderer.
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
    // The last mount choice was 2, so a 1 read here comes from the newly opened device. The flip
    // had been switched on earlier in the test and must not carry over into this opening.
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
    // right() names the last pixel inside a rectangle, so width - 11 leaves 10 free. In a picture
    // 640 wide the strip ends at pixel 629 and 630 to 639 stay clear.
    EXPECT_EQ(picker->geometry().right(), screen->mediaPlayer()->width() - 11);
    screen->handelTap();
    EXPECT_FALSE(picker->isVisible()) << "a second tap hides it";

    screen->handelTap();
    // The ticks are called by hand, so the test need not wait for real seconds. The loop stops one
    // short of the limit to prove that the picker is still open there; the single tick after it
    // closes it.
    for (int tick = 1; tick < PanoPlayViewController::kPickerTicks; ++tick) {
        screen->onTickCountTimer();
        ASSERT_TRUE(picker->isVisible()) << "tick " << tick;
    }
    screen->onTickCountTimer();
    EXPECT_FALSE(picker->isVisible());

    // A later tap starts the count afresh.
    screen->handelTap();
    // Three ticks pass, then one tap hides the picker and the next shows it again. Had the count
    // gone on from 3, the second of the following ticks would have reached five and closed it;
    // instead it stays up for four more.
    for (int tick = 1; tick < 4; ++tick)
        screen->onTickCountTimer();
    screen->handelTap();
    screen->handelTap();
    for (int tick = 1; tick < PanoPlayViewController::kPickerTicks; ++tick)
        screen->onTickCountTimer();
    EXPECT_TRUE(picker->isVisible());
    screen->onTickCountTimer();
    EXPECT_FALSE(picker->isVisible());

    // Escape leaves full screen, the back button being hidden: upright, the
    // screen still up and playing, no stop question.
    EXPECT_FALSE(screen->btnBackToList()->isVisible());
    pressEscape(delegate->window());
    ASSERT_EQ(Orientation::current(), InterfaceOrientation::Portrait);
    EXPECT_TRUE(Presenter::isPresented(screen));
    EXPECT_TRUE(screen->isPlaying());
    EXPECT_TRUE(screen->btnBackToList()->isVisible());
}

TEST_F(PanoViewTest, TheRecordToggleRecordsAFileFfprobeReads)
{
    PanoPlayViewController *screen = openPano(2);
    // The album may already hold videos, so the checks compare with the number found now and do
    // not expect a fixed count.
    const size_t before = platform::PhotoAlbum::listVideosNow().size();
    screen->btnRecord()->click();
    ASSERT_TRUE(screen->isRecording());
    EXPECT_TRUE(screen->mediaPlayer()->IsRecording());
    const QString path = screen->recordingPath();
    // A whole round of the looped clip: a key frame came.
    const size_t frames = camera->stream->framesSent();
    const size_t round = camera->stream->frames().size();
    // The wait is for one full pass through the clip and a few frames more, counted from the start
    // of the recording. If 200 frames had been sent and the clip had 50, it would end once 261
    // were sent.
    ASSERT_TRUE(wqtest::waitUntil([&] { return camera->stream->framesSent() > frames + round + 10; }, 30s));
    // The toggle's recording title whole in the top bar, clear of the name.
    savePictureOf(delegate->window(), "pano-view-recording", [&] { screen->initInferface(); });
    ASSERT_TRUE(screen->isRecording());
    screen->btnRecord()->click();
    EXPECT_FALSE(screen->isRecording());
    EXPECT_FALSE(screen->mediaPlayer()->IsRecording());
    // The toggle ends the recording at once, but the file reaches the album later, so the album is
    // polled before the toast and the removed copy are checked.
    ASSERT_TRUE(wqtest::waitUntil([&] { return platform::PhotoAlbum::listVideosNow().size() > before; }, 20s));
    ASSERT_TRUE(wqtest::waitUntil([&] { return toastShown("lblsavesuccess"); }));
    EXPECT_FALSE(QFileInfo::exists(path)) << "the documents copy goes once the album has it";
    const auto [declared, decoded] = probeVideoFrames(platform::PhotoAlbum::listVideosNow().back());
    // This check is needed beside the equality below: when ffprobe cannot tell, both numbers are
    // -1 and would count as equal.
    EXPECT_GT(declared, 0);
    EXPECT_EQ(declared, decoded) << "every frame the file declares decodes";

    // Leaving the foreground ends a running recording, and its file still
    // reaches the album.
    screen->onRecordingClick();
    ASSERT_TRUE(screen->isRecording());
    // A new starting point for the second recording, so that it too spans a whole pass of the
    // clip. The frames sent during the first one do not count.
    const size_t sent = camera->stream->framesSent();
    ASSERT_TRUE(wqtest::waitUntil([&] { return camera->stream->framesSent() > sent + round + 10; }, 30s));
    platform::NotificationCenter::defaultCenter().post(AppDelegate::kResignActive);
    ASSERT_TRUE(wqtest::waitUntil([&] { return !screen->isRecording(); }));
    // The first recording already raised the count by one, so only a count of before + 2 shows
    // that the second file arrived.
    ASSERT_TRUE(wqtest::waitUntil([&] { return platform::PhotoAlbum::listVideosNow().size() > before + 1; }, 20s));
    platform::NotificationCenter::defaultCenter().post(AppDelegate::kBecomeActive);
}

TEST_F(PanoViewTest, AConfirmedCloseResetsTheViewModeUnlessTheQuestionCameBackAfterATurn)
{
    // Both rounds choose mode 4 and confirm the close; they differ only in the turn made while the
    // question is open. Asked once, the mode goes back to 0 in the screen, the renderer and the
    // picker. Asked again after the turn, all three keep 4.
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
        // The alert is fetched again here and not kept from before the turn, so the answer goes to
        // the question that is open now. The left button is the one that confirms.
        screen->backAlert()->leftBtnClicked();
        ASSERT_TRUE(wqtest::waitUntil([&] { return !Presenter::isPresented(screen); }));
        EXPECT_FALSE(screen->isPlaying());
        EXPECT_EQ(screen->currentMode(), turned ? 4 : 0);
        EXPECT_EQ(screen->rendererMode(), turned ? 4 : 0);
        EXPECT_EQ(screen->panoModeView()->currentIndex(), turned ? 4 : 0);
        // The second round ends in landscape, and the turn back leaves the window upright for
        // whatever runs next. In the first round it is upright already and the call still reports
        // success.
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
    // Never emptied between the two cases, because the camera's list is not either. It grows to 1,
    // 0, 1000, 1000: without the right the message carries the new state, with it the same 1000
    // goes out for both clicks while the screen still toggles its own state.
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
    EXPECT_FALSE(UserSettings::soundEnable());
    savePictureOf(delegate->window(), "pano-view-sound-off", [&] { screen->initInferface(); });
    screen->SoundEnableClick();
    ASSERT_TRUE(wqtest::waitUntil([&] { return received(kSound, 8).size() == 3; }, 10s));
    EXPECT_EQ(received(kSound, 8).back(), 4097);
    EXPECT_TRUE(UserSettings::soundEnable());
}

TEST_F(PanoViewTest, ASnapshotGoesToTheAlbumAndStoppingKeepsAFacePictureExceptForTheDemoDevice)
{
    DataBaseManager store;
    store.CleanLoginInfo();
    {
        // This camera exists only to lend its device entry to the database, which needs a row for
        // the face picture to go into. The camera opened later runs on a server of its own but has
        // the same device id.
        Camera probe(fisheyeCamera(2));
        ASSERT_TRUE(store.addLoginInfo(*probe.device()));
    }
    const std::string db = store.dataFilePath();
    const auto faces = [&] {
        // Counts rows that hold a picture by running sqlite on the database file, apart from the
        // program's own store object. The answer ends in a line break, hence the \"1\\n\" in the
        // comparisons.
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
    // FF D8 FF are the bytes a JPEG file begins with, so the stored face is an encoded picture and
    // not raw pixels.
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
    // The count of drawn pictures is remembered before the restart, so the wait is for new ones.
    // Pictures must have been drawn by the time play stops, or the missing face would prove
    // nothing about the demo device.
    const auto drawn = screen->mediaPlayer()->picturesRendered();
    screen->StartPlay();
    ASSERT_TRUE(wqtest::waitUntil([&] { return screen->mediaPlayer()->picturesRendered() > drawn + 2; }, 20s));
    screen->StopPlay(true);
    EXPECT_EQ(faces(), "0\n");
}

TEST_F(PanoViewTest, TheTimeLabelShowsTheCamerasTimeOfThePictureInTheCalendarYearInUtc)
{
    PanoPlayViewController *screen = openPano(2);
    QLabel *label = screen->panoTimeLabel();
    ASSERT_TRUE(wqtest::waitUntil([&] { return label->isVisible(); }, 10s));
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("2024-12-30 23:5"))) << label->text().toStdString();
    // The parsed text carries no zone and is taken as local time. Setting UTC keeps the clock
    // reading and changes only its meaning; without it, a machine eight hours ahead of UTC would
    // be 28800 seconds off.
    QDateTime shown = QDateTime::fromString(label->text(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    shown.setTimeZone(QTimeZone::utc());
    // The frames carry their times with them, so when the clip loops the label starts again at the
    // first second. The upper bound therefore holds however long play has run: with a clip of 10
    // seconds the label stays between 23:50:00 and 23:50:10.
    const int64_t clipSeconds = clipFrames().back().timeStamp / 1000;
    EXPECT_GE(shown.toSecsSinceEpoch(), kFirstSecond);
    EXPECT_LE(shown.toSecsSinceEpoch(), kFirstSecond + clipSeconds);
    // Portrait: on the screen, 5 points from its right edge and below the top bar.
    EXPECT_EQ(label->parentWidget(), screen);
    EXPECT_EQ(label->geometry().right(), screen->width() - 6);
    EXPECT_EQ(label->y(), screen->topView()->height() + 5);
    savePictureOf(delegate->window(), "pano-view-time", [&] { screen->initInferface(); });
    // Landscape: on the picture, still shown.
    ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Landscape));
    EXPECT_EQ(label->parentWidget(), screen->mediaPlayer());
    // Qt hides a widget when its parent changes, so moving the label onto the picture has to be
    // followed by showing it again. That is what this checks.
    EXPECT_TRUE(label->isVisible());
    ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Portrait));
}

TEST_F(PanoViewTest, TheBottomBarHasSixSlotsWithTheTalkRightAndFourWithout)
{
    PanoPlayViewController *screen = launcher->panoPlayViewController();
    Presenter::present(screen, false);
    for (const bool speak : {true, false}) {
        SCOPED_TRACE(speak ? "talk right" : "no talk right");
        auto handle = std::make_shared<LoginHandle>();
        handle->nCamType = 1;
        handle->bSpeak_PRI = speak;
        // Presets are offered exactly when talk is not, so two rounds cover both settings of both
        // rights.
        handle->bPTZX_PRI = !speak;
        screen->SetLoginParam(handle);
        const double w = screen->bottomView()->width(), bh = screen->bottomView()->height();
        // Sound, snapshot, mount type, view mode: slots 1, 2, 5, 6 of six
        // around the talk control, else four equal slots. Each picture is
        // as large as the slot allows and stands in its slot; a button is
        // wider than that where its title needs it and its side of the bar
        // has the room, never over its neighbour or the talk control.
        const UIButton *const buttons[] = {screen->btnSoundEnable(), screen->btnScreenShot(), screen->btnReverseImage(),
                                           screen->btnImgQL()};
        const double sixth = w / 6;
        // Starts are counted in sixths of the bar. At a width of 360 a sixth is 60: with talk the
        // buttons' slots start at 0, 60, 240 and 300, leaving the middle 120 for the talk control;
        // without it they start at 0, 90, 180 and 270 and are 90 wide.
        const double slotStarts[2][4] = {{0, 1, 4, 5}, {0, 1.5, 3, 4.5}};
        const double slotWidth = speak ? sixth : 1.5 * sixth;
        // The smaller limit wins. With a bar 360 wide and 80 high, 0.99 of the height is 79.2 and
        // 0.98 of a sixth is 58.8, so the side is 58.8 and the picture in the button about 41. The
        // checks below allow one point for rounding.
        const double side = std::min(0.99 * bh, 0.98 * sixth);
        const QRect talk = screen->btnMicView()->geometry();
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            const QRect r = buttons[k]->geometry();
            const double slot = slotStarts[speak ? 0 : 1][k] * sixth;
            EXPECT_GE(QRectF(r).center().x(), slot);
            EXPECT_LE(QRectF(r).center().x(), slot + slotWidth);
            EXPECT_GE(r.width(), side - 1);
            EXPECT_NEAR(buttons[k]->imageView()->width(), 0.7 * side, 1);
            EXPECT_GE(r.left(), 0);
            EXPECT_LE(r.right(), int(w) - 1);
            if (k < 3) {
                EXPECT_LE(r.right(), buttons[k + 1]->geometry().left() - 1);
            }
            if (speak) {
                EXPECT_FALSE(r.intersects(talk));
            }
        }
        EXPECT_EQ(screen->btnMicView()->isVisibleTo(screen), speak);
        if (speak) {
            // The talk control may use two sixths of the width. In the same 360 by 80 bar that
            // would be 117.6, so here the height is the limit and the control is 79.2 wide.
            const double J = std::min(0.99 * bh, 0.98 * 2 * sixth);
            EXPECT_NEAR(QRectF(screen->btnMicView()->geometry()).center().x(), w / 2, 1);
            EXPECT_NEAR(screen->btnMicView()->width(), J, 1);
            // In the row of the others, inside the bar: its title hangs on
            // their line, at their size.
            const UILabel *talkTitle = screen->btnMicView()->lblTitle();
            const UILabel *other = screen->btnScreenShot()->titleLabel();
            EXPECT_LE(screen->btnMicView()->geometry().bottom(), int(bh) - 1);
            // The two titles sit in different parents, so both positions are converted to the
            // screen before they are compared.
            EXPECT_EQ(talkTitle->mapTo(screen, QPoint(0, 0)).y(), other->mapTo(screen, QPoint(0, 0)).y());
            EXPECT_EQ(talkTitle->pixelSize(), other->pixelSize());
        }
        // The record toggle stays in the top bar, beside the preset button
        // when the device offers presets.
        EXPECT_EQ(screen->btnShowMore()->isVisibleTo(screen), !speak);
        EXPECT_TRUE(screen->btnRecord()->isVisibleTo(screen));
        EXPECT_EQ(screen->btnRecord()->parentWidget(), screen->topView());
        EXPECT_FALSE(screen->btnRecord()->geometry().intersects(screen->btnShowMore()->geometry()) && !speak);
    }
    Presenter::dismiss(screen, false);
}

TEST_F(PanoViewTest, TalkBackReachesTheCameraAndLocksTheToolsUntilTheFingerLifts)
{
    std::vector<int> delays;
    std::function<void()> pending;
    PanoPlayViewController *screen = launcher->panoPlayViewController();
    // Replaces the screen's timer for the delayed stop. The wait is noted and the action kept in
    // pending, so the test decides when the delay is over and can look at the state before and
    // after it.
    screen->setDelay([&](int ms, std::function<void()> then) {
        delays.push_back(ms);
        pending = std::move(then);
    });
    openPano(1);
    const QWidget *const locked[] = {screen->btnSoundEnable(), screen->btnReverseImage(), screen->btnScreenShot(),
                                     screen->btnImgQL(), screen->btnBackToList()};
    UIImageView *const arrow = screen->ptzPad()->arrowView(PtzPad::Arrow::Left);

    screen->micTouchBegan();
    EXPECT_TRUE(screen->isAudioRecording());
    EXPECT_TRUE(screen->mediaPlayer()->isSpeaking());
    EXPECT_EQ(screen->btnMicView()->property("imageName").toString(), QStringLiteral("mic_on.png"));
    for (const QWidget *w : locked)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // The arrow is locked in another way than the buttons: it is not disabled but lets mouse
    // events pass through, so this attribute is checked instead of isEnabled.
    EXPECT_TRUE(arrow->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(screen->btnRecord()->isEnabled()) << "recording is not in the way of a talk";
    EXPECT_FALSE(Orientation::rotateTo(InterfaceOrientation::Landscape)) << "no turn while talking";
    savePictureOf(delegate->window(), "pano-view-talking", [&] {
        screen->initInferface();
        screen->micTouchMoved();
    }, {.oneSize = {{"bar title", {"headerNote"}, kBarTitlePixelSize},
                    {"tool words", {"btnCamType", "btnViewMode", "btnSoundEnable", "btnScreenShot", "btnMicView"},
                     UIWQMiniImageButton::kTitlePixelSize}}});
    // The tone must be heard while the button is still held, since lifting the finger ends the
    // audio recording at once.
    ASSERT_TRUE(speakToneUntilHeard(*camera)) << camera->talk->blocks().size() << " blocks";

    screen->micTouchEnded();
    EXPECT_FALSE(screen->isAudioRecording());
    EXPECT_TRUE(screen->mediaPlayer()->isSpeaking()) << "still talking until the delay ran";
    // Lifting the finger asks for exactly one delayed stop. Until it runs the player goes on
    // speaking, and the buttons are checked as free again only after it has run.
    ASSERT_EQ(delays, std::vector<int>{TalkButton::kStopDelayMs});
    pending();
    EXPECT_FALSE(screen->mediaPlayer()->isSpeaking());
    EXPECT_EQ(screen->btnMicView()->property("imageName").toString(), QStringLiteral("mic_normal.png"));
    for (const QWidget *w : locked)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(arrow->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(Orientation::rotateTo(InterfaceOrientation::Landscape));
    ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Portrait));
}

TEST_F(PanoViewTest, PresetsAreStoredAndCalledAndTheHiddenPadsLoopSteersWhileAnArrowIsHeld)
{
    PanoPlayViewController *screen = openPano(2);
    DataBaseManager store;
    const std::string db = store.dataFilePath();
    const auto controlOf = [&](int32_t code) {
        std::vector<sim::Bytes> out;
        for (const sim::Bytes &m : camera->stream->controlMessages())
            if (wire::getLE32s(m, 0) == code)
                out.push_back(m);
        return out;
    };

    // The preset button in the top bar opens the panel over the lower 0.65 of the screen.
    ASSERT_TRUE(screen->btnShowMore()->isVisible());
    QTest::mouseClick(screen->btnShowMore(), Qt::LeftButton);
    ASSERT_TRUE(screen->presetPanel()->isVisible());
    const QRect box = screen->presetPanel()->container()->geometry();
    EXPECT_NEAR(box.height(), 0.65 * screen->height(), 1);
    EXPECT_NEAR(box.bottom(), screen->height() - 1, 1);
    // The camera data gives nine presets, so tile 9 is the last one the panel has to show.
    EXPECT_TRUE(screen->presetPanel()->tile(9)->isVisibleTo(screen->presetPanel()));
    savePictureOf(delegate->window(), "pano-view-presets", [&] {
        screen->initInferface();
        screen->onShowPTZLocationSettingView();
    });

    // Tile 1 stores preset 0 with the picture of the moment.
    QTest::mouseClick(screen->presetPanel()->tile(1)->btnSetting(), Qt::LeftButton);
    ASSERT_TRUE(wqtest::waitUntil([&] { return toastShown("lblLocationOK"); }, 10s));
    ASSERT_TRUE(wqtest::waitUntil([&] { return screen->presetPanel()->tile(1)->hasFace(); }));
    EXPECT_FALSE(screen->presetPanel()->isVisible());
    // Tiles count from 1 and presets from 0. Tile 1 therefore stores preset 0, both in the camera
    // and in the database row, and tile 3 below calls preset 2.
    EXPECT_EQ(camera->model->setting("presets").value("0", 0), 1);
    EXPECT_EQ(wqtest::sqliteCli(db, "select dev_id, ptzx_id from ptzx_picture;\n"), "10001|0\n");

    // Tile 3 sends the camera to preset 2 on the stream's control link.
    screen->onShowPTZLocationSettingView();
    QTest::mouseClick(screen->presetPanel()->tile(3)->btnLocation(), Qt::LeftButton);
    EXPECT_FALSE(screen->presetPanel()->isVisible());
    ASSERT_TRUE(wqtest::waitUntil([&] { return !controlOf(171).empty(); }, 10s));
    EXPECT_EQ(wire::getLE16(controlOf(171).back(), 4), 103);
    EXPECT_EQ(wire::getLE16(controlOf(171).back(), 8), 2);

    // The pad never shows (a drag moves the de-warped view), yet its loop
    // runs with play and steers while an arrow is held.
    EXPECT_FALSE(screen->ptzPad()->isVisible());
    // The earlier preset call does not count here: it went out under code 171, while ptzMessages
    // collects code 170. The empty list shows that the loop sends nothing as long as no arrow is
    // held.
    EXPECT_TRUE(camera->ptzMessages().empty());
    // The last argument tells the phase of the touch: 0 presses the arrow and 2 lets it go. One
    // press has to give two or more messages, which shows that the loop repeats the command while
    // the arrow is down.
    screen->ptzPad()->touch(PtzPad::Arrow::Left, 0);
    ASSERT_TRUE(wqtest::waitUntil([&] { return camera->ptzMessages().size() >= 2; }, 10s));
    for (const sim::Bytes &msg : camera->ptzMessages())
        EXPECT_EQ(wire::getLE16(msg, 8), 1001); // left
    screen->ptzPad()->touch(PtzPad::Arrow::Left, 2);
}
