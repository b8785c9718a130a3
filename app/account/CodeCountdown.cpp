/*
 * Counts seconds down on one timer while the button is off: start sets the count, and tick lowers
 * it, reports it and, below 1, ends it.
 */
#include "app/account/CodeCountdown.h"

#include "app/widgets/ClockTimer.h"
#include "app/widgets/UIButton.h"

#include <algorithm>

CodeCountdown::CodeCountdown(
    UIButton *button, std::function<void(int left)> showLeft, std::function<void()> ended, QObject *parent)
    : QObject(parent)
    , button_(button)
    , showLeft_(std::move(showLeft))
    , ended_(std::move(ended))
    , timer_(new ClockTimer(this))
{
    connect(timer_, &ClockTimer::timeout, this, [this] { tick(); });
}

bool CodeCountdown::isRunning() const
{
    return timer_->isActive();
}

void CodeCountdown::start(int seconds)
{
    left_ = seconds;
    button_->setEnabled(false);
    showLeft_(std::max(left_, 0));
    // A count under way goes on with its seconds set back: one step a second.
    if (timer_->isActive())
        return;
    // The timer starts before the first tick, so that start(1) or less, which reaches 0 or below
    // in that tick, finds a running timer to stop.
    timer_->start(1.0, true);
    tick();
}

void CodeCountdown::stop()
{
    timer_->stop();
}

void CodeCountdown::tick()
{
    --left_;
    if (left_ < 1) {
        button_->setEnabled(true);
        timer_->stop();
        if (ended_)
            ended_();
    }
    showLeft_(std::max(left_, 0));
}
