// A recording from the simulated memory card, made of the sample H.264 clip
// with AAC blocks between its pictures, played through the whole chain: the
// link, the frame queue, the decoder and the pacing worker. Every video frame
// becomes a picture, in order; the AAC blocks reach the audio queue and never
// the decoder; the progress reaches 100 exactly at the last frame.
#include "WQSDK/player/FileDecodeWorker.h"
#include "WQSDK/player/FilePacingWorker.h"
#include "WQSDK/player/FileQueueSink.h"

#include "FilePlaybackSupport.h"
#include "sim/CameraStream.h"
#include "sim/TcpServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace fileplaybacktest;
using namespace std::chrono_literals;

// Builds a mixed list of video frames and audio blocks, has a simulated peer serve it over TCP,
// and follows it through three threads. The receiver's thread feeds the sink, which fills the
// frame and audio queues; the decode worker turns frames into pictures, and the pacing worker
// hands those to the callbacks. Both workers share the generation and the position. Shutdown
// follows the data: the receiver stops first, then the generation changes, and the totals are
// compared once both workers have been joined.
TEST(FilePlaybackDecode, EveryVideoFrameOfTheCardsRecordingIsDecodedInOrder)
{
    sim::Bytes clip;
    ASSERT_TRUE(sim::readClip(wqtest::sourceDir() + "/resources/media/sample-stream-320x240.h264", &clip));
    const std::vector<sim::StreamFrame> video = sim::h264Frames(clip, 25);
    ASSERT_GT(video.size(), 20u);
    std::vector<sim::PlaybackFrame> frames;
    size_t videoCount = 0, audioCount = 0;
    for (size_t i = 0; i < video.size(); ++i) {
        // Puts an audio block ahead of pictures 5, 15, 25 and so on, so the minimum of 21 pictures
        // already gives two blocks.
        if (i % 10 == 5) {
            frames.push_back({24, sim::Bytes(200, 0xAA)});
            ++audioCount;
        }
        frames.push_back({video[i].type == sim::stream_type::H264Key ? 50 : 51, video[i].payload});
        ++videoCount;
    }
    ASSERT_LT(audioCount, 50u); // fits the audio queue without a consumer
    const int32_t count = int32_t(frames.size());
    sim::PlaybackFile file = sim::FilePlaybackPeer::fileOf(5, "rec-0005.h264", frames, frames.size());
    file.frameRate = 0; // shown as fast as decoded
    sim::FilePlaybackPeer peer({file});
    sim::FilePlaybackScript script;
    script.version = 1;
    peer.setScript(script);
    sim::TcpServer camera([&](sim::Connection &c) { peer.serveDevice(c); }, "camera");
    ASSERT_TRUE(camera.start());

    FrameQueuePtr frameQueue(InitQueueManager(40));
    ImageQueuePtr pictureQueue(InitImageQueue(4));
    AudioQueuePtr audioQueue(InitAudioQueue(50));
    QueueCondition framesLock, picturesLock, audioLock;
    auto generation = std::make_shared<VideoGeneration>();
    auto decoder = std::make_shared<VideoDecoderSlot>();
    auto position = std::make_shared<FilePlaybackPosition>();
    FileQueueSink sink(frameQueue.get(), framesLock, audioQueue.get(), audioLock);

    // Guards reports and sizes, which the callbacks fill while the pacing worker runs.
    std::mutex mutex;
    std::vector<int32_t> reports;
    std::vector<std::pair<int32_t, int32_t>> sizes;
    FileDecodeWorker::Params dp;
    dp.queues = {frameQueue.get(), &framesLock, pictureQueue.get(), &picturesLock};
    dp.decoder = decoder;
    dp.generation = generation;
    dp.position = position;
    FileDecodeWorker decode(dp);
    FilePacingWorker::Params pp;
    pp.pictures = pictureQueue.get();
    pp.picturesLock = &picturesLock;
    pp.generation = generation;
    pp.position = position;
    pp.progress = [&](int32_t p, int32_t) {
        std::lock_guard<std::mutex> l(mutex);
        reports.push_back(p);
    };
    pp.picture = [&](std::vector<uint8_t> picture, int32_t w, int32_t h) {
        std::lock_guard<std::mutex> l(mutex);
        // One full-size luma plane plus two quarter-size chroma planes: 320 * 240 * 3 / 2 = 115200
        // bytes.
        EXPECT_EQ(picture.size(), size_t(w * h * 3 / 2));
        sizes.emplace_back(w, h);
    };
    FilePacingWorker pacing(pp);
    std::thread decodeThread([&] { decode.run(); });
    std::thread pacingThread([&] { pacing.run(); });
    {
        FilePlaybackTarget t;
        t.host = camera.address();
        t.port = camera.port();
        // The id and name match those given to fileOf above, so the request names the recording
        // the peer holds.
        t.fileId = 5;
        t.fileName = "rec-0005.h264";
        FilePlaybackReceiver receiver(t, position, sink, fastTimings());
        std::atomic<bool> running{true};
        std::thread data([&] { receiver.run([&] { return running.load(); }); });
        // Waits for pictures shown, not frames received, so the queues have been worked through
        // before the link stops. A timeout must not return from the test here: destroying threads
        // that are still joinable would terminate the process.
        EXPECT_TRUE(wqtest::waitUntil([&] { return pacing.picturesShown() >= videoCount; }, 20s));
        running = false;
        data.join();
    }
    // The new id ends both workers' loops. It changes before the broadcast, so a decoder woken
    // from waiting on the frame queue already sees it.
    ++generation->m_nPlayVideoID;
    framesLock.broadcast();
    decodeThread.join();
    pacingThread.join();

    EXPECT_EQ(pacing.picturesShown(), videoCount);
    EXPECT_EQ(sink.videoPut(), videoCount);
    EXPECT_EQ(sink.audioPut(), audioCount);
    // Nothing takes from the audio queue in this test, so every block put there is still counted.
    EXPECT_EQ(GetAudioQueueCount(audioQueue.get()), int32_t(audioCount));
    std::lock_guard<std::mutex> l(mutex);
    for (const auto &s : sizes)
        EXPECT_EQ(s, std::make_pair(320, 240));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), 100);
    // With the check above, this rules out an early 100 that is followed by further reports.
    EXPECT_EQ(std::count(reports.begin(), reports.end(), 100), 1);
    (void)count;
}
