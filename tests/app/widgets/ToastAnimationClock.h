// A hand-turned clock for Qt's animations: while one exists, animations
// advance only when the test moves the clock, so durations are checked on
// the animation clock itself and not with waits. Also used by the bottom
// selector's tests. One at a time; main thread.
#pragma once

#include <QAbstractAnimation>
#include <QCoreApplication>

#include <algorithm>

namespace widgetstest {

class ManualAnimationClock : public QAnimationDriver {
public:
    static constexpr int kStepMs = 5;

    ManualAnimationClock() { install(); }
    ~ManualAnimationClock() override { uninstall(); }

    // Animation time since the animation system last started this driver.
    qint64 elapsed() const override { return now_; }

    // Moves the clock on by ms in small steps, letting queued work (steps
    // that start the next animation) run between them.
    void advanceMs(int ms)
    {
        QCoreApplication::processEvents();
        for (int done = 0; done < ms;) {
            const int step = std::min(kStepMs, ms - done);
            done += step;
            // A stopped driver has nothing to move; ticking it anyway would
            // let the animation system fall back on the wall clock.
            if (isRunning()) {
                now_ += step;
                advance();
            }
            QCoreApplication::processEvents();
        }
    }

protected:
    void start() override
    {
        now_ = 0;
        QAnimationDriver::start();
    }

private:
    qint64 now_ = 0; // ms
};

} // namespace widgetstest
