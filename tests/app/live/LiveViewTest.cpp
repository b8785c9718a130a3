// The live-view screen end to end: the login through the SDK against the
// simulated camera, the decoded picture in portrait and landscape, the tool
// bars, quality, sound and flip, closing with the face picture, the
// application leaving and re-entering the foreground, and failed logins.
#include "tests/app/live/LiveWorld.h"

#include "WQSDK/player/WQMediaPlayer.h"
#include "WQSDK/player/YUVRenderer.h"
#include "app/live/UIWQMicPhoneView.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/stores/DataBaseManager.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UILabel.h"
#include "platform/NotificationCenter.h"
#include "tests/support/SqliteCli.h"

#include <QTest>

using namespace livetest;
using namespace std::chrono_literals;

namespace {

// The stream logins the camera saw, by stream type.
std::vector<int32_t> streamTypes(const Camera &camera)
{
    std::vector<int32_t> out;
    for (const sim::StreamLoginSeen &l : camera.stream->logins())
        out.push_back(l.streamType);
    return out;
}

// Both languages; texts come from the tables at layout time, and a
// landscape layout hides the tools until a tap brings them up.
void savePictures(QWidget *window, const std::string &name, bool tap = false)
{
    for (const char *language : {"cn", "en"}) {
        Localization::load(QLatin1String(language));
        if (auto *screen = window->findChild<PlayViewController *>()) {
            screen->initInferface();
            if (tap)
                screen->handelTap();
        }
        QTest::qWait(50);
        EXPECT_FALSE(wqtest::saveScreenPicture(window, name + "-" + language).empty());
    }
}

} // namespace

TEST_F(LiveViewTest, OpensWithTheCamerasPictureAndClosingStoresOneFacePictureAndEndsTheLink)
{
    // The device is in the local store, as the device list keeps it.
    DataBaseManager store;
    {
        Camera probe;
        ASSERT_TRUE(store.addLoginInfo(*probe.device()));
    }
    PlayViewController *screen = openLive();
    EXPECT_EQ(screen->headerNote()->text(), QStringLiteral("Front door"));
    EXPECT_EQ(streamTypes(*camera), std::vector<int32_t>{0});
    EXPECT_EQ(camera->stream->logins().at(0).channel, 0);
    EXPECT_TRUE(AppDelegate::shared()->_isPlaying);
    EXPECT_FALSE(ProgressOverlay::isVisible());
    savePictures(delegate->window(), "live-view-portrait");

    ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Landscape));
    EXPECT_TRUE(wqtest::waitUntil([&] { return screen->mediaPlayer()->isShotcutEnable(); }));
    savePictures(delegate->window(), "live-view-landscape", true);
    ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Portrait));

    // Back while playing asks first; "no" keeps the screen.
    screen->onBackAnStopClick();
    ASSERT_TRUE(screen->backAlert());
    EXPECT_TRUE(screen->isBackAlertShow());
    screen->backAlert()->rightBtnClicked();
    ASSERT_TRUE(wqtest::waitUntil([&] { return !screen->isBackAlertShow(); }));
    EXPECT_TRUE(Presenter::isPresented(screen));

    screen->onBackAnStopClick();
    ASSERT_TRUE(screen->backAlert());
    screen->backAlert()->leftBtnClicked();
    ASSERT_TRUE(wqtest::waitUntil([&] { return !Presenter::isPresented(screen); }));
    EXPECT_FALSE(screen->isPlaying());
    EXPECT_FALSE(AppDelegate::shared()->_isPlaying);
    // The camera sees every connection of the client closed.
    EXPECT_TRUE(wqtest::waitUntil([&] { return camera->server->openConnections() == 0; }));

    const std::string db = store.dataFilePath();
    EXPECT_EQ(wqtest::sqliteCli(db, "select count(*) from device_info where length(face_data) > 0;\n"), "1\n");
    EXPECT_EQ(wqtest::sqliteCli(db, "select hex(substr(face_data, 1, 3)) from device_info;\n"), "FFD8FF\n");
    // The delegate's stop (PlayDelegateStopPlay ran it) stored nothing more:
    // a second stop finds no fresh picture.
    wqtest::sqliteCli(db, "update device_info set face_data = null;\n");
    screen->StopPlay(true);
    EXPECT_EQ(wqtest::sqliteCli(db, "select count(*) from device_info where face_data is not null;\n"), "0\n");
}

TEST_F(LiveViewTest, TheFacePictureGoesByDeviceIdOrRowIdAndNeverForARelayEntry)
{
    const struct {
        const char *name;
        int32_t addType;
        bool byRowId;
        bool cloudAccount;
        bool stored; // in the local store
    } rows[] = {
        {"by device ID", 10, false, false, true},
        {"device ID 0: by row ID", 10, true, false, true},
        {"relay entry", 13, false, false, false},
        {"a cloud account: the cloud store only", 10, false, true, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        DataBaseManager store;
        store.CleanLoginInfo();
        {
            Camera probe;
            ASSERT_TRUE(store.addLoginInfo(*probe.device()));
        }
        const auto stored = store.getAllLoginInfo().value_or(DeviceList{});
        ASSERT_EQ(stored.size(), 1u);
        CLDDatabaseManager &cloud = CLDDatabaseManager::defaultManager();
        cloud.emptyDeviceList();
        cloud.addDevices(stored);
        delegate->updateUserLoginStatus(row.cloudAccount);
        PlayViewController *screen = openLive();
        LoginHandle &handle = *screen->loginParam();
        handle.nAddType = row.addType;
        if (row.byRowId) {
            handle.nDevID = 0;
            handle.nID = stored.front()->nID;
        }
        screen->StopPlay(true);
        EXPECT_EQ(wqtest::sqliteCli(store.dataFilePath(), "select count(*) from device_info where face_data is not null;\n"),
                  row.stored ? "1\n" : "0\n");
        const auto cached = cloud.deviceWithID(kCameraId);
        ASSERT_TRUE(cached);
        EXPECT_EQ(cached->imageFace != nullptr, row.cloudAccount);
        delegate->updateUserLoginStatus(false);
        Presenter::dismiss(screen, false);
        camera.reset();
    }
}

TEST_F(LiveViewTest, TurningWhileTheStopAlertIsUpShowsItAgain)
{
    PlayViewController *screen = openLive();
    screen->onBackAnStopClick();
    TwoButtonAlertView *first = screen->backAlert();
    ASSERT_TRUE(first);
    ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Landscape));
    ASSERT_TRUE(screen->backAlert());
    EXPECT_NE(screen->backAlert(), first);
    EXPECT_TRUE(screen->isBackAlertShow());
    screen->backAlert()->leftBtnClicked();
    ASSERT_TRUE(wqtest::waitUntil([&] { return !Presenter::isPresented(screen); }));
    EXPECT_FALSE(screen->isPlaying());
    EXPECT_FALSE(screen->isBackAlertShow());
}

TEST_F(LiveViewTest, AStartThePlayerRefusesLeavesNoLoadingWheel)
{
    PlayViewController screen; // no device handed over yet
    screen.StartPlay(1, 0);
    EXPECT_FALSE(screen.mediaPlayer()->isActiviewVisible());
    EXPECT_FALSE(screen.mediaPlayer()->isPlaying());
}

TEST_F(LiveViewTest, HeaderShowsTheNameOrElseTheDeviceId)
{
    PlayViewController *screen = launcher->playViewController();
    auto handle = std::make_shared<LoginHandle>();
    handle->nDevID = 4321;
    for (const auto &[name, header] : {std::pair<std::string, QString>{"", "4321"}, {"Garage", "Garage"}}) {
        handle->strName = name;
        screen->SetLoginParam(handle);
        EXPECT_EQ(screen->headerNote()->text(), header);
    }
}

TEST_F(LiveViewTest, QualityRestartsTheStreamAtTypeOneWithTheToastOnlyInPortrait)
{
    PlayViewController *screen = openLive();
    QTest::mouseClick(screen->btnImgQL(), Qt::LeftButton);
    ASSERT_TRUE(wqtest::waitUntil([&] { return camera->stream->logins().size() >= 2; }));
    EXPECT_EQ(streamTypes(*camera), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(screen->streamType(), PlayViewController::kStreamHD);
    EXPECT_EQ(screen->btnImgQL()->titleForState(UIButton::State::Normal), L("lblHD"));
    EXPECT_TRUE(toastShown("noticeHDTips"));
    EXPECT_TRUE(screen->isPlaying());

    ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Landscape));
    dismissToasts();
    ASSERT_TRUE(toasts().empty());
    // The quality already chosen changes nothing.
    screen->onImageQLSelectClick(screen->btnQualityHD());
    screen->onImageQLSelectClick(screen->btnQualitySmooth());
    ASSERT_TRUE(wqtest::waitUntil([&] { return camera->stream->logins().size() >= 3; }));
    screen->onImageQLSelectClick(screen->btnQualityHD());
    ASSERT_TRUE(wqtest::waitUntil([&] { return camera->stream->logins().size() >= 4; }));
    EXPECT_EQ(streamTypes(*camera), (std::vector<int32_t>{0, 1, 0, 1}));
    EXPECT_FALSE(toastShown("noticeHDTips"));

    // A second device opens in smooth quality, unflipped.
    screen->onReverseImageClick();
    EXPECT_TRUE(screen->isReverse());
    screen->StopPlay(false);
    screen->SetLoginParam(screen->loginParam());
    EXPECT_EQ(screen->streamType(), PlayViewController::kStreamSmooth);
    EXPECT_FALSE(screen->isReverse());
}

TEST_F(LiveViewTest, LandscapeHidesTheBarsATapShowsTheToolsAndTenTicksHideThem)
{
    PlayViewController *screen = openLive();
    EXPECT_FALSE(screen->topView()->isHidden());
    EXPECT_FALSE(screen->bottomView()->isHidden());
    ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Landscape));
    EXPECT_TRUE(screen->topView()->isHidden());
    EXPECT_TRUE(screen->bottomView()->isHidden());
    EXPECT_EQ(screen->toolViewShowTickCount(), 0);

    // A tap on the picture (a real click on the player view).
    widgetstest::mouseClick(screen->mediaPlayer());
    EXPECT_FALSE(screen->bottomView()->isHidden());
    EXPECT_FALSE(screen->qlPanel()->isHidden());
    EXPECT_FALSE(screen->lanPTZXButton()->isHidden()); // the device has the preset right
    EXPECT_TRUE(screen->topView()->isHidden()); // never again in landscape
    for (int tick = 1; tick < PlayViewController::kTicksAfterTap; ++tick)
        screen->onTickCountTimer();
    EXPECT_FALSE(screen->bottomView()->isHidden()) << "still up after nine ticks";
    screen->onTickCountTimer();
    EXPECT_TRUE(screen->bottomView()->isHidden());
    EXPECT_TRUE(screen->qlPanel()->isHidden());
    EXPECT_TRUE(screen->topView()->isHidden());

    // A second tap on visible tools hides them at once.
    widgetstest::mouseClick(screen->mediaPlayer());
    widgetstest::mouseClick(screen->mediaPlayer());
    EXPECT_TRUE(screen->bottomView()->isHidden());

    // Escape leaves full screen, the back button being hidden: the window
    // turns upright and the screen stays, without its stop question.
    pressEscape(delegate->window());
    ASSERT_EQ(Orientation::current(), InterfaceOrientation::Portrait);
    EXPECT_TRUE(Presenter::isPresented(screen));
    EXPECT_FALSE(screen->isBackAlertShow());
    EXPECT_TRUE(screen->isPlaying());
    // Portrait puts both bars back and the ticks keep them.
    for (int tick = 0; tick < 12; ++tick)
        screen->onTickCountTimer();
    EXPECT_FALSE(screen->topView()->isHidden());
    EXPECT_FALSE(screen->bottomView()->isHidden());
}

TEST_F(LiveViewTest, TheSoundSwitchIsKeptAcrossRestarts)
{
    {
        PlayViewController first;
        first.resize(MainWindow::kPortrait);
        EXPECT_TRUE(first.soundEnable()); // no stored value means on
        QTest::mouseClick(first.btnSoundEnable(), Qt::LeftButton);
        EXPECT_FALSE(first.soundEnable());
        EXPECT_EQ(imageNameOf(first.btnSoundEnable()), QStringLiteral("btn_mute"));
    }
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey("sound_enable"));
    PlayViewController second;
    second.resize(MainWindow::kPortrait);
    second.initInferface(); // a hidden widget gets its resize only when shown
    EXPECT_FALSE(second.soundEnable());
    EXPECT_EQ(imageNameOf(second.btnSoundEnable()), QStringLiteral("btn_mute"));
    second.SoundEnableClick();
    PlayViewController third;
    EXPECT_TRUE(third.soundEnable());
}

TEST_F(LiveViewTest, LeavingTheForegroundEndsTheLinkAndComingBackStartsItAgain)
{
    PlayViewController *screen = openLive();
    const size_t logins = camera->stream->logins().size();
    platform::NotificationCenter::defaultCenter().post(AppDelegate::kResignActive);
    EXPECT_TRUE(wqtest::waitUntil([&] { return camera->stream->connections() > 0 && camera->server->openConnections() == 0; }));
    EXPECT_TRUE(screen->isPlaying());
    platform::NotificationCenter::defaultCenter().post(AppDelegate::kBecomeActive);
    EXPECT_TRUE(wqtest::waitUntil([&] { return camera->stream->logins().size() > logins; }));
    EXPECT_TRUE(wqtest::waitUntil([&] { return screen->mediaPlayer()->isShotcutEnable(); }, 20s));
}

TEST_F(LiveViewTest, AFailedLoginSaysWhyAndLeavesNoSpinner)
{
    const struct {
        const char *name;
        bool wrongPassword;
        bool cameraDown;
        const char *key;
    } rows[] = {
        {"wrong password", true, false, "noticePWDErr"},
        {"nobody listens", false, true, "noticeCNNFail"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Camera cam;
        std::shared_ptr<WQDevice> device = cam.device(row.wrongPassword ? "not-the-password" : "sim-pass");
        if (row.cameraDown) {
            ASSERT_TRUE(cam.server->setListening(false));
            device->strServer = "127.0.0.1"; // a refused direct login falls back to the relay, which is not set
        }
        launcher->openDevice(device);
        EXPECT_TRUE(ProgressOverlay::isVisible());
        ASSERT_TRUE(wqtest::waitUntil([&] { return !toasts().empty(); }, 30s));
        EXPECT_TRUE(toastShown(row.key)) << toasts().front().toStdString();
        // The spinner goes on the event loop's next pass, right after the toast.
        EXPECT_TRUE(wqtest::waitUntil([] { return !ProgressOverlay::isVisible(); }));
        EXPECT_FALSE(Presenter::isPresented(launcher->playViewController()));
        dismissToasts();
    }
}

// Without a working OpenGL (a platform without GL, a GL driver that cannot
// load) the live view opens, the stream plays on and its pictures are drawn
// on the CPU; the program goes on. Each case opens a live view in a child
// process of this program.
TEST_F(LiveViewTest, WithoutAWorkingOpenGLTheLiveViewDrawsOnTheCpu)
{
    if (qEnvironmentVariableIsSet("WQ_TEST_NO_GL_CHILD")) {
        PlayViewController *screen = openLive();
        WQMediaPlayer *player = screen->mediaPlayer();
        EXPECT_TRUE(player->isShotcutEnable()) << "the stream's pictures arrived";
        YUVRenderer *renderer = player->renderer();
        EXPECT_EQ(renderer->glSurface(), nullptr);
        EXPECT_TRUE(renderer->drawsOnCpu());
        EXPECT_TRUE(wqtest::waitUntil([&] { return renderer->picturesDrawn() > 0; }, 30s));
        // The simulated camera's picture is not a black one. The view's
        // layout after the first picture clears it until the next one, so
        // the view is looked at until a picture shows.
        int lit = 0;
        const auto litPoints = [&] {
            const QImage shown = renderer->grab().toImage();
            lit = 0;
            for (int y = 0; y < shown.height(); y += 8)
                for (int x = 0; x < shown.width(); x += 8)
                    lit += qGray(shown.pixel(x, y)) > 40;
            return lit > 10;
        };
        EXPECT_TRUE(wqtest::waitUntil(litPoints, 30s)) << "a picture, not black: " << lit << " points lit";
        delegate->window()->repaint();
        screen->StopPlay(false);
        std::printf("child: the live view lived on\n");
        return;
    }
    const std::pair<const char *, std::vector<std::pair<const char *, const char *>>> cases[] = {
        {"offscreen platform", {{"QT_QPA_PLATFORM", "offscreen"}}},
        {"GL driver that cannot load",
         {{"LIBGL_DRIVERS_PATH", "/nonexistent"}, {"MESA_LOADER_DRIVER_OVERRIDE", "nonexistent"}}},
    };
    for (const auto &[what, vars] : cases) {
        SCOPED_TRACE(what);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("WQ_TEST_NO_GL_CHILD", "1");
        for (const auto &[name, value] : vars)
            env.insert(name, value);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=LiveViewTest.WithoutAWorkingOpenGLTheLiveViewDrawsOnTheCpu"});
        ASSERT_TRUE(child.waitForFinished(120000));
        const std::string out = child.readAll().toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out;
        EXPECT_EQ(child.exitCode(), 0) << out;
        EXPECT_NE(out.find("child: the live view lived on"), std::string::npos) << out;
    }
}
