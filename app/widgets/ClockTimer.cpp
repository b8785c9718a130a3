/*
 * Polls the platform clock with a QTimer and emits timeout once the due time set by start() is
 * reached. The one-shot helper takes the same path through a temporary timer.
 */
#include "app/widgets/ClockTimer.h"

#include "platform/Clock.h"

namespace {

constexpr int kLookMs = 50;

} // namespace

ClockTimer::ClockTimer(QObject *parent) : QObject(parent)
{
    poll_.setInterval(kLookMs);
    connect(&poll_, &QTimer::timeout, this, &ClockTimer::look);
}

void ClockTimer::singleShot(double seconds, QObject *context, std::function<void()> block)
{
    auto *timer = new ClockTimer(context);
    connect(timer, &ClockTimer::timeout, timer, [timer, block = std::move(block)] {
        // Scheduled first, because the block may delete the context and this timer with it.
        timer->deleteLater();
        block();
    });
    timer->start(seconds, false);
}

void ClockTimer::start(double seconds, bool repeats)
{
    interval_ = seconds;
    repeats_ = repeats;
    due_ = platform::Clock::now() + seconds;
    active_ = true;
    poll_.start();
}

void ClockTimer::stop()
{
    active_ = false;
    poll_.stop();
}

void ClockTimer::look()
{
    if (!active_ || platform::Clock::now() < due_)
        return;
    // Counting from the old due time avoids drift: due at 10, interval 1, seen at 10.04, next due
    // at 11.
    if (repeats_)
        due_ += interval_;
    else
        stop();
    // Last: a receiver may stop or delete the timer.
    emit timeout();
}
