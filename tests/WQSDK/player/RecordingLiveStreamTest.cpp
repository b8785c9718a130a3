// End to end: the receive worker reads the simulated camera's stream on
// loopback and feeds the recording queue while the recording switch is on;
// the recording worker writes the MP4 file, and ffprobe and ffmpeg read it.
// A recording switched on before the link opens starts with the link's very
// first key frame (the one that also ends the decoder's wait).
#include "WQSDK/player/LiveStreamReceiver.h"
#include "WQSDK/player/StreamRecorder.h"

#include "sim/CameraStream.h"
#include "sim/TcpServer.h"
#include "tests/WQSDK/player/MP4TestTools.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace {

struct PlayerCore {
    FrameQueuePtr frames{InitQueueManager(100)};
    // Room for a whole clip: the camera sends faster than 25 frames a
    // second, and a recording worker starved on a loaded machine let the
    // player's 30 slots fill, when the feed drops up to the next key frame
    // by design (42 of 75 frames once, counted as dropped).
    FrameQueuePtr recording{InitQueueManager(100)};
    QueueCondition framesLock;
    AudioQueuePtr audio{InitAudioQueue(50)};
    QueueCondition audioLock;
    std::shared_ptr<StreamGeneration> generation = std::make_shared<StreamGeneration>();
};

LiveStreamTimings fastTimings()
{
    LiveStreamTimings t;
    t.connectWait = 1000ms;
    t.replyWait = 1000ms;
    t.packetWait = 20ms;
    t.fragmentWait = 20ms;
    t.idleSleep = 2ms;
    t.reconnectFirst = 10ms;
    t.reconnectMax = 40ms;
    return t;
}

} // namespace

TEST(RecordingLiveStream, RecordsTheSimulatedCameraFromItsFirstKeyFrame)
{
    struct Case {
        const char *clip;
        int width, height;
        int32_t headerMode;
    };
    const Case cases[] = {
        {"sample-stream-320x240.h264", 320, 240, 13},
        {"sample-stream-640x360.h264", 640, 360, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clip);
        const std::vector<sim::StreamFrame> frames = mp4test::clipFrames(c.clip);
        sim::StreamPlan plan;
        plan.width = c.width;
        plan.height = c.height;
        plan.headerMode = c.headerMode;
        plan.frameGap = 5ms;
        auto stream = std::make_shared<sim::CameraStream>(frames, std::vector<sim::StreamPlan>{plan});
        sim::TcpServer server(sim::CameraStream::handler(stream), "camera-stream");
        ASSERT_TRUE(server.start("127.0.0.1", 0));

        auto core = std::make_shared<PlayerCore>();
        RecordingTimings rt;
        rt.frameWait = 5ms;
        StreamRecorder recorder({core->recording.get(), &core->framesLock, core, rt});
        std::mutex mutex;
        std::optional<RecordingOutcome> outcome;
        const std::string path = mp4test::tempPath("live.mp4");
        ASSERT_TRUE(recorder.StartRecord(path, [&](const RecordingOutcome &o) {
            std::lock_guard<std::mutex> guard(mutex);
            outcome = o;
        }));

        LiveStreamReceiver::Params params;
        params.login.strIP = std::string("127.0.0.1");
        params.login.nPort = server.port();
        params.login.strUsername = "admin";
        params.login.strPassword = "pw";
        params.queues = {core->frames.get(), core->recording.get(), &core->framesLock, core->audio.get(),
                         &core->audioLock};
        params.generation = core->generation;
        params.startGeneration = 1;
        params.isRecording = [&recorder] { return recorder.IsRecording(); };
        params.timings = fastTimings();
        params.keepAlive = core;
        core->generation->m_isPlaying = true;
        core->generation->m_nDataGettingID = 1;
        auto receiver = std::make_shared<LiveStreamReceiver>(params);
        std::thread worker([receiver] { receiver->run(); });

        EXPECT_TRUE(wqtest::waitUntil([&] { return receiver->framesReceived() >= frames.size(); }, 20s));
        EXPECT_TRUE(wqtest::waitUntil([&] { return IsQueueEmpty(core->recording.get()) == 1; }));
        recorder.StopRecord();
        core->generation->m_nDataGettingID.fetch_add(1);
        worker.join();
        ASSERT_TRUE(wqtest::waitUntil([&] {
            std::lock_guard<std::mutex> guard(mutex);
            return outcome.has_value();
        }, 20s));

        EXPECT_EQ(outcome->status, RecordingStatus::Complete);
        EXPECT_EQ(outcome->framesDropped, 0);
        const mp4test::Probe p = mp4test::probe(path);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.codec, "h264");
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.timeBase, "1/90000");
        EXPECT_EQ(p.frameRate, "25/1");
        EXPECT_EQ(p.frames, 75) << "every frame from the link's first key frame on";
        EXPECT_EQ(p.keyFrames, 2);
        EXPECT_EQ(p.keyIndexes, (std::vector<int>{0, 50}));
        // The frames came faster than 25 a second, and on a loaded machine
        // now and then late: every picture lasts 40 ms all the same.
        EXPECT_EQ(p.durations, std::vector<int64_t>(75, 3600));
        EXPECT_NEAR(p.duration, 3.0, 1e-3);
        EXPECT_EQ(mp4test::decodeErrors(path), "");
        EXPECT_EQ(mp4test::decodedFrames(path), 75);
    }
}

TEST(RecordingLiveStream, AFileCoversTheTimeTheRecordingWasOn)
{
    // The demo camera's stream: the small clip with its sound between the
    // pictures, looped at 25 frames a second. Recording from the link's first
    // key frame for four seconds gives a file of those four seconds (the
    // recording started before the link, so no wait for a key frame).
    sim::Bytes audio;
    ASSERT_TRUE(sim::readClip(wqtest::sourceDir() + "/resources/media/sample-aac.aac", &audio));
    const std::vector<sim::StreamFrame> frames
        = sim::interleave(mp4test::clipFrames("sample-stream-320x240.h264"), sim::adtsFrames(audio));
    sim::StreamPlan plan;
    plan.loop = true;
    plan.frameGap = 40ms;
    auto stream = std::make_shared<sim::CameraStream>(frames, std::vector<sim::StreamPlan> { plan });
    sim::TcpServer server(sim::CameraStream::handler(stream), "camera-stream");
    ASSERT_TRUE(server.start("127.0.0.1", 0));

    auto core = std::make_shared<PlayerCore>();
    StreamRecorder recorder({ core->recording.get(), &core->framesLock, core, RecordingTimings {} });
    std::mutex mutex;
    std::optional<RecordingOutcome> outcome;
    const std::string path = mp4test::tempPath("held.mp4");
    ASSERT_TRUE(recorder.StartRecord(path, [&](const RecordingOutcome &o) {
        std::lock_guard<std::mutex> guard(mutex);
        outcome = o;
    }));

    LiveStreamReceiver::Params params;
    params.login.strIP = std::string("127.0.0.1");
    params.login.nPort = server.port();
    params.login.strUsername = "admin";
    params.login.strPassword = "pw";
    params.queues = { core->frames.get(), core->recording.get(), &core->framesLock, core->audio.get(),
        &core->audioLock };
    params.generation = core->generation;
    params.startGeneration = 1;
    params.isRecording = [&recorder] { return recorder.IsRecording(); };
    params.timings = fastTimings();
    params.keepAlive = core;
    core->generation->m_isPlaying = true;
    core->generation->m_nDataGettingID = 1;
    auto receiver = std::make_shared<LiveStreamReceiver>(params);
    std::thread worker([receiver] { receiver->run(); });

    ASSERT_TRUE(wqtest::waitUntil([&] { return receiver->framesReceived() >= 1; }, 20s));
    const auto first = std::chrono::steady_clock::now();
    const auto held = 4s;
    EXPECT_TRUE(wqtest::waitUntil([&] { return std::chrono::steady_clock::now() - first >= held; }, 20s));
    recorder.StopRecord();
    const double heldSeconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
    core->generation->m_nDataGettingID.fetch_add(1);
    worker.join();
    ASSERT_TRUE(wqtest::waitUntil(
        [&] {
            std::lock_guard<std::mutex> guard(mutex);
            return outcome.has_value();
        },
        20s));

    ASSERT_EQ(outcome->status, RecordingStatus::Complete);
    const mp4test::Probe p = mp4test::probe(path);
    ASSERT_TRUE(p.ok);
    // Within a few pictures of the time held (the first frame may have come
    // a moment before it was counted), and 25 pictures a second.
    EXPECT_NEAR(p.duration, heldSeconds, 0.3);
    EXPECT_NEAR(p.frames, 25 * heldSeconds, 25 * 0.3);
    EXPECT_EQ(mp4test::decodeErrors(path), "");
}
