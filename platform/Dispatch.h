// Stand-in for the phone's dispatch queues.
//
// - The main queue is the Qt event loop of the application object's thread:
//   blocks posted to it run there one at a time, in the order they were posted
//   (so in order per posting thread). It needs a QCoreApplication; blocks posted
//   before one exists run once it does and something is posted again.
// - The global queues (high and default priority) give every block a thread of
//   its own: a free idle thread of the same priority when there is one, else a
//   new thread; there is no cap, because receive loops block for minutes and a
//   fixed pool starves. Idle threads end by themselves after a few seconds.
//   Linux's ordinary scheduler has no per-thread priority without privileges, so
//   the two priorities only keep separate threads (named "wq-high"/"wq-default").
// - Dispatch counts its live blocks (global queues and operation queues) and
//   can wait a bounded time for them to end (shutdown, tests).
// - An OperationQueue runs its blocks on global-queue threads, at most `width`
//   at a time, in the order added.
//
// Every function may be called from any thread. Exceptions thrown by a block
// are caught and logged so that the counts stay right; blocks should not throw.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace platform {

using Block = std::function<void()>;

class Dispatch {
public:
    enum class Priority { High, Default };

    // True on the application object's thread.
    static bool isMainThread();

    // Queues the block on the main queue.
    static void mainAsync(Block block);

    // Runs the block on the main queue after about ms milliseconds (counted
    // from this call).
    static void after(int ms, Block block);

    // Runs the block on the main thread and returns when it has run (true).
    // On the main thread it runs inline. From another thread the call waits at
    // most `bound` for the main thread to start the block, asking stillCurrent
    // (when given) every few milliseconds; when the bound passes or
    // stillCurrent answers false before the block started, the block is
    // withdrawn (it never runs) and the call returns false. A block that has
    // started is waited for until it ends, because it may use the caller's
    // stack. A busy or blocked main thread therefore costs the caller at most
    // the bound, never a deadlock.
    static bool syncMain(const Block &block, std::chrono::milliseconds bound,
                         const std::function<bool()> &stillCurrent = {});

    // The same with the usual generation check: gives up once generation no
    // longer equals expected.
    template <typename T>
    static bool syncMain(const Block &block, std::chrono::milliseconds bound,
                         const std::atomic<T> &generation, T expected)
    {
        return syncMain(block, bound, [&generation, expected] { return generation.load() == expected; });
    }

    // Runs the block on a thread of its own; false (and the block dropped) only
    // when the system cannot make a thread.
    static bool globalAsync(Priority priority, Block block);
    static bool globalAsync(Block block) { return globalAsync(Priority::Default, std::move(block)); }

    // Blocks queued or running on the global queues and operation queues.
    static size_t liveBlocks();
    // Waits at most bound for liveBlocks() to reach 0; true when it did.
    // Called on the main thread it does not run main-queue blocks meanwhile.
    static bool waitForIdle(std::chrono::milliseconds bound);
};

// Runs added blocks on global-queue threads, at most width() at a time, in the
// order added. Destroying the queue drops the blocks not yet started; running
// ones finish on their own.
class OperationQueue {
public:
    explicit OperationQueue(size_t width = 1, Dispatch::Priority priority = Dispatch::Priority::Default);
    ~OperationQueue();
    OperationQueue(const OperationQueue &) = delete;
    OperationQueue &operator=(const OperationQueue &) = delete;

    void addOperation(Block block);

    // Most blocks running at once (at least 1). Raising it starts waiting
    // blocks at once.
    void setWidth(size_t width);
    size_t width() const;

    // Blocks waiting or running.
    size_t operationCount() const;

    // Drops every block that has not started; running blocks go on.
    void cancelAllOperations();

    // Waits at most bound until no block waits or runs; true when none does.
    bool waitUntilAllOperationsAreFinished(std::chrono::milliseconds bound);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace platform
