// Main queue, global queues and operation queues (see Dispatch.h).
//
// The main queue posts one queued call per block to the application object,
// so Qt's posted-event list keeps them in order and a nested event loop (a
// modal dialog inside a block) does not hold back the blocks behind it.
//
// The global queues keep, per priority, a stack of idle threads; a new block
// goes to an idle thread or to a new detached thread. The pool's state is
// never destroyed: detached idle threads may still wait on it while the
// process exits.
#include "platform/Dispatch.h"
#include "platform/ThreadName.h"
#include "platform/ThreadPriority.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kIdleThreadLife = std::chrono::seconds(5); // an idle thread ends after this
constexpr auto kSyncSlice = std::chrono::milliseconds(5); // generation checks of syncMain

void runGuarded(const Block &block)
{
    if (!block)
        return;
    try {
        block();
    } catch (const std::exception &e) {
        log::warning("dispatch", std::string("block threw: ") + e.what());
    } catch (...) {
        log::warning("dispatch", "block threw an unknown exception");
    }
}

// ---- main queue -------------------------------------------------------------

struct MainQueue {
    std::mutex mutex;
    std::deque<Block> early; // guarded by mutex; posted before an application object existed
};

MainQueue &mainQueue()
{
    static auto *q = new MainQueue;
    return *q;
}

bool postToApp(Block block)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    return QMetaObject::invokeMethod(
        app, [b = std::move(block)] { runGuarded(b); }, Qt::QueuedConnection);
}

// ---- live-block count ---------------------------------------------------------

struct LiveCount {
    std::mutex mutex;
    std::condition_variable zero;
    size_t live = 0; // guarded by mutex
};

LiveCount &liveCount()
{
    static auto *c = new LiveCount;
    return *c;
}

void addLive(size_t n)
{
    LiveCount &c = liveCount();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.live += n;
}

void releaseLive(size_t n)
{
    LiveCount &c = liveCount();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.live = c.live >= n ? c.live - n : 0;
    if (c.live == 0)
        c.zero.notify_all();
}

// ---- global queues ---------------------------------------------------------------

struct Worker {
    std::condition_variable wake;
    Block job;          // guarded by Pool::mutex
    bool hasJob = false; // guarded by Pool::mutex
};

struct Pool {
    std::mutex mutex;
    std::vector<Worker *> idle[2]; // guarded by mutex; [High], [Default]; workers live on their threads' stacks
};

Pool &pool()
{
    static auto *p = new Pool;
    return *p;
}

int slot(Dispatch::Priority priority) { return priority == Dispatch::Priority::High ? 0 : 1; }

void workerMain(int prio, Block first)
{
    const char *ownName = prio == 0 ? "wq-high" : "wq-default";
    nameThisThread(ownName);
    // A new thread inherits the priority of the one that started it, which
    // may have given way (a decoding loop posting a block): the pool's
    // threads run at the process's own.
    const int ownNice = processNice();
    if (thisThreadNice() != ownNice)
        setThisThreadNice(ownNice);
    Pool &p = pool();
    Worker self;
    Block job = std::move(first);
    for (;;) {
        runGuarded(job);
        nameThisThread(ownName); // the block may have named the thread after its work
        // Or lowered its priority (a decoding loop): the pool's next block
        // must not run at that. A thread that cannot take the process's
        // priority (raising one needs a privilege) leaves the pool instead.
        const bool keep = thisThreadNice() == ownNice || setThisThreadNice(ownNice);
        job = nullptr; // the block's captures die before it counts as ended
        releaseLive(1);
        if (!keep)
            return;

        std::unique_lock<std::mutex> lock(p.mutex);
        p.idle[prio].push_back(&self);
        if (!self.wake.wait_for(lock, kIdleThreadLife, [&] { return self.hasJob; })) {
            auto &list = p.idle[prio];
            for (auto it = list.begin(); it != list.end(); ++it) {
                if (*it == &self) {
                    list.erase(it);
                    break;
                }
            }
            return;
        }
        job = std::move(self.job);
        self.job = nullptr;
        self.hasJob = false;
    }
}

} // namespace

bool Dispatch::isMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void Dispatch::mainAsync(Block block)
{
    MainQueue &q = mainQueue();
    // Posting under the lock keeps the order of posts from racing threads the
    // same as the order in which they took the lock.
    std::lock_guard<std::mutex> lock(q.mutex);
    if (!QCoreApplication::instance()) {
        q.early.push_back(std::move(block));
        return;
    }
    while (!q.early.empty()) {
        postToApp(std::move(q.early.front()));
        q.early.pop_front();
    }
    if (!postToApp(std::move(block)))
        log::warning("dispatch", "could not post a block to the main queue");
}

void Dispatch::after(int ms, Block block)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
    mainAsync([deadline, b = std::move(block)] {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        QTimer::singleShot(left.count() > 0 ? int(left.count()) : 0, Qt::PreciseTimer,
                           QCoreApplication::instance(), [b] { runGuarded(b); });
    });
}

bool Dispatch::syncMain(const Block &block, std::chrono::milliseconds bound,
                        const std::function<bool()> &stillCurrent)
{
    if (isMainThread()) {
        runGuarded(block);
        return true;
    }
    if (stillCurrent && !stillCurrent())
        return false;

    struct Call {
        enum State { Pending, Running, Done, Withdrawn };
        std::mutex mutex;
        std::condition_variable changed;
        State state = Pending; // guarded by mutex
    };
    auto call = std::make_shared<Call>();
    const Block *caller = &block; // touched only while the caller still waits (state Running)
    mainAsync([call, caller] {
        {
            std::lock_guard<std::mutex> lock(call->mutex);
            if (call->state == Call::Withdrawn)
                return;
            call->state = Call::Running;
        }
        runGuarded(*caller);
        std::lock_guard<std::mutex> lock(call->mutex);
        call->state = Call::Done;
        call->changed.notify_all();
    });

    const auto deadline = Clock::now() + bound;
    std::unique_lock<std::mutex> lock(call->mutex);
    for (;;) {
        if (call->state == Call::Done)
            return true;
        if (call->state == Call::Running) {
            // The block runs on the main thread with references into our
            // stack; it must end before we return.
            call->changed.wait(lock, [&] { return call->state == Call::Done; });
            return true;
        }
        const auto now = Clock::now();
        bool current = true;
        if (stillCurrent) {
            lock.unlock();
            current = stillCurrent();
            lock.lock();
            if (call->state != Call::Pending)
                continue;
        }
        if (!current || now >= deadline) {
            call->state = Call::Withdrawn;
            return false;
        }
        call->changed.wait_for(lock, std::min<Clock::duration>(kSyncSlice, deadline - now));
    }
}

bool Dispatch::globalAsync(Priority priority, Block block)
{
    const int prio = slot(priority);
    addLive(1);
    {
        Pool &p = pool();
        std::lock_guard<std::mutex> lock(p.mutex);
        if (!p.idle[prio].empty()) {
            Worker *w = p.idle[prio].back();
            p.idle[prio].pop_back();
            w->job = std::move(block);
            w->hasJob = true;
            w->wake.notify_one();
            return true;
        }
    }
    try {
        std::thread(workerMain, prio, std::move(block)).detach();
    } catch (const std::system_error &e) {
        releaseLive(1);
        log::warning("dispatch", std::string("no thread for a global block: ") + e.what());
        return false;
    }
    return true;
}

size_t Dispatch::liveBlocks()
{
    LiveCount &c = liveCount();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.live;
}

bool Dispatch::waitForIdle(std::chrono::milliseconds bound)
{
    LiveCount &c = liveCount();
    std::unique_lock<std::mutex> lock(c.mutex);
    return c.zero.wait_for(lock, bound, [&] { return c.live == 0; });
}

// ---- operation queue -------------------------------------------------------------

struct OperationQueue::State {
    mutable std::mutex mutex;
    std::condition_variable finished;
    std::deque<Block> pending; // guarded by mutex; not yet started, in order added
    size_t running = 0;        // guarded by mutex
    size_t width = 1;          // guarded by mutex
    Dispatch::Priority priority = Dispatch::Priority::Default;

    // Starts waiting blocks while there is room.
    static void pump(const std::shared_ptr<State> &s)
    {
        for (;;) {
            Block job;
            {
                std::lock_guard<std::mutex> lock(s->mutex);
                if (s->pending.empty() || s->running >= s->width)
                    return;
                job = std::move(s->pending.front());
                s->pending.pop_front();
                ++s->running;
            }
            // A waiting operation counts as one live block; once started it
            // counts as its global block instead (added before the waiting
            // count is released, so the total never dips to 0 in between).
            const bool started = Dispatch::globalAsync(s->priority, [s, job]() mutable {
                Block run = std::move(job);
                runGuarded(run);
                run = nullptr;
                {
                    std::lock_guard<std::mutex> lock(s->mutex);
                    --s->running;
                    s->finished.notify_all();
                }
                pump(s);
            });
            releaseLive(1);
            if (!started) {
                std::lock_guard<std::mutex> lock(s->mutex);
                --s->running;
                s->finished.notify_all();
                log::warning("dispatch", "operation dropped: no thread");
            }
        }
    }
};

OperationQueue::OperationQueue(size_t width, Dispatch::Priority priority) : state_(std::make_shared<State>())
{
    state_->width = width > 0 ? width : 1;
    state_->priority = priority;
}

OperationQueue::~OperationQueue() { cancelAllOperations(); }

void OperationQueue::addOperation(Block block)
{
    addLive(1);
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->pending.push_back(std::move(block));
    }
    State::pump(state_);
}

void OperationQueue::setWidth(size_t width)
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->width = width > 0 ? width : 1;
    }
    State::pump(state_);
}

size_t OperationQueue::width() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->width;
}

size_t OperationQueue::operationCount() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->pending.size() + state_->running;
}

void OperationQueue::cancelAllOperations()
{
    std::deque<Block> dropped;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        dropped.swap(state_->pending);
        state_->finished.notify_all();
    }
    const size_t n = dropped.size();
    dropped.clear(); // captures die outside the lock
    if (n)
        releaseLive(n);
}

bool OperationQueue::waitUntilAllOperationsAreFinished(std::chrono::milliseconds bound)
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->finished.wait_for(lock, bound,
                                     [&] { return state_->pending.empty() && state_->running == 0; });
}

} // namespace platform

// For the shared test main, which cannot name the platform library (the
// simulator's tests do not link it): waits for the global blocks to end.
extern "C" bool wq_dispatch_wait_for_idle(int milliseconds)
{
    return platform::Dispatch::waitForIdle(std::chrono::milliseconds(milliseconds));
}
