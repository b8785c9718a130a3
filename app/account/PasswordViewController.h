// The registration and password-reset form, opened from the login screen as
// registration (type 0) or reset (type 1). Either kind runs by mobile number
// or by e-mail address:
//   - by mobile number, three pages: the number (shown in groups of 3, 4 and
//     4), the six-digit code the server sends to it, the password twice;
//     the register or reset request carries the code, and on success the
//     screen logs the account in and makes the main tab screen the root;
//   - by e-mail address, one page: the address and the password twice; the
//     request carries no code, and on success a page names the address and
//     leads back to the login screen with the address filled in.
// Simplified Chinese opens on the mobile page, any other language on the
// e-mail page; the switch buttons change between them.
//
// Pages lie on a grid three columns wide and two rows high (row 0 the mobile
// flow, row 1 the e-mail flow) that slides under the bar so one page fills
// the screen. A countdown on the replaceable clock (CodeCountdown) holds back
// a new code for 60 s; it stops when the screen goes.
//
// The mobile-number check is the setting "mobileNumberPattern". The login
// stores the account and its access token, never the password. Web replies
// arrive on workers and are handled back on the main thread, not at all once
// the screen is gone. Main thread only; presented without a parent, so it is
// deleted once dismissed.
#pragma once

#include "app/account/AccountForm.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class CodeCountdown;
class IconTextField;
class LoginController;
class QPropertyAnimation;
class UIButton;
class UILabel;

class PasswordViewController : public QWidget {
    Q_OBJECT

public:
    enum Type : unsigned { Registration = 0, Reset = 1 };
    enum TargetType : unsigned { ByMobile = 0, ByEmail = 1 };
    static constexpr int kMobileDigits = 11;
    static constexpr int kCodeLength = 6;
    static constexpr int kMinPassword = 6;
    static constexpr int kMaxPassword = 16;
    static constexpr int kMinEmail = 6;
    static constexpr int kCountdownSeconds = 60;

    // The kind is fixed before the form is built.
    explicit PasswordViewController(unsigned type, QWidget *parent = nullptr);
    ~PasswordViewController() override;

    // The login screen that opened the form: it gets the new credentials
    // when the form closes.
    void setLoginController(LoginController *login) { login_ = login; }

    unsigned type() const { return type_; }
    unsigned targetType() const { return targetType_; }
    int leftSeconds() const;
    bool isCountdownRunning() const;
    // The page the grid shows: (column, row).
    QPoint page() const { return shift_; }

    void backItemPressed();
    void switchTargetType();
    void continueButtonPressed();
    void resendButtonPressed();
    void validCodeSubmitButtonPressed();
    void doneButtonPressed();
    void backToLoginButtonPressed();
    // The done button's rule, after every edit of the code, password,
    // confirmation and e-mail fields.
    void textFieldDidEditing();

    IconTextField *mobileTextField() const { return mobileTextField_; }
    IconTextField *emailTextField() const { return emailTextField_; }
    IconTextField *validCodeTextField() const { return validCodeTextField_; }
    IconTextField *passwordTextField() const { return passwordTextField_; }
    IconTextField *confirmationTextField() const { return confirmationTextField_; }
    UIButton *continueButton() const { return continueButton_; }
    UIButton *resendButton() const { return resendButton_; }
    UIButton *validCodeSubmitButton() const { return validCodeSubmitButton_; }
    UIButton *doneButton() const { return doneButton_; }
    UIButton *backToLoginButton() const { return backToLoginButton_; }
    UIButton *emailSwitchButton() const { return toEmailButton_; }
    UIButton *mobileSwitchButton() const { return toMobileButton_; }
    UIButton *backItem() const { return bar_.back; }
    UILabel *mobileHintLabel() const { return mobileHintLabel_; }
    UILabel *emailHintLabel() const { return emailHintLabel_; }
    QWidget *containerView() const { return containerView_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // Where the password controls stand: their own page, under the e-mail
    // field, or their own page with the code field under them (after a
    // wrong or expired code).
    enum class PasswordPlace { PasswordPage, UnderEmail, PasswordPageWithCode };

    void layoutPages();
    void moveTo(QPoint shift, std::function<void()> done = {});
    void endEditing();
    void takeTouches(bool on);
    bool mobileShouldChange(const TextEditFilter::Change &change);
    bool codeShouldChange(const TextEditFilter::Change &change);
    bool passwordShouldChange(QLineEdit *field, const TextEditFilter::Change &change);
    QString mobileDigits() const;
    void sendCode(std::function<void(bool ok, QString text)> then);
    void finished(unsigned resultType, const QString &text);
    void autoLogin(const QString &mobile, const QString &password);
    // Closes without animation after the login screen got its fields.
    void closeWithCredentials(const QString &username, const QString *password);
    void closeScreen();

    unsigned type_;
    unsigned targetType_ = ByMobile;
    PasswordPlace place_ = PasswordPlace::PasswordPage;
    QPoint shift_; // (column, row) the grid shows
    CodeCountdown *countdown_ = nullptr; // owned (child)
    QPointer<LoginController> login_;
    QPointer<QPropertyAnimation> move_;
    std::function<void()> moveDone_;
    int successGeneration_ = 0; // a late spinner after a success mark checks it

    AccountBar bar_;
    QWidget *containerView_ = nullptr; // owned (child)
    IconTextField *mobileTextField_ = nullptr; // owned (children of containerView_)
    IconTextField *emailTextField_ = nullptr;
    IconTextField *validCodeTextField_ = nullptr;
    IconTextField *passwordTextField_ = nullptr;
    IconTextField *confirmationTextField_ = nullptr;
    UIButton *continueButton_ = nullptr;
    UIButton *toEmailButton_ = nullptr;
    UIButton *resendButton_ = nullptr;
    UIButton *validCodeSubmitButton_ = nullptr;
    UIButton *doneButton_ = nullptr;
    UIButton *toMobileButton_ = nullptr;
    UIButton *backToLoginButton_ = nullptr;
    UILabel *mobileHintLabel_ = nullptr;
    UILabel *emailHintLabel_ = nullptr;
};
