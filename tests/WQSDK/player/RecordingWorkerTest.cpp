// The recording switch and its worker against a recording queue fed as the
// receive worker feeds it: files start at the first key frame with its frame
// rate, a stop mid-GOP still gives a complete file, the finish report comes
// only once the file is playable, a second start is refused, a stop and an
// immediate start give two files, and recordings without a key frame or
// without a usable path leave nothing behind.
#include "WQSDK/player/StreamRecorder.h"

#include "tests/WQSDK/player/MP4TestTools.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

using namespace std::chrono_literals;
using sim::StreamFrame;

namespace {

// What the player owns for recording: the queue, its lock and the switch.
struct PlayerCore {
    FrameQueuePtr queue{InitQueueManager(30)};
    QueueCondition lock;
};

class RecordingRig {
public:
    RecordingRig()
    {
        RecordingTimings t;
        t.frameWait = 5ms;
        recorder = std::make_unique<StreamRecorder>(StreamRecorder::Setup{core->queue.get(), &core->lock, core, t});
        std::lock_guard<QueueCondition> held(core->lock);
        SetQueueManagerParam(core->queue.get(), 320, 240);
    }

    // The finish report, with ffprobe's view of the file taken inside the
    // report: what a caller that saves the file at that moment would get.
    RecordingFinished collect()
    {
        return [this](const RecordingOutcome &o) {
            const mp4test::Probe p = o.status == RecordingStatus::Complete ? mp4test::probe(o.path) : mp4test::Probe{};
            std::lock_guard<std::mutex> guard(mutex);
            outcomes.push_back(o);
            probesAtReport.push_back(p);
        };
    }

    // Puts one frame as the receive worker does, waiting for room; with an
    // arrival time (microseconds) in the queue's 64-bit extra value, which
    // the file must not follow.
    void put(const StreamFrame &f, int64_t arrived = 0)
    {
        ASSERT_TRUE(wqtest::waitUntil([&] {
            int32_t r;
            {
                std::lock_guard<QueueCondition> held(core->lock);
                r = arrived > 0 ? PutFrameToQueueEx(core->queue.get(), f.payload.data(),
                        int32_t(f.payload.size()), f.timeStamp, f.frameRate, f.type, 0, arrived)
                                : PutFrameToQueue(core->queue.get(), f.payload.data(),
                                    int32_t(f.payload.size()), f.timeStamp, f.frameRate, f.type, 0);
            }
            core->lock.broadcast();
            return r == 2;
        }));
    }
    void putAll(const std::vector<StreamFrame> &frames)
    {
        for (const StreamFrame &f : frames)
            put(f);
        // Every frame taken: the worker writes a frame it took before it
        // looks at its generation again.
        ASSERT_TRUE(wqtest::waitUntil([&] { return IsQueueEmpty(core->queue.get()) == 1; }));
    }

    size_t reports()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return outcomes.size();
    }
    bool waitReports(size_t n) { return wqtest::waitUntil([&] { return reports() >= n; }, 20s); }

    std::shared_ptr<PlayerCore> core = std::make_shared<PlayerCore>();
    std::unique_ptr<StreamRecorder> recorder;
    std::mutex mutex;
    std::vector<RecordingOutcome> outcomes;      // guarded by mutex
    std::vector<mp4test::Probe> probesAtReport;  // guarded by mutex
};

std::vector<StreamFrame> slice(const std::vector<StreamFrame> &v, size_t from, size_t to)
{
    return {v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(to)};
}

} // namespace

TEST(Recording, StartsAtTheFirstKeyFrameWithItsFrameRate)
{
    // Frames 25 to 74 of a clip at 10 frames a second: 25 P pictures, then
    // the key frame at 50 opens the file.
    const std::vector<StreamFrame> frames = mp4test::clipFrames("sample-stream-320x240.h264", 10);
    RecordingRig rig;
    const std::string path = mp4test::tempPath("late.mp4");
    ASSERT_TRUE(rig.recorder->StartRecord(path, rig.collect()));
    EXPECT_TRUE(rig.recorder->IsRecording());
    EXPECT_EQ(rig.recorder->strMP4FilePath(), path);
    rig.putAll(slice(frames, 25, 75));
    EXPECT_TRUE(rig.recorder->StopRecord());
    EXPECT_FALSE(rig.recorder->IsRecording());
    ASSERT_TRUE(rig.waitReports(1));

    const RecordingOutcome &o = rig.outcomes[0];
    EXPECT_EQ(o.status, RecordingStatus::Complete);
    EXPECT_EQ(o.samples, 25);
    EXPECT_EQ(o.syncSamples, 1);
    EXPECT_EQ(o.framesDropped, 25);
    const mp4test::Probe &p = rig.probesAtReport[0];
    ASSERT_TRUE(p.ok) << "the file was complete when the report came";
    EXPECT_EQ(p.codec, "h264");
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 240);
    EXPECT_EQ(p.timeBase, "1/90000");
    EXPECT_EQ(p.frames, 25);
    EXPECT_EQ(p.keyFrames, 1);
    EXPECT_EQ(p.durations.front(), 9000) << "10 frames a second";
    EXPECT_EQ(mp4test::decodeErrors(path), "");
}

TEST(Recording, FramesTheFeedLostUpToTheNextKeyFrameCountAsDropped)
{
    // The feed found the queue full at frame 20 and went on at the key frame
    // at 50 (as the stream's dispatcher does): the file holds the rest and
    // decodes, and the report counts the 30 frames it lacks.
    const std::vector<StreamFrame> frames = mp4test::clipFrames("sample-stream-320x240.h264", 10);
    RecordingRig rig;
    const std::string path = mp4test::tempPath("lost.mp4");
    ASSERT_TRUE(rig.recorder->StartRecord(path, rig.collect()));
    rig.putAll(slice(frames, 0, 20));
    {
        std::lock_guard<QueueCondition> held(rig.core->lock);
        for (int i = 20; i < 50; ++i)
            CountDroppedFrame(rig.core->queue.get());
    }
    rig.putAll(slice(frames, 50, 75));
    rig.recorder->StopRecord();
    ASSERT_TRUE(rig.waitReports(1));
    const RecordingOutcome &o = rig.outcomes[0];
    EXPECT_EQ(o.status, RecordingStatus::Complete);
    EXPECT_EQ(o.samples, 45);
    EXPECT_EQ(o.syncSamples, 2);
    EXPECT_EQ(o.framesDropped, 30);
    EXPECT_EQ(mp4test::decodeErrors(path), "");
}

TEST(Recording, EveryPictureLastsOneStepOfTheFrameRate)
{
    // 50 frames of a stream that says 25 frames a second, stamped with the
    // times they came: whenever that was, each picture lasts 3600 ticks
    // (40 ms) and the file 2 s. A picture that came late does not stand
    // still for two steps.
    struct Case {
        const char *what;
        int64_t gapUs; // between arrivals
        int lateIndex; // this frame came lateUs after its time (-1 none)
        int64_t lateUs;
    };
    const Case cases[] = {
        { "as it says", 40000, -1, 0 },
        { "one picture 25 ms late", 40000, 10, 25000 },
        { "slower than it says", 100000, -1, 0 },
        { "in a burst", 1000, -1, 0 },
    };
    const std::vector<StreamFrame> frames = mp4test::clipFrames("sample-stream-320x240.h264");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RecordingRig rig;
        const std::string path = mp4test::tempPath("paced.mp4");
        ASSERT_TRUE(rig.recorder->StartRecord(path, rig.collect()));
        for (int i = 0; i < 50; ++i)
            rig.put(frames[size_t(i)], 1000000 + i * c.gapUs + (i == c.lateIndex ? c.lateUs : 0));
        ASSERT_TRUE(wqtest::waitUntil([&] { return IsQueueEmpty(rig.core->queue.get()) == 1; }));
        rig.recorder->StopRecord();
        ASSERT_TRUE(rig.waitReports(1));
        ASSERT_EQ(rig.outcomes[0].status, RecordingStatus::Complete);
        const mp4test::Probe &p = rig.probesAtReport[0];
        EXPECT_EQ(p.frames, 50);
        EXPECT_EQ(p.durations, std::vector<int64_t>(50, 3600));
        EXPECT_NEAR(p.duration, 50 * 0.04, 1e-3);
        EXPECT_EQ(mp4test::decodeErrors(path), "");
    }
}

TEST(Recording, FramesQueuedBeforeTheStopAreWritten)
{
    // The stop comes while frames wait in the queue: they came while the
    // recording was on and belong in the file.
    const std::vector<StreamFrame> frames = mp4test::clipFrames("sample-stream-320x240.h264");
    RecordingRig rig;
    const std::string path = mp4test::tempPath("drained.mp4");
    ASSERT_TRUE(rig.recorder->StartRecord(path, rig.collect()));
    {
        // The worker cannot take while the lock is held: the frames and the
        // stop all land before it looks again.
        std::lock_guard<QueueCondition> held(rig.core->lock);
        for (const StreamFrame &f : slice(frames, 0, 20))
            ASSERT_EQ(PutFrameToQueue(rig.core->queue.get(), f.payload.data(), int32_t(f.payload.size()),
                          f.timeStamp, f.frameRate, f.type, 0),
                2);
        rig.recorder->generation()->isRecording = false;
        rig.recorder->generation()->nRecordingID.fetch_add(1);
    }
    rig.core->lock.broadcast();
    ASSERT_TRUE(rig.waitReports(1));
    EXPECT_EQ(rig.outcomes[0].status, RecordingStatus::Complete);
    EXPECT_EQ(rig.outcomes[0].samples, 20);
}

TEST(Recording, StoppedMidGopGivesACompleteFile)
{
    const std::vector<StreamFrame> frames = mp4test::clipFrames("sample-stream-640x360.h264");
    RecordingRig rig;
    {
        std::lock_guard<QueueCondition> held(rig.core->lock);
        SetQueueManagerParam(rig.core->queue.get(), 640, 360);
    }
    const std::string path = mp4test::tempPath("midgop.mp4");
    ASSERT_TRUE(rig.recorder->StartRecord(path, rig.collect()));
    rig.putAll(slice(frames, 0, 37));
    rig.recorder->StopRecord();
    ASSERT_TRUE(rig.waitReports(1));
    EXPECT_EQ(rig.outcomes[0].status, RecordingStatus::Complete);
    const mp4test::Probe &p = rig.probesAtReport[0];
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 360);
    EXPECT_EQ(p.frames, 37);
    EXPECT_EQ(p.keyFrames, 1);
    EXPECT_NEAR(p.duration, 37 * 0.04, 1e-3);
    EXPECT_EQ(mp4test::decodeErrors(path), "");
    EXPECT_EQ(mp4test::decodedFrames(path), 37);
}

TEST(Recording, KeyFramesThatChangeSizeAreAllWritten)
{
    // The first key frame of the small clip carries a SEI the second lacks,
    // then the camera switches to the larger picture: three key frames of
    // three different layouts, each with its own parameter sets.
    std::vector<StreamFrame> frames = mp4test::clipFrames("sample-stream-320x240.h264");
    const std::vector<StreamFrame> larger = mp4test::clipFrames("sample-stream-640x360.h264");
    ASSERT_EQ(mp4test::nalTypes(frames[0].payload), (std::vector<int>{7, 8, 6, 5}));
    ASSERT_EQ(mp4test::nalTypes(frames[50].payload), (std::vector<int>{7, 8, 5}));
    frames.insert(frames.end(), larger.begin(), larger.end());
    RecordingRig rig;
    const std::string path = mp4test::tempPath("sizes.mp4");
    ASSERT_TRUE(rig.recorder->StartRecord(path, rig.collect()));
    rig.putAll(frames);
    rig.recorder->StopRecord();
    ASSERT_TRUE(rig.waitReports(1));
    EXPECT_EQ(rig.outcomes[0].status, RecordingStatus::Complete);
    EXPECT_EQ(rig.outcomes[0].framesDropped, 0);
    const mp4test::Probe &p = rig.probesAtReport[0];
    EXPECT_EQ(p.frames, 150);
    EXPECT_EQ(p.keyIndexes, (std::vector<int>{0, 50, 75, 125}));
    EXPECT_EQ(mp4test::decodeErrors(path), "");
    EXPECT_EQ(mp4test::decodedFrames(path), 150);
}

TEST(Recording, ASecondStartIsRefusedAndTheFirstGoesOn)
{
    const std::vector<StreamFrame> frames = mp4test::clipFrames("sample-stream-320x240.h264");
    RecordingRig rig;
    const std::string first = mp4test::tempPath("first.mp4");
    const std::string second = mp4test::tempPath("second.mp4");
    ASSERT_TRUE(rig.recorder->StartRecord(first, rig.collect()));
    rig.putAll(slice(frames, 0, 10));
    EXPECT_FALSE(rig.recorder->StartRecord(second, rig.collect()));
    EXPECT_EQ(rig.recorder->strMP4FilePath(), first);
    rig.putAll(slice(frames, 10, 20));
    rig.recorder->StopRecord();
    ASSERT_TRUE(rig.waitReports(1));
    EXPECT_EQ(rig.outcomes[0].path, first);
    EXPECT_EQ(rig.probesAtReport[0].frames, 20);
    EXPECT_FALSE(mp4test::fileExists(second));
    EXPECT_FALSE(wqtest::waitUntil([&] { return rig.reports() > 1; }, 200ms)) << "one worker only";
}

TEST(Recording, StopAndAnImmediateStartGiveTwoFiles)
{
    const std::vector<StreamFrame> frames = mp4test::clipFrames("sample-stream-320x240.h264");
    RecordingRig rig;
    const std::string a = mp4test::tempPath("a.mp4");
    const std::string b = mp4test::tempPath("b.mp4");
    ASSERT_TRUE(rig.recorder->StartRecord(a, rig.collect()));
    rig.putAll(slice(frames, 0, 30));
    const int32_t generationA = rig.recorder->generation()->nRecordingID.load();
    rig.recorder->StopRecord();
    ASSERT_TRUE(rig.recorder->StartRecord(b, rig.collect()));
    EXPECT_EQ(rig.recorder->generation()->nRecordingID.load(), generationA + 2);
    rig.putAll(slice(frames, 50, 75));
    rig.recorder->StopRecord();
    ASSERT_TRUE(rig.waitReports(2));

    for (size_t i = 0; i < 2; ++i) {
        const RecordingOutcome &o = rig.outcomes[i];
        SCOPED_TRACE(o.path);
        EXPECT_EQ(o.status, RecordingStatus::Complete);
        EXPECT_EQ(o.samples, o.path == a ? 30 : 25);
        EXPECT_EQ(o.generation, o.path == a ? generationA : generationA + 2);
        EXPECT_EQ(mp4test::probe(o.path).frames, o.samples);
        EXPECT_EQ(mp4test::decodeErrors(o.path), "");
    }
}

TEST(Recording, RecordingsWithoutAFileToShow)
{
    const std::vector<StreamFrame> frames = mp4test::clipFrames("sample-stream-320x240.h264");
    struct Case {
        const char *what;
        std::string path;
        size_t from, to; // frames fed
        RecordingStatus status;
    };
    const std::string missingDir = mp4test::tempPath("missing") + "/x.mp4";
    const Case cases[] = {
        {"no frame at all", mp4test::tempPath("none.mp4"), 0, 0, RecordingStatus::NoKeyFrame},
        {"P pictures only", mp4test::tempPath("ponly.mp4"), 1, 40, RecordingStatus::NoKeyFrame},
        {"empty path", "", 0, 20, RecordingStatus::CreateFailed},
        {"folder missing", missingDir, 0, 20, RecordingStatus::CreateFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RecordingRig rig;
        ASSERT_TRUE(rig.recorder->StartRecord(c.path, rig.collect()));
        rig.putAll(slice(frames, c.from, c.to));
        rig.recorder->StopRecord();
        ASSERT_TRUE(rig.waitReports(1));
        EXPECT_EQ(rig.outcomes[0].status, c.status);
        EXPECT_EQ(rig.outcomes[0].framesDropped, int64_t(c.to - c.from));
        EXPECT_FALSE(!c.path.empty() && mp4test::fileExists(c.path));
    }
}
