// The panorama player against the simulated streaming camera under Xvfb:
// the camera type picks the renderer's mounting and so the modes it allows;
// background and foreground (and an audio interruption) end and restart the
// workers; a recording made from the player is a valid MP4 for ffprobe and
// ffmpeg; the stop button flashes while playing and stops the play.
#include "WQSDK/pano/WQPanoPlayer.h"

#include "WQSDK/player/PlayerActivityView.h"
#include "WQSDK/player/PlayerOverlay.h"
#include "WQSDK/player/WQMediaPlayer.h"
#include "platform/AudioSession.h"
#include "platform/NotificationCenter.h"
#include "sim/CameraStream.h"
#include "sim/TcpServer.h"
#include "tests/WQSDK/player/MP4TestTools.h"
#include "tests/support/TestSupport.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <optional>

using namespace std::chrono_literals;

namespace {

// The widget is resized to these, and the recording test expects ffprobe to report the same size,
// so they have to match the 320x240 sample clip.
constexpr int kW = 320, kH = 240;

// A camera on loopback streaming the sample clip (once, or over and over).
struct Camera {
    // Members are initialised in the order they are declared: frames is loaded before stream is
    // built from it, and stream exists before the server's handler is made from it. Reordering the
    // declarations would break this.
    explicit Camera(bool loop)
        : frames(mp4test::clipFrames("sample-stream-320x240.h264")),
          stream(std::make_shared<sim::CameraStream>(frames, std::vector<sim::StreamPlan>{plan(loop)})),
          server(sim::CameraStream::handler(stream), "camera-stream")
    {
        // Port 0 lets the system choose a free port, so the real number is known only after start.
        // That is why the login is filled in here and not in the initialisers.
        EXPECT_TRUE(server.start("127.0.0.1", 0));
        login->strIP = std::string("127.0.0.1");
        login->nPort = server.port();
        login->strUsername = "admin";
        login->strPassword = "pw";
    }
    static sim::StreamPlan plan(bool loop)
    {
        sim::StreamPlan p;
        // The looping camera sends about 50 frames a second for as long as a test lasts; the
        // single pass goes four times as fast, so the whole clip is through sooner.
        p.frameGap = loop ? 20ms : 5ms;
        p.loop = loop;
        return p;
    }
    // Logins so far. A rise across a restart shows that the player connected anew.
    size_t logins() const { return stream->logins().size(); }
    std::vector<sim::StreamFrame> frames;
    std::shared_ptr<sim::CameraStream> stream;
    sim::TcpServer server;
    std::shared_ptr<LoginHandle> login = std::make_shared<LoginHandle>();
};

struct ShownPlayer {
    ShownPlayer() : player(new WQPanoPlayer)
    {
        // Set before a test calls StartPlay, so no worker is reading the timings while they
        // change.
        LiveStreamTimings &t = player->core()->streamTimings;
        t.connectWait = 1000ms;
        t.replyWait = 1000ms;
        t.packetWait = 1000ms;
        t.fragmentWait = 1000ms;
        t.idleLimit = 1000; // a quiet camera keeps its link for the test's length
        t.reconnectFirst = 20ms;
        t.reconnectMax = 200ms;
        player->resize(kW, kH);
        player->show();
        // Fatal assertions cannot be used in a constructor, so a failure here is recorded and the
        // test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(player.get()));
        EXPECT_TRUE(wqtest::waitUntil([&] { return player->isGLReady(); }));
    }
    // Ends the play even when a failed ASSERT leaves the test early. The tests declare the camera
    // before the player, so the player stops while its camera still exists. After a test that
    // stopped the play itself, this is a second StopPlay.
    ~ShownPlayer()
    {
        if (player)
            player->StopPlay();
    }
    std::unique_ptr<WQPanoPlayer> player;
};

// Runs the main-queue tasks posted so far (the notifications' handlers).
bool mainQueueRan()
{
    // Shared because the task may still be pending when the wait gives up; it then writes to live
    // memory and not to a dead stack frame.
    auto ran = std::make_shared<bool>(false);
    platform::Dispatch::mainAsync([ran] { *ran = true; });
    return wqtest::waitUntil([ran] { return *ran; });
}

// workersRunning belongs to this player, but liveBlocks is not tied to one, so a block left
// running elsewhere makes this false too, after 5 seconds.
bool allWorkersGone(const WQPanoPlayer &p)
{
    return wqtest::waitUntil(
        [&] { return p.core()->workersRunning.load() == 0 && platform::Dispatch::liveBlocks() == 0; }, 5s);
}

// Receive, control, picture pacing, video decode and audio decode (no
// talk-back without the speak or PTZ privilege).
constexpr int32_t kLiveWorkers = 5;

} // namespace

TEST(PanoPlayer, CameraTypePicksTheMountingAndTheModesItAllows)
{
    Camera camera(true);
    ShownPlayer shown;
    WQPanoPlayer &p = *shown.player;
    EXPECT_EQ(p.nPanoType(), 0);
    EXPECT_FALSE(p.isPanoModeChange());
    // The stream has to run: setCamType only leaves parameters for the next picture to carry, and
    // without pictures the wait in the loop would time out.
    ASSERT_TRUE(p.StartPlay(0, 0, false, camera.login));

    // The rows share one player, so their order counts. Type 3 expects mounting 1 only because
    // type 1 came just before it; after type 2 it would be 0.
    const struct {
        int32_t camType;
        int32_t mounting;
    } cases[] = {
        {1, 1}, // half-space view: modes 0, 1, 4 and 5 only
        {3, 1}, // unknown type: the mounting stays
        {2, 0}, // 360 degrees: every mode
        {0, 0},
        {1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.camType);
        p.setCamType(c.camType);
        EXPECT_EQ(p.nPanoType(), c.mounting);
        EXPECT_TRUE(p.isPanoModeChange()) << "the next picture carries the parameters";
        // The next picture hands the mounting to the renderer.
        ASSERT_TRUE(wqtest::waitUntil([&] { return !p.isPanoModeChange(); }, 20s));
        EXPECT_EQ(p.renderer().MountType(), c.mounting);
        // Mode 0 is allowed under both mountings, so it is a known start. A refused SetMode leaves
        // the mode as it was, which then shows as 0.
        p.SetMode(0);
        ASSERT_EQ(p.renderer().Mode(), 0);
        for (int mode : {7, 2, 12, 4}) {
            // With mounting 1, SetMode(7) leaves the mode at 0 and SetMode(4) gives 4; with
            // mounting 0 both are taken.
            const bool allowed = c.mounting == 0 || mode == 4;
            p.SetMode(mode);
            EXPECT_EQ(p.renderer().Mode(), allowed ? mode : 0) << "mode " << mode;
            p.SetMode(0);
        }
    }
}

TEST(PanoPlayer, BackgroundEndsAndForegroundRestartsTheWorkers)
{
    Camera camera(true);
    ShownPlayer shown;
    WQPanoPlayer &p = *shown.player;
    auto &center = platform::NotificationCenter::defaultCenter();

    // While idle only the view's drawing is switched off; coming back starts nothing.
    center.post("ON_RESIGN_ACTIVE");
    ASSERT_TRUE(wqtest::waitUntil([&] { return !p.isActive(); }));
    const int32_t idleGen = p.streamGeneration();
    center.post("ON_BECOME_ACTIVE");
    // The handlers run on the main queue. Without this wait the checks below would pass simply
    // because the handler had not run yet.
    ASSERT_TRUE(mainQueueRan());
    EXPECT_FALSE(p.isActive());
    EXPECT_EQ(p.streamGeneration(), idleGen);
    EXPECT_EQ(p.core()->workersRunning.load(), 0);

    // The view is still inactive here, so the wait for a picture also shows that starting a play
    // is enough to get drawing going again.
    ASSERT_TRUE(p.StartPlay(0, 0, false, camera.login));
    ASSERT_TRUE(wqtest::waitUntil([&] { return p.picturesRendered() > 0; }, 20s));
    EXPECT_EQ(p.core()->workersRunning.load(), kLiveWorkers);

    struct Trip {
        const char *name;
        std::function<void()> leave, back;
    };
    using platform::audio::AudioInterruption;
    const Trip trips[] = {
        {"application",
         [&] { center.post("ON_RESIGN_ACTIVE"); },
         [&] { center.post("ON_BECOME_ACTIVE"); }},
        {"audio interruption",
         [&] { center.post(platform::audio::kInterruptionNotification, AudioInterruption{AudioInterruption::Began, 0}); },
         [&] {
             // An end without the resume option leaves the player stopped.
             center.post(platform::audio::kInterruptionNotification, AudioInterruption{AudioInterruption::Ended, 0});
             // A failed ASSERT leaves only this lambda. The resume is then never posted, and the
             // loop's wait for isActive fails the test.
             ASSERT_TRUE(mainQueueRan());
             EXPECT_FALSE(p.isActive());
             EXPECT_EQ(p.core()->workersRunning.load(), 0);
             center.post(platform::audio::kInterruptionNotification,
                         AudioInterruption{AudioInterruption::Ended, AudioInterruption::ShouldResume});
         }},
    };
    for (const Trip &trip : trips) {
        SCOPED_TRACE(trip.name);
        // Read again for each trip, since the previous one moved both on. From a stream generation
        // of 3, leaving gives 4 and coming back 5; a doubled restart would show as 6.
        const int32_t s = p.streamGeneration(), v = p.videoGeneration();
        trip.leave();
        ASSERT_TRUE(wqtest::waitUntil([&] { return !p.isActive(); }));
        EXPECT_TRUE(p.isPlaying()); // suspended, not ended
        EXPECT_EQ(p.streamGeneration(), s + 1);
        EXPECT_EQ(p.videoGeneration(), v + 1);
        EXPECT_TRUE(allWorkersGone(p));
        // Taken once the workers have ended, so a later rise comes from the restarted play and not
        // from pictures of the old one.
        const uint64_t drawn = p.picturesRendered();
        const size_t logins = camera.logins();

        trip.back();
        ASSERT_TRUE(wqtest::waitUntil([&] { return p.isActive(); }));
        EXPECT_EQ(p.streamGeneration(), s + 2) << "one restart, not two";
        EXPECT_TRUE(wqtest::waitUntil([&] { return p.core()->workersRunning.load() == kLiveWorkers; }));
        EXPECT_TRUE(wqtest::waitUntil([&] { return camera.logins() > logins; }));
        EXPECT_TRUE(wqtest::waitUntil([&] { return p.picturesRendered() > drawn; }, 20s));
    }
    using platform::audio::AudioSession;
    EXPECT_EQ(AudioSession::shared().category(), AudioSession::Playback);
    EXPECT_EQ(AudioSession::shared().categoryOptions(), AudioSession::MixWithOthers | AudioSession::DuckOthers);
    EXPECT_TRUE(AudioSession::shared().isActive());

    EXPECT_TRUE(p.StopPlay());
    EXPECT_TRUE(allWorkersGone(p));
}

TEST(PanoPlayer, ARecordingOfTheLiveViewIsAValidMp4)
{
    Camera camera(false);
    ShownPlayer shown;
    WQPanoPlayer &p = *shown.player;
    const int32_t g = p.recordingGeneration();
    EXPECT_TRUE(p.StopRecord()) << "stopping while not recording";
    // A stop with nothing to stop still succeeds and still advances the generation, so a changed
    // generation does not prove that a recording was running.
    EXPECT_EQ(p.recordingGeneration(), g + 1);

    // The callback may come on another thread, so outcome is both written and polled under this
    // lock.
    std::mutex mutex;
    std::optional<RecordingOutcome> outcome;
    const std::string path = mp4test::tempPath("pano-live.mp4");
    // Recording starts before the play so that the camera's first frame is in the file; the frame
    // count below is compared with everything sent.
    ASSERT_TRUE(p.StartRecord(path, [&](const RecordingOutcome &o) {
        std::lock_guard<std::mutex> guard(mutex);
        outcome = o;
    }));
    EXPECT_TRUE(p.IsRecording());
    EXPECT_FALSE(p.StartRecord(mp4test::tempPath("second.mp4"))) << "one recording at a time";
    ASSERT_TRUE(p.StartPlay(0, 1, false, camera.login));
    const size_t sent = camera.frames.size();
    ASSERT_TRUE(wqtest::waitUntil([&] {
        // The receiver is held weakly, and lock() gives null while there is none, so the wait has
        // to allow for that.
        const auto receiver = p.core()->liveReceiver.lock();
        return receiver && receiver->framesReceived() >= sent;
    }, 20s));
    // The recording worker takes what the receiver put, under the same lock.
    ASSERT_TRUE(wqtest::waitUntil([&] {
        // StopPlay also ends the recording, so frames still queued at that moment could be missing
        // from the file. The queue has to be seen empty first.
        std::lock_guard<QueueCondition> lock(p.core()->_arrayCondition);
        return IsQueueEmpty(p.core()->pRecordingImageManager.get()) == 1;
    }));
    EXPECT_TRUE(p.StopPlay());
    EXPECT_FALSE(p.IsRecording()) << "the stop ends the recording";
    ASSERT_TRUE(wqtest::waitUntil([&] {
        std::lock_guard<std::mutex> guard(mutex);
        return outcome.has_value();
    }, 20s));
    EXPECT_EQ(outcome->status, RecordingStatus::Complete);
    const mp4test::Probe probe = mp4test::probe(path);
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.codec, "h264");
    EXPECT_EQ(probe.width, kW);
    EXPECT_EQ(probe.height, kH);
    // Equality catches a lost frame as well as a doubled one.
    EXPECT_EQ(probe.frames, int64_t(sent));
    EXPECT_EQ(mp4test::decodeErrors(path), "");
    EXPECT_TRUE(allWorkersGone(p));
}

TEST(PanoPlayer, StopButtonFlashesWhilePlayingAndStopsThePlay)
{
    // The flash timer takes a tick only when the test lets it.
    auto ticksAllowed = std::make_shared<std::atomic<int>>(0);
    Camera camera(true);
    ShownPlayer shown;
    WQPanoPlayer &p = *shown.player;
    p.overlay().setPanelSleep([ticksAllowed](int32_t, std::chrono::milliseconds) {
        // fetch_sub returns the old value. With 0 allowed it returns 0, so the count is put back
        // and the timer waits another millisecond; with 2 allowed it returns 2, leaves 1 and the
        // tick passes.
        while (ticksAllowed->fetch_sub(1) <= 0) {
            ticksAllowed->fetch_add(1);
            std::this_thread::sleep_for(1ms);
        }
    });
    p.showCtrlPanel();
    EXPECT_EQ(p.overlay().tickCount(), 0) << "nothing to stop while idle";

    ASSERT_TRUE(p.StartPlay(0, 0, false, camera.login));
    EXPECT_TRUE(p.activityView()->isVisible()) << "the indicator waits for the first picture";
    EXPECT_TRUE(wqtest::waitUntil([&] { return !p.activityView()->isVisible(); }, 20s));
    p.showCtrlPanel();
    EXPECT_EQ(p.overlay().tickCount(), PlayerOverlay::kPanelTicks);
    EXPECT_FALSE(p.stopButton()->isVisible()) << "placed, hidden";
    // Two ticks take the count from kPanelTicks to kPanelShowTick, where the button appears. The
    // timer then blocks again, so the count can be checked while it stands still.
    ticksAllowed->fetch_add(2);
    ASSERT_TRUE(wqtest::waitUntil([&] { return p.stopButton()->isVisible(); }));
    EXPECT_EQ(p.overlay().tickCount(), PlayerOverlay::kPanelShowTick);
    // Exactly the ticks that are left, taking the count to 0.
    ticksAllowed->fetch_add(PlayerOverlay::kPanelShowTick);
    ASSERT_TRUE(wqtest::waitUntil([&] { return !p.stopButton()->isVisible(); })) << "taken away after the ticks";
    EXPECT_EQ(p.overlay().tickCount(), 0);

    p.showCtrlPanel();
    p.delayShowCtrlPanel();
    // Checked without a wait, so delayShowCtrlPanel has to show the button itself and not leave it
    // to the timer.
    ASSERT_TRUE(p.stopButton()->isVisible());
    QTest::mouseClick(p.stopButton(), Qt::LeftButton);
    EXPECT_FALSE(p.isPlaying());
    EXPECT_FALSE(p.stopButton()->isVisible());
    // Without these a timer waiting in the sleep above would spin there for good and never notice
    // the stop.
    ticksAllowed->store(1000); // the old timer sees the stop at its next tick
    EXPECT_TRUE(allWorkersGone(p));
}

TEST(PanoPlayer, BgrConversionClampsEachChannel)
{
    const struct {
        uint8_t y, u, v;
        uint8_t b, g, r;
    } cases[] = {
        {0, 0, 255, 0, 0, 178},       // B clamped from -226.7
        {128, 128, 128, 128, 128, 128},
        {255, 255, 0, 255, 255, 75},  // B and G clamped high, R cut from 75.5
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.y) << "," << int(c.u) << "," << int(c.v));
        // A 2x2 picture has four luma samples but one U and one V, so the address of a single byte
        // serves as each chroma plane. The output takes 2 * 2 * 3 = 12 bytes.
        const uint8_t Y[4] = {c.y, c.y, c.y, c.y};
        uint8_t bgr[12] = {};
        ASSERT_TRUE(WQPanoPlayer::YUV420_To_BGR24(Y, &c.u, &c.v, bgr, 2, 2));
        for (int px = 0; px < 4; ++px) {
            EXPECT_EQ(bgr[px * 3], c.b);
            EXPECT_EQ(bgr[px * 3 + 1], c.g);
            EXPECT_EQ(bgr[px * 3 + 2], c.r);
        }
    }
    uint8_t out[12];
    const uint8_t plane[4] = {};
    // A null source or destination is refused with false, so out can stay uninitialised.
    EXPECT_FALSE(WQPanoPlayer::YUV420_To_BGR24(nullptr, plane, plane, out, 2, 2));
    EXPECT_FALSE(WQPanoPlayer::YUV420_To_BGR24(plane, plane, plane, nullptr, 2, 2));
}
