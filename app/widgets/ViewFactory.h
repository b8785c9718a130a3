// Makes the standard form controls so that every form looks alike: text
// fields with a leading icon (user name, mobile number, e-mail, password with
// a show/hide switch), the verification-code field, the solid, hollow and
// resend buttons, and the default switch.
//
// One factory for the process (mainFactory), made on first use from any
// thread and living for the whole run; everything it makes belongs to the
// caller (to the Qt parent given). The factory watches the enabled state of
// each button it makes through the button's own change events: enabled
// buttons get the accent background, disabled ones light grey. The watch
// ends by itself when the button goes, so screens need not undo it.
// Main thread only, except mainFactory().
#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QString>

class IconTextField;
class QWidget;
class ToggleSwitch;
class UIButton;

class ViewFactory : public QObject {
    Q_OBJECT

public:
    static ViewFactory *mainFactory();

    // The accent colour of the system's own widgets, and the greys of forms.
    static QColor accentColor() { return QColor(0, 129, 226); }
    static QColor lightGrayColor() { return QColor(170, 170, 170); }

    IconTextField *usernameTextFieldWithFrame(
        const QRectF &frame, const QImage &icon, const QString &placeholder, QWidget *parent = nullptr);
    IconTextField *mobileTextFieldWithFrame(
        const QRectF &frame, const QImage &icon, const QString &placeholder, QWidget *parent = nullptr);
    IconTextField *emailTextFieldWithFrame(
        const QRectF &frame, const QImage &icon, const QString &placeholder, QWidget *parent = nullptr);
    // Secure entry, and a show/hide switch as the right view.
    IconTextField *passwordTextFieldWithFrame(
        const QRectF &frame, const QImage &icon, const QString &placeholder, QWidget *parent = nullptr);
    // No icon: a 10 x 1 point spacer on the left; digits only.
    IconTextField *validCodeTextFieldWithFrame(
        const QRectF &frame, const QString &placeholder, QWidget *parent = nullptr);
    // The common field: white, 1-point light-grey border at half opacity,
    // corner radius 2, the icon 0.4 h square at 0.5 h from the left edge,
    // the text from 0.9 h + 5, a clear button while there is text.
    IconTextField *textFieldWithFrame(
        const QRectF &frame, const QImage &icon, const QString &placeholder, QWidget *parent = nullptr);

    // Accent capsule with a white title (white at 30 % while pressed).
    UIButton *solidButtonWithFrame(const QRectF &frame, const QString &title, QWidget *parent = nullptr);
    // Clear capsule with a 1-point accent border and an accent title.
    UIButton *hollowButtonWithFrame(const QRectF &frame, const QString &title, QWidget *parent = nullptr);
    // Accent button with corner radius 2 and a 15-point title.
    UIButton *resendButtonWithFrame(const QRectF &frame, const QString &title, QWidget *parent = nullptr);

    // An on/off switch whose on-colour is the accent.
    ToggleSwitch *defaultSwitch(QWidget *parent = nullptr);

    // The password field's switch action: the first text field above the
    // switch gets the focus and shows its text in the clear while the switch
    // is on, hidden while it is off. Nothing when no field is above it.
    void switchPasswordMode(ToggleSwitch *sender);

    // Geometry of a password field of height h, in points: the right view
    // (its container) and the switch inside it.
    static QRectF passwordRightViewFrame(double h);
    static QRectF passwordSwitchFrame(double h);
    // Geometry of an icon field of height h: the left view and the icon in it.
    static QRectF iconLeftViewFrame(double h);
    static QRectF iconFrame(double h);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ViewFactory();
    void observeEnabled(UIButton *button);
};
