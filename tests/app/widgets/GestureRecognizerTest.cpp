// The touch-callback recogniser: the screen sees press, move and release on
// the view and everything inside it, and the widgets underneath still get
// every event.
#include "app/widgets/GestureRecognizer.h"

#include "InputEvents.h"
#include "WidgetTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTouchEvent>

namespace {

// Counts what reaches it, as a screen's own touch handling would.
class CountingWidget : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;
    int moves = 0;
    int releases = 0;
    int touches = 0;

protected:
    // The mouse handlers do not call the base class, which would ignore the event and let it
    // travel on to the parent. The events end here and are counted once.
    void mousePressEvent(QMouseEvent *) override { ++presses; }
    void mouseMoveEvent(QMouseEvent *) override { ++moves; }
    void mouseReleaseEvent(QMouseEvent *) override { ++releases; }
    bool event(QEvent *e) override
    {
        // The beginning must be accepted, or Qt sends this widget no updates and no end for the
        // sequence. Begin, update and end share one counter; a cancellation is not counted and
        // goes to the base class, as do mouse events, which reach the handlers above from there.
        if (e->type() == QEvent::TouchBegin || e->type() == QEvent::TouchUpdate
            || e->type() == QEvent::TouchEnd) {
            ++touches;
            e->accept();
            return true;
        }
        return QWidget::event(e);
    }
};

// What the recogniser reported. The positions are global, so they can be compared whichever widget
// the event was meant for.
struct Calls {
    int began = 0;
    int moved = 0;
    int ended = 0;
    QPointF beganAt;
    QPointF endedAt;
};

// The callbacks keep a reference to calls, so it has to live as long as events can still reach the
// recogniser.
void attach(GestureRecognizer *recognizer, Calls &calls)
{
    recognizer->setTouchesBeganCallback([&calls](const QList<QEventPoint> &points, QPointerEvent *) {
        ++calls.began;
        // first() must not be called on an empty list, so a report without points leaves a default
        // position.
        calls.beganAt = points.isEmpty() ? QPointF() : points.first().globalPosition();
    });
    recognizer->setTouchesMovedCallback(
        [&calls](const QList<QEventPoint> &, QPointerEvent *) { ++calls.moved; });
    recognizer->setTouchesEndedCallback([&calls](const QList<QEventPoint> &points, QPointerEvent *) {
        ++calls.ended;
        calls.endedAt = points.isEmpty() ? QPointF() : points.first().globalPosition();
    });
}

} // namespace

TEST(GestureRecognizer, ButtonInsideStillFiresAndCallbacksSeeTheTap)
{
    auto window = widgetstest::phoneWindow();
    auto *view = new CountingWidget(window.get());
    view->setGeometry(0, 0, 375, 300);
    auto *button = new QPushButton(QStringLiteral("Talk"), view);
    button->setGeometry(100, 100, 120, 44);
    auto *label = new QLabel(QStringLiteral("caption"), view); // ignores presses: they travel up to the view
    label->setGeometry(100, 200, 120, 30);
    view->show();
    ASSERT_TRUE(widgetstest::waitForExposed(window.get()));

    auto *recognizer = new GestureRecognizer(view);
    Calls calls;
    attach(recognizer, calls);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });

    // The button takes this press for itself, yet the recogniser must report it once, and the
    // button must still fire.
    widgetstest::mouseClick(button, QPoint(10, 10));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(calls.began, 1);
    EXPECT_EQ(calls.ended, 1);
    EXPECT_EQ(calls.beganAt, calls.endedAt);
    // The point is given in the button's coordinates and has to be mapped to global ones for the
    // comparison.
    EXPECT_EQ(calls.beganAt, QPointF(button->mapToGlobal(QPoint(10, 10))));

    // A press that a child ignores reaches the view underneath and is still
    // reported once.
    widgetstest::mouseClick(label, QPoint(5, 5));
    EXPECT_EQ(calls.began, 2);
    EXPECT_EQ(calls.ended, 2);
    // One press after two clicks: the view received the one that the label ignored, while the
    // button's click never got this far. The recogniser counted both.
    EXPECT_EQ(view->presses, 1);
    EXPECT_EQ(view->releases, 1);
    wqtest::saveScreenPicture(window.get(), "widgets_gesture_view");
}

TEST(GestureRecognizer, DragIsForwardedAndStillReachesTheView)
{
    auto window = widgetstest::phoneWindow();
    auto *view = new CountingWidget(window.get());
    view->setGeometry(20, 20, 200, 200);
    view->show();
    ASSERT_TRUE(widgetstest::waitForExposed(window.get()));
    auto *recognizer = new GestureRecognizer(view);
    Calls calls;
    attach(recognizer, calls);

    widgetstest::mousePress(view, QPoint(10, 10));
    widgetstest::mouseMove(view, QPoint(50, 60));
    widgetstest::mouseMove(view, QPoint(80, 90));
    widgetstest::mouseRelease(view, QPoint(80, 90));
    EXPECT_EQ(calls.began, 1);
    // At least two, since the number of move events delivered may be higher than the number asked
    // for; press and release are exact.
    EXPECT_GE(calls.moved, 2);
    EXPECT_EQ(calls.ended, 1);
    EXPECT_EQ(view->presses, 1);
    EXPECT_GE(view->moves, 2);
    EXPECT_EQ(view->releases, 1);

    // Outside the view: nothing.
    auto *outside = new CountingWidget(window.get());
    // A sibling in the same window, below the view, whose area ends at y 220. Its click must reach
    // it and leave the recogniser's counts as they were.
    outside->setGeometry(20, 300, 100, 100);
    outside->show();
    widgetstest::mouseClick(outside, QPoint(5, 5));
    EXPECT_EQ(calls.began, 1);
    EXPECT_EQ(calls.ended, 1);
    EXPECT_EQ(outside->presses, 1);
}

TEST(GestureRecognizer, WithoutCallbacksTouchesPassWithoutEffect)
{
    auto window = widgetstest::phoneWindow();
    auto *view = new CountingWidget(window.get());
    view->setGeometry(0, 0, 200, 200);
    auto *button = new QPushButton(QStringLiteral("OK"), view);
    button->setGeometry(10, 10, 80, 40);
    view->show();
    ASSERT_TRUE(widgetstest::waitForExposed(window.get()));
    // None of the three callbacks is set, so press, move and release each have to pass through
    // without a call.
    new GestureRecognizer(view);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    widgetstest::mouseClick(button);
    // (150, 150) lies in the view but outside the button, which covers 10 to 90 across and 10 to
    // 50 down. The view's single press therefore comes from here and not from the button's click.
    widgetstest::mousePress(view, QPoint(150, 150));
    widgetstest::mouseMove(view, QPoint(160, 160));
    widgetstest::mouseRelease(view, QPoint(160, 160));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(view->presses, 1);
    EXPECT_EQ(view->releases, 1);
}

TEST(GestureRecognizer, TouchScreenSequenceAndCancellation)
{
    auto window = widgetstest::phoneWindow();
    auto *view = new CountingWidget(window.get());
    // Without this attribute Qt does not deliver touch events to the widget.
    view->setAttribute(Qt::WA_AcceptTouchEvents);
    view->setGeometry(0, 0, 300, 300);
    view->show();
    ASSERT_TRUE(widgetstest::waitForExposed(window.get()));
    auto *recognizer = new GestureRecognizer(view);
    Calls calls;
    attach(recognizer, calls);
    widgetstest::Finger finger;

    finger.press(view, QPoint(50, 50));
    finger.move(view, QPoint(70, 70));
    finger.release(view, QPoint(70, 70));
    EXPECT_EQ(calls.began, 1);
    EXPECT_EQ(calls.moved, 1);
    EXPECT_EQ(calls.ended, 1);
    // One begin, one update and one end: the recogniser reported all three and the view still
    // received them.
    EXPECT_EQ(view->touches, 3);

    // A cancelled sequence calls nothing after its beginning.
    finger.press(view, QPoint(50, 50));
    EXPECT_EQ(calls.began, 2);
    finger.cancel(view);
    // A move that arrives after the cancellation must not be taken as part of the dropped
    // sequence.
    widgetstest::mouseMove(view, QPoint(90, 90), false);
    // Both counts still come from the first sequence: the cancellation is not reported as an end,
    // and the later move is not reported at all.
    EXPECT_EQ(calls.moved, 1);
    EXPECT_EQ(calls.ended, 1);
}
