// The text notice of the advertising server: a 250-point wide white card with
// the title on a blue band, the message below it and an OK button, centred
// over a dimmed layer that covers the whole window and takes every input
// until OK is pressed. The card's height follows its texts (system font 15
// wrapped at 250 points); an empty title leaves out the band and an empty
// message the message; with both empty there is no notice. The card is
// centred again whenever the window changes size (it turns).
//
// initWithTitle shows the notice at once, or, while another alert is up,
// when that one has closed (ModalGate); the same notice up or waiting is not
// asked twice (null then). Return and Escape press OK. The layer and the
// card delete themselves when OK is pressed. Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class UIButton;

class TextAlertView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 250;
    static constexpr int kButtonHeight = 40;

    // Shows the notice over the window (the main window when none is given);
    // null when both texts are empty or there is no window.
    static TextAlertView *initWithTitle(const QString &title, const QString &content, QWidget *window = nullptr);

    // The OK button's action: the notice goes.
    void disappearView();
    // Centres the card in its layer again.
    void rotate();

    QWidget *backWindow() const { return backWindow_; }
    QLabel *titleLabel() const { return titleLabel_; }
    QLabel *contentLabel() const { return contentLabel_; }
    UIButton *sureButton() const { return sureButton_; }
    QWidget *line() const { return line_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TextAlertView(const QString &title, const QString &content, QWidget *backWindow);

    QPointer<QWidget> backWindow_;
    QLabel *titleLabel_ = nullptr;
    QLabel *contentLabel_ = nullptr;
    UIButton *sureButton_ = nullptr;
    QWidget *line_ = nullptr;
};
