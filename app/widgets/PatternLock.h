// The rules of the pattern lock, apart from any drawing: nine nodes in a
// three-by-three grid (node k in row k / 3, column k % 3, its circle of
// radius 30 points centred at (100 column + 40, 100 row + 40)), a pattern
// that starts only inside a circle, visits each node at most once in the
// order the finger enters them, and yields the visited node numbers as a
// digit string ("0125") when the finger lifts on four nodes or more.
// Plain value; main thread only in practice (the view owns one).
#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class PatternLock {
public:
    static constexpr int kNodes = 9;
    static constexpr double kRadius = 30; // points
    static constexpr int kMinimumNodes = 4; // shorter patterns report nothing

    // The circle frame of node k (60 x 60 points) and its centre.
    static QRectF circleFrame(int node);
    static QPointF getPointWithId(int node);
    // Whether the point lies strictly inside the radius-30 circle round the
    // frame's centre.
    static bool containPoint(QPointF point, const QRectF &circle);
    // The node numbers as decimal digits, no separators.
    static QString getPassword(const std::vector<int> &nodes);

    // A press: starts a pattern at the first circle (in node order) that
    // holds the point; a press outside every circle starts nothing, for the
    // rest of the gesture. True when a node was taken.
    bool touchesBegan(QPointF point);
    // A move while tracking: the finger's end follows the point; the first
    // circle (node order) that holds it and is not yet visited is taken.
    // True when a node was taken.
    bool touchesMoved(QPointF point);
    // The lift: the pattern string when four or more nodes were visited;
    // the state is reset either way.
    std::optional<QString> touchesEnded();
    // A cancelled gesture: reset, no pattern.
    void touchesCancelled();
    void resetTrackingState();

    bool isTracking() const { return isTracking_; }
    bool hasVistedCircle(int node) const;
    const std::vector<int> &trackingIds() const { return trackingIds_; }
    QPointF previousTouchPoint() const { return previousTouchPoint_; }

private:
    QPointF previousTouchPoint_; // points, where the line's loose end is
    bool isTracking_ = false;
    std::vector<int> trackingIds_; // visited nodes in order
};
