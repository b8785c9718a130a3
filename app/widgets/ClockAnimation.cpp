#include "app/widgets/ClockAnimation.h"

#include "platform/Clock.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int kFrameMs = 16;

} // namespace

ClockAnimation::ClockAnimation(QObject *parent) : QObject(parent)
{
    frame_.setInterval(kFrameMs);
    connect(&frame_, &QTimer::timeout, this, &ClockAnimation::look);
}

double ClockAnimation::easeInOut(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return 0.5 - 0.5 * std::cos(t * M_PI);
}

void ClockAnimation::start(double seconds, Step step, std::function<void()> finished)
{
    stop();
    step_ = std::move(step);
    finished_ = std::move(finished);
    start_ = platform::Clock::now();
    duration_ = std::max(0.0, seconds);
    running_ = true;
    if (duration_ <= 0) {
        finish();
        return;
    }
    frame_.start();
    if (Step first = step_)
        first(0);
}

void ClockAnimation::finish()
{
    if (!running_)
        return;
    frame_.stop();
    running_ = false;
    // Moved out first: the step or the completion may start another run.
    Step step = std::exchange(step_, {});
    std::function<void()> finished = std::exchange(finished_, {});
    if (step)
        step(1);
    if (finished)
        finished();
}

void ClockAnimation::stop()
{
    frame_.stop();
    running_ = false;
    step_ = {};
    finished_ = {};
}

void ClockAnimation::look()
{
    if (!running_)
        return;
    const double t = (platform::Clock::now() - start_) / duration_;
    // Within a microsecond of the end is the end: clock readings near 1.7e9
    // seconds keep only about that much of what a test added to them.
    if (t >= 1 - 1e-6 / duration_) {
        finish();
        return;
    }
    // A copy: the step may stop this animation or start another.
    if (Step step = step_)
        step(easeInOut(t));
}
