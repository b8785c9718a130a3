// The pattern lock: which points hit which circle, the digit string a drag
// yields (mouse and touch), what a drag does not count, and what the widget
// paints while a pattern is drawn.
#include "app/widgets/PatternLock.h"
#include "app/widgets/PatternLockView.h"

#include "InputEvents.h"
#include "WidgetTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Keeps the lock's reports in the order they arrive. The tests read the number of passwords to
// tell a pattern reported once from one not reported, so a rejected drag must leave the vector as
// it was.
struct RecordingDelegate : PatternLockDelegate {
    void passwordResult(PatternLockView *view, const QString &password) override
    {
        views.push_back(view);
        passwords.push_back(password);
    }
    std::vector<PatternLockView *> views;
    std::vector<QString> passwords;
};

// The centre of a circle as a whole-pixel point for the input helpers. The circles stand three to
// a row, 100 apart, starting at 40, so node 5 (row 1, column 2) gives 240, 140.
QPoint centreOf(int node)
{
    return PatternLock::getPointWithId(node).toPoint();
}

// Presses at the first point, moves through the rest, releases at the last.
void dragMouse(QWidget *view, const std::vector<QPoint> &points)
{
    // points must hold at least one entry, since front() and back() are read without a check. The
    // release repeats the last position, so it brings in no place that the press and the moves
    // have not been to.
    widgetstest::mousePress(view, points.front());
    for (size_t i = 1; i < points.size(); ++i)
        widgetstest::mouseMove(view, points[i]);
    widgetstest::mouseRelease(view, points.back());
}

} // namespace

TEST(PatternLock, CircleHitsAreStrictlyInsideRadiusThirty)
{
    const struct {
        QPointF point;
        int node; // -1: none
    } cases[] = {
        { { 40, 40 }, 0 },
        { { 69, 40 }, 0 }, // 29 from the centre
        { { 70, 40 }, -1 }, // exactly 30: outside
        { { 40, 69.9 }, 0 },
        { { 90, 90 }, -1 }, // between circles
        { { 140, 40 }, 1 },
        { { 240, 140 }, 5 },
        { { 240, 240 }, 8 },
        { { 261, 261 }, 8 }, // 21 x 21: 29.7 from the centre
        { { 262, 262 }, -1 }, // 31.1 from the centre
        { { -1, -1 }, -1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("(%1, %2)").arg(c.point.x()).arg(c.point.y()).toStdString());
        int hit = -1;
        // Stops at the first circle that contains the point. The order of the search does not
        // matter: the circles are 60 wide and their centres at least 100 apart, so a point lies in
        // one of them at most.
        for (int node = 0; node < PatternLock::kNodes && hit < 0; ++node)
            if (PatternLock::containPoint(c.point, PatternLock::circleFrame(node)))
                hit = node;
        EXPECT_EQ(hit, c.node);
    }
    // Node 5 has its centre at 240, 140; taking the radius of 30 off both gives the frame's corner
    // at 210, 110.
    EXPECT_EQ(PatternLock::circleFrame(5), QRectF(210, 110, 60, 60));
    EXPECT_EQ(PatternLock::getPointWithId(7), QPointF(140, 240));
}

TEST(PatternLock, DragsYieldTheirDigitStrings)
{
    // nullopt means that no report may come. Four nodes are the shortest pattern reported here. In
    // the case that goes back over a taken node, 60, 45 lies about 21 from the centre of circle 0,
    // so it hits that circle again and must add no digit.
    const struct {
        const char *name;
        std::vector<QPoint> points;
        std::optional<QString> expected;
    } cases[] = {
        { "top row then down", { centreOf(0), centreOf(1), centreOf(2), centreOf(5) }, QStringLiteral("0125") },
        { "three nodes report nothing", { centreOf(0), centreOf(1), centreOf(2) }, std::nullopt },
        { "back over a taken node changes nothing",
            { centreOf(0), centreOf(1), centreOf(0), { 60, 45 }, centreOf(1), centreOf(2), centreOf(5) },
            QStringLiteral("0125") },
        { "start between circles never starts",
            { { 90, 90 }, centreOf(0), centreOf(1), centreOf(2), centreOf(5) }, std::nullopt },
        { "a circle passed between two is not taken unless entered",
            // From 0 straight to 2 along y = 95: outside circle 1 (radius 30 round y 40).
            { centreOf(0), { 40, 95 }, { 140, 95 }, { 240, 95 }, centreOf(2), centreOf(5), centreOf(8) },
            QStringLiteral("0258") },
        { "all nine", { centreOf(4), centreOf(0), centreOf(1), centreOf(2), centreOf(5), centreOf(8), centreOf(7),
                           centreOf(6), centreOf(3) },
            QStringLiteral("401258763") },
    };
    auto window = widgetstest::phoneWindow();
    PatternLockView view(window.get());
    view.setGeometry(0, 0, 300, 300);
    view.show();
    RecordingDelegate delegate;
    view.setDelegate(&delegate);
    // One view serves all the cases, so tracking state left behind by one drag would spoil the
    // string of the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        delegate.passwords.clear();
        dragMouse(&view, c.points);
        if (c.expected) {
            // An assertion rather than an expectation, because the next line reads the first
            // element.
            ASSERT_EQ(delegate.passwords.size(), 1u);
            EXPECT_EQ(delegate.passwords[0], *c.expected);
            EXPECT_EQ(delegate.views[0], &view);
        } else {
            EXPECT_TRUE(delegate.passwords.empty());
        }
        // Checked for reported and rejected drags alike: the release ends the tracking either way.
        EXPECT_FALSE(view.isTracking());
        EXPECT_TRUE(view.trackingIds().empty());
    }
}

TEST(PatternLock, TouchDragReportsAndCancelReportsNothing)
{
    auto window = widgetstest::phoneWindow();
    PatternLockView view(window.get());
    view.setGeometry(0, 0, 300, 300);
    view.show();
    ASSERT_TRUE(widgetstest::waitForExposed(window.get()));
    RecordingDelegate delegate;
    view.setDelegate(&delegate);
    widgetstest::Finger finger;
    finger.press(&view, centreOf(0));
    for (int node : { 1, 2, 5 })
        finger.move(&view, centreOf(node));
    finger.release(&view, centreOf(5));
    ASSERT_EQ(delegate.passwords.size(), 1u);
    EXPECT_EQ(delegate.passwords[0], QStringLiteral("0125"));

    // Four nodes, which would be enough for a report on release, so the silence after the cancel
    // cannot come from a pattern that is too short.
    finger.press(&view, centreOf(3));
    for (int node : { 4, 5, 8 })
        finger.move(&view, centreOf(node));
    EXPECT_EQ(view.trackingIds(), (std::vector<int> { 3, 4, 5, 8 }));
    finger.cancel(&view);
    // Still the one report of the first drag.
    EXPECT_EQ(delegate.passwords.size(), 1u);
    EXPECT_FALSE(view.isTracking());

    // No delegate: a finished pattern goes nowhere and nothing breaks.
    view.setDelegate(nullptr);
    dragMouse(&view, { centreOf(0), centreOf(1), centreOf(2), centreOf(5) });
    EXPECT_FALSE(view.isTracking());
}

TEST(PatternLock, PaintsLitCirclesAndTheLineWhileDrawing)
{
    auto window = widgetstest::phoneWindow();
    PatternLockView view(window.get());
    view.setGeometry(0, 0, 300, 300);
    view.show();
    ASSERT_TRUE(widgetstest::waitForExposed(window.get()));
    // The button stays down until the picture has been taken, because the release wipes the
    // drawing.
    widgetstest::mousePress(&view, centreOf(0));
    widgetstest::mouseMove(&view, centreOf(1));
    widgetstest::mouseMove(&view, centreOf(2));
    widgetstest::mouseMove(&view, { 240, 100 }); // loose end, between 2 and 5
    wqtest::saveScreenPicture(&view, "PatternLockView");
    const QImage drawing = view.grab().toImage().convertToFormat(QImage::Format_RGB32);

    // Path colour at 70 % over the red of a lit circle, and over yellow.
    const QColor overRed(int(0.7 * 2 + 0.3 * 255), int(0.7 * 174), int(0.7 * 240));
    // The path colour is 2, 174, 240 and yellow is 255, 255, 0, so the mix comes to about 77, 198,
    // 168. Over red the green part has no share from below and stays at 121.
    const QColor overYellow(int(0.7 * 2 + 0.3 * 255), int(0.7 * 174 + 0.3 * 255), int(0.7 * 240));
    // int() cuts the fractions off the expected colours and the painter rounds in its own way,
    // hence the slack of 3 a channel.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3
            && std::abs(a.blue() - b.blue()) <= 3;
    };
    // The points are picked to separate the layers: 40, 60 is inside circle 0 but 20 below the
    // line, 90, 40 is on the line halfway between two circles, and 240, 85 is 45 below the centre
    // of circle 2, so past its edge but short of the finger at y 100.
    const struct {
        const char *name;
        QPoint at;
        QColor colour;
    } cases[] = {
        { "lit circle 0, off the line", { 40, 60 }, Qt::red },
        { "lit circle 2, off the line", { 260, 30 }, Qt::red },
        { "plain circle 4", { 140, 140 }, Qt::blue },
        { "plain circle 8", { 240, 240 }, Qt::blue },
        { "line inside circle 1", { 150, 40 }, overRed },
        { "line between circles 0 and 1", { 90, 40 }, overYellow },
        { "loose end towards the finger", { 240, 85 }, overYellow },
        { "background", { 90, 150 }, Qt::yellow },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QColor got = drawing.pixelColor(c.at);
        EXPECT_TRUE(near(got, c.colour)) << got.name().toStdString() << " vs " << c.colour.name().toStdString();
    }

    // Three nodes are too few for a report, yet the release must still clear the lit circles, the
    // line and the loose end.
    widgetstest::mouseRelease(&view, { 240, 100 });
    const QImage after = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(near(after.pixelColor(40, 60), Qt::blue));
    EXPECT_TRUE(near(after.pixelColor(90, 40), Qt::yellow));
    EXPECT_TRUE(near(after.pixelColor(240, 85), Qt::yellow));
}
