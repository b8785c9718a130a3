// The login renewal prompt: when the server says the login has expired
// (result type 2), the screen that called it shows this alert over the
// topmost screen (titled "Login expired", or, while the store key cannot be
// read and no token is at hand, that the saved login cannot be used now).
// It names the stored account (not editable), asks for its
// password again and, on confirm, logs that account in anew: the new access
// token and account fields go to the local cloud store (its device list and
// timestamp stay), the application's list flags are raised and
// "ON_DEVICE_LIST_CHANGE" is posted so the device list reloads. A failed
// renewal shows the result's text for 1 s and stores nothing. Either button
// closes the prompt; the operation that failed is not repeated.
//
// Made and shown on the main thread; the login reply is handled on a worker
// (store) and back on the main thread (overlay, flags, notification). The
// prompt deletes itself when it closes.
#pragma once

#include "app/cloud/CLDNetworkOperation.h"
#include "app/screenkit/Handoffs.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class UIButton;

class LoginAlertController : public QWidget {
    Q_OBJECT

public:
    static constexpr const char *kDeviceListChange = handoff::kDeviceListChange;

    static LoginAlertController *loginAlertController();

    // What every caller does with a result, on the main thread: for an
    // expired login it dismisses the progress overlay, shows the prompt over
    // `from` (else the topmost screen) and returns true; otherwise false.
    static bool showIfLoginExpired(NetworkOperationResultCodeType type, QWidget *from = nullptr);
    // The prompt that is up, if any.
    static LoginAlertController *current();

    // Shows the prompt over the screen (the topmost one when null) with the
    // password field focused.
    void present(QWidget *from = nullptr);

    void confirmButtonPressed();
    void cancelButtonPressed();
    void passwordTextFieldDidChanged(const QString &text);
    // After a renewal: the list flags and the list-change notification.
    static void UpdateServerlist();

    QString password() const { return password_; }
    QLabel *titleLabel() const { return title_; }
    QLineEdit *usernameTextField() const { return username_; }
    QLineEdit *passwordTextField() const { return passwordField_; }
    UIButton *cancelAction() const { return cancel_; }
    UIButton *confirmAction() const { return confirm_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    LoginAlertController();
    void close();

    QWidget *card_ = nullptr; // owned (child): the alert itself
    QLabel *title_ = nullptr; // owned (child of card_)
    QLineEdit *username_ = nullptr; // owned (child of card_)
    QLineEdit *passwordField_ = nullptr; // owned (child of card_)
    UIButton *cancel_ = nullptr; // owned (child of card_)
    UIButton *confirm_ = nullptr; // owned (child of card_)
    QString password_; // as typed, blanks removed
};
