// The picture pacing worker on a manual clock: its sleeps for each queue depth
// and frame rate, prebuffering, the activity view, the hand-off to the main
// queue with the picture's own size, the newest picture replacing one the
// main thread has not taken, a picture held until the view drew the one
// before, pausing, the view nudge, and pictures of an old generation never
// drawn.
//
// The worker runs on the test's own thread: its sleeper records each sleep,
// moves the manual clock on and runs the test's script, which pumps the main
// queue (through waitUntil) only where the test says so.
#include "WQSDK/player/PicturePacingWorker.h"

#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

using Bytes = std::vector<uint8_t>;

namespace {

struct Drawn {
    Bytes bytes;
    int32_t W = 0, H = 0;
};

class RecordingSink : public PictureSink {
public:
    void renderPicture(PicturePtr p) override
    {
        pictures.push_back({Bytes(p->data(), p->data() + p->size), p->W, p->H});
        if (keep)
            held = std::move(p); // as the renderer holds the picture it will draw
    }
    void showAcitvityView() override { events.push_back({'S', platform::Clock::now()}); }
    void hideAcitvityView() override { events.push_back({'H', platform::Clock::now()}); }
    void nudgeViewSize() override { ++nudges; }

    struct Event {
        char kind; // 'S' shown, 'H' hidden
        double at; // manual clock when the main queue ran it
    };
    std::vector<Drawn> pictures;
    std::vector<Event> events;
    int nudges = 0;
    bool keep = false; // keep the last picture until the next, as the renderer does
    PicturePtr held;
};

struct Sleep {
    double seconds;
    uint64_t takenBefore; // pictures the worker had taken when it slept
};

// A small picture whose every byte tells which picture it is.
Bytes pictureBytes(int w, int h, uint8_t tag)
{
    return Bytes(size_t(I420PictureBytes(w, h)), tag);
}

class PacingRig {
public:
    PacingRig() : queue(InitImageQueue(20)) { generation->m_nPlayVideoID = 1; }

    // n pictures of `bytes` dimensions, each carrying `size` (0 x 0: none).
    void put(int n, int32_t rate, ImageSize bytes = {16, 8}, std::optional<ImageSize> carried = {})
    {
        const ImageSize size = carried.value_or(bytes);
        std::lock_guard<QueueCondition> held(lock);
        for (int i = 0; i < n; ++i) {
            const Bytes b = pictureBytes(bytes.width, bytes.height, nextTag);
            ASSERT_EQ(PutImageToQueue(queue.get(), b.data(), int32_t(b.size()), nextTag * 40, rate, 0, size), 1);
            ++nextTag;
        }
    }

    // n pictures whose frames arrived at `arrivedAt`, put in place as the
    // decode worker does.
    void putArrived(int n, int32_t rate, double arrivedAt)
    {
        std::lock_guard<QueueCondition> held(lock);
        for (int i = 0; i < n; ++i) {
            const Bytes b = pictureBytes(16, 8, nextTag);
            uint8_t *buffer = ImageQueueAcquireBuffer(queue.get());
            ASSERT_NE(buffer, nullptr);
            std::copy(b.begin(), b.end(), buffer);
            ImagePicture picture{int32_t(b.size()), nextTag * 40, rate, 0, {16, 8}};
            picture.arrivedAt = arrivedAt;
            ASSERT_EQ(CommitImageBuffer(queue.get(), &buffer, picture), 1);
            ++nextTag;
        }
    }

    // Runs the worker here until the script returns false at some sleep (the
    // script sees every sleep so far; it may pump, put or change flags).
    void run(const std::function<bool(const std::vector<Sleep> &)> &script)
    {
        PicturePacingWorker::Params p;
        p.pictures = queue.get();
        p.picturesLock = &lock;
        p.generation = generation;
        p.startGeneration = 1;
        p.sink = sink;
        p.handOff = handOff;
        p.fallbackRate = fallbackRate;
        p.sleep = [this, script](double s) {
            sleeps.push_back({s, worker->picturesTaken()});
            clock.advance(s);
            if (!script(sleeps) || sleeps.size() > 100000)
                generation->m_nPlayVideoID.fetch_add(1);
        };
        worker = std::make_shared<PicturePacingWorker>(p);
        worker->run();
    }

    // Runs every task posted to the main queue so far.
    bool pumpMainQueue()
    {
        bool reached = false;
        platform::Dispatch::mainAsync([&reached] { reached = true; });
        return wqtest::waitUntil([&] { return reached; });
    }

    platform::Clock::Manual clock;
    ImageQueuePtr queue;
    QueueCondition lock;
    std::shared_ptr<VideoGeneration> generation = std::make_shared<VideoGeneration>();
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::shared_ptr<PictureHandOff> handOff = PictureHandOff::create(size_t(IMAGE_DATA_CAPACITY));
    std::shared_ptr<PicturePacingWorker> worker;
    std::vector<Sleep> sleeps;
    uint8_t nextTag = 1;
    int32_t fallbackRate = 0;
};

// True at the first sleep after the n-th picture was handed on (or held
// back): the second sleep taken with n pictures out of the queue.
bool allOut(const std::vector<Sleep> &s, uint64_t n)
{
    size_t after = 0;
    for (const Sleep &x : s)
        after += x.takenBefore >= n ? 1 : 0;
    return after >= 2;
}

} // namespace

TEST(PicturePacingWorker, SleepForRateAndQueueDepth)
{
    struct Case {
        int32_t rate;
        int32_t waiting;
        double sleep;
    };
    const Case cases[] = {
        {25, 12, 0.03232}, {25, 10, 0.03232}, {25, 9, 0.0404}, {25, 7, 0.0404}, {25, 6, 0.0404},
        {25, 5, 0.0454},   {25, 3, 0.0454},   {25, 0, 0.0454}, {60, 12, 0.02},  {60, 7, 0.02},
        {60, 3, 0.02},     {50, 12, 0.01616}, {50, 3, 0.0252},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " fps, " + std::to_string(c.waiting) + " waiting");
        const double interval = PicturePacingWorker::intervalForRate(c.rate);
        EXPECT_NEAR(PicturePacingWorker::pacedSleep(interval, c.waiting), c.sleep, 1e-12);
    }
    EXPECT_NEAR(PicturePacingWorker::intervalForRate(25), 0.0404, 1e-12);
    EXPECT_NEAR(PicturePacingWorker::intervalForRate(60), 0.016833333, 1e-9);
    EXPECT_TRUE(std::isinf(PicturePacingWorker::intervalForRate(0)));
    EXPECT_EQ(PicturePacingWorker::emptySleep(PicturePacingWorker::intervalForRate(0)), 0.01);
    EXPECT_EQ(PicturePacingWorker::emptySleep(0), 0.01) << "no rate yet: never a busy loop";
    EXPECT_EQ(PicturePacingWorker::emptySleep(-0.5), 0.01);
    EXPECT_NEAR(PicturePacingWorker::emptySleep(0.0404), 0.0404, 1e-12);
}

TEST(PicturePacingWorker, PacesEachPictureByTheDepthBehindIt)
{
    struct Case {
        int32_t rate;
        std::vector<double> paced; // one sleep per picture, 13 pictures queued at the start
        int32_t fallbackRate = 0;  // the rate pictures without one are paced as
    };
    const std::vector<Case> cases = {
        // 12, 11, 10 waiting: drain; 9..6: the interval; 5..0: a little slower.
        {25, {0.03232, 0.03232, 0.03232, 0.0404, 0.0404, 0.0404, 0.0404, 0.0454, 0.0454, 0.0454, 0.0454, 0.0454,
              0.0454}},
        {60, std::vector<double>(13, 0.02)},
        {1, {}}, // 1.01 s remaining: not paced at all
        {0, {}}, // no rate and no fallback: handed on unpaced, never an endless sleep
        // No rate: paced as the fallback rate.
        {0, {0.03232, 0.03232, 0.03232, 0.0404, 0.0404, 0.0404, 0.0404, 0.0454, 0.0454, 0.0454, 0.0454, 0.0454,
             0.0454}, 25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " fps, fallback " + std::to_string(c.fallbackRate));
        PacingRig rig;
        rig.fallbackRate = c.fallbackRate;
        rig.put(13, c.rate);
        rig.run([&](const std::vector<Sleep> &s) {
            rig.pumpMainQueue(); // the main thread runs at each sleep
            return s.back().takenBefore < 13 || s.size() <= c.paced.size(); // to the first sleep on an empty queue
        });
        ASSERT_EQ(rig.sleeps.size(), c.paced.size() + 1);
        for (size_t i = 0; i < c.paced.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(rig.sleeps[i].seconds, c.paced[i], 1e-12);
            EXPECT_EQ(rig.sleeps[i].takenBefore, i + 1) << "one sleep before each picture goes out";
        }
        const int32_t paceRate = c.rate > 0 || c.fallbackRate == 0 ? c.rate : c.fallbackRate;
        EXPECT_NEAR(rig.sleeps.back().seconds,
                    PicturePacingWorker::emptySleep(PicturePacingWorker::intervalForRate(paceRate)), 1e-12);
        EXPECT_EQ(rig.worker->prebufferCount(), 13);

        // With a sleep before each picture the main thread takes every one,
        // in order; unpaced, all go out before it runs and only the newest
        // is drawn.
        const size_t first = c.paced.empty() ? 12 : 0;
        ASSERT_EQ(rig.sink->pictures.size(), 13u - first);
        for (size_t i = 0; i < rig.sink->pictures.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rig.sink->pictures[i].bytes, pictureBytes(16, 8, uint8_t(first + i + 1)));
            EXPECT_EQ(rig.sink->pictures[i].W, 16);
            EXPECT_EQ(rig.sink->pictures[i].H, 8);
        }
        EXPECT_TRUE(rig.generation->isRenderFresh);
        EXPECT_TRUE(rig.generation->m_isScreenShotEnable);
    }
}

TEST(PicturePacingWorker, PrebuffersTwoPicturesOnceInItsLife)
{
    PacingRig rig;
    rig.put(1, 25);
    rig.run([&](const std::vector<Sleep> &s) {
        rig.pumpMainQueue();
        switch (s.size()) {
        case 5:
            // Five prebuffer steps with one picture waiting: nothing taken.
            EXPECT_EQ(s.back().takenBefore, 0u);
            rig.put(1, 25);
            return true;
        default:
            // Both pictures out; then a single picture is not held back.
            if (s.back().takenBefore == 2 && rig.nextTag == 3)
                rig.put(1, 25);
            if (!allOut(s, 3))
                return true;
            rig.pumpMainQueue();
            return false;
        }
    });
    ASSERT_GE(rig.sleeps.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(rig.sleeps[i].seconds, PicturePacingWorker::kPrebufferSleep);
    for (size_t i = 5; i < rig.sleeps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(rig.sleeps[i].seconds, PicturePacingWorker::kPrebufferSleep) << "prebuffering never returns";
    }
    EXPECT_EQ(rig.worker->prebufferCount(), 2);
    ASSERT_EQ(rig.sink->pictures.size(), 3u);
    EXPECT_EQ(rig.sink->pictures[0].bytes[0], 1) << "the first picture is drawn first";
}

TEST(PicturePacingWorker, ActivityViewWhileNoPictureComes)
{
    PacingRig rig;
    const double start = rig.clock.value();
    rig.put(2, 25);
    bool refilled = false;
    rig.run([&](const std::vector<Sleep> &) {
        rig.pumpMainQueue(); // so that each view change is seen within one sleep of being posted
        if (!refilled && rig.clock.value() - start >= 7.0) {
            rig.put(2, 25);
            refilled = true;
        }
        return !(refilled && rig.worker->picturesTaken() == 4);
    });
    rig.pumpMainQueue();
    // Shown at start, hidden by the first picture, shown again after each
    // 2.99 s without a picture, hidden by the next picture.
    std::string kinds;
    for (const auto &e : rig.sink->events)
        kinds += e.kind;
    ASSERT_EQ(kinds, "SHSSH");
    const double lastPicture = start + 2 * 0.0454; // two pictures, each paced with at most 5 waiting
    const double step = 0.0404 + 1e-6;             // one empty-queue sleep
    const double first = rig.sink->events[2].at, second = rig.sink->events[3].at;
    EXPECT_GE(first, lastPicture + 2.99);
    EXPECT_LE(first, lastPicture + 2.99 + 2 * step);
    EXPECT_GE(second - first, 2.99 - step);
    EXPECT_LE(second - first, 2.99 + 2 * step);
}

TEST(PicturePacingWorker, HandsOnThePicturesOwnSize)
{
    struct Case {
        const char *name;
        ImageSize header;  // the stream's size in the queue header (from the login reply)
        ImageSize bytes;   // what the picture's bytes hold
        ImageSize carried; // the size put with the picture (0 x 0: none)
        ImageSize drawn;   // 0 x 0: not handed on
    };
    const Case cases[] = {
        {"decoded size, not the login reply's", {1920, 1080}, {320, 240}, {320, 240}, {320, 240}},
        {"no size of its own: the header's", {320, 240}, {320, 240}, {0, 0}, {320, 240}},
        {"no size, header disagrees: dropped", {1920, 1080}, {320, 240}, {0, 0}, {0, 0}},
        {"no size, no header: dropped", {0, 0}, {16, 8}, {0, 0}, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PacingRig rig;
        {
            std::lock_guard<QueueCondition> held(rig.lock);
            rig.queue->nWidth = c.header.width;
            rig.queue->nHeight = c.header.height;
        }
        rig.put(2, 25, c.bytes, c.carried);
        rig.run([&](const std::vector<Sleep> &s) {
            rig.pumpMainQueue();
            return !allOut(s, 2);
        });
        const bool handed = c.drawn.width > 0;
        ASSERT_EQ(rig.sink->pictures.size(), handed ? 2u : 0u);
        EXPECT_EQ(rig.worker->picturesMismatched(), handed ? 0u : 2u);
        for (const Drawn &d : rig.sink->pictures) {
            EXPECT_EQ(d.W, c.drawn.width);
            EXPECT_EQ(d.H, c.drawn.height);
            EXPECT_EQ(d.bytes.size(), size_t(I420PictureBytes(c.drawn.width, c.drawn.height)));
        }
    }
}

TEST(PicturePacingWorker, PauseNudgeAndStaleGeneration)
{
    struct Case {
        const char *name;
        bool pause;
        bool resize;
        bool pumpBeforeStop; // false: the generation moves on before the main queue runs
        size_t drawn;
        int nudges;
    };
    const Case cases[] = {
        {"drawn, with one nudge", false, true, true, 3, 1},
        {"paused: taken, not drawn", true, false, true, 0, 0},
        {"old generation: not drawn, not nudged", false, true, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PacingRig rig;
        rig.generation->m_isPauseRender = c.pause;
        rig.generation->shouldResizeView = c.resize;
        rig.put(3, 25);
        rig.run([&](const std::vector<Sleep> &s) {
            if (c.pumpBeforeStop)
                rig.pumpMainQueue();
            return !allOut(s, 3);
        });
        EXPECT_EQ(rig.worker->picturesTaken(), 3u);
        rig.pumpMainQueue(); // tasks still queued run now, under the new generation
        EXPECT_EQ(rig.sink->pictures.size(), c.drawn);
        EXPECT_EQ(rig.sink->nudges, c.nudges);
        EXPECT_EQ(rig.generation->shouldResizeView.load(), c.resize && c.nudges == 0);
        EXPECT_EQ(rig.generation->isRenderFresh.load(), c.drawn > 0);
        EXPECT_TRUE(rig.generation->m_isScreenShotEnable);
    }
}

TEST(PicturePacingWorker, GoneSinkIsNotCalled)
{
    PacingRig rig;
    rig.put(2, 25);
    rig.run([&](const std::vector<Sleep> &s) {
        if (!allOut(s, 2))
            return true;
        rig.sink.reset(); // the player view went away
        rig.pumpMainQueue();
        return false;
    });
    EXPECT_EQ(rig.worker->picturesHandedOn(), 2u);
}

TEST(PicturePacingWorker, NewestPictureReplacesOneTheMainThreadHasNotTaken)
{
    PacingRig rig;
    rig.put(6, 25);
    // The main thread is busy while all six go out: one task is posted, and
    // each newer picture replaces the one waiting.
    rig.run([&](const std::vector<Sleep> &s) {
        if (!allOut(s, 6))
            return true;
        EXPECT_EQ(rig.worker->picturesHandedOn(), 6u);
        EXPECT_EQ(rig.worker->tasksPosted(), 1u);
        EXPECT_EQ(rig.handOff->picturesReplaced(), 5u);
        EXPECT_LE(rig.handOff->buffersMade(), 2) << "one filling, one waiting";
        rig.pumpMainQueue(); // the main thread is free again
        return false;
    });
    ASSERT_EQ(rig.sink->pictures.size(), 1u);
    EXPECT_EQ(rig.sink->pictures[0].bytes, pictureBytes(16, 8, 6)) << "the newest picture, not the oldest";
    EXPECT_TRUE(rig.generation->isRenderFresh);

    // A worker of the next generation, with the main thread keeping up: each
    // of its pictures is drawn once, in order, from the same few buffers.
    PicturePacingWorker::Params p;
    p.pictures = rig.queue.get();
    p.picturesLock = &rig.lock;
    p.generation = rig.generation;
    p.startGeneration = 2;
    p.sink = rig.sink;
    p.handOff = rig.handOff;
    std::vector<Sleep> sleeps;
    p.sleep = [&](double seconds) {
        sleeps.push_back({seconds, 0});
        rig.clock.advance(seconds);
        rig.pumpMainQueue();
        if (rig.sink->pictures.size() >= 3 || sleeps.size() > 1000)
            rig.generation->m_nPlayVideoID.fetch_add(1);
    };
    PicturePacingWorker worker(p);
    rig.put(2, 25);
    worker.run();
    ASSERT_EQ(rig.sink->pictures.size(), 3u);
    EXPECT_EQ(rig.sink->pictures[1].bytes, pictureBytes(16, 8, 7));
    EXPECT_EQ(rig.sink->pictures[2].bytes, pictureBytes(16, 8, 8));
    EXPECT_LE(rig.handOff->buffersMade(), 3);
}

// The view draws a picture at the worker's first sleep after the main thread
// took it: each picture waits for the one before to be drawn, none is
// replaced, and while 10 or more wait behind one it is not held.
TEST(PicturePacingWorker, HoldsEachPictureUntilTheViewDrewTheOneBefore)
{
    PacingRig rig;
    rig.sink->keep = true;
    rig.put(12, 25);
    size_t holds = 0;
    rig.run([&](const std::vector<Sleep> &s) {
        if (s.back().seconds == PicturePacingWorker::kHoldStep)
            ++holds;
        if (rig.sink->held)
            rig.sink->held->shown = true; // drawn
        rig.pumpMainQueue();
        return rig.sink->pictures.size() < 12;
    });
    ASSERT_EQ(rig.sink->pictures.size(), 12u);
    for (uint8_t i = 0; i < 12; ++i)
        EXPECT_EQ(rig.sink->pictures[i].bytes, pictureBytes(16, 8, uint8_t(i + 1))) << "picture " << int(i + 1);
    EXPECT_EQ(rig.handOff->picturesReplaced(), 0u);
    // The first has none before it, the second ten behind it; the rest wait
    // one step each.
    EXPECT_EQ(rig.worker->picturesHeld(), 10u);
    EXPECT_EQ(holds, 10u);
}

// A view that does not draw (hidden) holds one picture for the longest hold;
// later pictures go on unheld until one is found drawn when the next is due,
// and are held again from then on.
TEST(PicturePacingWorker, StopsHoldingForAViewThatDoesNotDraw)
{
    PacingRig rig;
    rig.sink->keep = true;
    rig.put(5, 25);
    std::vector<double> holdTimes; // the manual clock at each hold step
    enum { Hidden, Drawing, Slow } view = Hidden;
    rig.run([&](const std::vector<Sleep> &s) {
        if (s.back().seconds == PicturePacingWorker::kHoldStep)
            holdTimes.push_back(rig.clock.value());
        rig.pumpMainQueue();
        const size_t n = rig.sink->pictures.size();
        if (view == Hidden && n == 5) {
            EXPECT_EQ(rig.worker->picturesHeld(), 1u) << "only the second picture";
            EXPECT_NEAR(holdTimes.back() - holdTimes.front(), PicturePacingWorker::kLongestHold,
                        PicturePacingWorker::kHoldStep + 1e-9);
            view = Drawing; // shown again: draws each picture as it takes it
            rig.put(3, 25);
        } else if (view == Drawing && n == 7) {
            view = Slow; // the seventh is not drawn
        } else if (view == Drawing && rig.sink->held) {
            rig.sink->held->shown = true;
        }
        return n < 8;
    });
    ASSERT_EQ(rig.sink->pictures.size(), 8u);
    EXPECT_EQ(rig.sink->pictures.back().bytes, pictureBytes(16, 8, 8));
    // The sixth went on unheld (the fifth was never drawn); the sixth was
    // drawn, so the eighth waits for the seventh.
    EXPECT_EQ(rig.worker->picturesHeld(), 2u);
    EXPECT_EQ(rig.handOff->picturesReplaced(), 0u);
}

TEST(PicturePacingWorker, TimesEachPictureFromItsFramesArrivalToTheMainThreadsTake)
{
    // 13 pictures whose frames all arrived at the start; the main thread
    // takes picture k at the sleep after the one that followed its hand-on,
    // so its time is the sum of the first k + 1 sleeps. Pictures of unknown
    // arrival are not counted.
    PacingRig rig;
    const double start = rig.clock.value();
    rig.putArrived(13, 25, start);
    rig.put(1, 25); // no arrival time
    rig.run([&](const std::vector<Sleep> &s) {
        rig.pumpMainQueue();
        return s.back().takenBefore < 14 || s.size() <= 14;
    });
    ASSERT_EQ(rig.sink->pictures.size(), 14u);
    std::vector<double> expected;
    double sum = 0, total = 0;
    for (size_t k = 0; k < 13; ++k) {
        sum += rig.sleeps[k].seconds;
        expected.push_back(sum + rig.sleeps[k + 1].seconds);
        total += expected.back();
    }
    const PictureLatency::Summary got = rig.generation->latency.summary();
    EXPECT_EQ(got.pictures, 13u);
    EXPECT_NEAR(got.mean, total / 13, 1e-6);
    EXPECT_NEAR(got.max, expected.back(), 1e-6);
    EXPECT_NEAR(got.median, expected[6], 0.0005 + 1e-9);
    EXPECT_NEAR(got.p95, expected[12], 0.0005 + 1e-9);
    // Pictures left waiting at each take: 13, 12, ..., 0.
    EXPECT_EQ(got.takes, 14u);
    EXPECT_NEAR(got.waitingMean, 91.0 / 14, 1e-12);
    EXPECT_EQ(got.waitingMax, 13);
}

TEST(PictureLatency, SummaryOfKnownTimes)
{
    struct Case {
        const char *name;
        std::vector<double> seconds;
        double mean, median, p95, max;
    };
    const Case cases[] = {
        {"none", {}, 0, 0, 0, 0},
        {"one", {0.0804}, 0.0804, 0.0805, 0.0805, 0.0804},
        // 20 times of 10..200 ms: median the 10th (100 ms), 95 % the 19th (190 ms).
        {"twenty", [] { std::vector<double> v; for (int i = 20; i >= 1; --i) v.push_back(i * 0.010); return v; }(),
         0.105, 0.1005, 0.1905, 0.200},
        // A clock set back counts as no time; a time beyond the buckets counts in the last one.
        {"out of range", {-0.5, 9.0}, 4.5, 0.0005, PictureLatency::kBuckets / 1000.0 - 0.0005, 9.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PictureLatency l;
        l.addLatency(5.0);
        l.addWaiting(7);
        l.reset(); // counting starts afresh
        for (double s : c.seconds)
            l.addLatency(s);
        const PictureLatency::Summary got = l.summary();
        EXPECT_EQ(got.pictures, c.seconds.size());
        EXPECT_NEAR(got.mean, c.mean, 1e-9);
        EXPECT_NEAR(got.median, c.median, 1e-9);
        EXPECT_NEAR(got.p95, c.p95, 1e-9);
        EXPECT_NEAR(got.max, c.max, 1e-9);
        EXPECT_EQ(got.takes, 0u);
    }
    // Two players' counts together.
    PictureLatency a, b, total;
    for (int32_t w : {2, 3, -1})
        a.addWaiting(w);
    b.addWaiting(1);
    a.addLatency(0.010);
    b.addLatency(0.030);
    b.addLatency(0.050);
    a.mergeInto(total);
    b.mergeInto(total);
    const PictureLatency::Summary got = total.summary();
    EXPECT_EQ(got.takes, 4u);
    EXPECT_NEAR(got.waitingMean, 1.5, 1e-12);
    EXPECT_EQ(got.waitingMax, 3);
    EXPECT_EQ(got.pictures, 3u);
    EXPECT_NEAR(got.mean, 0.030, 1e-9);
    EXPECT_NEAR(got.median, 0.0305, 1e-9);
    EXPECT_NEAR(got.max, 0.050, 1e-9);
}
