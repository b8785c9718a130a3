// The short notice of every screen: a line or two of white text in a dark
// rounded box over the application's window, at the top, in the centre or
// at the bottom, gone after a given number of milliseconds or when tapped.
// The toast is a child of the window and deletes itself when it goes.
// Main thread only.
#pragma once

#include <QString>
#include <QWidget>

class ToastView : public QWidget {
    Q_OBJECT

public:
    enum Position { Top = 0, Center = 1, Bottom = 2 };

    // Shows the text over the window (the active window when none is given)
    // for durationMs; nothing, and a null result, when there is no window.
    // Any other position number shows in the centre.
    static ToastView *showToast(QWidget *window, const QString &text, int position, int durationMs);

    QString text() const { return text_; }
    int position() const { return position_; }
    int durationMs() const { return durationMs_; }

    // Hides the toast now; it deletes itself.
    void dismiss();

signals:
    void dismissed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

public slots:
    // Lays the toast out in its window's phone surface (the window's
    // "wqPhoneSurface" property where it has one, else the whole window);
    // the window calls it again when it is resized.
    void place();

private:
    ToastView(QWidget *window, const QString &text, int position, int durationMs);

    QString text_;
    int position_;
    int durationMs_;
    bool gone_ = false;
};
