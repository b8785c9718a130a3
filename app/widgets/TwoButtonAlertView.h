// The application's own modal alert card: a title, a message and one or two
// buttons on a card 245 points wide (160 high, taller for a long text: the
// whole title and message always show, wrapped, as a system alert's do) that swings in from above the host view
// over a dimmed background and swings out downwards when a button is
// pressed. Each button runs a block the caller set; the dismiss block runs
// first on every close. A caller makes a card, calls show() (the host view
// takes it over), sets the blocks and keeps no reference: the card deletes
// itself when its exit animation ends.
//
// Child widgets cannot turn, so while the card swings it is hidden and a
// picture of it is drawn, turned, by a stage laid over the host view.
// Main thread only.
#pragma once

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QVariantAnimation;
class UIButton;
class UILabel;

class TwoButtonAlertView : public QWidget {
    Q_OBJECT

public:
    using Block = std::function<void()>;

    static constexpr int kAnimationMs = 350;
    // Turn of the card as it enters (counter-clockwise), in radians.
    static constexpr double kEntranceRotation = -0.15915494309189535;
    // Turn of the card as it leaves, in radians: counter-clockwise (negative)
    // after the left button, clockwise after the right one.
    static constexpr double kExitRotation = 0.2122065907891938;
    // Where the card starts, above the host view's top edge, in points.
    static constexpr double kStartY = -190;

    static double alertWidth() { return 245; }
    // The height of a card with short texts; a longer text makes it taller.
    static double alertHeight() { return 160; }
    // The card's height now.
    double cardHeight() const { return cardHeight_; }

    // Two buttons; with a null left title, one centred button carrying the
    // right title (and running the right block).
    TwoButtonAlertView(const QString &title, const QString &contentText, const QString &leftButtonTitle,
        const QString &rightButtonTitle);
    // The one-button notice card: red title, larger message.
    static TwoButtonAlertView *initWithSingleButtonTitle(
        const QString &title, const QString &contentText, const QString &buttonTitle);
    ~TwoButtonAlertView() override;

    // Adds the card to the host view (appRootViewController()) above its top
    // edge, dims the host view and swings the card in. Without any host the
    // card deletes itself and logs a line. One alert at a time (ModalGate):
    // while another is up the card waits hidden in the host and enters when
    // that one has closed; a card asking what is up or waiting already
    // deletes itself. Once in, it has the keyboard: Return is the left (or
    // only) button, Escape the right one.
    void show();
    // The same on a given host view.
    void show(QWidget *host);

    // The one-button notice inside the window (the host's, else the main
    // window), with the localised "btnOK": what the SDK's alert stands for.
    static void showAlertTitle(const QString &title, const QString &message, QWidget *host = nullptr);

    // The card's own ground, opaque.
    static QColor panelColor() { return QColor(40, 44, 50); }

    // The view of the controller on top: the modal widget when one is up,
    // else the active window, else the first visible top-level window.
    static QWidget *appRootViewController();

    void setLeftBlock(Block block) { leftBlock_ = std::move(block); }
    const Block &leftBlock() const { return leftBlock_; }
    void setRightBlock(Block block) { rightBlock_ = std::move(block); }
    const Block &rightBlock() const { return rightBlock_; }
    void setDismissBlock(Block block) { dismissBlock_ = std::move(block); }
    const Block &dismissBlock() const { return dismissBlock_; }

    // Button actions.
    void leftBtnClicked();
    void rightBtnClicked();
    // Closes the card (exit animation), then runs the dismiss block. A card
    // already leaving does nothing.
    void dismissAlert();

    bool leftLeave() const { return leftLeave_; }
    UILabel *alertTitleLabel() const { return alertTitleLabel_; }
    // Its text is drawn fitted into it (FittedLabel).
    QLabel *alertContentLabel() const { return alertContentLabel_; }
    UIButton *leftBtn() const { return leftBtn_; }
    UIButton *rightBtn() const { return rightBtn_; }
    UIButton *closeBtn() const { return closeBtn_; }
    // The buttons' frames in points inside the card (null when absent).
    QRectF leftBtnFrame() const { return leftBtnFrame_; }
    QRectF rightBtnFrame() const { return rightBtnFrame_; }
    QRectF titleFrame() const { return titleFrame_; }
    QRectF contentFrame() const { return contentFrame_; }
    // The dimming view over the host while the card is shown, else null.
    QWidget *backImageView() const { return backImageView_; }
    QColor borderColor() const { return borderColor_; }

    // The card's frame in the host view's points and its turn in radians, as
    // drawn now (animated values while it swings).
    QRectF cardFrame() const { return frame_; }
    double rotation() const { return rotation_; }
    // The entrance or exit animation while it runs, else null.
    QVariantAnimation *animation() const { return animation_; }
    bool isLeaving() const { return leaving_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    enum class Form { TwoButton, Notice };
    TwoButtonAlertView(Form form, const QString &title, const QString &contentText,
        const QString &leftButtonTitle, const QString &rightButtonTitle);

    QString gateKey() const;
    // Points kept free at the sides of the title and message, and between
    // the card and the window's edges; the tallest card on a large window.
    static constexpr double kTextInset = 8;
    static constexpr double kWindowMargin = 20;
    static constexpr double kTallestCard = 568 - 2 * kWindowMargin;

    UIButton *makeButton(const QString &title, bool styled);
    // Frames of the title, message and buttons for the texts, and the
    // card's height, at most `tallest` points.
    void layoutCard(double tallest);
    void enter(QWidget *host);
    void leave();
    void setCardFrame(const QRectF &frame);
    QRectF centredFrame(const QWidget *host) const;
    void animate(const QRectF &toFrame, double toRotation, int easing, std::function<void()> done);

    bool notice_ = false; // the one-button notice form
    bool leftLeave_ = false;
    bool leaving_ = false; // the exit has begun; a second close does nothing
    Block leftBlock_;
    Block rightBlock_;
    Block dismissBlock_;
    UILabel *alertTitleLabel_ = nullptr; // owned (child)
    QLabel *alertContentLabel_ = nullptr; // owned (child), a FittedLabel
    UIButton *leftBtn_ = nullptr; // owned (child); null in the one-button forms
    UIButton *rightBtn_ = nullptr; // owned (child)
    UIButton *closeBtn_ = nullptr; // owned (child), hidden
    QPointer<QWidget> backImageView_; // child of the host while shown
    QColor borderColor_ { Qt::white };
    QRectF leftBtnFrame_; // points, card coordinates
    QRectF rightBtnFrame_; // points, card coordinates
    QRectF titleFrame_; // points, card coordinates
    QRectF contentFrame_; // points, card coordinates
    QRectF frame_; // points, host coordinates
    double cardHeight_ = 160; // points
    double rotation_ = 0; // radians, positive clockwise
    QVariantAnimation *animation_ = nullptr; // owned (child) while running
    QPointer<QWidget> stage_; // child of the host while the card swings
};
