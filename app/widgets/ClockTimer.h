// A timer that counts the replaceable clock's seconds (platform::Clock)
// instead of the event loop's: it looks at the clock every few milliseconds
// on the main thread and fires once the interval has passed on it, so a test
// moves a manual clock forward instead of waiting. With the system clock it
// behaves as a plain timer. A repeating timer fires at most once per look,
// each time one interval after the last due time.
//
// Owned by its Qt parent; main thread only.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class ClockTimer : public QObject {
    Q_OBJECT

public:
    explicit ClockTimer(QObject *parent = nullptr);

    // Runs the block once, `seconds` on the clock from now, unless the
    // context has gone by then (the timer is the context's child).
    static void singleShot(double seconds, QObject *context, std::function<void()> block);

    // Starts (or restarts) counting now: due after `seconds` on the clock.
    void start(double seconds, bool repeats);
    void stop();
    bool isActive() const { return active_; }

signals:
    void timeout();

private:
    void look();

    QTimer poll_;
    double interval_ = 0;
    double due_ = 0;
    bool repeats_ = false;
    bool active_ = false;
};
