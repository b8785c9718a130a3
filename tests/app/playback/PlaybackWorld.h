// What the playback screen tests share: a shown main window with the
// application delegate, the two screens opened through PlaybackScreens, a
// simulated camera whose memory card serves its recordings (the sample clip
// at 25 frames a second: a 2-second, a 30-second and another 2-second
// recording) and the simulated cloud storage server with the same files.
#pragma once

#include "WQSDK/pano/WQPanoPlayer.h"
#include "WQSDK/player/WQMediaPlayer.h"
#include "app/widgets/UILabel.h"
#include "app/playback/FilePlaybackViewController.h"
#include "app/playback/PanoPlaybackController.h"
#include "app/playback/PlaybackScreens.h"
#include "app/playback/PlaybackSlider.h"
#include "app/widgets/ToastView.h"
#include "sim/FilePlayback.h"
#include "sim/MemoryCard.h"
#include "sim/PlaybackLibrary.h"
#include "tests/WQSDK/player/FilePlaybackSupport.h"
#include "tests/app/live/LiveWorld.h"
#include "tests/app/shell/ShellFixture.h"

#include <QTest>

#include <algorithm>
#include <memory>

namespace playbacktest {

using namespace std::chrono_literals;

constexpr int32_t kDeviceId = 10007;
// 2024-12-30 23:50:00 UTC: a day of the first week of 2025, so a week-based
// year would read 2025.
constexpr uint32_t kLastDaysOfDecember = 1735602600;

inline std::vector<sim::Recording> recordings()
{
    auto one = [](int32_t id, uint16_t seconds) {
        sim::Recording r;
        r.fileId = id;
        r.name = std::to_string(id) + "_sample-stream-320x240.h264";
        r.size = 100000;
        r.hour = 10;
        r.length = seconds;
        return r;
    };
    return {one(1, 2), one(2, 30), one(3, 2)};
}

// The camera's card behind its port, and the cloud storage server.
struct Peers {
    std::shared_ptr<sim::MemoryCard> card;
    sim::PlaybackLibrary library{fileplaybacktest::cardMediaDir(), recordings()};
    std::shared_ptr<sim::FilePlaybackPeer> cloud = std::make_shared<sim::FilePlaybackPeer>(library.source());
    std::unique_ptr<sim::TcpServer> camera;
    std::unique_ptr<sim::TcpServer> storage;

    Peers()
    {
        sim::CameraData data;
        data.deviceId = kDeviceId;
        card = std::make_shared<sim::MemoryCard>(std::make_shared<sim::CameraModel>(data), recordings());
        library.setPeerScript(sim::PlaybackLibrary::deviceScript()); // paced as a device reads its card
        camera = std::make_unique<sim::TcpServer>(
            fileplaybacktest::routed(sim::RequestRouter().route(sim::PlaybackLibrary::cameraCodes(),
                                                                library.cameraRequests(card))),
            "camera");
        EXPECT_TRUE(camera->start("127.0.0.1"));
        cloud->setScript(sim::PlaybackLibrary::deviceScript());
        cloud->setCloudAccount(900001, "sim-cloud-server-token");
        storage = std::make_unique<sim::TcpServer>([c = cloud](sim::Connection &conn) { c->serveCloud(conn); },
                                                   "cloud-storage");
        EXPECT_TRUE(storage->start("127.0.0.1"));
    }
    ~Peers()
    {
        camera->stop();
        storage->stop();
    }

    // The card's side of playback: its opens and control messages.
    std::shared_ptr<sim::FilePlaybackPeer> cardPeer() { return library.peerFor(card); }
    // A login handle of the device reached directly, with a record handle
    // the card handed out.
    std::shared_ptr<LoginHandle> login(int camType = 0)
    {
        auto h = std::make_shared<LoginHandle>();
        h->nDevID = kDeviceId;
        h->strIP = std::string("127.0.0.1");
        h->nPort = camera->port();
        h->lHandle = card->issueHandle();
        h->nCamType = camType;
        return h;
    }
    CLDUser account(const std::string &token = "sim-cloud-server-token") const
    {
        CLDUser u;
        u.userID = 900001;
        u.accessToken = token;
        u.ecsIP = "127.0.0.1";
        u.ecsPort = std::to_string(storage->port());
        return u;
    }
    static std::shared_ptr<WQDevice> device()
    {
        auto d = std::make_shared<WQDevice>();
        d->setDevID(kDeviceId);
        return d;
    }
    // Seeks the card was asked for (control messages with a position).
    std::vector<sim::ControlSeen> seeks()
    {
        std::vector<sim::ControlSeen> out;
        for (const sim::ControlSeen &c : cardPeer()->controls())
            if (c.position > 0)
                out.push_back(c);
        return out;
    }
};

inline RecFileList files()
{
    RecFileList out;
    for (const sim::Recording &r : recordings()) {
        auto f = std::make_shared<RecFileInfo>();
        f->nFileID = r.fileId;
        f->strFileName = r.name;
        f->nFileSize = r.size;
        f->nFileTimeLen = r.length;
        out.push_back(f);
    }
    return out;
}

// The live view's world (a shown window, the sound switch unset, portrait)
// with the playback screens and their peers.
class PlaybackTest : public livetest::LiveViewTest {
protected:
    void SetUp() override
    {
        livetest::LiveViewTest::SetUp();
        if (HasFatalFailure())
            return;
        delegate->window()->installEventFilter(toastLog.get());
        peers = std::make_unique<Peers>();
        screens = std::make_unique<PlaybackScreens>();
        // Short link waits; the real tick timer stays out of the tests' counts.
        screens->filePlaybackViewController()->mediaPlayer()->fileTimings = fileplaybacktest::fastTimings();
        screens->panoPlaybackController()->mediaPlayer()->fileTimings = fileplaybacktest::fastTimings();
        screens->filePlaybackViewController()->tickTimer().stop();
        screens->panoPlaybackController()->tickTimer().stop();
        watchSlider(screens->filePlaybackViewController());
        watchSlider(screens->panoPlaybackController());
    }

    // Every value the screens' sliders take: a short recording may play
    // through between two looks of a busy test, so tests wait on this log.
    void watchSlider(PlaybackScreen *screen)
    {
        QObject::connect(screen->playSlider(), &QSlider::valueChanged, screen,
                         [this](int value) { sliderValues.push_back(value); });
    }
    int highestSince(size_t from) const
    {
        int best = 0;
        for (size_t i = from; i < sliderValues.size(); ++i)
            best = std::max(best, sliderValues[i]);
        return best;
    }
    void TearDown() override
    {
        if (delegate && delegate->window())
            delegate->window()->removeEventFilter(toastLog.get());
        Orientation::rotateTo(InterfaceOrientation::Portrait);
        screens.reset();
        peers.reset();
        livetest::LiveViewTest::TearDown();
    }

    // Opens the device's recordings at index and waits for the slider to move.
    PlaybackScreen *playCard(int index, int camType = 0)
    {
        const size_t from = sliderValues.size();
        PlaybackScreen *screen = screens->presentDeviceFiles(files(), index, peers->login(camType));
        EXPECT_TRUE(Presenter::isPresented(screen));
        EXPECT_TRUE(screen->isPlaying());
        EXPECT_TRUE(wqtest::waitUntil([&] { return highestSince(from) > 0; }, 60s));
        return screen;
    }

    // Every toast the window has shown since the last dismissToasts(): a
    // toast lives a second, which a busy machine may spend elsewhere.
    bool toastShown(const char *key) const
    {
        return std::find(toastLog->texts.begin(), toastLog->texts.end(), L(key)) != toastLog->texts.end();
    }
    void dismissToasts()
    {
        for (ToastView *t : delegate->window()->findChildren<ToastView *>())
            t->dismiss();
        toastLog->texts.clear();
    }
    struct ToastLog : QObject {
        std::vector<QString> texts;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::ChildPolished)
                if (auto *toast = qobject_cast<ToastView *>(static_cast<QChildEvent *>(event)->child()))
                    texts.push_back(toast->text());
            return false;
        }
    };
    std::unique_ptr<ToastLog> toastLog = std::make_unique<ToastLog>();

    // The window in both languages, portrait and landscape, with the texts
    // of each laid out again.
    void savePictures(PlaybackScreen *screen, const std::string &name)
    {
        for (const auto orientation : {InterfaceOrientation::Portrait, InterfaceOrientation::Landscape}) {
            ASSERT_TRUE(Orientation::rotateTo(orientation));
            const bool landscape = orientation == InterfaceOrientation::Landscape;
            if (landscape)
                screen->onPlayAreaClick(); // the bars come up with a tap
            livetest::savePictureOf(delegate->window(), name + (landscape ? "-landscape" : "-portrait"),
                                    [&] { screen->viewWillLayoutSubviews(); });
        }
        ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Portrait));
    }

    std::unique_ptr<Peers> peers;
    std::unique_ptr<PlaybackScreens> screens;
    std::vector<int> sliderValues; // main thread
};

} // namespace playbacktest
