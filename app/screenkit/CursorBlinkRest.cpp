#include "app/screenkit/CursorBlinkRest.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QStyleHints>
#include <QWidget>

CursorBlinkRest *CursorBlinkRest::install()
{
    auto *rest = new CursorBlinkRest(qApp);
    qApp->installEventFilter(rest);
    return rest;
}

CursorBlinkRest::CursorBlinkRest(QObject *parent)
    : QObject(parent)
    , flashTime_(QGuiApplication::styleHints()->cursorFlashTime())
{
    restTimer_.setSingleShot(true);
    restTimer_.setInterval(kRestMillis);
    connect(&restTimer_, &QTimer::timeout, this, &CursorBlinkRest::rest);
    restTimer_.start();
}

void CursorBlinkRest::rest()
{
    if (flashTime_ <= 0)
        return; // the system does not blink anyway
    resting_ = true;
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    refreshFocusedField();
}

// A text field reads the flash time when it gains the focus and keeps its
// blink timer until it loses it; telling the focused field again that it has
// the focus makes it take the new time at once.
void CursorBlinkRest::refreshFocusedField()
{
    if (QWidget *focused = QApplication::focusWidget()) {
        QFocusEvent again(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(focused, &again);
    }
}

bool CursorBlinkRest::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::InputMethod:
    case QEvent::Wheel:
        if (resting_) {
            resting_ = false;
            QGuiApplication::styleHints()->setCursorFlashTime(flashTime_);
            refreshFocusedField();
        }
        restTimer_.start(); // counted from the last input
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
