// The replaceable wall clock (see Clock.h). The source is swapped under a
// mutex and called outside it, so a slow or re-entrant source cannot block
// other threads from installing another one.
#include "platform/Clock.h"

#include "platform/CancelBell.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace platform {

namespace {

std::mutex sourceMutex;
std::shared_ptr<const std::function<double()>> currentSource; // guarded by sourceMutex; null = system clock

double systemNow()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace

double Clock::now()
{
    std::shared_ptr<const std::function<double()>> source;
    {
        std::lock_guard<std::mutex> lock(sourceMutex);
        source = currentSource;
    }
    return source ? (*source)() : systemNow();
}

void Clock::setSource(std::function<double()> source)
{
    std::lock_guard<std::mutex> lock(sourceMutex);
    if (source)
        currentSource = std::make_shared<const std::function<double()>>(std::move(source));
    else
        currentSource.reset();
    // Sleepers on the clock (CancelBell::sleepUntilClock) look at the new one.
    CancelBell::ring();
}

// The value lives in its own shared block that the installed source holds, so
// a thread still inside now() when the Manual clock is destroyed reads valid
// memory.
struct Clock::Manual::State {
    struct Value {
        std::mutex mutex;
        double seconds = 0.0; // guarded by mutex
    };
    std::shared_ptr<Value> value = std::make_shared<Value>();
};

Clock::Manual::Manual(double start) : state_(new State)
{
    state_->value->seconds = start;
    std::shared_ptr<State::Value> value = state_->value;
    Clock::setSource([value] {
        std::lock_guard<std::mutex> lock(value->mutex);
        return value->seconds;
    });
}

Clock::Manual::~Manual()
{
    Clock::setSource({});
    delete state_;
}

void Clock::Manual::advance(double seconds)
{
    {
        std::lock_guard<std::mutex> lock(state_->value->mutex);
        state_->value->seconds += seconds;
    }
    // A sleeper whose time has now come wakes (CancelBell::sleepUntilClock).
    CancelBell::ring();
}

void Clock::Manual::set(double seconds)
{
    {
        std::lock_guard<std::mutex> lock(state_->value->mutex);
        state_->value->seconds = seconds;
    }
    CancelBell::ring();
}

double Clock::Manual::value() const
{
    std::lock_guard<std::mutex> lock(state_->value->mutex);
    return state_->value->seconds;
}

} // namespace platform
