// Waits that a cancellation ends at once, without waking in time slices.
//
// Workers that sleep between rounds, or wait on a socket, while a stop may
// come from another thread used to wake every few milliseconds to ask "am I
// still current?". A thread at rest then woke 20 to 50 times a second. Here
// the wait sleeps until its deadline instead, and whoever makes such a check
// false (a stop that moves a generation counter, a manual clock that moves)
// rings the bell: every wait that holds the bell wakes at once and asks its
// check again.
//
// The bell is an eventfd, a fresh one for each round of ringing: a ring makes
// the current one readable for good and the next wait takes a new one, so no
// waiter has to reset it and every waiter of that round wakes. A process
// that cannot make one more descriptor falls back to waking every
// kFallbackSlice.
//
// Order that keeps a stop from being missed: the waiter takes the bell
// (current()) before it asks its check; the stopper changes what the check
// reads before it rings.
//
// Every function may be called from any thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

class CancelBell {
public:
    // Asked after each wake-up; false ends the wait.
    using StillCurrent = std::function<bool()>;

    // Wakes every wait of this file, and every net wait with a ringing
    // check (net::ringingCheck), so that they ask their checks again.
    static void ring();

    // The descriptor that becomes readable at the next ring; keep the
    // returned object while polling it. fd() is -1 when none could be made.
    class Handle {
    public:
        Handle();
        ~Handle();
        Handle(const Handle &) = delete;
        Handle &operator=(const Handle &) = delete;
        int fd() const { return fd_; }

    private:
        int fd_;
    };
    static std::shared_ptr<const Handle> current();

    // Sleeps until the steady deadline (true) or until stillCurrent answers
    // false after a ring (false; also when it is false at the start).
    static bool sleepUntil(std::chrono::steady_clock::time_point deadline, const StillCurrent &stillCurrent);
    static bool sleepFor(std::chrono::steady_clock::duration d, const StillCurrent &stillCurrent);

    // The same on the replaceable clock (platform::Clock, seconds): true once
    // Clock::now() reaches `until`. A manual clock rings when it moves, so a
    // test that advances it wakes the sleeper.
    static bool sleepUntilClock(double until, const StillCurrent &stillCurrent);

    // Waits in the fallback case (no descriptor) wake this often.
    static constexpr std::chrono::milliseconds kFallbackSlice { 50 };
};

} // namespace platform
