// The cancellation bell (see CancelBell.h).
#include "platform/CancelBell.h"

#include "platform/Clock.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace platform {

namespace {

// Sleeps on an eventfd shared by the waiters of one round, so a single write wakes them together.
// Each sleep loops: take the current bell, ask the check, work out the time left, poll. ring()
// empties the slot under the mutex and writes after releasing it, so later waits get a fresh bell.
std::mutex &bellMutex()
{
    static auto *m = new std::mutex;
    return *m;
}

std::shared_ptr<const CancelBell::Handle> &bellSlot() // guarded by bellMutex()
{
    static auto *s = new std::shared_ptr<const CancelBell::Handle>;
    return *s;
}

// Waits until the bell rings or `millis` pass (-1: no bound).
void waitOnBell(const CancelBell::Handle &bell, int millis)
{
    // No ring can wake this poll, so the wait is cut to one slice: 200 becomes 50, 20 stays 20, -1
    // becomes 50.
    if (bell.fd() < 0) {
        const int slice = int(CancelBell::kFallbackSlice.count());
        millis = millis < 0 ? slice : std::min(millis, slice);
        ::poll(nullptr, 0, millis);
        return;
    }
    pollfd p { bell.fd(), POLLIN, 0 };
    ::poll(&p, 1, millis); // EINTR: the caller asks again
}

int millisUntil(std::chrono::steady_clock::time_point deadline)
{
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero())
        return 0;
    // Rounds up: 0.4 ms left gives 1, since 0 means the deadline has passed. The cap keeps the
    // result within int; the caller's loop waits again for the rest.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > 1'000'000'000 ? 1'000'000'000 : int(ms);
}

} // namespace

CancelBell::Handle::Handle() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) { }

CancelBell::Handle::~Handle()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::shared_ptr<const CancelBell::Handle> CancelBell::current()
{
    std::lock_guard<std::mutex> lock(bellMutex());
    auto &slot = bellSlot();
    // A handle without a descriptor is replaced here, so the fallback ends once eventfd succeeds.
    if (!slot || slot->fd() < 0)
        slot = std::make_shared<const Handle>();
    return slot;
}

void CancelBell::ring()
{
    std::shared_ptr<const Handle> rung;
    {
        std::lock_guard<std::mutex> lock(bellMutex());
        // Holding the moved pointer keeps the descriptor open until the write is done.
        rung = std::move(bellSlot());
    }
    if (rung && rung->fd() >= 0) {
        const uint64_t one = 1;
        while (::write(rung->fd(), &one, sizeof one) < 0 && errno == EINTR) { }
    }
}

bool CancelBell::sleepUntil(std::chrono::steady_clock::time_point deadline, const StillCurrent &stillCurrent)
{
    for (;;) {
        const std::shared_ptr<const Handle> bell = current();
        // Asked before the deadline, so a cancelled wait returns false even when its time is up.
        if (stillCurrent && !stillCurrent())
            return false;
        const int millis = millisUntil(deadline);
        if (millis == 0)
            return true;
        waitOnBell(*bell, millis);
    }
}

bool CancelBell::sleepFor(std::chrono::steady_clock::duration d, const StillCurrent &stillCurrent)
{
    return sleepUntil(std::chrono::steady_clock::now() + d, stillCurrent);
}

bool CancelBell::sleepUntilClock(double until, const StillCurrent &stillCurrent)
{
    for (;;) {
        const std::shared_ptr<const Handle> bell = current();
        if (stillCurrent && !stillCurrent())
            return false;
        const double left = until - Clock::now();
        // Written this way so that a NaN also ends the wait.
        if (!(left > 0))
            return true;
        // The clock's seconds read as real ones: the system clock moves so,
        // and a manual clock rings when it moves.
        const double ms = std::ceil(left * 1000.0);
        waitOnBell(*bell, ms > 1e9 ? 1'000'000'000 : int(ms));
    }
}

} // namespace platform
