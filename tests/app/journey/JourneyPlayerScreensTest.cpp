// Every screen that plays pictures, in the whole program against the demo
// fleet, in English and in Chinese, with the keys a user types: the keys go
// through the X server (XTest), so they reach the window only while it
// holds the server's keyboard focus, and the focus and the window's X
// window are read from the server itself.
//
// - Each player screen (the live view, the fisheye live view, a card
//   recording on the file screen, the fisheye's card recording on the
//   panorama screen and, where the cloud source is offered, its cloud
//   recording) is turned with Ctrl+R, turned back with Ctrl+R, turned again
//   and left with Escape: after each turn the picture plays on at the new
//   size, and the CPU drawing's scaler has written nothing past its
//   buffers (libswscale is not instrumented: AddressSanitizer does not see
//   such a write, the scaler's guard bytes do). Opening a screen that draws with GL (the fisheye views) and the
//   alarm-area editor leave the keyboard with the window and the window its
//   X window; Ctrl+Q then ends the program from the editor.
// - The live view while it plays: the window resized from outside in 60
//   steps down to 1 x 1 and back, a picture drawn at each size the view
//   keeps and the scaler's guards checked there, then Ctrl+Q with the exit's animation: the status 0, and no
//   picture drawn once the window starts to shrink.
#include "tests/app/journey/JourneyConfigSteps.h"
#include "tests/app/journey/XServer.h"

#include "app/account/LoginController.h"
#include "app/alarmlist/alarmAreaContainer.h"
#include "app/config/AlarmAndPromptView.h"
#include "app/config/AlarmMenuItem.h"
#include "app/config/UIConfigItemView.h"
#include "app/devices/DeviceInfoTableViewCell_2.h"
#include "app/live/LivePlayLauncher.h"
#include "app/live/PanoPlayViewController.h"
#include "app/live/PlayViewController.h"
#include "app/playback/CloudFileViewController.h"
#include "app/playback/FilePlaybackViewController.h"
#include "app/playback/PanoPlaybackController.h"
#include "app/playback/PlaybackScreens.h"
#include "app/playback/RecFileSearchViewController.h"
#include "app/playback/RecFileTableViewCell.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "platform/PlatformInfo.h"

#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/pano/WQPanoPlayer.h"
#include "WQSDK/player/PictureScaler.h"
#include "WQSDK/player/WQMediaPlayer.h"
#include "WQSDK/player/YUVRenderer.h"

#include <QObject>
#include <QResizeEvent>

#include <functional>

using namespace std::chrono_literals;

namespace {

using journey::alertShown;
using journey::tap;

constexpr int32_t kFrontDoor = 10001;
constexpr int32_t kHallFisheye = 10002;
constexpr int32_t kRecorder = 10003;

// A screen that plays: its widget, and the count of pictures its view has
// drawn.
struct Playing {
    std::string name;
    QWidget *screen = nullptr;
    std::function<uint64_t()> drawn;
    const PictureScaler *scaler = nullptr; // the CPU drawing's, where it draws so
};

Playing drawnBy(const std::string &name, QWidget *screen, WQMediaPlayer *player)
{
    YUVRenderer *view = player->renderer();
    return { name, screen, [view] { return view->picturesDrawn(); }, view->drawsOnCpu() ? &view->scaler() : nullptr };
}

Playing drawnBy(const std::string &name, QWidget *screen, WQPanoPlayer *player)
{
    return { name, screen, [player] { return player->picturesRendered(); } };
}

class JourneyPlayerScreens : public journey::JourneyTest {
protected:
    void TearDown() override
    {
        Presenter::setAnimationsEnabled(false);
        journey::JourneyTest::TearDown();
        platform::PlatformInfo::setPreferredLanguages({});
    }

    MainWindow *window() const { return delegate->window(); }

    // The X server gives the keyboard to the program's window, the one it
    // made at the start.
    bool holdsTheKeyboard() const
    {
        return window()->winId() == xWindow && wqtest::waitUntil([&] { return journey::x::focusWindow() == xWindow; });
    }

    void expectTheKeyboard(const std::string &where)
    {
        EXPECT_EQ(window()->winId(), xWindow) << where << ": the window was made again";
        EXPECT_TRUE(holdsTheKeyboard()) << where << ": the keyboard is with X window " << journey::x::focusWindow()
                                        << ", not the program's " << xWindow;
    }

    // True once the screen has drawn a picture more than it had.
    static bool drawsOn(const Playing &p, std::chrono::seconds within = 30s)
    {
        const uint64_t before = p.drawn();
        return wqtest::waitUntil([&] { return p.drawn() > before; }, within);
    }

    // Ctrl+R and its way back, and Escape out of the turned screen: each
    // time the window takes the size and the picture plays on.
    void turnAndTurnBack(const Playing &p)
    {
        SCOPED_TRACE(p.name);
        MainWindow *w = window();
        ASSERT_TRUE(drawsOn(p)) << "no picture before turning";
        for (const char *back : { "ctrl+r", "Escape" }) {
            journey::x::key("ctrl+r");
            ASSERT_TRUE(wqtest::waitUntil([&] { return w->size() == MainWindow::kLandscape; })) << "not turned";
            ASSERT_TRUE(wqtest::waitUntil([&] { return p.screen->width() > p.screen->height(); }));
            ASSERT_TRUE(drawsOn(p)) << "no picture turned";
            journey::x::key(back);
            ASSERT_TRUE(wqtest::waitUntil([&] { return w->size() == MainWindow::kPortrait; }))
                << "not turned back with " << back;
            ASSERT_TRUE(wqtest::waitUntil([&] { return p.screen->height() > p.screen->width(); }));
            EXPECT_EQ(Presenter::topmost(), p.screen) << back << " left the screen";
            EXPECT_EQ(alertShown(w), nullptr) << back << " asked to stop";
            ASSERT_TRUE(drawsOn(p)) << "no picture upright after " << back;
            if (p.scaler)
                ASSERT_TRUE(p.scaler->guardsIntact()) << "a write past the scaler's buffers";
        }
        expectTheKeyboard(p.name);
    }

    // Back while it plays, and yes to the stop question.
    void leave(const Playing &p, UIButton *back)
    {
        tap(back);
        TwoButtonAlertView *question = nullptr;
        ASSERT_TRUE(wqtest::waitUntil([&] { return (question = alertShown(window())) && !question->animation(); }));
        tap(question->leftBtn());
        ASSERT_TRUE(wqtest::waitUntil([&] { return !Presenter::isPresented(p.screen); }, 30s)) << p.name;
    }

    DeviceInfoTableViewCell_2 *row(int32_t id) { return journey::deviceRow(tabs, id); }

    // The live view of the camera of the row, once it draws pictures.
    PlayViewController *openLiveView(int32_t id)
    {
        tap(tabs->btnTabDevice());
        DeviceInfoTableViewCell_2 *cell = row(id);
        if (!cell)
            return nullptr;
        tap(cell, QPoint(cell->width() / 2, 12));
        PlayViewController *live = LivePlayLauncher::shared().playViewController();
        EXPECT_TRUE(wqtest::waitUntil([&] { return Presenter::topmost() == live; }, 30s));
        EXPECT_TRUE(wqtest::waitUntil([&] { return live->mediaPlayer()->isRenderFresh(); }, 30s));
        return Presenter::topmost() == live ? live : nullptr;
    }

    // The playback tab's search of the device's card (or its cloud), and
    // the second recording found tapped: the screen it opens on.
    QWidget *playRecording(int32_t id, bool cloud)
    {
        closeRecordingList();
        tap(tabs->btnTabPlayBack());
        journey::passFirstAppearance(window());
        RecFileSearchViewController *search = tabs->playbackViewController();
        EXPECT_TRUE(wqtest::waitUntil([&] {
            search->updateServerListData();
            return search->serverList().size() >= 3;
        }, 60s));
        tap(search->dsvDeviceSelect()->btnAction());
        int index = -1;
        for (size_t i = 0; i < search->serverList().size(); ++i)
            if (search->serverList()[i]->NDevID() == id)
                index = int(i);
        EXPECT_GE(index, 0);
        if (index < 0 || size_t(index) >= search->deviceRows().size())
            return nullptr;
        tap(search->deviceRows()[size_t(index)]);
        if (cloud != search->btnSelectCloud()->isSelected())
            tap(cloud ? search->btnSelectCloud() : search->btnSelectLocal());
        tap(search->searchButton());
        if (cloud) {
            CloudFileViewController *list = nullptr;
            EXPECT_TRUE(wqtest::waitUntil(
                [&] { return (list = qobject_cast<CloudFileViewController *>(Presenter::topmost())) != nullptr; },
                60s));
            if (!list || list->rows().empty())
                return nullptr;
            cloudList = list;
            tap(list->rows()[0], QPoint(30, 20));
            PanoPlaybackController *player = list->playbackScreens().panoPlaybackController();
            return wqtest::waitUntil([&] { return Presenter::isPresented(player); }, 10s) ? player : nullptr;
        }
        EXPECT_TRUE(wqtest::waitUntil([&] { return !search->isSearching(); }, 120s));
        if (search->fileRows().size() < 2)
            return nullptr;
        tap(search->fileRows()[1], QPoint(30, 20));
        PlaybackScreens &screens = tabs->playbackScreens();
        QWidget *screen = nullptr;
        wqtest::waitUntil([&] {
            if (screens.hasFilePlaybackViewController() && Presenter::isPresented(screens.filePlaybackViewController()))
                screen = screens.filePlaybackViewController();
            if (screens.hasPanoPlaybackController() && Presenter::isPresented(screens.panoPlaybackController()))
                screen = screens.panoPlaybackController();
            return screen != nullptr;
        }, 10s);
        return screen;
    }

    // The list of a search closed, which hides the tab bar while it shows.
    void closeRecordingList()
    {
        RecFileSearchViewController *search = tabs->playbackViewController();
        if (search->vRecFileListView()->isVisible())
            tap(search->btnCloseFileListView());
        EXPECT_TRUE(wqtest::waitUntil([&] { return !tabs->isTabBarHidden(); }));
    }

    // Started in the language and logged in with the demo account from the
    // login screen, as a user who has one does; on the device tab once it
    // lists the fleet.
    void startAndLogIn(const std::string &language)
    {
        // What main() makes of --language: the string table and the system's language.
        platform::PlatformInfo::setPreferredLanguages({ language == "cn" ? "zh-Hans-CN" : "en-US" });
        startProgram(QString::fromStdString(language));
        auto *login = qobject_cast<LoginController *>(Presenter::topmost());
        ASSERT_NE(login, nullptr);
        login->usernameTextField()->clear();
        login->passwordTextField()->clear();
        journey::type(login->usernameTextField(), QStringLiteral("13800138000"));
        journey::type(login->passwordTextField(), QStringLiteral("demo1234"));
        tap(login->loginButton());
        ASSERT_TRUE(wqtest::waitUntil([&] {
            tabs = MainTabViewController::existingInstance();
            return tabs && delegate->isUserLogin() && Presenter::topmost() == tabs;
        }, 60s));
        journey::passFirstAppearance(window());
        ASSERT_TRUE(wqtest::waitUntil([&] { return listsTheFleet(tabs->serverListViewController()); }, 30s));
    }

    // The window's X window, and the keyboard with it, as the program
    // starts: no window manager hands it the focus here, the program does.
    void noteTheXWindow()
    {
        xWindow = window()->winId();
        ASSERT_TRUE(holdsTheKeyboard()) << "the keyboard is with X window " << journey::x::focusWindow();
    }

    MainTabViewController *tabs = nullptr;
    WId xWindow = 0;
    QPointer<CloudFileViewController> cloudList;
};

TEST_P(JourneyPlayerScreens, EachPlayerScreenTurnsBackAndLeavesFullScreenWithTheKeysThroughX)
{
    const std::string language = GetParam();
    ASSERT_NO_FATAL_FAILURE(startAndLogIn(language));
    ASSERT_NO_FATAL_FAILURE(noteTheXWindow());

    // The live view.
    PlayViewController *live = openLiveView(kFrontDoor);
    ASSERT_NE(live, nullptr);
    expectTheKeyboard("the live view");
    const Playing liveView = drawnBy("the live view", live, live->mediaPlayer());
    ASSERT_NO_FATAL_FAILURE(turnAndTurnBack(liveView));
    ASSERT_NO_FATAL_FAILURE(leave(liveView, live->btnBackToList()));

    // The fisheye live view: the first view in the window that draws with GL.
    tap(tabs->btnTabDevice());
    DeviceInfoTableViewCell_2 *hall = row(kHallFisheye);
    ASSERT_NE(hall, nullptr);
    tap(hall, QPoint(hall->width() / 2, 12));
    PanoPlayViewController *pano = LivePlayLauncher::shared().panoPlayViewController();
    ASSERT_TRUE(wqtest::waitUntil([&] { return Presenter::topmost() == pano; }, 30s));
    ASSERT_TRUE(wqtest::waitUntil([&] { return pano->mediaPlayer()->picturesRendered() > 2; }, 30s));
    expectTheKeyboard("the fisheye live view");
    const Playing fisheye = drawnBy("the fisheye live view", pano, pano->mediaPlayer());
    ASSERT_NO_FATAL_FAILURE(turnAndTurnBack(fisheye));
    ASSERT_NO_FATAL_FAILURE(leave(fisheye, pano->btnBackToList()));

    // The recorder's card recording, on the file screen.
    auto *file = qobject_cast<FilePlaybackViewController *>(playRecording(kRecorder, false));
    ASSERT_NE(file, nullptr);
    const Playing card = drawnBy("a card recording", file, file->mediaPlayer());
    ASSERT_NO_FATAL_FAILURE(turnAndTurnBack(card));
    ASSERT_NO_FATAL_FAILURE(leave(card, file->btnBackToList()));

    // The fisheye's card recording, on the panorama screen.
    auto *panoFile = qobject_cast<PanoPlaybackController *>(playRecording(kHallFisheye, false));
    ASSERT_NE(panoFile, nullptr);
    const Playing panorama = drawnBy("a panorama recording", panoFile, panoFile->mediaPlayer());
    ASSERT_NO_FATAL_FAILURE(turnAndTurnBack(panorama));
    ASSERT_NO_FATAL_FAILURE(leave(panorama, panoFile->btnBackToList()));

    // Its cloud recording, where the cloud source is offered (a Chinese
    // first language).
    if (language == "cn") {
        auto *cloud = qobject_cast<PanoPlaybackController *>(playRecording(kHallFisheye, true));
        ASSERT_NE(cloud, nullptr);
        const Playing cloudFile = drawnBy("a cloud recording", cloud, cloud->mediaPlayer());
        ASSERT_NO_FATAL_FAILURE(turnAndTurnBack(cloudFile));
        ASSERT_NO_FATAL_FAILURE(leave(cloudFile, cloud->btnBackToList()));
        ASSERT_NE(cloudList, nullptr);
        tap(cloudList->backItem());
        ASSERT_TRUE(wqtest::waitUntil([&] { return Presenter::topmost() == tabs; }, 10s));
    }

    // The alarm-area editor over the fisheye's live picture.
    closeRecordingList();
    ConfigViewController *config = journey::openSettingsTab(tabs);
    ASSERT_NE(config, nullptr);
    ASSERT_TRUE(journey::pickDevice(config, kHallFisheye));
    ASSERT_TRUE(journey::readAlarmPage(config));
    tap(config->alarmAndPromptPanel()->btnArea());
    ASSERT_TRUE(wqtest::waitUntil([&] { return config->alarmAreaEditor() != nullptr; }, 30s));
    auto *editor = qobject_cast<alarmAreaContainer *>(config->alarmAreaEditor());
    ASSERT_TRUE(wqtest::waitUntil([&] { return editor->isPreviewStarted(); }, 10s));
    ASSERT_TRUE(wqtest::waitUntil([&] { return editor->panoplayer()->isShotcutEnable(); }, 30s));
    expectTheKeyboard("the alarm-area editor");

    // Ctrl+Q there ends the program.
    journey::x::key("ctrl+q");
    ASSERT_TRUE(wqtest::waitUntil([&] { return exitStatus.has_value(); }, 10s)) << "Ctrl+Q did nothing";
    EXPECT_EQ(*exitStatus, 0);
}

TEST_P(JourneyPlayerScreens, TheLiveViewResizedInStepsThenQuitWithCtrlQWhileItPlays)
{
    const std::string language = GetParam();
    tabs = startAndTryOut(QString::fromStdString(language));
    ASSERT_NE(tabs, nullptr);
    ASSERT_NO_FATAL_FAILURE(noteTheXWindow());
    MainWindow *w = window();
    PlayViewController *live = openLiveView(kFrontDoor);
    ASSERT_NE(live, nullptr);
    YUVRenderer *view = live->mediaPlayer()->renderer();
    const Playing liveView = drawnBy("the live view", live, live->mediaPlayer());
    ASSERT_TRUE(drawsOn(liveView));

    // From outside, 60 steps down to 1 x 1 and the same steps back: at each
    // size the window takes, a picture is drawn at the size the view has
    // (none where it has no pixels).
    constexpr int kSteps = 60;
    const QSize from = MainWindow::kPortrait;
    std::vector<QSize> sizes;
    for (int i = 1; i < kSteps; ++i)
        sizes.emplace_back(from.width() - (from.width() - 1) * i / (kSteps - 1),
            from.height() - (from.height() - 1) * i / (kSteps - 1));
    for (int i = kSteps - 2; i >= 0; --i)
        sizes.push_back(i == 0 ? from : sizes[size_t(i - 1)]);
    for (const QSize &size : sizes) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        const uint64_t before = liveView.drawn();
        journey::x::resize(xWindow, size);
        ASSERT_TRUE(wqtest::waitUntil([&] { return w->size() == size; })) << "the window stayed at "
                                                                         << w->width() << "x" << w->height();
        ASSERT_TRUE(wqtest::waitUntil([&] {
            return liveView.drawn() > before || view->width() <= 0 || view->height() <= 0 || !view->isVisible()
                || view->visibleRegion().isEmpty();
        }, 30s)) << "no picture at " << view->width() << "x" << view->height();
        // The scaler wrote only into its own buffers at that size; an
        // uninstrumented library's write past them is not seen otherwise.
        ASSERT_TRUE(view->scaler().guardsIntact()) << "a write past the scaler's buffers at " << view->width()
                                                   << "x" << view->height();
    }
    ASSERT_EQ(w->size(), MainWindow::kPortrait);
    ASSERT_TRUE(drawsOn(liveView)) << "no picture after the resizes";
    EXPECT_EQ(Presenter::topmost(), live);

    // Ctrl+Q with the exit's animation: no picture once the window shrinks.
    struct ShrinkWatch : QObject {
        std::function<uint64_t()> drawn;
        std::optional<uint64_t> atShrink;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Resize && !atShrink
                && static_cast<QResizeEvent *>(e)->size().width() < MainWindow::kPortrait.width())
                atShrink = drawn();
            return false;
        }
    } watch;
    watch.drawn = liveView.drawn;
    w->installEventFilter(&watch);
    Presenter::setAnimationsEnabled(true);
    expectTheKeyboard("the live view after the resizes");
    journey::x::key("ctrl+q");
    ASSERT_TRUE(wqtest::waitUntil([&] { return exitStatus.has_value(); }, 30s)) << "Ctrl+Q did nothing";
    w->removeEventFilter(&watch);
    EXPECT_EQ(*exitStatus, 0);
    ASSERT_TRUE(watch.atShrink.has_value()) << "the window did not shrink";
    EXPECT_EQ(liveView.drawn(), *watch.atShrink) << "pictures drawn while the window shrank";
}

INSTANTIATE_TEST_SUITE_P(Languages, JourneyPlayerScreens, ::testing::Values("en", "cn"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
