// The on/off switch with texts: its size rule and layout, what taps and
// drags do to its state, its value-changed signal and change block, its
// knob animations (read on the animation's own clock) and its colours.
#include "app/widgets/WQSelectSwitch.h"

#include "InputEvents.h"
#include "WidgetTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>
#include <QVariantAnimation>

#include <memory>

namespace {

// The label frames below are written to three decimals, such as 4.657, so the default tolerance is
// one thousandth.
void expectRect(const QRectF &actual, const QRectF &expected, double tolerance = 1e-3)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

// Runs the knob animation to its end on its own clock.
void finishKnobAnimation(WQSelectSwitch &sw)
{
    // A switch at rest has no animation, so the call does nothing then. Setting the time to the
    // full duration ends the animation, after which the switch reports none, so the pointer must
    // not be used again.
    if (QVariantAnimation *animation = sw.knobAnimation())
        animation->setCurrentTime(animation->duration());
}

// Member order matters: the window is made first because the switch takes it as parent, and it
// owns the switch from then on. The change block captures `this`, so a fixture has to stay where
// it was built.
struct Fixture {
    std::unique_ptr<QWidget> window = widgetstest::phoneWindow();
    WQSelectSwitch *sw = new WQSelectSwitch(window.get());
    int changes = 0; // change block runs
    Fixture()
    {
        sw->setOnText(QStringLiteral("Chinese"));
        sw->setOffText(QStringLiteral("English"));
        sw->setFrame(QRectF(20, 20, 100, 31));
        sw->setOnChangeBlock([this] { ++changes; });
        sw->show();
    }
};

} // namespace

// The width is at least 51 and the height is held between 31 and 32, while the position is left
// alone. So 40x50 becomes 51x32 and 100x20 becomes 100x31.
TEST(WQSelectSwitch, SizeRule)
{
    struct Case {
        QRectF in;
        QRectF out;
    };
    const Case cases[] = {
        { { 0, 0, 40, 50 }, { 0, 0, 51, 32 } },
        { { 0, 0, 100, 20 }, { 0, 0, 100, 31 } },
        { { 10, 5, 100, 31 }, { 10, 5, 100, 31 } },
        { { 0, 0, 0, 0 }, { 0, 0, 51, 31 } },
    };
    auto window = widgetstest::phoneWindow();
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.in.width()).arg(c.in.height()).toStdString());
        expectRect(WQSelectSwitch::roundRect(c.in), c.out);
        WQSelectSwitch sw(window.get());
        // The static rule and a real switch are checked with the same input, so setFrame cannot
        // drift away from roundRect.
        sw.setFrame(c.in);
        EXPECT_EQ(sw.geometry(), c.out.toRect());
        // Any later resize keeps to the rule too.
        sw.resize(10, 100);
        // 10 is raised to 51 and 100 is cut to 32, whatever frame the switch had before.
        EXPECT_EQ(sw.size(), QSize(51, 32));
    }
    // A switch that was given no frame starts at the smallest size, and off.
    WQSelectSwitch plain;
    EXPECT_EQ(plain.size(), QSize(51, 31));
    EXPECT_FALSE(plain.isOn());
}

TEST(WQSelectSwitch, LayoutOfA100By31Switch)
{
    Fixture f;
    WQSelectSwitch &sw = *f.sw;
    // The knob is the height less a margin of 1 on both sides, 31 - 2 = 29. When on it rests
    // against the right margin: 100 - 29 - 1 = 70.
    expectRect(sw.knobFrame(), { 1, 1, 29, 29 });
    // The two sides are as wide as the switch and lie next to each other. Off, the on side waits
    // one width to the left at -100; on, both have moved right by 100.
    expectRect(sw.onContentFrame(), { -100, 0, 100, 31 });
    expectRect(sw.offContentFrame(), { 0, 0, 100, 31 });
    // The labels mirror each other: one starts 4.657 from the left and ends at 69, the other
    // starts at 31 and ends 4.657 short of 100. Both are 20 high, centred at (31 - 20) / 2 = 5.5.
    expectRect(sw.onLabelFrame(), { 4.657, 5.5, 64.343, 20 });
    expectRect(sw.offLabelFrame(), { 31, 5.5, 64.343, 20 });
    // Not animated, so the new frames can be read straight away.
    sw.setOn(true, false);
    expectRect(sw.knobFrame(), { 70, 1, 29, 29 });
    expectRect(sw.onContentFrame(), { 0, 0, 100, 31 });
    expectRect(sw.offContentFrame(), { 100, 0, 100, 31 });
    wqtest::saveScreenPicture(&sw, "switch_on");
    sw.setOn(false, false);
    wqtest::saveScreenPicture(&sw, "switch_off");
}

TEST(WQSelectSwitch, TapsAndDragsFlipOnceWithOneEventEach)
{
    // Every completed drag flips, whatever its length: past half the track,
    // short of half, and one that comes back to where it started.
    struct Case {
        const char *gesture;
        // A path of one point is a tap, as no move is sent between press and release.
        std::vector<QPoint> path; // press at the first, release at the last
        bool animated;
    };
    const Case cases[] = {
        { "tap", { { 15, 15 } }, false },
        { "drag past half", { { 15, 15 }, { 40, 15 }, { 80, 15 } }, true },
        { "drag short of half", { { 15, 15 }, { 28, 15 }, { 30, 15 } }, true },
        { "drag back to the start", { { 15, 15 }, { 45, 15 }, { 15, 15 } }, true },
    };
    for (const auto &c : cases) {
        // The points are the same from both states. With the switch on, the knob covers 70 to 99,
        // so a press at 15 is off the knob and must still flip it.
        for (const bool startOn : { false, true }) {
            SCOPED_TRACE(std::string(c.gesture) + (startOn ? " from on" : " from off"));
            Fixture f;
            WQSelectSwitch &sw = *f.sw;
            // Sets the starting state without an event or a block run, so both counts below belong
            // to the gesture alone.
            sw.setOnWithNoAction(startOn, false);
            QSignalSpy spy(&sw, &WQSelectSwitch::valueChanged);
            widgetstest::mousePress(&sw, c.path.front());
            for (size_t i = 1; i < c.path.size(); ++i)
                widgetstest::mouseMove(&sw, c.path[i]);
            // A press by itself is not a drag; the first move makes it one.
            EXPECT_EQ(sw.isDragging(), c.path.size() > 1);
            widgetstest::mouseRelease(&sw, c.path.back());

            EXPECT_EQ(sw.isOn(), !startOn);
            // Fatal, because the next line reads the first recorded signal and needs it to exist.
            ASSERT_EQ(spy.count(), 1);
            EXPECT_EQ(spy.at(0).at(0).toBool(), !startOn);
            EXPECT_EQ(f.changes, 1);
            // A tap puts the knob in place at once, while a drag leaves it animating after
            // release. That is why the animation is finished before the frames are read.
            EXPECT_EQ(sw.knobAnimation() != nullptr, c.animated);
            finishKnobAnimation(sw);
            expectRect(sw.knobFrame(), startOn ? QRectF(1, 1, 29, 29) : QRectF(70, 1, 29, 29));
            expectRect(sw.onContentFrame(), startOn ? QRectF(-100, 0, 100, 31) : QRectF(0, 0, 100, 31));
            // Counted again after the animation, whose end must not send a second event.
            EXPECT_EQ(spy.count(), 1);
        }
    }
}

// Three ways to set the state: setOn with one argument sends an event only on a change but runs
// the block either way, setOn with an animation flag sends the event but runs no block, and
// setOnWithNoAction does neither.
TEST(WQSelectSwitch, SetOnSendsEventsOnlyForChanges)
{
    Fixture f;
    WQSelectSwitch &sw = *f.sw;
    QSignalSpy spy(&sw, &WQSelectSwitch::valueChanged);

    sw.setOn(false, true); // already off
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(sw.knobAnimation(), nullptr);

    sw.setOn(false); // no change, no event, but the block runs
    EXPECT_EQ(spy.count(), 0);
    // One run, not two: the call with the animation flag above did not run the block.
    EXPECT_EQ(f.changes, 1);

    sw.setOn(true); // change: event, then block
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(f.changes, 2);

    // Silent, but the state does change, so the setOn(true, true) that follows is a real change
    // and sends its event.
    sw.setOnWithNoAction(false, false);
    EXPECT_FALSE(sw.isOn());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(f.changes, 2);

    sw.setOn(true, true);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(f.changes, 2); // setOn(_, animated) runs no block
}

TEST(WQSelectSwitch, AnimatedChangeMovesTheKnobThenTheSides)
{
    Fixture f;
    WQSelectSwitch &sw = *f.sw;
    sw.setOn(true, true);
    QVariantAnimation *animation = sw.knobAnimation();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->duration(), WQSelectSwitch::kAnimationMs);
    // The constant is pinned to a number too, as the times set below are half and all of 250.
    EXPECT_EQ(animation->duration(), 250);

    animation->setCurrentTime(125);
    // Only bounds are checked halfway, so the test holds for any easing that keeps the knob
    // strictly between its two ends.
    EXPECT_GT(sw.knobFrame().x(), 1);
    EXPECT_LT(sw.knobFrame().x(), 70);
    // The sides stay where they were until the knob arrives.
    expectRect(sw.onContentFrame(), { -100, 0, 100, 31 });

    animation->setCurrentTime(250);
    // The switch lets go of the animation when it ends, so the rest reads the switch and not the
    // saved pointer.
    EXPECT_EQ(sw.knobAnimation(), nullptr);
    expectRect(sw.knobFrame(), { 70, 1, 29, 29 });
    expectRect(sw.onContentFrame(), { 0, 0, 100, 31 });
    expectRect(sw.offContentFrame(), { 100, 0, 100, 31 });
}

TEST(WQSelectSwitch, DragStretchesTheKnobAndACutOffDragChangesNothing)
{
    for (const bool startOn : { false, true }) {
        SCOPED_TRACE(startOn ? "on" : "off");
        Fixture f;
        WQSelectSwitch &sw = *f.sw;
        sw.setOnWithNoAction(startOn, false);
        QSignalSpy spy(&sw, &WQSelectSwitch::valueChanged);
        // Both presses land on the knob, which covers 1 to 30 when off and 70 to 99 when on. The
        // move then goes 20 towards the other side.
        const QPoint start = startOn ? QPoint(85, 15) : QPoint(15, 15);
        widgetstest::mousePress(&sw, start);
        widgetstest::mouseMove(&sw, start + QPoint(startOn ? -20 : 20, 0));
        ASSERT_TRUE(sw.isDragging());
        QVariantAnimation *stretch = sw.knobAnimation();
        ASSERT_NE(stretch, nullptr);
        EXPECT_EQ(stretch->duration(), 250);
        stretch->setCurrentTime(250);
        // The knob grows by 6, from 29 to 35, towards the other side while its outer edge stays
        // put. Off, the left edge stays at 1; on, the right edge stays at 99, so x becomes 70 - 6
        // = 64.
        expectRect(sw.knobFrame(), startOn ? QRectF(64, 1, 35, 29) : QRectF(1, 1, 35, 29));

        // Hiding the switch cuts the drag off: the knob goes back.
        sw.hide();
        EXPECT_FALSE(sw.isDragging());
        sw.show();
        // Brings the knob to rest whether or not a return animation is running after the hide.
        finishKnobAnimation(sw);
        expectRect(sw.knobFrame(), startOn ? QRectF(70, 1, 29, 29) : QRectF(1, 1, 29, 29));
        EXPECT_EQ(sw.isOn(), startOn);
        // No release was sent, so neither the event nor the block may have run, and the state is
        // the one from before the press.
        EXPECT_EQ(spy.count(), 0);
        EXPECT_EQ(f.changes, 0);
    }
}

TEST(WQSelectSwitch, DisablingGreysBothSidesAndEnablingRestoresTheAccent)
{
    Fixture f;
    WQSelectSwitch &sw = *f.sw;
    const QColor accent(0, 129, 226);
    EXPECT_EQ(sw.onContentColor(), accent);
    EXPECT_EQ(sw.knobColor(), QColor(Qt::white));

    sw.setOnTintColor(QColor(200, 0, 0));
    sw.setTintColor(QColor(0, 200, 0));
    EXPECT_EQ(sw.onContentColor(), QColor(200, 0, 0));
    EXPECT_EQ(sw.offContentColor(), QColor(0, 200, 0));

    sw.setEnabled(false);
    // QColor stores and compares 16 bits a channel, so the grey is built from the fraction 0.75.
    // QColor(191, 191, 191) looks the same but would not compare equal.
    const QColor grey = QColor::fromRgbF(0.75f, 0.75f, 0.75f);
    EXPECT_EQ(sw.onContentColor(), grey);
    EXPECT_EQ(sw.offContentColor(), grey);
    QSignalSpy spy(&sw, &WQSelectSwitch::valueChanged);
    widgetstest::mouseClick(&sw);
    EXPECT_EQ(spy.count(), 0); // a disabled switch takes no taps
    wqtest::saveScreenPicture(&sw, "switch_disabled");

    sw.setEnabled(true);
    // Enabling paints both sides in the accent, not in the red and green set above.
    EXPECT_EQ(sw.onContentColor(), accent);
    EXPECT_EQ(sw.offContentColor(), accent);
    EXPECT_EQ(sw.onTintColor(), QColor(200, 0, 0)); // the stored tint stays
}
