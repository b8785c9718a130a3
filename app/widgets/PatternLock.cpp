// Pattern lock rules; see PatternLock.h.
#include "app/widgets/PatternLock.h"

#include <algorithm>

QRectF PatternLock::circleFrame(int node)
{
    const int row = node / 3;
    const int column = node % 3;
    // Node 5 is row 1, column 2: its frame starts at (210, 110), and the centre, (240, 140), is
    // what getPointWithId returns for it, so the two formulas have to change together.
    return QRectF(100.0 * column + 10, 100.0 * row + 10, 60, 60);
}

QPointF PatternLock::getPointWithId(int node)
{
    return QPointF(100.0 * (node % 3) + 40, 100.0 * (node / 3) + 40);
}

bool PatternLock::containPoint(QPointF point, const QRectF &circle)
{
    const QPointF c = circle.center();
    const double dx = c.x() - point.x();
    const double dy = c.y() - point.y();
    // Comparing squares saves the square root; a point exactly 30 away gives 900 - 900 = 0 and
    // counts as outside.
    return dx * dx + dy * dy - kRadius * kRadius < 0;
}

QString PatternLock::getPassword(const std::vector<int> &nodes)
{
    QString password;
    for (int node : nodes)
        password += QString::number(node);
    return password;
}

bool PatternLock::hasVistedCircle(int node) const
{
    return std::find(trackingIds_.begin(), trackingIds_.end(), node) != trackingIds_.end();
}

bool PatternLock::touchesBegan(QPointF point)
{
    // A new press ends whatever an unfinished gesture left.
    resetTrackingState();
    previousTouchPoint_ = point;
    for (int node = 0; node < kNodes; ++node) {
        if (containPoint(point, circleFrame(node))) {
            isTracking_ = true;
            trackingIds_.push_back(node);
            return true;
        }
    }
    return false;
}

bool PatternLock::touchesMoved(QPointF point)
{
    if (!isTracking_)
        return false;
    // Stored before the search, so the loose end moves even when no circle is taken.
    previousTouchPoint_ = point;
    for (int node = 0; node < kNodes; ++node) {
        // Centres are at least 100 apart and the radius is 30, so at most one circle holds the
        // point. Only reported points count: a jump from node 0 to node 2 leaves out node 1.
        if (containPoint(point, circleFrame(node)) && !hasVistedCircle(node)) {
            trackingIds_.push_back(node);
            return true;
        }
    }
    return false;
}

std::optional<QString> PatternLock::touchesEnded()
{
    std::optional<QString> result;
    // The digits are built before the reset empties the list they come from.
    if (int(trackingIds_.size()) >= kMinimumNodes)
        result = getPassword(trackingIds_);
    resetTrackingState();
    return result;
}

void PatternLock::touchesCancelled()
{
    resetTrackingState();
}

void PatternLock::resetTrackingState()
{
    isTracking_ = false;
    trackingIds_.clear();
}
