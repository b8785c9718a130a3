// The recording pacing worker on a real picture queue: progress reports that
// reach 100 exactly at the file's last frame, pictures of a superseded seek
// skipped, the activity view asked for when pictures stop, and pacing only
// for frame rates from 1 to 50; paused rendering paces pictures without
// drawing or reporting them; the view's one size nudge after a start.
#include "WQSDK/player/FilePacingWorker.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

struct Harness {
    ImageQueuePtr queue{InitImageQueue(4)};
    QueueCondition lock;
    std::shared_ptr<VideoGeneration> generation = std::make_shared<VideoGeneration>();
    std::shared_ptr<FilePlaybackPosition> position = std::make_shared<FilePlaybackPosition>();
    std::mutex mutex;
    std::vector<int32_t> reports;   // percentages in order
    std::vector<uint8_t> firstBytes; // first byte of each picture handed on
    std::atomic<int> activity{0};
    std::atomic<int> nudges{0};     // on the main thread
    std::atomic<int> sleeps{0};     // the worker's sleeps so far
    std::unique_ptr<FilePacingWorker> worker;
    std::thread thread;

    void start()
    {
        FilePacingWorker::Params p;
        p.pictures = queue.get();
        p.picturesLock = &lock;
        p.generation = generation;
        p.startGeneration = generation->m_nPlayVideoID.load();
        p.position = position;
        p.progress = [this](int32_t percent, int32_t) {
            std::lock_guard<std::mutex> l(mutex);
            reports.push_back(percent);
        };
        p.picture = [this](std::vector<uint8_t> picture, int32_t, int32_t) {
            std::lock_guard<std::mutex> l(mutex);
            firstBytes.push_back(picture.at(0));
        };
        p.showActivity = [this] { ++activity; };
        p.nudgeView = [this] { ++nudges; };
        p.sleep = [this](double s) {
            ++sleeps;
            std::this_thread::sleep_for(std::chrono::duration<double>(std::min(s, 0.002)));
        };
        worker = std::make_unique<FilePacingWorker>(p);
        thread = std::thread([this] { worker->run(); });
    }
    void put(int32_t index, int32_t rate, int32_t seekId, size_t bytes = 24)
    {
        std::vector<uint8_t> picture(bytes, uint8_t(index));
        ASSERT_TRUE(wqtest::waitUntil([&] {
            std::lock_guard<QueueCondition> l(lock);
            return PutFileImageToQueue(queue.get(), picture.data(), int32_t(picture.size()), index, rate, seekId,
                                       ImageSize{4, 4}) == 1;
        }));
    }
    size_t queued()
    {
        std::lock_guard<QueueCondition> l(lock);
        return size_t(GetImageQueueCount(queue.get()));
    }
    ~Harness()
    {
        ++generation->m_nPlayVideoID;
        if (thread.joinable())
            thread.join();
    }
};

} // namespace

TEST(FilePlaybackPacing, ProgressReachesHundredExactlyAtTheLastFrame)
{
    Harness h;
    const int32_t count = 250;
    h.position->frameTotalCount = count;
    h.start();
    for (int32_t i = 1; i <= count; ++i)
        h.put(i, 0, 0);
    ASSERT_TRUE(wqtest::waitUntil([&] { return h.worker->picturesShown() == uint64_t(count); }));
    std::lock_guard<std::mutex> l(h.mutex);
    ASSERT_FALSE(h.reports.empty());
    for (size_t i = 1; i < h.reports.size(); ++i)
        EXPECT_GT(h.reports[i], h.reports[i - 1]);
    EXPECT_EQ(h.reports.back(), 100);
    EXPECT_EQ(std::count(h.reports.begin(), h.reports.end(), 100), 1);
    EXPECT_EQ(h.worker->pacedWaits(), 0u); // rate 0: no pacing
}

TEST(FilePlaybackPacing, PicturesOfASupersededSeekAreSkipped)
{
    Harness h;
    h.position->frameTotalCount = 3600;
    h.position->timeID = 1800;
    h.start();
    h.put(10, 0, 0);      // old position
    h.put(11, 0, 0);
    h.put(1800, 0, 1800); // the seek's answer
    h.put(1801, 0, 1800);
    ASSERT_TRUE(wqtest::waitUntil([&] { return h.worker->picturesShown() == 2 && h.worker->picturesSkipped() == 2; }));
    std::lock_guard<std::mutex> l(h.mutex);
    EXPECT_EQ(h.firstBytes, (std::vector<uint8_t>{uint8_t(1800), uint8_t(1801)}));
    EXPECT_EQ(h.reports, (std::vector<int32_t>{50}));
}

TEST(FilePlaybackPacing, PacesOnlyRatesFromOneToFifty)
{
    struct Case { int32_t rate; bool paced; };
    for (const Case &c : {Case{0, false}, Case{51, false}, Case{200, false}, Case{25, true}, Case{50, true}}) {
        SCOPED_TRACE(c.rate);
        Harness h;
        h.position->frameTotalCount = 10;
        h.start();
        for (int32_t i = 1; i <= 10; ++i)
            h.put(i, c.rate, 0);
        ASSERT_TRUE(wqtest::waitUntil([&] { return h.worker->picturesShown() == 10; }));
        EXPECT_EQ(h.worker->pacedWaits() > 0, c.paced);
    }
}

TEST(FilePlaybackPacing, FileWithoutFramesReportsZeroAndStallShowsActivity)
{
    Harness h;
    h.position->frameTotalCount = 0;
    h.start();
    h.put(5, 0, 0);
    h.put(6, 0, 0);
    ASSERT_TRUE(wqtest::waitUntil([&] { return h.worker->picturesShown() == 2; }));
    {
        std::lock_guard<std::mutex> l(h.mutex);
        EXPECT_EQ(h.reports, (std::vector<int32_t>{0}));
    }
    EXPECT_TRUE(wqtest::waitUntil([&] { return h.activity.load() >= 1; }, 6s));
}

TEST(FilePlaybackPacing, PausedRenderingTakesPicturesWithoutDrawingOrReporting)
{
    Harness h;
    h.position->frameTotalCount = 10;
    h.generation->m_isPauseRender = true;
    h.start();
    for (int32_t i = 1; i <= 3; ++i)
        h.put(i, 0, 0);
    ASSERT_TRUE(wqtest::waitUntil([&] { return h.queued() == 0 && h.generation->m_isScreenShotEnable.load(); }));
    // The queue is empty once the last picture is taken, a moment before the
    // worker looks at the pause for it: only its next sleep on the empty
    // queue (rate 0: it sleeps for nothing else) says it is done with it.
    const int sleptBefore = h.sleeps.load();
    ASSERT_TRUE(wqtest::waitUntil([&] { return h.sleeps.load() > sleptBefore; }));
    EXPECT_EQ(h.worker->picturesShown(), 0u);
    {
        std::lock_guard<std::mutex> l(h.mutex);
        EXPECT_TRUE(h.reports.empty());
        EXPECT_TRUE(h.firstBytes.empty());
    }
    // Resumed: the next picture is drawn and its position reported.
    h.generation->m_isPauseRender = false;
    h.put(5, 0, 0);
    ASSERT_TRUE(wqtest::waitUntil([&] { return h.worker->picturesShown() == 1; }));
    std::lock_guard<std::mutex> l(h.mutex);
    EXPECT_EQ(h.firstBytes, (std::vector<uint8_t>{5}));
    EXPECT_EQ(h.reports, (std::vector<int32_t>{50}));
}

TEST(FilePlaybackPacing, FirstPacedPictureNudgesTheViewOnce)
{
    for (const bool resize : {true, false}) {
        SCOPED_TRACE(resize ? "after a start" : "flag not set");
        Harness h;
        h.position->frameTotalCount = 10;
        h.generation->shouldResizeView = resize; // as a start leaves it
        h.start();
        h.put(1, 0, 0);
        ASSERT_TRUE(wqtest::waitUntil([&] { return h.worker->picturesShown() == 1; }));
        // The nudge runs on the main queue, which waitUntil pumps; once the
        // flag is down no later picture queues another.
        EXPECT_TRUE(wqtest::waitUntil([&] { return !h.generation->shouldResizeView.load() && h.nudges.load() == (resize ? 1 : 0); }));
        for (int32_t i = 2; i <= 5; ++i)
            h.put(i, 0, 0);
        ASSERT_TRUE(wqtest::waitUntil([&] { return h.worker->picturesShown() == 5; }));
        EXPECT_EQ(h.nudges.load(), resize ? 1 : 0);
    }
}
