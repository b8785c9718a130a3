// Pattern lock widget; see PatternLockView.h.
#include "app/widgets/PatternLockView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTouchEvent>

void PatternCircleLayer::drawInContext(QPainter &painter) const
{
    if (!passwordView)
        return;
    // Half of the 60-point height gives a corner radius of 30, which turns the square frame into a
    // full circle.
    const double r = frame.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(frame, r, r);
    painter.fillPath(shape, passwordView->circleFillColour());
    // The highlight goes over the normal fill, so a translucent highlight colour lets the normal
    // one show through.
    if (highlighted)
        painter.fillPath(shape, passwordView->circleFillColourHighlighted());
}

void PatternPathLayer::drawInContext(QPainter &painter) const
{
    if (!passwordView || !passwordView->isTracking())
        return;
    const auto &ids = passwordView->trackingIds();
    if (ids.empty())
        return;
    QPainterPath path(getPointWithId(ids.front()));
    // With a single visited node this loop adds nothing and the line runs straight from that
    // centre to the finger.
    for (size_t i = 1; i < ids.size(); ++i)
        path.lineTo(getPointWithId(ids[i]));
    path.lineTo(passwordView->previousTouchPoint());
    QPen pen(passwordView->pathColour(), 6);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

PatternLockView::PatternLockView(QWidget *parent)
    : QWidget(parent)
{
    // Without this attribute Qt sends the widget no touch events, and the touch cases in event()
    // are not reached.
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::yellow);
    setPalette(p);
    for (auto &layer : circleLayers_)
        layer.passwordView = this;
    pathLayer_.passwordView = this;
    setLayerFrames();
}

void PatternLockView::setCircleFillColour(const QColor &c)
{
    circleFillColour_ = c;
    update();
}

void PatternLockView::setCircleFillColourHighlighted(const QColor &c)
{
    circleFillColourHighlighted_ = c;
    update();
}

void PatternLockView::setPathColour(const QColor &c)
{
    pathColour_ = c;
    update();
}

// The circles get the same frames at every widget size; only the path layer's frame follows the
// widget, which is why resizeEvent calls this again.
void PatternLockView::setLayerFrames()
{
    for (int node = 0; node < PatternLock::kNodes; ++node)
        circleLayers_[size_t(node)].frame = PatternLock::circleFrame(node);
    pathLayer_.frame = QRectF(QPointF(0, 0), QSizeF(size()));
    update();
}

// The lit flags are a copy of the lock's visited list, so a change to lock_ has to be followed by
// this call, which also asks for the repaint.
void PatternLockView::syncHighlights()
{
    for (int node = 0; node < PatternLock::kNodes; ++node)
        circleLayers_[size_t(node)].highlighted = lock_.hasVistedCircle(node);
    update();
}

void PatternLockView::resetTrackingState()
{
    lock_.resetTrackingState();
    syncHighlights();
}

void PatternLockView::touchesBegan(QPointF point)
{
    // The result is not needed: a press outside every circle also clears the old pattern, so the
    // lights are synced either way.
    lock_.touchesBegan(point);
    syncHighlights();
}

void PatternLockView::touchesMoved(QPointF point)
{
    if (!lock_.isTracking())
        return;
    lock_.touchesMoved(point);
    syncHighlights(); // the line's loose end follows the finger either way
}

void PatternLockView::touchesEnded()
{
    const std::optional<QString> password = lock_.touchesEnded();
    // The lock is already reset and the lights are out before the delegate is told, so it finds
    // the view idle; the password is a local copy that the reset can't touch.
    syncHighlights();
    if (password && delegate_)
        delegate_->passwordResult(this, *password);
}

void PatternLockView::touchesCancelled()
{
    lock_.touchesCancelled();
    syncHighlights();
}

void PatternLockView::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Circles first, so the line lies on top of them.
    for (const auto &layer : circleLayers_)
        layer.drawInContext(painter);
    pathLayer_.drawInContext(painter);
}

void PatternLockView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    setLayerFrames();
}

void PatternLockView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        touchesBegan(event->position());
}

void PatternLockView::mouseMoveEvent(QMouseEvent *event)
{
    // A move event reports no single button, so the held ones are tested instead.
    if (event->buttons() & Qt::LeftButton)
        touchesMoved(event->position());
}

void PatternLockView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        touchesEnded();
}

bool PatternLockView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto *touch = static_cast<QTouchEvent *>(event);
        // Accepting the begin event makes Qt deliver the updates and the end here too; of each
        // event only the first point is used.
        event->accept();
        if (touch->points().isEmpty())
            return true;
        // From the screen position: it is set on every touch point, also on
        // ones that did not come through the window system.
        const QPointF at = mapFromGlobal(touch->points().first().globalPosition());
        if (event->type() == QEvent::TouchBegin)
            touchesBegan(at);
        else if (event->type() == QEvent::TouchUpdate)
            touchesMoved(at);
        else
            touchesEnded();
        return true;
    }
    case QEvent::TouchCancel:
        event->accept();
        touchesCancelled();
        return true;
    default:
        return QWidget::event(event);
    }
}
