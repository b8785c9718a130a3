// Mouse, touch and key input for the widget tests, delivered through the
// application's event dispatch (so event filters, propagation to parents and
// the widgets' own handlers all run as for real input). Positions are in the
// target widget's coordinates; every event gets a fresh time stamp.
#pragma once

#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QWidget>
#include <QWindow>

namespace widgetstest {

inline quint64 nextTimestamp()
{
    static quint64 stamp = 1000;
    return stamp += 20;
}

inline void sendMouse(
    QWidget *widget, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
{
    const QPointF global = widget->mapToGlobal(QPointF(pos));
    const QPointF scene = widget->window()->mapFromGlobal(global);
    QMouseEvent event(type, QPointF(pos), scene, global, button, held, Qt::NoModifier);
    event.setTimestamp(nextTimestamp());
    QApplication::sendEvent(widget, &event);
}

inline void mousePress(QWidget *widget, QPoint pos)
{
    sendMouse(widget, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
}

inline void mouseMove(QWidget *widget, QPoint pos, bool pressed = true)
{
    sendMouse(widget, QEvent::MouseMove, pos, Qt::NoButton, pressed ? Qt::LeftButton : Qt::NoButton);
}

inline void mouseRelease(QWidget *widget, QPoint pos)
{
    sendMouse(widget, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

// A tap in the middle of the widget, or at pos.
inline void mouseClick(QWidget *widget, QPoint pos = QPoint(-1, -1))
{
    if (pos == QPoint(-1, -1))
        pos = widget->rect().center();
    mousePress(widget, pos);
    mouseRelease(widget, pos);
}

// Types the text into the widget, one key press and release a character.
inline void keyClicks(QWidget *widget, const QString &text)
{
    for (QChar c : text) {
        const int key = c.isLetterOrNumber() ? int(c.toUpper().unicode()) : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// One finger on a touch screen.
class Finger {
public:
    Finger()
        : device_(QStringLiteral("test touch screen"), 4711, QInputDevice::DeviceType::TouchScreen,
            QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 10, 0)
    {
    }

    void press(QWidget *w, QPoint pos) { send(w, QEvent::TouchBegin, QEventPoint::State::Pressed, pos); }
    void move(QWidget *w, QPoint pos) { send(w, QEvent::TouchUpdate, QEventPoint::State::Updated, pos); }
    void release(QWidget *w, QPoint pos) { send(w, QEvent::TouchEnd, QEventPoint::State::Released, pos); }
    void cancel(QWidget *w)
    {
        QTouchEvent event(QEvent::TouchCancel, &device_);
        event.setTimestamp(nextTimestamp());
        QApplication::sendEvent(w, &event);
    }

private:
    void send(QWidget *w, QEvent::Type type, QEventPoint::State state, QPoint pos)
    {
        const QPointF global = w->mapToGlobal(QPointF(pos));
        const QPointF scene = w->window()->mapFromGlobal(global);
        QEventPoint point(0, state, scene, global);
        QTouchEvent event(type, &device_, Qt::NoModifier, { point });
        event.setTimestamp(nextTimestamp());
        QApplication::sendEvent(w, &event);
    }

    QPointingDevice device_;
};

// The window is mapped and drawn.
inline bool waitForExposed(QWidget *window)
{
    return wqtest::waitUntil(
        [window] { return window->windowHandle() && window->windowHandle()->isExposed(); });
}

} // namespace widgetstest
