// The cancellation bell: a sleeper or a socket wait with hours left wakes as
// soon as its check turns false and the bell rings, a manual clock's move
// wakes a sleeper on the clock, and queue threads carry the names their
// blocks give them. Every wait here is for the condition; the sleeps' own
// bounds are hours, so a return at all shows the wake-up.
#include "platform/CancelBell.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Net.h"
#include "platform/ThreadName.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using platform::CancelBell;

namespace {

// Runs `wait` on a thread of its own; result() is -1 until it returned.
class Waiter {
public:
    explicit Waiter(std::function<int()> wait)
        : thread_([this, wait = std::move(wait)] { result_ = wait(); })
    {
    }
    ~Waiter()
    {
        if (thread_.joinable())
            thread_.join();
    }
    int result() const { return result_.load(); }
    bool returned() { return wqtest::waitUntil([this] { return result_.load() != -1; }, 10s); }

private:
    std::atomic<int> result_ { -1 };
    std::thread thread_;
};

// What /proc shows as the thread's name (empty once it ended).
std::string commOf(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

} // namespace

TEST(CancelBell, AStopThatRingsWakesEverySleeperAndTheSocketWaitAtOnce)
{
    std::atomic<int> generation { 1 };
    std::atomic<int> checks { 0 };
    const auto current = [&] {
        ++checks;
        return generation.load() == 1;
    };
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);

    Waiter steady([&] { return int(CancelBell::sleepFor(3h, current)); });
    Waiter onClock([&] { return int(CancelBell::sleepUntilClock(platform::Clock::now() + 3 * 3600.0, current)); });
    Waiter socket([&] {
        return int(platform::net::waitReadable(pair[0], 3h, platform::net::ringingCheck(current)));
    });
    // Each asked its check once before it slept.
    ASSERT_TRUE(wqtest::waitUntil([&] { return checks.load() >= 3; }));
    EXPECT_EQ(steady.result(), -1);

    // A ring while the checks stay true wakes them to ask, and they sleep on.
    CancelBell::ring();
    ASSERT_TRUE(wqtest::waitUntil([&] { return checks.load() >= 6; }));
    EXPECT_EQ(steady.result(), -1);
    EXPECT_EQ(onClock.result(), -1);
    EXPECT_EQ(socket.result(), -1);

    ++generation;
    CancelBell::ring();
    ASSERT_TRUE(steady.returned());
    ASSERT_TRUE(onClock.returned());
    ASSERT_TRUE(socket.returned());
    EXPECT_EQ(steady.result(), 0);
    EXPECT_EQ(onClock.result(), 0);
    EXPECT_EQ(platform::net::NetError(socket.result()), platform::net::NetError::Cancelled);
    close(pair[0]);
    close(pair[1]);
}

TEST(CancelBell, SleepsEndAtTheirTimeAndNotBeforeWithAStopAlreadyMadeAtTheStart)
{
    // A check already false: no sleep at all.
    EXPECT_FALSE(CancelBell::sleepFor(3h, [] { return false; }));
    EXPECT_FALSE(CancelBell::sleepUntilClock(platform::Clock::now() + 3 * 3600.0, [] { return false; }));

    // Rings that change nothing do not end a short sleep early.
    const auto start = std::chrono::steady_clock::now();
    std::atomic<bool> ringing { true };
    std::thread ringer([&] {
        while (ringing.load()) {
            CancelBell::ring();
            std::this_thread::yield();
        }
    });
    EXPECT_TRUE(CancelBell::sleepFor(30ms, [] { return true; }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
    ringing = false;
    ringer.join();
}

TEST(CancelBell, AManualClockWakesItsSleeperWhenItReachesTheTime)
{
    platform::Clock::Manual clock;
    std::atomic<int> checks { 0 };
    Waiter sleeper([&] {
        return int(CancelBell::sleepUntilClock(clock.value() + 10.0, [&] {
            ++checks;
            return true;
        }));
    });
    ASSERT_TRUE(wqtest::waitUntil([&] { return checks.load() >= 1; }));
    clock.advance(9.5);
    ASSERT_TRUE(wqtest::waitUntil([&] { return checks.load() >= 2; }));
    EXPECT_EQ(sleeper.result(), -1); // half a second short: sleeps on
    clock.advance(0.5);
    ASSERT_TRUE(sleeper.returned());
    EXPECT_EQ(sleeper.result(), 1);
}

TEST(ThreadName, AQueueBlockNamesItsThreadAndTheThreadTakesItsOwnNameBack)
{
    std::atomic<bool> release { false };
    std::atomic<pid_t> tid { 0 };
    std::string whileRunning;
    ASSERT_TRUE(platform::Dispatch::globalAsync(platform::Dispatch::Priority::Default, [&] {
        platform::nameThisThread("wq-a-name-longer-than-fifteen");
        whileRunning = commOf(gettid());
        tid = gettid();
        while (!release.load())
            std::this_thread::yield();
    }));
    ASSERT_TRUE(wqtest::waitUntil([&] { return tid.load() != 0; }));
    EXPECT_EQ(whileRunning, "wq-a-name-longe"); // cut to the 15 characters Linux keeps
    release = true;
    // The idle thread waits for its next block under the queue's name.
    EXPECT_TRUE(wqtest::waitUntil([&] { return commOf(tid.load()) == "wq-default"; }));
}
