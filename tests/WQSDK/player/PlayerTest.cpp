// The live player view against the simulated streaming camera under Xvfb:
// frames the camera pushes end up drawn (the grabbed widget matches
// ffmpeg's decode of the same clip); start and stop with their generations;
// a channel outside 0..255 starts nothing; background and foreground end and
// restart the workers; many start/stop cycles and a teardown with workers
// running leave no live block behind.
#include "WQSDK/player/WQMediaPlayer.h"
#include "WQSDK/player/AdpcmCodec.h"
#include "WQSDK/player/WQMicRecorder.h"
#include "WQSDK/player/YUVRenderer.h"

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "WQSDK/connect/GlobleVar.h"
#include "WQSDK/player/PCMDataPlayer.h"
#include "platform/Audio.h"
#include "sim/CameraStream.h"
#include "sim/TalkBack.h"
#include "sim/TcpServer.h"
#include "tests/WQSDK/player/MP4TestTools.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int kW = 320, kH = 240;

std::string clipPath()
{
    return wqtest::sourceDir() + "/resources/media/sample-stream-320x240.h264";
}

std::vector<sim::StreamFrame> clipFrames()
{
    sim::Bytes video;
    EXPECT_TRUE(sim::readClip(clipPath(), &video));
    return sim::h264Frames(video, 25);
}

// A camera streaming the sample clip once, then staying open and quiet; its
// port also takes talk-back logins.
struct Camera {
    explicit Camera(std::vector<sim::StreamFrame> frames = clipFrames(), std::vector<sim::StreamPlan> plan = plans())
        : stream(std::make_shared<sim::CameraStream>(std::move(frames), std::move(plan))),
               server(
                   [talkSink = talk, stream = stream](sim::Connection &c) {
                       sim::Bytes head;
                       if (c.readExact(4, head, 2000ms) == sim::ReadStatus::Ok)
                           sim::TalkBackSink::requestHandler(talkSink, sim::CameraStream::requestHandler(stream))(c,
                                                                                                           head);
                   },
                   "camera")
    {
        EXPECT_TRUE(server.start("127.0.0.1", 0));
        login->strIP = std::string("127.0.0.1");
        login->nPort = server.port();
        login->strUsername = "admin";
        login->strPassword = "pw";
    }
    static std::vector<sim::StreamPlan> plans()
    {
        sim::StreamPlan p;
        p.frameGap = 5ms;
        return {p};
    }
    size_t logins() const { return stream->logins().size(); }
    std::shared_ptr<sim::TalkBackSink> talk = std::make_shared<sim::TalkBackSink>();
    std::shared_ptr<sim::CameraStream> stream;
    sim::TcpServer server;
    std::shared_ptr<LoginHandle> login = std::make_shared<LoginHandle>();
};

void fastStream(WQMediaPlayer &player)
{
    LiveStreamTimings &t = player.core()->streamTimings;
    t.connectWait = 1000ms;
    t.replyWait = 1000ms;
    // Long enough that a busy machine's late fragment is not taken for a
    // silent camera: a frame dropped that way leaves the following pictures
    // decoded from a missing reference until the next key frame.
    t.packetWait = 1000ms;
    t.fragmentWait = 1000ms;
    t.idleLimit = 1000; // a quiet camera keeps its link for the test's length
    t.reconnectFirst = 20ms;
    t.reconnectMax = 200ms;
}

struct ShownPlayer {
    explicit ShownPlayer(int w = kW, int h = kH) : player(new WQMediaPlayer)
    {
        fastStream(*player);
        player->resize(w, h);
        player->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(player.get()));
        EXPECT_TRUE(wqtest::waitUntil([&] { return player->renderer()->isGLESSetup(); }));
    }
    ~ShownPlayer()
    {
        if (player)
            player->StopPlay();
    }
    std::unique_ptr<WQMediaPlayer> player;
};

// The bound is for a machine far busier than its cores: a worker may be in
// the middle of a link wait when the stop comes.
bool allWorkersGone(const WQMediaPlayer &p, std::chrono::milliseconds within = 30s)
{
    return wqtest::waitUntil(
        [&] { return p.core()->workersRunning.load() == 0 && platform::Dispatch::liveBlocks() == 0; }, within);
}

// ffmpeg's own decode of the clip, every picture as packed I420.
std::vector<std::vector<uint8_t>> ffmpegPictures()
{
    QProcess ff;
    ff.start("ffmpeg", {"-v", "error", "-i", QString::fromStdString(clipPath()), "-f", "rawvideo", "-pix_fmt",
                        "yuv420p", "-"});
    EXPECT_TRUE(ff.waitForFinished(60000));
    const QByteArray all = ff.readAllStandardOutput();
    const int frame = kW * kH * 3 / 2;
    std::vector<std::vector<uint8_t>> out;
    for (int off = 0; off + frame <= all.size(); off += frame)
        out.emplace_back(all.begin() + off, all.begin() + off + frame);
    return out;
}

// Mean absolute difference per channel between the grab and the picture
// converted the way the renderer promises (full-range BT.601).
double meanDifference(const QImage &shot, const std::vector<uint8_t> &i420)
{
    const uint8_t *Y = i420.data(), *U = Y + kW * kH, *V = U + kW * kH / 4;
    double total = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double yy = Y[y * kW + x] / 255.0;
            const double u = U[(y / 2) * (kW / 2) + x / 2] / 255.0 - 0.5;
            const double v = V[(y / 2) * (kW / 2) + x / 2] / 255.0 - 0.5;
            auto c = [](double s) { return std::clamp(s, 0.0, 1.0) * 255.0; };
            const QRgb px = shot.pixel(x, y);
            total += std::abs(c(yy + 1.402 * v) - qRed(px)) + std::abs(c(yy - 0.344 * u - 0.714 * v) - qGreen(px)) +
                     std::abs(c(yy + 1.772 * u) - qBlue(px));
        }
    return total / (kW * kH * 3.0);
}

} // namespace

TEST(Player, LiveStartShowsTheCamerasPictures)
{
    const auto reference = ffmpegPictures();
    ASSERT_GT(reference.size(), 10u);
    Camera camera;
    ShownPlayer shown;
    WQMediaPlayer &p = *shown.player;
    EXPECT_FALSE(p.isShotcutEnable());
    // A zoom left from before: the start resets it, and the matrix follows
    // at the one layout pass after the first picture.
    for (int i = 0; i < 3; ++i)
        p.renderer()->scale(2.0);
    ASSERT_FLOAT_EQ(p.renderer()->loadedScale(), 0.97f);
    ASSERT_TRUE(p.StartPlay(0, 1, false, camera.login));
    EXPECT_TRUE(p.isPlaying());
    EXPECT_TRUE(p.isActiviewVisible());
    EXPECT_FLOAT_EQ(p.renderer()->fScale(), 1.0f);
    EXPECT_FLOAT_EQ(p.renderer()->loadedScale(), 0.97f);
    ASSERT_TRUE(wqtest::waitUntil([&] { return p.isRenderFresh(); }, 20s));
    // The pictures hide the indicator (it comes back only when none came for 3 s).
    EXPECT_TRUE(wqtest::waitUntil([&] { return !p.isActiviewVisible(); }));
    ASSERT_TRUE(wqtest::waitUntil([&] { return !p.core()->video->shouldResizeView.load(); }));
    EXPECT_FLOAT_EQ(p.renderer()->loadedScale(), 1.0f);
    EXPECT_TRUE(p.isShotcutEnable());
    EXPECT_EQ(camera.stream->logins().at(0).channel, 0);
    // The grab matches one of ffmpeg's pictures of the clip closely (chroma is
    // filtered on screen, so a small mean difference remains: up to about 3.1
    // levels for the clip's last pictures, whose diagonal band has the most
    // colour edges, and a loaded machine may show only those); a picture that
    // is not drawn, or drawn wrongly, differs by tens of levels.
    double best = 1e9;
    size_t bestIndex = 0;
    QImage last; // kept for a person to look at when no picture matches
    const bool matched = wqtest::waitUntil(
        [&] {
            // The renderer alone: the loading indicator comes back over the
            // picture once the clip has ended and no picture came for 3 s.
            const QImage shot = p.renderer()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            if (shot.size() != QSize(kW, kH))
                return false;
            last = shot;
            best = 1e9;
            for (size_t i = 0; i < reference.size(); ++i) {
                const double d = meanDifference(shot, reference[i]);
                if (d < best) {
                    best = d;
                    bestIndex = i;
                }
            }
            return best < 4.0;
        },
        30s);
    if (!matched)
        wqtest::saveImage(last, "player-live-mismatch");
    ASSERT_TRUE(matched) << "closest mean difference " << best << " at " << bestIndex << " of " << reference.size();
    EXPECT_FALSE(wqtest::saveWidgetPicture(&p, "player-live-clip").empty());

    const int32_t s = p.streamGeneration(), v = p.videoGeneration(), a = p.soundGeneration();
    EXPECT_TRUE(p.StopPlay());
    EXPECT_FALSE(p.isPlaying());
    EXPECT_FALSE(p.isRenderFresh());
    EXPECT_EQ(p.streamGeneration(), s + 1);
    EXPECT_EQ(p.videoGeneration(), v + 1);
    EXPECT_EQ(p.soundGeneration(), a + 1);
    EXPECT_TRUE(allWorkersGone(p));
    EXPECT_FALSE(p.isScreenShotEnable()) << "no worker set the flag again after the stop";
    {
        std::lock_guard<QueueCondition> held(p.core()->_arrayYUVCondition);
        EXPECT_EQ(ImageQueueBuffersHeld(p.core()->pImageManager.get()), 0) << "the stopped stream's picture memory went back";
    }
    // The pictures drawn were timed from their frames' arrival.
    const PictureLatency::Summary latency = p.core()->video->latency.summary();
    EXPECT_GT(latency.pictures, 0u);
    EXPECT_GT(latency.mean, 0.0);
    EXPECT_LE(latency.mean, latency.max);
    // Stop while idle still moves every generation on.
    EXPECT_TRUE(p.StopPlay());
    EXPECT_EQ(p.streamGeneration(), s + 2);
}

TEST(Player, ChannelOutsideItsRangeOrNoLoginStartsNoWorker)
{
    Camera camera;
    ShownPlayer shown;
    WQMediaPlayer &p = *shown.player;
    struct Case {
        int32_t channel;
        bool withLogin;
    };
    for (const Case c : {Case{256, true}, Case{-1, true}, Case{0, false}}) {
        SCOPED_TRACE(testing::Message() << c.channel << (c.withLogin ? "" : " no login"));
        const int32_t s = p.streamGeneration();
        EXPECT_FALSE(p.StartPlay(c.channel, 0, false, c.withLogin ? camera.login : nullptr));
        EXPECT_EQ(p.streamGeneration(), s + 1);
        EXPECT_FALSE(p.isPlaying());
        EXPECT_EQ(p.core()->workersRunning.load(), 0);
    }
    EXPECT_EQ(camera.logins(), 0u);
    ASSERT_TRUE(p.StartPlay(255, 0, false, camera.login));
    EXPECT_TRUE(wqtest::waitUntil([&] { return camera.logins() == 1; }));
    EXPECT_EQ(camera.stream->logins().at(0).channel, 255);
}

TEST(Player, StartTwiceLeavesOneSetOfWorkers)
{
    Camera camera;
    ShownPlayer shown;
    WQMediaPlayer &p = *shown.player;
    ASSERT_TRUE(p.StartPlay(0, 0, false, camera.login));
    ASSERT_TRUE(p.StartPlay(0, 0, false, camera.login));
    // receive, control, pacing, video and audio decode of the second start only
    EXPECT_TRUE(wqtest::waitUntil([&] { return p.core()->workersRunning.load() == 5; }));
    EXPECT_TRUE(wqtest::waitUntil([&] { return p.isRenderFresh(); }, 20s));
    EXPECT_EQ(p.core()->workersRunning.load(), 5);
}

TEST(Player, StartStopManyTimesLeavesNoLiveBlock)
{
    Camera camera;
    ShownPlayer shown;
    WQMediaPlayer &p = *shown.player;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(p.StartPlay(0, 0, false, camera.login));
        ASSERT_TRUE(wqtest::waitUntil([&] { return camera.logins() >= size_t(i + 1); }, 20s));
        if (i % 2 == 0) {
            ASSERT_TRUE(wqtest::waitUntil([&] { return p.isRenderFresh(); }, 20s));
        }
        p.StopPlay();
        ASSERT_TRUE(allWorkersGone(p)) << platform::Dispatch::liveBlocks() << " live blocks";
    }
}

TEST(Player, BackgroundEndsAndForegroundRestartsTheWorkers)
{
    Camera camera;
    ShownPlayer shown;
    WQMediaPlayer &p = *shown.player;
    // While idle only drawing is switched.
    platform::NotificationCenter::defaultCenter().post("ON_RESIGN_ACTIVE");
    ASSERT_TRUE(wqtest::waitUntil([&] { return !p.renderer()->isRenderEnable(); }));
    const int32_t idleGen = p.streamGeneration();
    platform::NotificationCenter::defaultCenter().post("ON_BECOME_ACTIVE");
    ASSERT_TRUE(wqtest::waitUntil([&] { return p.renderer()->isRenderEnable(); }));
    EXPECT_EQ(p.streamGeneration(), idleGen);
    EXPECT_EQ(p.core()->workersRunning.load(), 0);

    ASSERT_TRUE(p.StartPlay(0, 0, false, camera.login));
    ASSERT_TRUE(wqtest::waitUntil([&] { return p.isRenderFresh(); }, 20s));
    const int32_t s = p.streamGeneration(), v = p.videoGeneration();

    platform::NotificationCenter::defaultCenter().post("ON_RESIGN_ACTIVE");
    ASSERT_TRUE(wqtest::waitUntil([&] { return !p.renderer()->isRenderEnable(); }));
    EXPECT_TRUE(p.isPlaying()); // suspended, not ended
    EXPECT_EQ(p.streamGeneration(), s + 1);
    EXPECT_EQ(p.videoGeneration(), v + 1);
    EXPECT_TRUE(allWorkersGone(p));
    const uint64_t drawn = p.renderer()->picturesDrawn();
    const size_t logins = camera.logins();

    platform::NotificationCenter::defaultCenter().post("ON_BECOME_ACTIVE");
    ASSERT_TRUE(wqtest::waitUntil([&] { return p.renderer()->isRenderEnable(); }));
    EXPECT_EQ(p.streamGeneration(), s + 2);
    EXPECT_TRUE(wqtest::waitUntil([&] { return p.core()->workersRunning.load() == 5; }));
    EXPECT_TRUE(wqtest::waitUntil([&] { return camera.logins() > logins; }));
    EXPECT_TRUE(wqtest::waitUntil([&] { return p.renderer()->picturesDrawn() > drawn; }, 20s));
}

TEST(Player, TeardownWithWorkersRunningLeavesNothingBehind)
{
    Camera camera;
    auto shown = std::make_unique<ShownPlayer>();
    ASSERT_TRUE(shown->player->StartPlay(0, 0, false, camera.login));
    ASSERT_TRUE(wqtest::waitUntil([&] { return shown->player->isRenderFresh(); }, 20s));
    const std::shared_ptr<MediaPlayerCore> core = shown->player->core();
    shown->player.reset(); // the widget goes while its workers run
    shown.reset();
    EXPECT_TRUE(wqtest::waitUntil(
        [&] { return core->workersRunning.load() == 0 && platform::Dispatch::liveBlocks() == 0; }, 5s));
}

TEST(Player, SoundSwitchMovesTheSoundGenerationOnlyWhilePlaying)
{
    Camera camera;
    ShownPlayer shown;
    WQMediaPlayer &p = *shown.player;
    // Idle: turning sound on starts nothing; turning it off still ends a feed.
    int32_t a = p.soundGeneration();
    p.SetAudioParam(true);
    EXPECT_EQ(p.soundGeneration(), a);
    p.SetAudioParam(false);
    EXPECT_EQ(p.soundGeneration(), a + 1);

    // A start with sound off after SetAudioParam(true) feeds nothing.
    p.SetAudioParam(true);
    a = p.soundGeneration();
    ASSERT_TRUE(p.StartPlay(0, 0, false, camera.login));
    EXPECT_FALSE(p.isAudioEnable());
    EXPECT_EQ(p.soundGeneration(), a);
    // Sound on while playing starts a feed, off ends it.
    p.SetAudioParam(true);
    EXPECT_EQ(p.soundGeneration(), a + 1);
    p.SetAudioParam(false);
    EXPECT_EQ(p.soundGeneration(), a + 2);
    // A start with sound on starts the feed at once.
    ASSERT_TRUE(p.StartPlay(0, 0, true, camera.login));
    EXPECT_EQ(p.soundGeneration(), a + 3);
    p.StopPlay();
    EXPECT_TRUE(allWorkersGone(p));
}

TEST(Player, TalkBackWorkerOnlyWithSpeakOrPtzPrivilege)
{
    Camera camera;
    ShownPlayer shown;
    WQMediaPlayer &p = *shown.player;
    struct Case {
        bool speak, ptz;
        int32_t workers;
    };
    // receive, control, pacing, video and audio decode; talk-back with either privilege
    for (const Case c : {Case{false, false, 5}, Case{true, false, 6}, Case{false, true, 6}}) {
        SCOPED_TRACE(testing::Message() << c.speak << c.ptz);
        camera.login->bSpeak_PRI = c.speak;
        camera.login->bPTZ_PRI = c.ptz;
        ASSERT_TRUE(p.StartPlay(0, 0, false, camera.login));
        EXPECT_TRUE(wqtest::waitUntil([&] { return p.core()->workersRunning.load() == c.workers; }));
        EXPECT_EQ(p.core()->workersRunning.load(), c.workers);
        p.StopPlay();
        ASSERT_TRUE(allWorkersGone(p));
    }
}

TEST(Player, SpeakCarriesTheMicrophoneToTheCamerasSpeaker)
{
    // The microphone reads a file: two seconds of a 500 Hz tone.
    std::vector<int16_t> pcm(16000);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(8000 * std::sin(2 * M_PI * 500 * double(i) / 8000));
    const std::string micPath = QDir::temp().filePath("wq-player-mic.pcm").toStdString();
    {
        QFile f(QString::fromStdString(micPath));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char *>(pcm.data()), qint64(pcm.size() * 2));
    }
    platform::audio::AudioSettings settings;
    settings.inputFilePath = micPath;
    platform::audio::AudioSettings::set(settings);

    // A camera with sound, looping its clip at its own pace.
    sim::Bytes video, aac;
    ASSERT_TRUE(sim::readClip(clipPath(), &video));
    ASSERT_TRUE(sim::readClip(wqtest::sourceDir() + "/resources/media/sample-aac.aac", &aac));
    sim::StreamPlan looping;
    looping.loop = true;
    looping.frameGap = 40ms;
    Camera camera(sim::interleave(sim::h264Frames(video, 25), sim::adtsFrames(aac)), {looping});
    camera.login->bSpeak_PRI = true;
    ShownPlayer shown;
    WQMediaPlayer &p = *shown.player;
    p.core()->talkTimings.connectWait = 1000ms;
    // Speech left from an earlier camera is not sent to this one.
    p.core()->talk->putAudioDataToQueue(reinterpret_cast<const uint8_t *>(pcm.data()), 1010, 0, 21);
    ASSERT_TRUE(p.StartPlay(0, 0, true, camera.login));
    EXPECT_TRUE(IsAudioQueueEmpty(p.core()->talk->queue()));
    ASSERT_TRUE(wqtest::waitUntil([&] { return camera.talk->logins().size() == 1; }));
    EXPECT_FALSE(p.isSpeaking());
    EXPECT_TRUE(camera.talk->blocks().empty()) << "nothing is sent before the user talks";
    const auto speaker = GlobleVar::getSoundPlayer();
    ASSERT_TRUE(wqtest::waitUntil([&] { return speaker->bytesEnqueued() > 0; }, 10s)) << "the camera's sound plays";

    const int32_t talkNumber = p.core()->talk->nSpeakID.load();
    p.startSpeak();
    EXPECT_TRUE(p.isSpeaking());
    EXPECT_EQ(p.core()->talk->nSpeakID.load(), talkNumber + 1);
    // The loudspeaker stays quiet while the user talks, or the microphone
    // would carry the camera's own sound back to it.
    const uint64_t heardBefore = speaker->bytesEnqueued();
    ASSERT_TRUE(wqtest::waitUntil([&] { return camera.talk->blocks().size() >= 10; }, 10s));
    EXPECT_EQ(speaker->bytesEnqueued(), heardBefore);
    p.stopSpeak();
    EXPECT_FALSE(p.isSpeaking());
    EXPECT_FALSE(p.recorder()->IsRunning());
    EXPECT_TRUE(wqtest::waitUntil([&] { return speaker->bytesEnqueued() > heardBefore; }, 10s))
        << "the camera's sound plays again";

    // What the camera decodes is the tone, in order.
    const auto heard = camera.talk->decodedPcm();
    ASSERT_GE(heard.size(), size_t(ADPCM_BLOCK_SAMPLES) * 10);
    double signal = 0, error = 0;
    for (size_t i = ADPCM_BLOCK_SAMPLES; i < heard.size() && i < pcm.size(); ++i) {
        signal += double(pcm[i]) * pcm[i];
        error += (double(pcm[i]) - heard[i]) * (double(pcm[i]) - heard[i]);
    }
    EXPECT_GT(10 * std::log10(signal / std::max(error, 1e-9)), 20.0);
    EXPECT_EQ(camera.talk->protocolErrors(), 0u);
    p.StopPlay();
    platform::audio::AudioSettings::reset();
    EXPECT_TRUE(allWorkersGone(p));
}

// Recording from the player: the live view's receive worker feeds the
// recording queue, and the player's stop also ends the recording; ffprobe
// counts every frame the camera sent in the H.264 file.
TEST(Player, RecordsTheLiveViewUntilTheStop)
{
    Camera camera;
    ShownPlayer shown;
    WQMediaPlayer &p = *shown.player;
    std::mutex mutex;
    std::optional<RecordingOutcome> outcome;
    const std::string path = mp4test::tempPath("player-live.mp4");
    EXPECT_FALSE(p.IsRecording());
    ASSERT_TRUE(p.StartRecord(path, [&](const RecordingOutcome &o) {
        std::lock_guard<std::mutex> guard(mutex);
        outcome = o;
    }));
    EXPECT_TRUE(p.IsRecording());
    EXPECT_FALSE(p.StartRecord(mp4test::tempPath("second.mp4"))) << "one recording at a time";
    ASSERT_TRUE(p.StartPlay(0, 1, false, camera.login));
    const size_t sent = camera.stream->frames().size();
    ASSERT_TRUE(wqtest::waitUntil([&] {
        const auto receiver = p.core()->liveReceiver.lock();
        return receiver && receiver->framesReceived() >= sent;
    }, 20s));
    ASSERT_TRUE(wqtest::waitUntil([&] {
        std::lock_guard<QueueCondition> lock(p.core()->_arrayCondition);
        return IsQueueEmpty(p.core()->pRecordingImageManager.get()) == 1;
    }));
    EXPECT_TRUE(p.StopPlay());
    EXPECT_FALSE(p.IsRecording());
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
    EXPECT_EQ(probe.frames, int64_t(sent));
    EXPECT_EQ(mp4test::decodedFrames(path), int64_t(sent));
    EXPECT_EQ(mp4test::decodeErrors(path), "");
    EXPECT_TRUE(allWorkersGone(p));
}

// A player that goes while it records still finishes the file, and its
// recording worker ends with the others.
TEST(Player, TeardownWhileRecordingFinishesTheFile)
{
    Camera camera;
    auto shown = std::make_unique<ShownPlayer>();
    std::mutex mutex;
    std::optional<RecordingOutcome> outcome;
    ASSERT_TRUE(shown->player->StartRecord(mp4test::tempPath("teardown.mp4"), [&](const RecordingOutcome &o) {
        std::lock_guard<std::mutex> guard(mutex);
        outcome = o;
    }));
    ASSERT_TRUE(shown->player->StartPlay(0, 0, false, camera.login));
    const std::shared_ptr<MediaPlayerCore> core = shown->player->core();
    // The first key frame has been drawn, and the recorder has taken what
    // reached its queue so far.
    ASSERT_TRUE(wqtest::waitUntil([&] { return shown->player->isRenderFresh(); }, 20s));
    ASSERT_TRUE(wqtest::waitUntil([&] {
        std::lock_guard<QueueCondition> lock(core->_arrayCondition);
        return IsQueueEmpty(core->pRecordingImageManager.get()) == 1;
    }));
    shown->player.reset();
    shown.reset();
    EXPECT_TRUE(wqtest::waitUntil([&] { return platform::Dispatch::liveBlocks() == 0; }, 5s));
    std::lock_guard<std::mutex> guard(mutex);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->status, RecordingStatus::Complete);
}

// After the album has saved a copy of a recording, the recording's own file
// goes; a save that failed keeps it.
TEST(Player, AlbumSaveCompletionDeletesOnlyASavedRecording)
{
    const std::string path = mp4test::tempPath("saved.mp4");
    {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mp4");
    }
    EXPECT_FALSE(WQMediaPlayer::videoDidFinishSaving(path, false));
    EXPECT_TRUE(mp4test::fileExists(path));
    EXPECT_TRUE(WQMediaPlayer::videoDidFinishSaving(path, true));
    EXPECT_FALSE(mp4test::fileExists(path));
    EXPECT_FALSE(WQMediaPlayer::videoDidFinishSaving(path, true)) << "nothing left to delete";
    EXPECT_FALSE(WQMediaPlayer::videoDidFinishSaving("", true));
}

// The control requests of the screens reach the camera as control messages
// on the live stream's socket; focus is refused while nothing plays.
TEST(Player, ControlRequestsReachTheCamera)
{
    Camera camera;
    ShownPlayer shown;
    WQMediaPlayer &p = *shown.player;
    EXPECT_FALSE(p.focusIn(2)) << "not playing";
    ASSERT_TRUE(p.StartPlay(0, 0, false, camera.login));
    const auto count = [&](int32_t code) {
        const auto m = camera.stream->controlMessages();
        return std::count_if(m.begin(), m.end(), [&](const sim::Bytes &b) {
            return b.size() == 16 && int32_t(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24) == code;
        });
    };
    ASSERT_TRUE(wqtest::waitUntil([&] { return count(8449) >= 1; }, 10s)) << "the stream started";
    p.SetPTZActionLeft(false, false, true, false, 5);
    p.callPTZXLocationID(7);
    p.SetImageOrientation(3);
    EXPECT_TRUE(p.focusOut(4));
    ASSERT_TRUE(wqtest::waitUntil([&] { return count(170) + count(171) + count(190) + count(175) >= 4; }, 10s));
    for (const sim::Bytes &b : camera.stream->controlMessages()) {
        const int32_t code = int32_t(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24);
        SCOPED_TRACE(code);
        if (code == 170) {
            EXPECT_EQ(b[10] | b[11] << 8, 1003) << "up";
        }
        if (code == 171) {
            EXPECT_EQ(b[8] | b[9] << 8, 7) << "preset number";
        }
        if (code == 190) {
            EXPECT_EQ(b[4] | b[5] << 8, 3) << "orientation";
        }
        if (code == 175) {
            EXPECT_EQ(b[4] | b[5] << 8, 1001) << "focus out";
        }
    }
    p.StopPlay();
    EXPECT_TRUE(allWorkersGone(p));
}

// The privilege flags set on the player decide whether a restarted link
// brings a talk-back worker; the next start takes them from its login again.
TEST(Player, PrivilegesSetOnThePlayerHoldUntilTheNextStart)
{
    Camera camera;
    camera.login->bSpeak_PRI = true;
    ShownPlayer shown;
    WQMediaPlayer &p = *shown.player;
    ASSERT_TRUE(p.StartPlay(0, 0, false, camera.login));
    EXPECT_TRUE(p.privileges().speak);
    p.SetPriValueCTRL(true, false, true, false, false, false);
    EXPECT_EQ(p.privileges(), (WQMediaPlayer::Privileges{true, false, true, false, false, false}));
    // Three video workers, receive, control and talk-back; after the restart
    // the old three stream workers end and only receive and control come
    // back (with talk-back the count never falls below six).
    ASSERT_EQ(p.core()->workersRunning.load(), 6);
    p.restartImageGetter();
    EXPECT_TRUE(wqtest::waitUntil([&] { return p.core()->workersRunning.load() == 5; }, 10s));
    ASSERT_TRUE(p.StartPlay(0, 0, false, camera.login));
    EXPECT_TRUE(p.privileges().speak) << "taken from the login again";
    p.StopPlay();
    EXPECT_TRUE(allWorkersGone(p));
}

// The stream's first picture is handed on, and right after it the view is
// asked for its one layout pass, often before any paint has drawn that
// picture: the pass keeps it, and it is drawn, not lost.
TEST(Player, TheFirstPictureIsShownThroughTheLayoutPass)
{
    // Two pictures only (the pacing worker starts once two wait): the camera
    // holds the third for as long as the test runs.
    sim::StreamPlan plan;
    plan.frameGap = 5ms;
    plan.holdBefore = [](size_t frame) { return frame >= 2; };
    Camera camera(clipFrames(), {plan});
    ShownPlayer shown;
    WQMediaPlayer &p = *shown.player;
    ASSERT_TRUE(p.StartPlay(0, 0, false, camera.login));
    ASSERT_TRUE(wqtest::waitUntil([&] { return p.core()->video->picturesDecoded.load() == 2; }, 20s));
    // Each picture shown, or replaced by the newer one before the main
    // thread took it or before a paint drew it (a busy machine).
    const YUVRenderer &r = *p.renderer();
    auto accounted = [&] {
        return r.picturesUploaded() + r.picturesReplaced() + p.core()->pictureHandOff->picturesReplaced();
    };
    EXPECT_TRUE(wqtest::waitUntil([&] { return accounted() == 2 && !p.core()->video->shouldResizeView.load(); }, 10s))
        << r.picturesUploaded() << " shown, " << r.picturesReplaced() << " + "
        << p.core()->pictureHandOff->picturesReplaced() << " replaced";
    p.StopPlay();
    EXPECT_TRUE(allWorkersGone(p));
}

// The screens zoom through the player.
TEST(Player, PinchZoomsTheRenderer)
{
    ShownPlayer shown;
    WQMediaPlayer &p = *shown.player;
    ASSERT_FLOAT_EQ(p.renderer()->fScale(), 1.0f);
    EXPECT_TRUE(p.scale(2.0));
    EXPECT_NEAR(p.renderer()->fScale(), 0.99, 1e-4);
    EXPECT_TRUE(p.scale(0.5));
    EXPECT_NEAR(p.renderer()->fScale(), 1.0, 1e-4) << "never wider than the whole picture";
}
namespace {

// Resident anonymous memory of this process (RssAnon), in bytes.
int64_t residentAnonBytes()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').front().toLongLong() * 1024;
    return -1;
}

} // namespace

TEST(Player, BusyMainThreadHoldsNoBacklogAndThenDrawsTheNewestPicture)
{
    // A long 640 x 360 stream: the sample clip over and over, its time stamps
    // growing throughout, sent faster than it is drawn.
    sim::Bytes video;
    ASSERT_TRUE(sim::readClip(wqtest::sourceDir() + "/resources/media/sample-stream-640x360.h264", &video));
    const std::vector<sim::StreamFrame> once = sim::h264Frames(video, 25);
    ASSERT_FALSE(once.empty());
    std::vector<sim::StreamFrame> frames;
    while (frames.size() < 3000)
        for (sim::StreamFrame f : once) {
            f.timeStamp = int32_t(frames.size() * 40);
            frames.push_back(std::move(f));
        }
    sim::StreamPlan plan;
    plan.width = 640;
    plan.height = 360;
    plan.frameGap = 30ms;
    Camera camera(frames, {plan});
    ShownPlayer shown;
    WQMediaPlayer &p = *shown.player;
    p.StartPlay(0, 0, false, camera.login);
    // Drawing, and the picture queue full, so that every slot of the ring
    // has been written and is resident before the memory is measured.
    ASSERT_TRUE(wqtest::waitUntil(
        [&] {
            return p.renderer()->picturesUploaded() >= 5
                && GetImageQueueCount(p.core()->pImageManager.get()) >= p.core()->pImageManager->nQueueSize - 1;
        },
        20s));

    // The main thread is busy while 100 more pictures are handed on (4 s at
    // the stream's rate): nothing of the player runs there meanwhile.
    const PictureHandOff &handOff = *p.core()->pictureHandOff;
    const int64_t residentBefore = residentAnonBytes();
    const uint64_t replacedBefore = handOff.picturesReplaced();
    const int32_t drawnBefore = p.renderer()->heldTimeStamp();
    const uint64_t uploadedBefore = p.renderer()->picturesUploaded();
    const auto bound = std::chrono::steady_clock::now() + 60s;
    while (handOff.picturesReplaced() < replacedBefore + 100 && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(10ms);
    const int64_t grown = residentAnonBytes() - residentBefore;
    ASSERT_GE(handOff.picturesReplaced(), replacedBefore + 100);
    EXPECT_EQ(p.renderer()->picturesUploaded(), uploadedBefore) << "the main thread really was busy";
    // A backlog would hold all 100 pictures (34 MB); the other threads' own
    // allocations add about 2 MB under the sanitizers' quarantine.
    EXPECT_LE(grown, 12 * I420PictureBytes(640, 360)) << grown << " bytes more resident";
    EXPECT_LE(handOff.buffersMade(), PictureHandOff::kMaxBuffers);

    // Free again: the next picture drawn is the newest, with no backlog of
    // the 100 before it.
    ASSERT_TRUE(wqtest::waitUntil([&] { return p.renderer()->picturesUploaded() > uploadedBefore; }, 10s));
    EXPECT_GE(p.renderer()->heldTimeStamp(), drawnBefore + 100 * 40);
    p.StopPlay();
    EXPECT_TRUE(allWorkersGone(p));
}
