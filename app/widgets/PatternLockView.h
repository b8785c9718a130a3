// The pattern lock widget: a three-by-three grid of circles on which the
// user draws an unlock pattern with one finger (or the mouse). Circles turn
// to the highlighted fill as the finger enters them, a line runs from
// circle to circle and on to the finger, and when the finger lifts on four
// or more circles the pattern string ("0125") goes to the delegate. The
// rules live in PatternLock; this view feeds it the input and paints nine
// circle layers and one path layer. The grid takes a 280 x 280 point area
// at the top left and does not scale.
//
// Owned by its Qt parent; main thread only.
#pragma once

#include "app/widgets/PatternLock.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>

class PatternLockView;
class QPainter;

// Told of a finished pattern. Not owned by the widget; the operation is
// optional (the default does nothing).
class PatternLockDelegate {
public:
    virtual ~PatternLockDelegate() = default;
    virtual void passwordResult(PatternLockView *view, const QString &password)
    {
        (void)view;
        (void)password;
    }
};

// One circle: its frame in the widget, whether it is lit.
class PatternCircleLayer {
public:
    bool highlighted = false;
    PatternLockView *passwordView = nullptr; // the widget, not owned
    QRectF frame; // points in the widget

    // A rounded rectangle of the frame with corner radius half its height,
    // in the widget's fill, filled again with the highlighted fill when lit.
    void drawInContext(QPainter &painter) const;
};

// The line through the visited circles to the finger.
class PatternPathLayer {
public:
    PatternLockView *passwordView = nullptr; // the widget, not owned
    QRectF frame; // the widget's bounds

    static QPointF getPointWithId(int node) { return PatternLock::getPointWithId(node); }
    // Only while tracking: width 6, round joins, the widget's path colour,
    // from the first visited centre through the others to the finger.
    void drawInContext(QPainter &painter) const;
};

class PatternLockView : public QWidget {
    Q_OBJECT

public:
    explicit PatternLockView(QWidget *parent = nullptr);

    PatternLockDelegate *delegate() const { return delegate_; }
    void setDelegate(PatternLockDelegate *delegate) { delegate_ = delegate; }

    QColor circleFillColour() const { return circleFillColour_; }
    void setCircleFillColour(const QColor &c);
    QColor circleFillColourHighlighted() const { return circleFillColourHighlighted_; }
    void setCircleFillColourHighlighted(const QColor &c);
    QColor pathColour() const { return pathColour_; }
    void setPathColour(const QColor &c);

    bool isTracking() const { return lock_.isTracking(); }
    QPointF previousTouchPoint() const { return lock_.previousTouchPoint(); }
    const std::vector<int> &trackingIds() const { return lock_.trackingIds(); }
    bool hasVistedCircle(int node) const { return lock_.hasVistedCircle(node); }
    const std::array<PatternCircleLayer, PatternLock::kNodes> &circleLayers() const { return circleLayers_; }
    const PatternPathLayer &pathLayer() const { return pathLayer_; }

    // Places the nine circles and the path layer (the view's bounds).
    void setLayerFrames();
    // Ends a pattern: nothing lit, no line.
    void resetTrackingState();

    // The gesture, in the view's coordinates.
    void touchesBegan(QPointF point);
    void touchesMoved(QPointF point);
    void touchesEnded();
    void touchesCancelled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void syncHighlights();

    PatternLockDelegate *delegate_ = nullptr; // not owned
    QColor circleFillColour_ { Qt::blue };
    QColor circleFillColourHighlighted_ { Qt::red };
    QColor pathColour_ { 2, 174, 240, 179 }; // 70 % opacity
    PatternLock lock_;
    std::array<PatternCircleLayer, PatternLock::kNodes> circleLayers_; // node k at index k
    PatternPathLayer pathLayer_;
};
