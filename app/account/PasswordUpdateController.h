// The password change form of the logged-in cloud account: the current
// password, the new one and its confirmation (6 to 16 characters each,
// blanks not counted and not sent). On success the login screen opens over
// this screen with the account's name filled in, to log in with the new
// password; the form stores nothing itself. An expired login opens the
// renewal prompt over it; any other failure shows its text for 1 s and
// leaves the fields as they are.
//
// Opened from the account details screen. Main thread only; the reply is
// handled back on the main thread, not at all once the screen is gone.
#pragma once

#include "app/account/AccountForm.h"
#include "app/cloud/CLDUser.h"

#include <QWidget>

class IconTextField;
class UIButton;

class PasswordUpdateController : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinPassword = 6;
    static constexpr int kMaxPassword = 16;

    static PasswordUpdateController *passwordUpdateControllerWithUser(const CLDUser &user);
    explicit PasswordUpdateController(QWidget *parent = nullptr);

    const CLDUser &user() const { return user_; }
    void setUser(const CLDUser &user) { user_ = user; }

    void backItemPressed();
    void submitButtonPressed();
    // The submit button's rule, after every edit of the three fields.
    void textFieldDidEditing();

    IconTextField *oldPasswordTextField() const { return oldPasswordTextField_; }
    IconTextField *passwordTextField() const { return passwordTextField_; }
    IconTextField *confirmationTextField() const { return confirmationTextField_; }
    UIButton *submitButton() const { return submitButton_; }
    UIButton *backItem() const { return bar_.back; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void endEditing();

    CLDUser user_;
    AccountBar bar_;
    IconTextField *oldPasswordTextField_ = nullptr; // owned (child)
    IconTextField *passwordTextField_ = nullptr; // owned (child)
    IconTextField *confirmationTextField_ = nullptr; // owned (child)
    UIButton *submitButton_ = nullptr; // owned (child)
};
