// An animation whose time is the replaceable clock's (platform::Clock), as
// ClockTimer's is: it looks at the clock about every frame on the main
// thread and hands its step the progress at that moment, eased in and out,
// from 0 to 1. A test moves a manual clock and finds the state of that
// moment instead of waiting; with the system clock it runs as a plain
// animation. A duration of 0 runs the last step and the completion within
// start().
//
// Owned by its Qt parent; main thread only.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class ClockAnimation : public QObject {
    Q_OBJECT

public:
    using Step = std::function<void(double progress)>;

    explicit ClockAnimation(QObject *parent = nullptr);

    // Starts counting now; a running animation is stopped first (without its
    // completion).
    void start(double seconds, Step step, std::function<void()> finished = {});
    // Jumps to the end: the last step, then the completion, now.
    void finish();
    // Stops where it stands: no further step, no completion.
    void stop();
    bool isRunning() const { return running_; }

    // The ease-in-out curve over 0 ... 1.
    static double easeInOut(double t);

private:
    void look();

    QTimer frame_;
    double start_ = 0;
    double duration_ = 0;
    bool running_ = false;
    Step step_;
    std::function<void()> finished_;
};
