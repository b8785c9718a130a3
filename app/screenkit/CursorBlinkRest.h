// Text cursors stop blinking after a while without input, as desktops do
// (GTK's gtk-cursor-blink-timeout, 10 s): a focused field on a screen at rest
// (the login screen's account field, the login renewal prompt) otherwise
// wakes the main thread and the X connection twice a second for as long as
// the program runs. The cursor then stays shown; the next key, click or
// touch makes it blink again with the system's flash time.
// Main thread only; install once the application object exists.
#pragma once

#include <QObject>
#include <QTimer>

class CursorBlinkRest : public QObject {
    Q_OBJECT

public:
    static constexpr int kRestMillis = 10'000;

    // Watches the application's input; the object is the application's child.
    static CursorBlinkRest *install();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit CursorBlinkRest(QObject *parent);
    void rest();
    static void refreshFocusedField();

    int flashTime_; // the system's, put back on input
    bool resting_ = false;
    QTimer restTimer_;
};
