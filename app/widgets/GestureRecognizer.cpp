// Touch pass-through recogniser; see GestureRecognizer.h.
#include "app/widgets/GestureRecognizer.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTouchEvent>

GestureRecognizer::GestureRecognizer(QWidget *view)
    : QObject(view)
    , view_(view)
{
    // A filter on the application sees the events of all its main-thread objects, so each one has
    // to pass isInsideView() before it counts.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

GestureRecognizer::~GestureRecognizer()
{
    // The application object may be gone already at exit; then there is no filter left to remove.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool GestureRecognizer::isInsideView(QObject *watched) const
{
    // The widget type test makes the cast below valid; it also drops the window objects, which
    // receive the same input before the widgets do.
    if (!view_ || !watched || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    return widget == view_ || view_->isAncestorOf(widget);
}

void GestureRecognizer::forward(Phase phase, QPointerEvent *event)
{
    // The same delivery seen again on a parent.
    // Qt hands each parent a copy with the same type, time and screen
    // position, so those identify the delivery.
    const QPointF global = event->pointCount() > 0 ? event->point(0).globalPosition() : QPointF();
    if (event->type() == lastType_ && event->timestamp() == lastTimestamp_ && global == lastGlobal_)
        return;
    lastType_ = event->type();
    lastTimestamp_ = event->timestamp();
    lastGlobal_ = global;

    const TouchCallback &callback = phase == Phase::Began ? began_ : phase == Phase::Moved ? moved_ : ended_;
    if (callback)
        callback(event->points(), event);
}

bool GestureRecognizer::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends the second press of a double click as this type instead of a press, so it has to
    // start a sequence too.
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        if (isInsideView(watched)) {
            tracking_ = true;
            forward(Phase::Began, static_cast<QPointerEvent *>(event));
        }
        break;
    case QEvent::MouseMove:
    case QEvent::TouchUpdate:
        if (tracking_ && isInsideView(watched))
            forward(Phase::Moved, static_cast<QPointerEvent *>(event));
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::TouchEnd:
        if (tracking_ && isInsideView(watched)) {
            forward(Phase::Ended, static_cast<QPointerEvent *>(event));
            const auto *pointer = static_cast<QPointerEvent *>(event);
            // A mouse sequence lasts until no button is held: releasing the right button with the
            // left still down keeps it going. The touch test comes first because only a mouse
            // release may be cast to QMouseEvent.
            if (event->type() == QEvent::TouchEnd || !static_cast<const QMouseEvent *>(pointer)->buttons())
                tracking_ = false;
        }
        break;
    case QEvent::TouchCancel:
        if (isInsideView(watched))
            tracking_ = false;
        break;
    default:
        break;
    }
    // False in every case, so the event continues to its receiver.
    return false;
}
