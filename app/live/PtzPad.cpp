/*
 * Turns touches on four arrows into flags and the flags into repeated move commands. The touch
 * callbacks run touch(), which sets one atomic in the shared State and swaps the arrow's picture;
 * no command is sent from there. The loop begun by startLoop polls those flags on a global queue
 * and posts the commands to the main thread. Loop and pad share nothing but State, whose threadID
 * decides which loop may go on.
 */
#include "app/live/PtzPad.h"

#include "app/widgets/GestureRecognizer.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "platform/Dispatch.h"

#include <QPointer>

#include <thread>

using platform::Dispatch;
using namespace std::chrono_literals;

namespace {

constexpr PtzPad::Arrow kArrows[] = {PtzPad::Arrow::Left, PtzPad::Arrow::Right, PtzPad::Arrow::Up,
                                     PtzPad::Arrow::Down};

struct ArrowLook {
    const char *normal;
    const char *held;
};

ArrowLook lookOf(PtzPad::Arrow a)
{
    switch (a) {
    case PtzPad::Arrow::Left:
        return {"ptz_left_normal.png", "ptz_left_on.png"};
    case PtzPad::Arrow::Right:
        return {"ptz_right_normal.png", "ptz_right_on.png"};
    case PtzPad::Arrow::Up:
        return {"ptz_up_normal.png", "ptz_up_on.png"};
    case PtzPad::Arrow::Down:
        return {"ptz_down_normal.png", "ptz_down_on.png"};
    }
    // Reached by none of the four arrows; it gives the function a result on every path.
    return {"", ""};
}

} // namespace

PtzPad::PtzPad(QWidget *parent, std::function<bool()> hasRight, std::function<void()> noRight, Send send)
    : QWidget(parent), hasRight_(std::move(hasRight)), noRight_(std::move(noRight)), send_(std::move(send))
{
    setObjectName(QStringLiteral("vPTZPanel"));
    // A plain QWidget subclass paints its style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // Opaque: at the phone's 0.8 alpha the tools' titles and the quality
    // button showed through under the arrows and the close button.
    setStyleSheet(QStringLiteral("#vPTZPanel { background: rgb(255,255,255); }"));
    for (Arrow a : kArrows) {
        auto *view = new UIImageView(this);
        setImageNamed(view, QLatin1String(lookOf(a).normal));
        (a == Arrow::Left ? ivPTZLeft_ : a == Arrow::Right ? ivPTZRight_ : a == Arrow::Up ? ivPTZUp_ : ivPTZDown_) = view;
        auto *touches = new GestureRecognizer(view);
        // The three callbacks differ only in the phase they pass: 0 began, 1 moved, 2 ended.
        touches->setTouchesBeganCallback([this, a](const QList<QEventPoint> &, QPointerEvent *) { touch(a, 0); });
        touches->setTouchesMovedCallback([this, a](const QList<QEventPoint> &, QPointerEvent *) { touch(a, 1); });
        touches->setTouchesEndedCallback([this, a](const QList<QEventPoint> &, QPointerEvent *) { touch(a, 2); });
    }
    btnClosePtzPanel_ = new UIButton(this, UIButton::ButtonType::System);
    btnClosePtzPanel_->setObjectName(QStringLiteral("btnClosePtzPanel"));
    btnClosePtzPanel_->setTitleColor(QColor(0, 129, 226));
    connect(btnClosePtzPanel_, &QAbstractButton::clicked, this, [this] { hide(); });
    hide();
}

PtzPad::~PtzPad()
{
    // The loop does not own the pad and would keep polling State after it is gone; the raised
    // generation ends it.
    stopLoop();
}

UIImageView *PtzPad::arrowView(Arrow arrow) const
{
    switch (arrow) {
    case Arrow::Left:
        return ivPTZLeft_;
    case Arrow::Right:
        return ivPTZRight_;
    case Arrow::Up:
        return ivPTZUp_;
    case Arrow::Down:
        return ivPTZDown_;
    }
    return nullptr;
}

void PtzPad::releaseAll()
{
    state_->left = state_->right = state_->up = state_->down = false;
}

bool PtzPad::anyHeld() const
{
    return state_->left || state_->right || state_->up || state_->down;
}

void PtzPad::layoutIn(double pw, double ph, bool smallScreen)
{
    // An arrow held while the screen is laid out again must not go on steering; the pictures are
    // reset below to match.
    releaseAll();
    setGeometry(0, 0, int(pw), int(ph));
    const double t = smallScreen ? 25 : 50;
    ivPTZUp_->setGeometry(QRectF((pw - 60) / 2, t, 60, 60).toRect());
    // Mirrors the up arrow: with ph 300 on a small screen it stands at y 215, its lower edge 25
    // from the bottom.
    ivPTZDown_->setGeometry(QRectF((pw - 60) / 2, ph - 60 - t, 60, 60).toRect());
    ivPTZLeft_->setGeometry(QRectF(50, (ph - 60) / 2, 60, 60).toRect());
    ivPTZRight_->setGeometry(QRectF(pw - 110, (ph - 60) / 2, 60, 60).toRect());
    btnClosePtzPanel_->setGeometry(QRectF(pw - 50, 0, 50, 50).toRect());
    btnClosePtzPanel_->setTitle(L("btnClose"));
    for (Arrow a : kArrows)
        setImageNamed(arrowView(a), QLatin1String(lookOf(a).normal));
    hide();
    raise();
}

// The attribute also serves as the pad's own on/off state, since touch() tests it before anything
// else.
void PtzPad::setTakesTouches(bool on)
{
    for (Arrow a : kArrows)
        arrowView(a)->setAttribute(Qt::WA_TransparentForMouseEvents, !on);
}

void PtzPad::touch(Arrow arrow, int phase)
{
    if (arrowView(arrow)->testAttribute(Qt::WA_TransparentForMouseEvents))
        return;
    // The right is asked for only when a touch begins. Once refused, the arrows are transparent,
    // so later phases of that touch stop at the test above and noRight_ is not repeated until
    // setTakesTouches(true).
    if (phase == 0 && !hasRight_()) {
        setTakesTouches(false);
        noRight_();
        return;
    }
    std::atomic<bool> &held = arrow == Arrow::Left    ? state_->left
                              : arrow == Arrow::Right ? state_->right
                              : arrow == Arrow::Up    ? state_->up
                                                      : state_->down;
    // A move counts as held, just like a beginning; only the end releases the arrow.
    const bool press = phase != 2;
    held = press;
    setImageNamed(arrowView(arrow), QLatin1String(press ? lookOf(arrow).held : lookOf(arrow).normal));
}

void PtzPad::stopLoop()
{
    // A running loop compares this number with its own before each pass, so raising it is enough
    // and nothing here waits for the loop.
    state_->threadID.fetch_add(1);
}

void PtzPad::startLoop()
{
    if (!hasRight_())
        return;
    // fetch_add returns the old value, hence the + 1. From 0, a start makes generation 1, a stop
    // raises the number to 2 and the next start makes 3, so loop 1 can never match again.
    const int generation = state_->threadID.fetch_add(1) + 1;
    // The loop holds the shared state, never the pad; its commands go to
    // the main queue, where the pad may already be gone.
    QPointer<PtzPad> self(this);
    // The wait function is copied, so setLoopWait affects only loops started afterwards.
    Dispatch::globalAsync([state = state_, generation, wait = loopWait_, self] {
        const auto pause = [&wait](std::chrono::milliseconds d) {
            if (wait)
                wait(d);
            else
                std::this_thread::sleep_for(d);
        };
        while (state->threadID.load() == generation) {
            // Read once per pass, so the tests below and the command sent work on the same values.
            const bool left = state->left, right = state->right, up = state->up, down = state->down;
            // Opposite arrows cancel out: either pair held gives no command, even with a third
            // arrow, and a short wait until one is let go.
            if (left && right) {
                pause(50ms);
            } else if (!left && !right && !up && !down) {
                pause(300ms);
            } else if (up && down) {
                pause(50ms);
            } else {
                // Left and Up held together arrive as (true, false, true, false), one command
                // every 300 ms while they stay down.
                Dispatch::mainAsync([self, left, right, up, down] {
                    if (self)
                        self->send_(left, right, up, down);
                });
                pause(300ms);
            }
        }
    });
}
