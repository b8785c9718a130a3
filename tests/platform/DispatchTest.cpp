// Main queue order and synchronous calls, global-queue threads, the live-block
// count and operation-queue width.
#include "platform/Dispatch.h"
#include "platform/ThreadPriority.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using platform::Dispatch;
using platform::OperationQueue;

namespace {

// Keeps the main thread busy (no events run) until pred holds or the bound
// passes: the situation in which a synchronous main call must not hang.
bool busyMainThreadUntil(const std::function<bool()> &pred, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return pred();
        std::this_thread::yield();
    }
    return true;
}

// A gate that blocks run on: open() lets every waiter through.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool opened = false;
    void open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        opened = true;
        cv.notify_all();
    }
    bool wait(std::chrono::milliseconds bound)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, bound, [&] { return opened; });
    }
};

} // namespace

TEST(Dispatch, MainQueueKeepsOrderPerPostingThread)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 300;
    std::vector<std::pair<int, int>> seen; // touched on the main thread only
    std::atomic<int> offMain{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                Dispatch::mainAsync([&seen, &offMain, t, i] {
                    if (!Dispatch::isMainThread())
                        ++offMain;
                    seen.emplace_back(t, i);
                });
        });
    }
    for (auto &p : posters)
        p.join();
    ASSERT_TRUE(wqtest::waitUntil([&] { return seen.size() == size_t(kThreads * kPerThread); }));
    EXPECT_EQ(offMain.load(), 0);
    std::vector<int> next(kThreads, 0);
    for (const auto &[t, i] : seen) {
        ASSERT_EQ(i, next[size_t(t)]) << "thread " << t;
        ++next[size_t(t)];
    }
}

TEST(Dispatch, AfterRunsOnMainThreadNotBeforeItsTime)
{
    std::vector<int> order;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration firstAt{};
    bool onMain = false;
    Dispatch::after(120, [&] { order.push_back(2); });
    Dispatch::globalAsync([&] {
        Dispatch::after(40, [&] {
            firstAt = std::chrono::steady_clock::now() - start;
            onMain = Dispatch::isMainThread();
            order.push_back(1);
        });
    });
    ASSERT_TRUE(wqtest::waitUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(onMain);
    EXPECT_GE(firstAt, 40ms);
    EXPECT_TRUE(Dispatch::waitForIdle(5s));
}

TEST(Dispatch, SyncMainRunsInlineOnMainThread)
{
    bool ran = false;
    EXPECT_TRUE(Dispatch::syncMain([&] { ran = true; }, 0ms));
    EXPECT_TRUE(ran);
}

TEST(Dispatch, SyncMainFromWorkerReturnsAfterBlockRanOnMain)
{
    std::atomic<int> result{-1};
    std::atomic<bool> ranOnMain{false};
    int value = 0; // written on the main thread, read by the worker after the call
    std::atomic<int> seenByWorker{0};
    Dispatch::globalAsync([&] {
        const bool r = Dispatch::syncMain([&] {
            ranOnMain = Dispatch::isMainThread();
            value = 7;
        }, 10s);
        seenByWorker = value;
        result = r ? 1 : 0;
    });
    ASSERT_TRUE(wqtest::waitUntil([&] { return result.load() != -1; }));
    EXPECT_EQ(result.load(), 1);
    EXPECT_TRUE(ranOnMain.load());
    EXPECT_EQ(seenByWorker.load(), 7);
    EXPECT_TRUE(Dispatch::waitForIdle(5s));
}

TEST(Dispatch, SyncMainGivesUpWhileMainThreadIsBusy)
{
    struct Case {
        const char *name;
        std::chrono::milliseconds bound;
        bool bumpGeneration;
    };
    const Case cases[] = {
        {"generation moves on", 60s, true},
        {"bound passes", 150ms, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto gen = std::make_shared<std::atomic<int>>(1);
        auto waiting = std::make_shared<std::atomic<bool>>(false);
        auto result = std::make_shared<std::atomic<int>>(-1);
        auto ran = std::make_shared<std::atomic<bool>>(false);
        Dispatch::globalAsync([=] {
            *waiting = true;
            const bool r = Dispatch::syncMain([ran] { *ran = true; }, c.bound, *gen, 1);
            *result = r ? 1 : 0;
        });
        ASSERT_TRUE(busyMainThreadUntil([&] { return waiting->load(); }, 10s));
        if (c.bumpGeneration)
            ++*gen;
        ASSERT_TRUE(busyMainThreadUntil([&] { return result->load() != -1; }, 20s));
        EXPECT_EQ(result->load(), 0);
        // Withdrawn: it must not run once the main thread is free again.
        EXPECT_FALSE(wqtest::waitUntil([&] { return ran->load(); }, 300ms));
    }
    EXPECT_TRUE(Dispatch::waitForIdle(5s));
}

TEST(Dispatch, FiftyBlockingGlobalBlocksRunAtOnce)
{
    constexpr int kBlocks = 50;
    struct Shared {
        std::mutex mutex;
        std::condition_variable cv;
        int arrived = 0;
        std::atomic<int> allMet{0}, done{0};
    };
    auto s = std::make_shared<Shared>();
    for (int i = 0; i < kBlocks; ++i) {
        const auto prio = i % 2 ? Dispatch::Priority::High : Dispatch::Priority::Default;
        ASSERT_TRUE(Dispatch::globalAsync(prio, [s] {
            {
                // Each block waits until every other one has arrived: this
                // only ends when all fifty run at the same time.
                std::unique_lock<std::mutex> lock(s->mutex);
                ++s->arrived;
                s->cv.notify_all();
                if (s->cv.wait_for(lock, 20s, [&] { return s->arrived == kBlocks; }))
                    ++s->allMet;
            }
            ++s->done;
        }));
    }
    ASSERT_TRUE(wqtest::waitUntil([&] { return s->done.load() == kBlocks; }, 30s));
    EXPECT_EQ(s->allMet.load(), kBlocks);
    EXPECT_TRUE(Dispatch::waitForIdle(5s));
    EXPECT_EQ(Dispatch::liveBlocks(), 0u);
}

TEST(Dispatch, LiveBlockCountFollowsBlocksAndReturnsToZero)
{
    ASSERT_TRUE(Dispatch::waitForIdle(5s));
    auto gate = std::make_shared<Gate>();
    auto opQueue = std::make_unique<OperationQueue>(1);
    for (int i = 0; i < 3; ++i)
        Dispatch::globalAsync([gate] { gate->wait(20s); });
    for (int i = 0; i < 2; ++i)
        opQueue->addOperation([gate] { gate->wait(20s); });
    // Three global blocks, and two operations of which one waits its turn.
    EXPECT_EQ(Dispatch::liveBlocks(), 5u);
    EXPECT_FALSE(Dispatch::waitForIdle(50ms));
    gate->open();
    EXPECT_TRUE(Dispatch::waitForIdle(10s));
    EXPECT_EQ(Dispatch::liveBlocks(), 0u);
}

TEST(Dispatch, APriorityABlockGaveUpIsNotPassedOnToTheNextBlock)
{
    // A decoding loop lowers its thread's priority; the pool thread it ran on
    // goes on to run other blocks, which must run at the pool's own priority
    // (or, where the thread cannot take it back, on another thread).
    const int own = platform::processNice();
    ASSERT_LT(own, 15);
    std::atomic<pid_t> lowered{0};
    ASSERT_TRUE(Dispatch::globalAsync([&] {
        ASSERT_TRUE(platform::setThisThreadNice(platform::thisThreadNice() + 5));
        lowered = gettid();
    }));
    ASSERT_TRUE(Dispatch::waitForIdle(5s));
    ASSERT_NE(lowered.load(), 0);
    // The pool hands the newest idle thread out first: within a few blocks
    // one runs on the thread that lowered its priority, if it is still there.
    bool sameThread = false;
    for (int i = 0; i < 50 && !sameThread; ++i) {
        std::atomic<int> nice{-100};
        std::atomic<pid_t> tid{0};
        ASSERT_TRUE(Dispatch::globalAsync([&] {
            nice = platform::thisThreadNice();
            tid = gettid();
        }));
        ASSERT_TRUE(Dispatch::waitForIdle(5s));
        EXPECT_EQ(nice.load(), own) << "block " << i;
        sameThread = tid.load() == lowered.load();
    }
}

TEST(Dispatch, ThreadsStartedByAThreadThatGaveWayRunAtTheProcesssPriority)
{
    // A new thread inherits its starter's priority; only a privileged one can
    // raise it again (elsewhere the thread leaves the pool after one block).
    bool mayRaise = false;
    std::thread([&] {
        const int n = platform::thisThreadNice();
        mayRaise = n < 19 && platform::setThisThreadNice(n + 1) && platform::setThisThreadNice(n);
    }).join();
    if (!mayRaise)
        GTEST_SKIP() << "raising a thread's priority needs a privilege here";
    const int own = platform::processNice();
    ASSERT_LT(own, 15);
    // More blocks held at once than the pool has idle threads, posted by a
    // block that gave way: some run on threads it starts.
    constexpr int kBlocks = 80;
    struct Shared {
        Gate gate;
        std::mutex mutex;
        std::vector<int> nice;
        std::atomic<int> done{0};
    };
    auto s = std::make_shared<Shared>();
    ASSERT_TRUE(Dispatch::globalAsync([s, own] {
        platform::setThisThreadNice(own + 5);
        for (int i = 0; i < kBlocks; ++i)
            Dispatch::globalAsync([s] {
                {
                    std::lock_guard<std::mutex> lock(s->mutex);
                    s->nice.push_back(platform::thisThreadNice());
                }
                s->gate.wait(20s);
                ++s->done;
            });
    }));
    ASSERT_TRUE(wqtest::waitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(s->mutex);
            return s->nice.size() == size_t(kBlocks);
        },
        20s));
    s->gate.open();
    ASSERT_TRUE(wqtest::waitUntil([&] { return s->done.load() == kBlocks; }, 20s));
    EXPECT_TRUE(Dispatch::waitForIdle(5s));
    std::lock_guard<std::mutex> lock(s->mutex);
    EXPECT_EQ(std::count(s->nice.begin(), s->nice.end(), own), kBlocks);
}

TEST(OperationQueue, WidthBoundsConcurrentBlocksAndCanBeRaised)
{
    constexpr int kOps = 12;
    struct Shared {
        Gate gate;
        std::atomic<int> current{0}, maxSeen{0}, finished{0};
    };
    auto s = std::make_shared<Shared>();
    OperationQueue queue(3);
    for (int i = 0; i < kOps; ++i) {
        queue.addOperation([s] {
            const int now = ++s->current;
            int prev = s->maxSeen.load();
            while (now > prev && !s->maxSeen.compare_exchange_weak(prev, now)) {
            }
            s->gate.wait(20s);
            --s->current;
            ++s->finished;
        });
    }
    ASSERT_TRUE(wqtest::waitUntil([&] { return s->current.load() == 3; }));
    EXPECT_EQ(queue.operationCount(), size_t(kOps));
    EXPECT_FALSE(wqtest::waitUntil([&] { return s->current.load() > 3; }, 200ms));
    queue.setWidth(5);
    EXPECT_TRUE(wqtest::waitUntil([&] { return s->current.load() == 5; }));
    s->gate.open();
    EXPECT_TRUE(queue.waitUntilAllOperationsAreFinished(10s));
    EXPECT_EQ(s->finished.load(), kOps);
    EXPECT_EQ(s->maxSeen.load(), 5);
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueue, CancelAllDropsWaitingBlocksOnly)
{
    struct Shared {
        Gate gate;
        std::atomic<bool> firstStarted{false}, firstFinished{false};
        std::atomic<int> others{0};
    };
    auto s = std::make_shared<Shared>();
    OperationQueue queue(1);
    queue.addOperation([s] {
        s->firstStarted = true;
        s->gate.wait(20s);
        s->firstFinished = true;
    });
    for (int i = 0; i < 5; ++i)
        queue.addOperation([s] { ++s->others; });
    ASSERT_TRUE(wqtest::waitUntil([&] { return s->firstStarted.load(); }));
    queue.cancelAllOperations();
    EXPECT_EQ(queue.operationCount(), 1u);
    EXPECT_FALSE(queue.waitUntilAllOperationsAreFinished(50ms));
    s->gate.open();
    EXPECT_TRUE(queue.waitUntilAllOperationsAreFinished(10s));
    EXPECT_TRUE(s->firstFinished.load());
    EXPECT_EQ(s->others.load(), 0);
    EXPECT_TRUE(Dispatch::waitForIdle(5s));
}
