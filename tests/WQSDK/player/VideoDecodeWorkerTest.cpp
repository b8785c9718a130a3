// The video decode worker: sample clips pushed by the simulated camera through
// the receive worker come out of the picture queue equal to ffmpeg's own
// decode; pictures the queue cannot hold are dropped; the worker sleeps on the
// frame queue's condition, ends on a generation change or an unknown codec,
// and leaves a newer run's decoder alone.
#include "WQSDK/player/LiveStreamReceiver.h"
#include "WQSDK/player/VideoDecodeWorker.h"

#include "sim/CameraStream.h"
#include "sim/TcpServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

namespace {

std::string mediaPath(const std::string &name)
{
    return wqtest::sourceDir() + "/resources/media/" + name;
}

Bytes readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ffmpeg's own decode of a file as raw planar pictures of `pixFmt`.
Bytes referenceDecode(const std::string &input, const std::string &pixFmt, const std::string &tag)
{
    const std::string out = wqtest::tempHome() + "/worker-ref-" + tag + ".raw";
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + input
                            + "' -f rawvideo -pix_fmt " + pixFmt + " '" + out + "'";
    if (std::system(cmd.c_str()) != 0)
        return {};
    return readFile(out);
}

double psnr(const uint8_t *a, const uint8_t *b, size_t n)
{
    double se = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = double(a[i]) - double(b[i]);
        se += d * d;
    }
    if (se == 0)
        return INFINITY;
    return 10 * std::log10(255.0 * 255.0 / (se / double(n)));
}

struct Picture {
    int32_t timeStamp = 0;
    int32_t rate = 0;
    ImageSize size;
    Bytes bytes;     // a copied picture, packed I420
    LentPlanes lent; // or the decoder's own planes, held as the renderer holds them

    // The picture packed I420, read from the lent planes as they are now.
    Bytes packed() const
    {
        if (!lent)
            return bytes;
        Bytes out(size_t(I420PictureBytes(size.width, size.height)));
        packLentPicture(lent, size.width, size.height, out.data());
        return out;
    }
};

// The player's video share: frame and picture queues with their locks, the
// decoder slot and the video generation, and a decode worker on a thread.
class DecodeRig {
public:
    // A frame queue that holds a whole clip, so that a slow (sanitised, busy)
    // machine loses no frame before the worker takes it.
    explicit DecodeRig(int32_t frameSlots = 40, int32_t pictureSlots = 20)
        : framesQ(InitQueueManager(frameSlots)), picturesQ(InitImageQueue(pictureSlots))
    {
        generation->m_nPlayVideoID = 1;
    }
    ~DecodeRig()
    {
        stop();
        stopConsumer();
        ImageQueueReleaseBuffer(nullptr, taken);
    }

    // Takes pictures as the pacing worker would: woken by the decode
    // worker's broadcast after every put.
    void startConsumer()
    {
        consumer = std::thread([this] {
            std::vector<Picture> batch;
            while (!consumerStop) {
                {
                    std::unique_lock<QueueCondition> held(picturesLock);
                    picturesLock.waitFor(held, 50ms, [this] {
                        return consumerStop || GetImageQueueCount(picturesQ.get()) > 0;
                    });
                }
                drain(batch);
                std::lock_guard<std::mutex> lock(consumedMutex);
                for (Picture &p : batch)
                    consumed.push_back(std::move(p));
                batch.clear();
            }
        });
    }
    void stopConsumer()
    {
        consumerStop = true;
        picturesLock.broadcast();
        if (consumer.joinable())
            consumer.join();
    }
    size_t consumedCount()
    {
        std::lock_guard<std::mutex> lock(consumedMutex);
        return consumed.size();
    }

    std::shared_ptr<VideoDecodeWorker> start(int32_t gen = 1, std::chrono::milliseconds frameWait = 100ms)
    {
        VideoDecodeWorker::Params p;
        p.queues = {framesQ.get(), &framesLock, picturesQ.get(), &picturesLock};
        p.decoder = decoder;
        p.generation = generation;
        p.startGeneration = gen;
        p.frameWait = frameWait;
        auto worker = std::make_shared<VideoDecodeWorker>(p);
        auto done = std::make_shared<std::atomic<bool>>(false);
        finished.push_back(done);
        threads.emplace_back([worker, done] {
            worker->run();
            *done = true;
        });
        return worker;
    }

    // Moves the generation on and wakes the workers, as the player does.
    void nextGeneration()
    {
        generation->m_nPlayVideoID.fetch_add(1);
        framesLock.broadcast();
        picturesLock.broadcast();
    }

    void stop()
    {
        if (threads.empty())
            return;
        nextGeneration();
        for (auto &t : threads)
            t.join();
        threads.clear();
    }

    bool workerEnded(size_t i) const { return finished.at(i)->load(); }

    void putFrame(const Bytes &frame, int32_t type, int32_t timeStamp, int32_t width, int32_t height)
    {
        {
            std::lock_guard<QueueCondition> held(framesLock);
            SetQueueManagerParam(framesQ.get(), width, height);
            ASSERT_EQ(PutFrameToQueue(framesQ.get(), frame.data(), int32_t(frame.size()), timeStamp, 25, type, 0), 2);
        }
        framesLock.broadcast();
    }

    // Takes every queued picture as the pacing worker does: a lent one is
    // held as it lies, a copied one by exchanging buffers with its slot.
    void drain(std::vector<Picture> &out)
    {
        std::lock_guard<QueueCondition> held(picturesLock);
        int32_t triple[3];
        for (;;) {
            Picture p;
            const int32_t n = TakeImageFromQueue(picturesQ.get(), &taken, triple, &p.size, nullptr, nullptr, &p.lent);
            if (n <= 0)
                break;
            if (!p.lent)
                p.bytes.assign(taken, taken + n);
            p.rate = triple[0];
            p.timeStamp = triple[1];
            out.push_back(std::move(p));
        }
    }

    FrameQueuePtr framesQ;
    ImageQueuePtr picturesQ;
    QueueCondition framesLock, picturesLock;
    std::shared_ptr<VideoDecoderSlot> decoder = std::make_shared<VideoDecoderSlot>();
    std::shared_ptr<VideoGeneration> generation = std::make_shared<VideoGeneration>();
    std::vector<std::thread> threads;
    std::vector<std::shared_ptr<std::atomic<bool>>> finished;
    uint8_t *taken = nullptr; // the buffer drain() exchanges with a slot's; guarded by picturesLock
    std::thread consumer;
    std::atomic<bool> consumerStop{false};
    std::mutex consumedMutex;
    std::vector<Picture> consumed; // guarded by consumedMutex
};

LiveStreamTimings fastTimings()
{
    LiveStreamTimings t;
    t.connectWait = 1000ms;
    t.replyWait = 1000ms;
    t.packetWait = 20ms;
    t.fragmentWait = 20ms;
    t.reconnectFirst = 10ms;
    t.reconnectMax = 40ms;
    return t;
}

Bytes makeJpeg(int w, int h, const char *tag)
{
    const std::string path = wqtest::tempHome() + "/" + tag + ".jpg";
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=s="
                            + std::to_string(w) + "x" + std::to_string(h)
                            + " -frames:v 1 -c:v mjpeg -pix_fmt yuvj420p '" + path + "'";
    if (std::system(cmd.c_str()) != 0)
        return {};
    return readFile(path);
}

} // namespace

TEST(VideoDecodeWorker, CameraClipsDecodeLikeFfmpeg)
{
    enum class Kind { H264, MPEG4, MJPEG };
    struct Case {
        const char *file;
        Kind kind;
        int32_t rate;
        int w, h;                  // the clip's own size
        int replyW, replyH;        // what the stream login reply claims
        const char *referenceFormat; // JPEG pictures are full range
    };
    const Case cases[] = {
        {"sample-stream-320x240.h264", Kind::H264, 25, 320, 240, 320, 240, "yuv420p"},
        {"sample-stream-640x360.h264", Kind::H264, 25, 640, 360, 640, 360, "yuv420p"},
        {"sample-h264.h264", Kind::H264, 25, 320, 240, 1920, 1080, "yuv420p"},
        {"sample-h264.h264", Kind::H264, 25, 320, 240, 16384, 16384, "yuv420p"}, // no size the decoder takes
        {"sample-mpeg4.m4v", Kind::MPEG4, 25, 320, 240, 320, 240, "yuv420p"},
        {"sample-stream.mjpeg", Kind::MJPEG, 5, 320, 240, 320, 240, "yuvj420p"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        sim::Bytes clip;
        ASSERT_TRUE(sim::readClip(mediaPath(c.file), &clip));
        std::vector<sim::StreamFrame> frames = c.kind == Kind::H264    ? sim::h264Frames(clip, c.rate)
                                               : c.kind == Kind::MPEG4 ? sim::mpeg4Frames(clip, c.rate)
                                                                       : sim::mjpegFrames(clip, c.rate);
        ASSERT_FALSE(frames.empty());
        const Bytes reference = referenceDecode(mediaPath(c.file), c.referenceFormat, c.file);
        const size_t pictureBytes = size_t(I420PictureBytes(c.w, c.h));
        ASSERT_EQ(reference.size(), frames.size() * pictureBytes) << "ffmpeg gives one picture per frame";
        std::map<int32_t, size_t> indexOf;
        for (size_t i = 0; i < frames.size(); ++i)
            indexOf[frames[i].timeStamp] = i;

        sim::StreamPlan plan;
        plan.width = c.replyW;
        plan.height = c.replyH;
        plan.frameGap = 5ms;
        auto stream = std::make_shared<sim::CameraStream>(frames, std::vector<sim::StreamPlan>{plan});
        sim::TcpServer server(sim::CameraStream::handler(stream), "camera-stream");
        ASSERT_TRUE(server.start("127.0.0.1", 0));

        // Room for the whole clip in both queues: a full picture queue drops
        // pictures by design, and how fast the consumer drains it depends on
        // the machine's load, not on the code under test.
        DecodeRig rig(int32_t(frames.size()) + 2, int32_t(frames.size()) + 2);
        FrameQueuePtr recordingQ(InitQueueManager(4));
        AudioQueuePtr audioQ(InitAudioQueue(8));
        QueueCondition audioLock;
        auto streamGeneration = std::make_shared<StreamGeneration>();
        streamGeneration->m_isPlaying = true;
        streamGeneration->m_nDataGettingID = 1;
        LiveStreamReceiver::Params rp;
        rp.login.strIP = std::string("127.0.0.1");
        rp.login.nPort = server.port();
        rp.login.strUsername = "admin";
        rp.login.strPassword = "pw";
        rp.queues = {rig.framesQ.get(), recordingQ.get(), &rig.framesLock, audioQ.get(), &audioLock};
        rp.generation = streamGeneration;
        rp.startGeneration = 1;
        rp.timings = fastTimings();
        auto receiver = std::make_shared<LiveStreamReceiver>(rp);
        std::thread receiving([receiver] { receiver->run(); });
        auto worker = rig.start();
        rig.startConsumer();

        const bool all = wqtest::waitUntil([&] { return rig.consumedCount() >= frames.size(); }, 30s);
        streamGeneration->m_nDataGettingID.fetch_add(1);
        receiving.join();
        rig.stop();
        rig.stopConsumer();
        EXPECT_TRUE(all) << rig.consumedCount() << " of " << frames.size() << " pictures";
        // Later links send the clip again; the first link's pictures are checked.
        std::vector<Picture> got = std::move(rig.consumed);
        got.resize(std::min(got.size(), frames.size()));
        EXPECT_EQ(worker->picturesRefused(), 0u);
        EXPECT_EQ(worker->decodeFailures(), 0u);

        // Every picture was held until now, as queued and drawn pictures
        // are: read only now, it still shows what was decoded, so the
        // decoder wrote into no picture it had handed on.
        size_t exact = 0;
        for (size_t k = 0; k < got.size(); ++k) {
            const Picture &p = got[k];
            SCOPED_TRACE(p.timeStamp);
            ASSERT_EQ(indexOf.count(p.timeStamp), 1u);
            const size_t i = indexOf[p.timeStamp];
            EXPECT_EQ(i, k) << "pictures in order, none lost";
            EXPECT_EQ(p.rate, c.rate);
            EXPECT_TRUE(p.lent) << "4:2:0 pictures are decoded in place, not copied";
            // The decoded size, not the login reply's.
            EXPECT_EQ(p.size.width, c.w);
            EXPECT_EQ(p.size.height, c.h);
            const Bytes bytes = p.packed();
            ASSERT_EQ(bytes.size(), pictureBytes);
            const uint8_t *ref = reference.data() + i * pictureBytes;
            if (std::equal(bytes.begin(), bytes.end(), ref))
                ++exact;
            else
                EXPECT_GT(psnr(bytes.data(), ref, pictureBytes), 50.0);
        }
        std::printf("%s: %zu of %zu pictures byte-exact\n", c.file, exact, got.size());

        // With the run ended, the queue emptied as a stop empties it, and the
        // pictures let go of, every block the decoder had is back and freed:
        // none leaked, none kept.
        got.clear();
        std::lock_guard<QueueCondition> held(rig.picturesLock);
        ResetImageQueue(rig.picturesQ.get());
        EXPECT_EQ(ImageQueueMemory(rig.picturesQ.get())->lentCount(), 0);
        EXPECT_EQ(ImageQueueBuffersHeld(rig.picturesQ.get()), 0);
    }
}

TEST(VideoDecodeWorker, DropsPicturesThePictureQueueCannotHold)
{
    const Bytes large = makeJpeg(2048, 1536, "large");
    const Bytes small = makeJpeg(320, 240, "small");
    ASSERT_FALSE(large.empty());
    ASSERT_FALSE(small.empty());

    DecodeRig rig;
    auto worker = rig.start();
    rig.putFrame(large, FRAME_TYPE_MJPEG, 0, 2048, 1536);
    rig.putFrame(small, FRAME_TYPE_MJPEG, 40, 2048, 1536);
    ASSERT_TRUE(wqtest::waitUntil([&] { return worker->framesTaken() == 2 && worker->picturesQueued() == 1; }));
    EXPECT_EQ(worker->picturesRefused(), 1u) << "2048 x 1536 decodes to 4,718,592 bytes, above a 3 MiB slot";
    EXPECT_EQ(worker->decodeFailures(), 0u);

    std::vector<Picture> got;
    rig.drain(got);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].timeStamp, 40);
    EXPECT_EQ(got[0].size.width, 320);
    EXPECT_EQ(got[0].size.height, 240);
    EXPECT_EQ(got[0].packed().size(), size_t(I420PictureBytes(320, 240)));
    std::lock_guard<QueueCondition> held(rig.picturesLock);
    EXPECT_EQ(rig.picturesQ->nWidth, 2048) << "the stream's size from the frame queue";
    EXPECT_EQ(rig.picturesQ->nHeight, 1536);
}

TEST(VideoDecodeWorker, SleepsOnTheFrameQueueUntilWokenOrStopped)
{
    const Bytes jpeg = readFile(mediaPath("sample-mjpeg-420.jpg"));
    ASSERT_FALSE(jpeg.empty());
    DecodeRig rig;
    // A bound far beyond the test's patience: only the broadcasts can wake it.
    auto worker = rig.start(1, std::chrono::hours(1));
    rig.putFrame(jpeg, FRAME_TYPE_MJPEG, 0, 320, 240);
    ASSERT_TRUE(wqtest::waitUntil([&] { return worker->picturesQueued() == 1; }));
    EXPECT_TRUE(worker->decoderMade());
    rig.putFrame(jpeg, FRAME_TYPE_MJPEG, 40, 320, 240);
    ASSERT_TRUE(wqtest::waitUntil([&] { return worker->picturesQueued() == 2; }));
    {
        std::lock_guard<QueueCondition> held(rig.decoder->lock);
        EXPECT_TRUE(rig.decoder->videoDecoder);
    }
    rig.nextGeneration();
    ASSERT_TRUE(wqtest::waitUntil([&] { return rig.workerEnded(0); }));
    std::lock_guard<QueueCondition> held(rig.decoder->lock);
    EXPECT_FALSE(rig.decoder->videoDecoder) << "the run releases its decoder";
}

TEST(VideoDecodeWorker, EndsBeforeAnyFrameOrOnAnUnknownCodec)
{
    struct Case {
        const char *name;
        int32_t frameType; // -1: no frame at all
    };
    const Case cases[] = {{"no frame, generation moves on", -1}, {"frame type no decoder knows", 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DecodeRig rig;
        auto worker = rig.start(1, std::chrono::hours(1));
        if (c.frameType < 0)
            rig.nextGeneration();
        else
            rig.putFrame(Bytes(100, 0x11), c.frameType, 0, 320, 240);
        ASSERT_TRUE(wqtest::waitUntil([&] { return rig.workerEnded(0); }));
        EXPECT_FALSE(worker->decoderMade());
        std::lock_guard<QueueCondition> held(rig.decoder->lock);
        EXPECT_FALSE(rig.decoder->videoDecoder);
    }
}

TEST(VideoDecodeWorker, ARunWhoseDecoderWasReplacedEndsAndLeavesTheNewOne)
{
    const Bytes jpeg = readFile(mediaPath("sample-mjpeg-420.jpg"));
    ASSERT_FALSE(jpeg.empty());
    DecodeRig rig;
    auto first = rig.start(1);
    rig.putFrame(jpeg, FRAME_TYPE_MJPEG, 0, 320, 240);
    ASSERT_TRUE(wqtest::waitUntil([&] { return first->picturesQueued() == 1; }));

    // A second run (as after a restart whose generation change the first has
    // not yet seen) makes its own decoder; the first must not use or release it.
    auto second = rig.start(1);
    int32_t stamp = 40;
    ASSERT_TRUE(wqtest::waitUntil([&] {
        if (IsQueueEmpty(rig.framesQ.get()))
            rig.putFrame(jpeg, FRAME_TYPE_MJPEG, stamp += 40, 320, 240);
        std::vector<Picture> drop;
        rig.drain(drop);
        return rig.workerEnded(0) && second->picturesQueued() >= 1;
    }));
    EXPECT_FALSE(rig.workerEnded(1));
    {
        std::lock_guard<QueueCondition> held(rig.decoder->lock);
        EXPECT_TRUE(rig.decoder->videoDecoder) << "the first run's end leaves the second run's decoder";
    }
    // The second run goes on decoding with it.
    const int32_t last = stamp + 40;
    rig.putFrame(jpeg, FRAME_TYPE_MJPEG, last, 320, 240);
    std::vector<Picture> got;
    EXPECT_TRUE(wqtest::waitUntil([&] {
        rig.drain(got);
        return !got.empty() && got.back().timeStamp == last;
    }));
}

TEST(VideoDecodeWorker, NoPictureOfAnEndedStreamLandsInTheEmptiedQueue)
{
    // A start moves the generation on and then empties the queues: a picture
    // the old worker was decoding meanwhile must not arrive after that. The
    // moment of the start is varied so that it falls inside a decode often.
    Bytes clip = readFile(mediaPath("sample-stream-320x240.h264"));
    const auto frames = sim::h264Frames(clip, 25);
    ASSERT_GE(frames.size(), 40u);
    int stale = 0;
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        DecodeRig rig;
        for (size_t i = 0; i < 39; ++i)
            rig.putFrame(frames[i].payload, frames[i].type, frames[i].timeStamp, 320, 240);
        auto worker = rig.start();
        ASSERT_TRUE(wqtest::waitUntil([&] { return worker->framesTaken() >= 3; }));
        std::this_thread::sleep_for(std::chrono::microseconds(trial * 75)); // the start's moment
        rig.nextGeneration();
        {
            std::lock_guard<QueueCondition> held(rig.framesLock);
            ResetQueueManager(rig.framesQ.get());
        }
        {
            std::lock_guard<QueueCondition> held(rig.picturesLock);
            ResetImageQueue(rig.picturesQ.get());
        }
        rig.stop();
        std::lock_guard<QueueCondition> held(rig.picturesLock);
        stale += GetImageQueueCount(rig.picturesQ.get()) > 0;
    }
    EXPECT_EQ(stale, 0) << "starts that found a picture of the ended stream";
}

TEST(VideoDecodeWorker, PicturesKeepTheirFramesArrivalAndAnEndedRunKeepsNoSpareMemory)
{
    const Bytes small = makeJpeg(320, 240, "arrival");
    ASSERT_FALSE(small.empty());
    DecodeRig rig;
    auto worker = rig.start();
    bool waiting = false;
    for (int i = 0; i < 3; ++i) {
        {
            std::lock_guard<QueueCondition> held(rig.framesLock);
            SetQueueManagerParam(rig.framesQ.get(), 320, 240);
            ASSERT_EQ(PutLiveVideoFrame(rig.framesQ.get(), waiting, small.data(), int32_t(small.size()), i * 40, 25,
                                        FRAME_TYPE_MJPEG, 0, 1000.0 + i),
                      2);
        }
        rig.framesLock.broadcast();
    }
    ASSERT_TRUE(wqtest::waitUntil([&] { return worker->picturesQueued() == 3; }));
    uint8_t *mine = nullptr;
    {
        std::lock_guard<QueueCondition> held(rig.picturesLock);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            int32_t triple[3];
            double arrived = 0;
            ASSERT_EQ(TakeImageFromQueue(rig.picturesQ.get(), &mine, triple, nullptr, nullptr, &arrived),
                      int32_t(I420PictureBytes(320, 240)));
            EXPECT_EQ(triple[1], i * 40);
            EXPECT_EQ(arrived, 1000.0 + i) << "the picture carries when its frame's bytes came";
            ImageQueueReleaseBuffer(rig.picturesQ.get(), mine); // as a consumer's buffer coming back
            mine = nullptr;
        }
        EXPECT_GT(ImageQueueBuffersHeld(rig.picturesQ.get()), 0) << "spares kept while the stream runs";
    }
    rig.stop();
    std::lock_guard<QueueCondition> held(rig.picturesLock);
    EXPECT_EQ(ImageQueueBuffersHeld(rig.picturesQ.get()), 0) << "the ended run gave its buffer and the spares back";
}
