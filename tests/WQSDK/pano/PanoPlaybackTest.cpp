// The panorama player's recordings end to end under Xvfb, against the
// simulated memory card (directly and through the relay) and the simulated
// cloud storage server: progress reaches the delegate on the main thread up
// to 100, frame credits keep a long recording coming, the fisheye view gets
// the device's circle or one chosen by the picture size, a seek (also one
// made before the first picture) shows only the new position with its seek
// id, recorded video shows its time in the time label, a return to the
// foreground goes on where the recording was, the cloud open carries the server token and never the private one, the
// starts refuse without a login or a file, and the player's download makes
// one playable MP4.
#include "WQSDK/pano/WQPanoPlayer.h"

#include "WQSDK/fisheye/FisheyePanorama.h"
#include "WQSDK/fisheye/ModelBase.h"
#include "WQSDK/player/WQMediaPlayer.h"
#include "tests/WQSDK/player/FilePlaybackSupport.h"
#include "tests/WQSDK/player/MP4TestTools.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace fileplaybacktest;
using namespace std::chrono_literals;

namespace {

// The sample clip (75 frames, key frame first) cycled to count frames.
sim::PlaybackFile cycledClip(int32_t fileId, const std::string &name, size_t count)
{
    sim::PlaybackFile one = clipFile(fileId, name);
    sim::PlaybackFile file = sim::FilePlaybackPeer::fileOf(fileId, name, one.frames, count);
    file.frameRate = one.frameRate;
    return file;
}

// A shown panorama player with a delegate and short link waits, and one
// recording on a simulated device.
struct Rig {
    sim::FilePlaybackPeer peer;
    std::unique_ptr<WQPanoPlayer> player = std::make_unique<WQPanoPlayer>();
    ProgressReports delegate;
    RecFileInfo file;

    Rig(size_t frames, sim::FilePlaybackScript script) : peer({cycledClip(7, "rec-0007.h264", frames)})
    {
        script.stampRecordedVideo = true; // video behind its 4-byte time, as devices send it
        peer.setScript(script);
        file.nFileID = 7;
        file.strFileName = "rec-0007.h264";
        player->fileTimings = fastTimings();
        player->playbackDelegate = &delegate;
        player->resize(320, 240);
        player->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(player.get()));
        EXPECT_TRUE(wqtest::waitUntil([&] { return player->isGLReady(); }));
    }
    ~Rig() { player->StopPlayBack(); }

    bool reachesTheEnd() { return wqtest::waitUntil([&] { return delegate.reached(100); }, 30s); }
    const CModelBase &shownModel() const { return *player->renderer().Pane(0).model; }
};

std::shared_ptr<LoginHandle> directLogin(const sim::TcpServer &camera)
{
    auto h = std::make_shared<LoginHandle>();
    h->strIP = camera.address();
    h->nPort = camera.port();
    h->lHandle = 21;
    return h;
}

std::shared_ptr<LoginHandle> relayLogin(const sim::TcpServer &relay)
{
    auto h = std::make_shared<LoginHandle>();
    h->isMRMode = true;
    h->strMRServer = relay.address();
    h->nMRPort = relay.port();
    h->strDomain = "10007.relay.sim";
    h->lHandle = 21;
    return h;
}

struct Circle {
    float x, y, r;
};

void expectCircle(const CModelBase &m, Circle c)
{
    EXPECT_EQ(m.m_imageWidth, 320);
    EXPECT_FLOAT_EQ(m.m_centerX, c.x);
    EXPECT_FLOAT_EQ(m.m_centerY, c.y);
    EXPECT_FLOAT_EQ(m.m_radius, c.r);
}

bool workersGone(const WQPanoPlayer &p)
{
    return wqtest::waitUntil([&] { return p.core()->workersRunning.load() == 0; }, 10s);
}

} // namespace

TEST(PanoPlayback, PlaysACardRecordingToTheEndThroughTheFisheyeView)
{
    struct Case {
        const char *what;
        bool relayed;
        uint8_t version;     // 2: the device waits for credits of 100 frames
        size_t frames;
        int32_t camType;
        Circle fromDevice;   // zeros: the device gave none
        Circle drawn;
        int mounting;
        const char *lastTime; // the time label at the end
    };
    // A 320 x 240 picture without the device's circle gets the picture's
    // centre and its height as the radius.
    // The simulated card's recordings start at 1700000000 s; frame 240 at
    // 50 frames a second is 4 s later, frame 75 one second.
    for (const Case &c : {Case{"direct, credits, circle by picture size", false, 2, 240, 2, {0, 0, 0},
                               {160, 120, 240}, 0, "2023-11-14 22:13:24"},
                          Case{"relay, streaming, the device's circle", true, 1, 75, 1, {150, 110, 100},
                               {150, 110, 100}, 1, "2023-11-14 22:13:21"}}) {
        SCOPED_TRACE(c.what);
        sim::FilePlaybackScript script;
        script.version = c.version;
        script.frameGap = 25ms; // slower than the file's 50 frames a second: nothing is dropped
        Rig rig(c.frames, script);
        sim::TcpServer server([&](sim::Connection &conn) { c.relayed ? rig.peer.serveRelay(conn) : rig.peer.serveDevice(conn); },
                              c.relayed ? "relay" : "camera");
        ASSERT_TRUE(server.start(c.relayed ? "127.0.0.2" : "127.0.0.1"));
        const auto login = c.relayed ? relayLogin(server) : directLogin(server);
        login->nCamType = c.camType;
        login->nPanoX = int32_t(c.fromDevice.x);
        login->nPanoY = int32_t(c.fromDevice.y);
        login->nPanoRad = int32_t(c.fromDevice.r);

        QLabel timeLabel;
        rig.player->lblTimeOSD = &timeLabel;
        ASSERT_TRUE(rig.player->StartPlayBack(login, &rig.file));
        EXPECT_TRUE(rig.player->isPlayFile());
        ASSERT_TRUE(rig.reachesTheEnd());
        const auto &reports = rig.delegate.reports;
        for (size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].second, 0) << "no seek was made";
            if (i > 0) {
                EXPECT_GT(reports[i].first, reports[i - 1].first);
            }
        }
        expectCircle(rig.shownModel(), c.drawn);
        EXPECT_EQ(rig.player->renderer().MountType(), c.mounting);
        // Set on the main thread after the last report.
        EXPECT_TRUE(wqtest::waitUntil([&] { return timeLabel.text() == QString(c.lastTime); }))
            << timeLabel.text().toStdString();

        const auto opens = rig.peer.opens();
        ASSERT_FALSE(opens.empty());
        EXPECT_EQ(opens.front().code, c.relayed ? 1016 : 152);
        EXPECT_EQ(opens.front().handle, 21);
        const auto controls = rig.peer.controls();
        if (c.version >= 2) { // a credit of 100 frames at the start and after every 100 taken
            EXPECT_GE(std::count_if(controls.begin(), controls.end(),
                                    [](const sim::ControlSeen &s) { return s.credit == 100; }),
                      2);
        }
        EXPECT_TRUE(rig.player->StopPlayBack());
        EXPECT_FALSE(rig.player->isPlaying());
        EXPECT_FALSE(rig.player->isActive());
        EXPECT_TRUE(workersGone(*rig.player));
        rig.player->lblTimeOSD = nullptr;
    }
}

TEST(PanoPlayback, RecordedTimeIsShownInUtcWithTheCalendarYear)
{
    struct Case {
        int64_t seconds;
        const char *shown;
    };
    for (const Case &c : {Case{1700000000, "2023-11-14 22:13:20"},
                          Case{1735603199, "2024-12-30 23:59:59"}}) // the week-based year is 2025 already
        EXPECT_EQ(WQPanoPlayer::recordedTimeText(c.seconds).toStdString(), c.shown);
}

TEST(PanoPlayback, SeekShowsOnlyTheNewPositionWithItsId)
{
    struct Case {
        const char *what;
        bool beforeFirstPicture; // the queues (and their picture size) are emptied before any picture
    };
    for (const Case &c : {Case{"seek during playback", false}, Case{"seek before the first picture", true}}) {
        SCOPED_TRACE(c.what);
        sim::FilePlaybackScript script;
        script.version = 1;
        script.frameGap = 20ms;
        // The camera holds the file at 20 % (or before its first picture)
        // until the seek, so the seek lands before 50 % however loaded the run.
        script.holdAfterFrames = c.beforeFirstPicture ? 0 : 30;
        Rig rig(150, script); // key frames at 1 and 76
        sim::TcpServer camera([&](sim::Connection &conn) { rig.peer.serveDevice(conn); }, "camera");
        ASSERT_TRUE(camera.start());
        ASSERT_TRUE(rig.player->StartPlayBack(directLogin(camera), &rig.file));
        if (!c.beforeFirstPicture) {
            ASSERT_TRUE(wqtest::waitUntil([&] { return rig.delegate.reached(10); }, 20s));
        }
        // Half of a file 150 units long.
        ASSERT_TRUE(wqtest::waitUntil([&] { return rig.player->filePosition()->fileTime.load() == 150; }, 20s));
        ASSERT_LT(rig.delegate.reports.empty() ? 0 : rig.delegate.reports.back().first, 50) << "the seek comes too late";
        const size_t before = rig.delegate.reports.size();
        const int32_t id = rig.player->SetPlayIndex(50);
        EXPECT_EQ(id, 75);

        ASSERT_TRUE(rig.reachesTheEnd());
        const std::vector<std::pair<int, int>> after(rig.delegate.reports.begin() + long(before),
                                                     rig.delegate.reports.end());
        ASSERT_FALSE(after.empty());
        for (const auto &[percent, seekId] : after) {
            EXPECT_EQ(seekId, id);
            EXPECT_GE(percent, 50) << "a picture from before the seek was shown";
        }
        const auto controls = rig.peer.controls();
        EXPECT_TRUE(std::any_of(controls.begin(), controls.end(),
                                [](const sim::ControlSeen &s) { return s.position == 75; }));
        // The pictures after the seek still carry their size.
        expectCircle(rig.shownModel(), {160, 120, 240});
    }
}

TEST(PanoPlayback, ForegroundReturnGoesOnWhereTheRecordingWas)
{
    sim::FilePlaybackScript script;
    script.version = 1;
    script.frameGap = 20ms;
    // The first connection holds the file at 30 %, so it cannot reach the
    // end before the player leaves the foreground however loaded the run;
    // the connection made on the return gets the whole rest.
    script.holdAfterFrames = 45;
    Rig rig(150, script);
    sim::TcpServer camera([&](sim::Connection &conn) { rig.peer.serveDevice(conn); }, "camera");
    ASSERT_TRUE(camera.start());
    ASSERT_TRUE(rig.player->StartPlayBack(directLogin(camera), &rig.file));
    ASSERT_TRUE(wqtest::waitUntil([&] { return rig.delegate.reached(20); }, 20s));

    rig.player->onApplicationWillResignActive();
    ASSERT_TRUE(workersGone(*rig.player));
    const int32_t lastTaken = rig.player->filePosition()->videoFrameIndex.load();
    ASSERT_GT(lastTaken, 0);
    ASSERT_FALSE(rig.delegate.reached(100));
    script.holdAfterFrames = -1;
    script.stampRecordedVideo = true;
    rig.peer.setScript(script);
    rig.player->onApplicationDidBecomeActive();
    ASSERT_TRUE(rig.reachesTheEnd());
    // The new connection asks the device to go on after the last frame taken.
    const auto controls = rig.peer.controls();
    ASSERT_GE(controls.size(), 2u);
    EXPECT_EQ(controls.back().frameIndex, lastTaken);
    EXPECT_EQ(controls.back().position, 0);
}

TEST(PanoPlayback, PlaysACloudRecordingWithTheServerTokenOnly)
{
    sim::FilePlaybackScript script;
    script.frameGap = 25ms;
    Rig rig(75, script);
    rig.peer.setCloudAccount(900, "server-token");
    sim::TcpServer storage([&](sim::Connection &conn) { rig.peer.serveCloud(conn); }, "cloud-storage");
    ASSERT_TRUE(storage.start());

    // No login: the circle comes from the picture size.
    ASSERT_TRUE(rig.player->StartCloudPlayBack(900, 31, "the-private-token", "server-token", storage.address(),
                                               storage.port(), &rig.file, nullptr));
    EXPECT_TRUE(rig.player->isPlayCloudFile());
    ASSERT_TRUE(rig.reachesTheEnd());
    expectCircle(rig.shownModel(), {160, 120, 240});
    EXPECT_TRUE(rig.player->StopCloudPlayBack());

    const auto opens = rig.peer.opens();
    ASSERT_FALSE(opens.empty());
    for (const sim::OpenSeen &o : opens) {
        EXPECT_EQ(o.code, 152);
        EXPECT_EQ(o.raw.size(), 256u);
        EXPECT_EQ(o.accountId, 900);
        EXPECT_EQ(o.token, "server-token");
        EXPECT_EQ(o.deviceId, 31);
        EXPECT_EQ(o.fileId, 7);
        EXPECT_EQ(o.fileName, "rec-0007.h264");
        const std::string raw(o.raw.begin(), o.raw.end());
        EXPECT_EQ(raw.find("the-private-token"), std::string::npos);
    }
}

TEST(PanoPlayback, StartsRefuseWithoutLoginOrFile)
{
    WQPanoPlayer player;
    RecFileInfo file;
    file.nFileID = 3;
    const auto login = std::make_shared<LoginHandle>();
    login->strIP = std::string("127.0.0.1");
    login->nPort = 1;
    struct Case {
        const char *what;
        std::function<bool()> start;
    };
    for (const Case &c : {Case{"device, no login", [&] { return player.StartPlayBack(nullptr, &file); }},
                          Case{"device, no file", [&] { return player.StartPlayBack(login, nullptr); }},
                          Case{"cloud, no file", [&] {
                                   return player.StartCloudPlayBack(1, 2, "p", "s", "127.0.0.1", 1, nullptr, login);
                               }}}) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.start());
        EXPECT_FALSE(player.isPlaying());
        EXPECT_EQ(player.core()->workersRunning.load(), 0);
        EXPECT_TRUE(player.isActive()) << "the view draws again all the same";
    }
    EXPECT_EQ(player.SetPlayIndex(50), 0) << "nothing plays: the seek id stays";
    EXPECT_TRUE(player.StopPlayBack());
}

TEST(PanoPlayback, DownloadMakesOnePlayableMp4)
{
    CardWorld w;
    sim::FilePlaybackScript script;
    script.stampRecordedVideo = true; // video behind its 4-byte time, as devices send it
    w.library.peerFor(w.card)->setScript(script);
    const sim::Recording rec = sim::MemoryCard::fromSampleClips(cardMediaDir(), 12)[8];
    auto login = std::make_shared<LoginHandle>();
    login->lHandle = w.card->issueHandle();
    login->nDevID = kCardDevice;
    login->strIP = w.camera.address();
    login->nPort = w.camera.port();
    RecFileInfo file;
    file.nFileID = rec.fileId;
    file.strFileName = rec.name;

    WQPanoPlayer player;
    RecFileDownloadTimings timings;
    timings.fetch = fastTimings();
    timings.writerPoll = 10ms;
    timings.endSilence = 400ms;
    player.setDownloadTimings(timings);
    struct Saved : RecFileDownloadDelegate {
        void onDownloadProcess(RecFileDownloader *, int32_t flag, int32_t) override { last = flag; }
        void onDownloadSaved(RecFileDownloader *, bool ok, const std::string &, const std::string &album) override
        {
            saved = ok;
            albumPath = album;
        }
        std::atomic<int32_t> last{0};
        std::atomic<bool> saved{false};
        std::string albumPath; // main thread
    };
    auto delegate = std::make_shared<Saved>();
    player.downloader().setDownloadDelegate(delegate);
    const std::string path = mp4test::tempPath("pano-download.mp4");

    EXPECT_FALSE(player.StartDownloadFile(nullptr, &file, path));
    EXPECT_FALSE(player.StartDownloadFile(login, nullptr, path));
    ASSERT_TRUE(player.StartDownloadFile(login, &file, path));
    EXPECT_FALSE(player.StartDownloadFile(login, &file, path)) << "one download at a time";
    ASSERT_TRUE(wqtest::waitUntil([&] { return delegate->saved.load(); }, 60s));
    EXPECT_EQ(delegate->last.load(), kDownloadFinished);
    const mp4test::Probe p = mp4test::probe(delegate->albumPath);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.codec, "h264");
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(mp4test::decodeErrors(delegate->albumPath), "");
    EXPECT_TRUE(player.StopDownloadFile());
    EXPECT_FALSE(player.downloader().isDownloading());
}
