// Tap-catching layer under a pop-up menu; see UIWQMenuOverlay.h.
#include "app/widgets/UIWQMenuOverlay.h"

#include "app/widgets/InputGuard.h"
#include "app/widgets/UIWQMenuView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

UIWQMenuOverlay::UIWQMenuOverlay(QWidget *host)
    : QWidget(host)
{
    setGeometry(host->rect());
    InputGuard::addLayer(this); // the keys of the views below, too
}

void UIWQMenuOverlay::singleTap()
{
    // Closing may take a view out of the overlay: work on a snapshot.
    QList<QPointer<UIWQMenuView>> views;
    // Direct children only, as each bubble is placed straight on the overlay. The QPointers turn
    // null if closing one view deletes another.
    for (UIWQMenuView *view : findChildren<UIWQMenuView *>(Qt::FindDirectChildrenOnly))
        views.append(view);
    for (const auto &view : views) {
        if (view)
            view->dismissMenu(true);
    }
}

// Starts a new gesture. A press of another button ends the one being followed, so its release is
// no tap.
void UIWQMenuOverlay::mousePressEvent(QMouseEvent *event)
{
    pressed_ = event->button() == Qt::LeftButton;
    moved_ = false;
    pressPos_ = event->position();
    event->accept();
}

void UIWQMenuOverlay::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF d = event->position() - pressPos_;
    // Once set, this stays until the next press, even if the pointer comes back. A move of (6, 8)
    // is exactly 10 points and still a tap; (8, 8) is about 11.3 and is not.
    if (pressed_ && std::hypot(d.x(), d.y()) > kTapSlop)
        moved_ = true;
    event->accept();
}

void UIWQMenuOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const bool tap = pressed_ && !moved_ && event->button() == Qt::LeftButton;
    pressed_ = false;
    if (tap)
        singleTap();
}

void UIWQMenuOverlay::paintEvent(QPaintEvent *)
{
    // Shadow of each bubble: its shape, 2 points right and down, at half
    // opacity with a soft 2-point edge.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (UIWQMenuView *view : findChildren<UIWQMenuView *>(Qt::FindDirectChildrenOnly)) {
        if (view->isHidden() || view->alpha() <= 0)
            continue;
        const QRectF placed = view->placedFrame();
        const QRectF now = view->frameF();
        // An empty placed frame would make the scale below divide by zero.
        if (placed.isEmpty() || now.isEmpty())
            continue;
        painter.save();
        painter.translate(now.topLeft() + QPointF(2, 2));
        // The outline is built at the placed size, since the arrow's position is measured there,
        // and then scaled to the current frame. A bubble placed at 200 by 100 and now 50 by 25 is
        // drawn at a quarter of its size.
        painter.scale(now.width() / placed.width(), now.height() / placed.height());
        const QPainterPath shape = view->bubblePath(QRectF(QPointF(0, 0), placed.size()));
        const double alpha = 0.5 * view->alpha();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0, 0, 0, int(std::lround(alpha * 0.25 * 255))), 2));
        painter.drawPath(shape);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(std::lround(alpha * 255))));
        painter.drawPath(shape);
        painter.restore();
    }
}
