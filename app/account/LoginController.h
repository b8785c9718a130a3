// The account login screen: log in to the cloud account, or use the
// application without one. The shell makes it the root while no account is
// logged in, and presents it after log-out.
//
// Log in: both fields are taken with every blank removed; the login button
// is enabled once the user edited the fields to at least 5 and 6 characters
// (blanks not counted); the password field takes at most 16. While the
// request runs the screen takes no input and the progress overlay shows. On
// success the account is written to the local cloud store (another account
// than the stored one starts with an empty device list and timestamp 0; the
// same account keeps both), the application is marked logged in, its list
// flags are raised and the main tab screen becomes the root. A failure shows
// the result's text (for a not yet activated account, a text of its own) and
// the screen takes input again; nothing is stored.
//
// Try out: the application is marked not logged in and a fresh main tab
// screen becomes the root.
//
// The display block runs each time the screen is shown, to fill the fields
// (the stored account's name). Main thread only; the login reply arrives on a
// worker, where the store is written, and the screen's part runs back on the
// main thread (and not at all once the screen is gone).
#pragma once

#include <QWidget>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

class IconTextField;
class QLabel;
class UIButton;
class UIImageView;

class LoginController : public QWidget {
    Q_OBJECT

public:
    using DisplayBlock = std::function<void(IconTextField *username, IconTextField *password)>;

    static constexpr int kMinUsername = 5;
    static constexpr int kMinPassword = 6;
    static constexpr int kMaxPassword = 16;

    static LoginController *loginControllerWithDisplayBlock(DisplayBlock block);
    // The block the shell passes: the stored account's name into the
    // user-name field.
    static DisplayBlock storedAccountBlock();
    explicit LoginController(QWidget *parent = nullptr);

    void setDisplayBlock(DisplayBlock block) { displayBlock_ = std::move(block); }
    // Runs the display block now, for a screen closing over this one (it
    // was never hidden), and judges the login button by what it put there.
    void redisplay();

    void loginButtonPressed();
    void tryOutButtonPressed();
    // Open the registration form (0) or the password reset form (1) over
    // this screen, then empty the fields.
    void registerButtonPressed();
    void forgetButtonPressed();
    // After every edit of either field.
    void textFieldDidEditing();

    IconTextField *usernameTextField() const { return usernameTextField_; }
    IconTextField *passwordTextField() const { return passwordTextField_; }
    UIButton *loginButton() const { return loginButton_; }
    UIButton *tryoutButton() const { return tryoutButton_; }
    UIButton *resetButton() const { return resetButton_; }
    UIButton *registerButton() const { return registerButton_; }
    // Whether a login request is running.
    bool isLoggingIn() const { return loggingIn_; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void endEditing();
    // Back to idle after a failed login.
    void takeInputAgain();
    void openPasswordForm(unsigned type);

    DisplayBlock displayBlock_;
    UIImageView *background_ = nullptr; // owned (child)
    QLabel *bar_ = nullptr; // owned (child)
    UIImageView *logoView_ = nullptr; // owned (child)
    IconTextField *usernameTextField_ = nullptr; // owned (child)
    IconTextField *passwordTextField_ = nullptr; // owned (child)
    UIButton *resetButton_ = nullptr; // owned (child)
    UIButton *registerButton_ = nullptr; // owned (child)
    UIButton *loginButton_ = nullptr; // owned (child)
    UIButton *tryoutButton_ = nullptr; // owned (child)
    bool loggingIn_ = false;
};

// What a login reply changes in the local cloud store, shared by the login
// screen and the renewal prompt: the account from the reply's data, named as
// the user typed it. With resetDevicesOfAnotherAccount, another account than
// the stored one gets an empty device list and timestamp 0, the same one
// keeps its timestamp. Any thread (the store serialises itself).
void storeLoggedInAccount(const nlohmann::json &data, const std::string &username, bool resetDevicesOfAnotherAccount);

// After a login: the account marked logged in, the list flags raised, the
// main tab screen the root with nothing presented over it, the progress
// overlay gone. Main thread.
void enterMainTabsAfterLogin(bool animated);
