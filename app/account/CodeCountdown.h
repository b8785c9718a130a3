// The count a code button runs after a code was sent, before a new one may
// be asked for (registration and reset, unbinding a cloud service): from the
// seconds given, one down each second of the replaceable clock (ClockTimer),
// the first step at once, so the button shows one less than it started
// with. While it counts the button is off and `showLeft` titles it with the
// seconds left (never below 0); at 0 the button is on again, `ended` runs
// (before the last `showLeft`) and the count stops. Starting while a count
// runs sets the seconds back and goes on with the one timer; `stop` (the
// screen leaving) ends it where it is. Owned by its Qt parent (the screen);
// main thread only.
#pragma once

#include <QObject>

#include <functional>

class ClockTimer;
class UIButton;

class CodeCountdown : public QObject {
    Q_OBJECT

public:
    CodeCountdown(UIButton *button, std::function<void(int left)> showLeft, std::function<void()> ended,
        QObject *parent);

    void start(int seconds);
    void stop();
    int leftSeconds() const { return left_; }
    bool isRunning() const;

private:
    void tick();

    UIButton *button_; // not owned: the screen's
    std::function<void(int)> showLeft_;
    std::function<void()> ended_;
    ClockTimer *timer_; // owned (child)
    int left_ = 0;
};
