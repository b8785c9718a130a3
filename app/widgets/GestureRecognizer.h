// Lets a screen see the raw touches on a view without taking them from it:
// every press, move (while pressed) and release of the mouse or of a touch
// screen on the view or on anything inside it is handed to the screen's
// callbacks, and then goes on to the widget underneath as if the recogniser
// were not there. It never consumes an event and never recognises a gesture;
// a cancelled touch sequence calls nothing.
//
// The recogniser is a child of its view (it goes with it) and watches the
// application's events for those aimed inside the view. Main thread only.
#pragma once

#include <QEvent>
#include <QEventPoint>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QPointerEvent;

class GestureRecognizer : public QObject {
    Q_OBJECT

public:
    // The points of the event (one for the mouse) and the event itself.
    using TouchCallback = std::function<void(const QList<QEventPoint> &touches, QPointerEvent *event)>;

    explicit GestureRecognizer(QWidget *view);
    ~GestureRecognizer() override;

    QWidget *view() const { return view_; }

    void setTouchesBeganCallback(TouchCallback callback) { began_ = std::move(callback); }
    void setTouchesMovedCallback(TouchCallback callback) { moved_ = std::move(callback); }
    void setTouchesEndedCallback(TouchCallback callback) { ended_ = std::move(callback); }
    const TouchCallback &touchesBeganCallback() const { return began_; }
    const TouchCallback &touchesMovedCallback() const { return moved_; }
    const TouchCallback &touchesEndedCallback() const { return ended_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Phase { Began, Moved, Ended };
    bool isInsideView(QObject *watched) const;
    void forward(Phase phase, QPointerEvent *event);

    QPointer<QWidget> view_;
    TouchCallback began_;
    TouchCallback moved_;
    TouchCallback ended_;
    bool tracking_ = false; // a press inside the view is in progress
    // An event that propagates from a child to its parents passes the filter
    // once for each; it is forwarded once.
    QEvent::Type lastType_ = QEvent::None;
    quint64 lastTimestamp_ = 0; // ms, the event's own time
    QPointF lastGlobal_; // screen position of the first point
};
