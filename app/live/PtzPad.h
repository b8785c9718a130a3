// The PTZ arrow pad of both live views and the control loop that steers with
// it: four arrows that take touches (held / released pictures), a close
// button, and a loop on a global queue that asks for one move command every
// 0.3 s while an arrow (or two at a right angle) is held.
//
// The owning screen places the pad, tells it whether the login may steer
// (hasRight), what to say without the right (noRight) and how a command
// reaches its player (send, main thread). The loop reads only the shared
// State (atomics); every start and stop raises its generation, and a stale
// loop ends after its current wait. Main thread, except the loop.
#pragma once

#include <QWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class UIButton;
class UIImageView;

class PtzPad : public QWidget {
    Q_OBJECT

public:
    enum class Arrow { Left, Right, Up, Down };
    // The held arrows and the loop's generation: written on the main thread,
    // read by the loop.
    struct State {
        std::atomic<bool> left{false}, right{false}, up{false}, down{false};
        std::atomic<int> threadID{0};
    };
    // How the loop waits between passes (tests step it); empty: sleeps.
    using LoopWait = std::function<void(std::chrono::milliseconds)>;
    using Send = std::function<void(bool left, bool right, bool up, bool down)>;

    PtzPad(QWidget *parent, std::function<bool()> hasRight, std::function<void()> noRight, Send send);
    ~PtzPad() override;

    // Lays the pad out over pw x ph (arrows 60 x 60, the vertical ones t
    // from the edge: 25 on small screens, else 50), releases every arrow
    // and hides the pad.
    void layoutIn(double pw, double ph, bool smallScreen);
    // A touch on an arrow: phase 0 began, 1 moved, 2 ended. Without the
    // right the first touch turns every arrow's touches off and says so.
    void touch(Arrow arrow, int phase);
    void setTakesTouches(bool on);
    bool anyHeld() const;
    UIImageView *arrowView(Arrow arrow) const;
    UIButton *closeButton() const { return btnClosePtzPanel_; }

    // The control loop: start (nothing without the right) ends the running
    // one and starts a new one; stop ends it after its current wait.
    void startLoop();
    void stopLoop();
    void setLoopWait(LoopWait wait) { loopWait_ = std::move(wait); }
    const std::shared_ptr<State> &state() const { return state_; }

private:
    void releaseAll();

    std::function<bool()> hasRight_;
    std::function<void()> noRight_;
    Send send_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    LoopWait loopWait_;
    UIImageView *ivPTZUp_ = nullptr, *ivPTZDown_ = nullptr, *ivPTZLeft_ = nullptr, *ivPTZRight_ = nullptr;
    UIButton *btnClosePtzPanel_ = nullptr;
};
