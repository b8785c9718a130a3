// The account login screen (see LoginController.h).
#include "app/account/LoginController.h"

#include "app/account/PasswordViewController.h"

#include "app/cloud/CLDDatabaseManager.h"
#include "app/cloud/CLDNetworkOperation.h"
#include "app/screenkit/Handoffs.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/Presenter.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/shell/AppDelegate.h"
#include "app/widgets/IconTextField.h"
#include "app/widgets/ImageLoader.h"
#include "app/widgets/Localization.h"
#include "app/widgets/NSStringFormatter.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"
#include "platform/Dispatch.h"

#include <algorithm>
#include <QApplication>
#include <QLabel>
#include <QShowEvent>
#include <QPointer>
#include <QValidator>

namespace {

// The password field's limit: at most 16 characters once blanks are taken
// out; deleting is always allowed.
class PasswordLimit : public QValidator {
public:
    PasswordLimit(QLineEdit *field, int limit) : QValidator(field), field_(field), limit_(limit) {}
    State validate(QString &input, int &) const override
    {
        if (input.size() < field_->text().size())
            return Acceptable;
        // Invalid makes QLineEdit refuse the edit. With a limit of 16, four groups of four letters
        // with blanks between them are 19 characters but count as 16 and pass; one more letter is
        // refused, one more blank is not.
        return NSStringFormatter::noneSpaceString(input).size() <= limit_ ? Acceptable : Invalid;
    }

private:
    QLineEdit *field_;
    int limit_;
};

// Counts the text as loginButtonPressed sends it, so blanks cannot help a short entry reach the
// minimum.
int countedLength(const QLineEdit *field)
{
    return int(NSStringFormatter::noneSpaceString(field->text()).size());
}

} // namespace

void storeLoggedInAccount(const nlohmann::json &data, const std::string &username, bool resetDevicesOfAnotherAccount)
{
    CLDDatabaseManager &store = CLDDatabaseManager::defaultManager();
    // Read before updateUserInfo replaces the record: the old userID and timestamp are needed
    // below.
    const CLDUser stored = store.userInfo();
    CLDUser user = CLDUser::userWithInfoDict(data);
    // The name the user logged in with is stored, whatever the reply says about it; the renewal
    // prompt shows and sends this name later.
    user.username = username;
    store.updateUserInfo(user);
    if (!resetDevicesOfAnotherAccount)
        return;
    if (user.userID == stored.userID) {
        // The same account keeps its cached devices, so the timestamp from before the login is
        // written back to go with them.
        store.updateTimestamp(stored.updateTimestamp);
    } else {
        // Stored userID 7 and a reply with 9, for example: the cached devices belong to the other
        // account, so they go and the timestamp starts again from 0.
        store.updateTimestamp(0);
        store.emptyDeviceList();
    }
}

void enterMainTabsAfterLogin(bool animated)
{
    if (AppDelegate *app = AppDelegate::shared()) {
        // The status and both flags are set before enterTabs, because the tab screen reloads its
        // list from there.
        app->updateUserLoginStatus(true);
        app->_isListModify = true;
        app->_isToLoadDeviceList = true;
        // The same tab screen when it is already the root (a new login after
        // logging out): it comes back on screen and reloads its list.
        if (handoff::TabScreen *tabs = handoff::tabs())
            tabs->enterTabs(false);
    }
    ProgressOverlay::dismiss();
    // The tab screen is the root with nothing over it: the login screen and
    // the forms it was opened over or opened itself go.
    const std::vector<QWidget *> presented = Presenter::presented();
    // The first entry is the lowest screen, so dismissing it takes those above it along. When
    // nothing is presented there is no dismissal and tabsAppeared is not called from here.
    if (!presented.empty())
        Presenter::dismiss(presented.front(), animated, [] {
            if (handoff::TabScreen *tabs = handoff::tabs())
                tabs->tabsAppeared();
        });
}

LoginController *LoginController::loginControllerWithDisplayBlock(DisplayBlock block)
{
    auto *screen = new LoginController;
    screen->setDisplayBlock(std::move(block));
    return screen;
}

LoginController::DisplayBlock LoginController::storedAccountBlock()
{
    // The password field is left alone, and the store is read on each call, so a later showing
    // gets the name stored by then.
    return [](IconTextField *username, IconTextField *) {
        username->setText(QString::fromStdString(CLDDatabaseManager::defaultManager().userInfo().username));
    };
}

LoginController::LoginController(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LoginController"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#LoginController { background: white; }"));
    // Created first, because sibling widgets stack in the order they are made: the picture then
    // lies under the rest.
    background_ = new UIImageView(this);
    background_->setImage(ImageLoader::imageNamed(QStringLiteral("bg_login")));
    background_->setProperty("wqImageName", QStringLiteral("bg_login"));

    bar_ = new QLabel(L("appName"), this);
    bar_->setObjectName(QStringLiteral("bar"));
    bar_->setAlignment(Qt::AlignCenter);
    QFont barFont = bar_->font();
    barFont.setPixelSize(18);
    bar_->setFont(barFont);
    bar_->setStyleSheet(QStringLiteral("color: rgb(0, 129, 226); background: rgba(255, 255, 255, 200);"));

    logoView_ = new UIImageView(this);
    logoView_->setObjectName(QStringLiteral("logoView"));
    logoView_->setImage(ImageLoader::imageNamed(QStringLiteral("logo")));
    logoView_->setProperty("wqImageName", QStringLiteral("logo"));
    logoView_->setContentMode(UIImageView::ContentMode::ScaleAspectFit);

    ViewFactory *factory = ViewFactory::mainFactory();
    const QRectF field(20, 0, 280, 50);
    usernameTextField_ = factory->usernameTextFieldWithFrame(
        field, ImageLoader::imageNamed(QStringLiteral("icon-username")), L("loginControllerUsername"), this);
    usernameTextField_->setObjectName(QStringLiteral("usernameTextField"));
    passwordTextField_ = factory->passwordTextFieldWithFrame(
        field, ImageLoader::imageNamed(QStringLiteral("icon-password")), L("loginControllerPassword"), this);
    passwordTextField_->setObjectName(QStringLiteral("passwordTextField"));
    passwordTextField_->setValidator(new PasswordLimit(passwordTextField_, kMaxPassword));

    resetButton_ = new UIButton(this);
    resetButton_->setObjectName(QStringLiteral("resetButton"));
    resetButton_->setTitle(L("loginControllerReset"));
    // Both links white on the blue ground, as the try-out link: the accent
    // blue of "Register" was blue on blue and the light grey of the other
    // read faintly.
    resetButton_->setTitleColor(Qt::white);
    registerButton_ = new UIButton(this);
    registerButton_->setObjectName(QStringLiteral("registerButton"));
    registerButton_->setTitle(L("loginControllerRegister"));
    registerButton_->setTitleColor(Qt::white);

    loginButton_ = factory->solidButtonWithFrame(field, L("loginControllerLogin"), this);
    loginButton_->setObjectName(QStringLiteral("loginButton"));
    loginButton_->setEnabled(false);

    tryoutButton_ = new UIButton(this);
    tryoutButton_->setObjectName(QStringLiteral("tryoutButton"));
    tryoutButton_->setTitle(L("loginControllerTryout"));
    tryoutButton_->setTitleColor(Qt::white);
    QFont tryFont = tryoutButton_->titleLabel()->font();
    tryFont.setPixelSize(18);
    tryoutButton_->titleLabel()->setFont(tryFont);
    tryoutButton_->titleLabel()->setTextAlignment(Qt::AlignCenter);

    // textEdited reports typing only, not setText or clear. Code that fills or empties the fields
    // therefore has to set the login button itself, as redisplay and openPasswordForm do.
    connect(usernameTextField_, &QLineEdit::textEdited, this, [this] { textFieldDidEditing(); });
    connect(passwordTextField_, &QLineEdit::textEdited, this, [this] { textFieldDidEditing(); });
    connect(loginButton_, &QAbstractButton::clicked, this, [this] { loginButtonPressed(); });
    connect(tryoutButton_, &QAbstractButton::clicked, this, [this] { tryOutButtonPressed(); });
    connect(registerButton_, &QAbstractButton::clicked, this, [this] { registerButtonPressed(); });
    connect(resetButton_, &QAbstractButton::clicked, this, [this] { forgetButtonPressed(); });
    resize(MainWindow::kPortrait);
}

void LoginController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored;
    // running the block then would overwrite what the user has typed.
    if (displayBlock_ && !event->spontaneous())
        displayBlock_(usernameTextField_, passwordTextField_);
}

void LoginController::redisplay()
{
    if (displayBlock_)
        displayBlock_(usernameTextField_, passwordTextField_);
    // Credentials a closing form left here can be sent as they stand.
    textFieldDidEditing();
}

void LoginController::registerButtonPressed()
{
    openPasswordForm(PasswordViewController::Registration);
}

void LoginController::forgetButtonPressed()
{
    openPasswordForm(PasswordViewController::Reset);
}

void LoginController::openPasswordForm(unsigned type)
{
    endEditing();
    auto *form = new PasswordViewController(type);
    form->setLoginController(this);
    Presenter::present(form, false);
    usernameTextField_->clear();
    passwordTextField_->clear();
    loginButton_->setEnabled(false);
}

void LoginController::resizeEvent(QResizeEvent *)
{
    const int w = width();
    background_->setGeometry(rect());
    bar_->setGeometry(0, 0, w, 44);
    logoView_->setGeometry((w - 80) / 2, 44 + 30, 80, 80);
    // QRect::bottom is the last row inside, hence the + 1 here and below. The logo covers 74 to
    // 153, so the username field starts at 184 and the password field at 249.
    const int fieldsTop = logoView_->geometry().bottom() + 1 + 30;
    usernameTextField_->setGeometry(20, fieldsTop, w - 40, 50);
    passwordTextField_->setGeometry(20, usernameTextField_->geometry().bottom() + 1 + 15, w - 40, 50);
    const QRect password = passwordTextField_->geometry();
    // The two links keep their outer edges, each as wide as its words (the
    // reset link's are the longer, "Forgot password"), so that the words
    // show whole and, both white, read as two links, not one phrase.
    const int row = password.width() - 40;
    // A 320 wide screen gives a row of 240: register takes 60 to 80, and reset from 60 up to what
    // is left. std::clamp needs its lower bound not above its upper one, so the row must be at
    // least 180, a screen width of 260.
    const int registerWidth = std::clamp(registerButton_->titleLabel()->sizeHint().width() + 8, 60, row / 3);
    const int resetWidth = std::clamp(resetButton_->titleLabel()->sizeHint().width() + 8, 60, row - registerWidth);
    resetButton_->setGeometry(password.left() + 20, password.bottom() + 1 + 5, resetWidth, 30);
    registerButton_->setGeometry(password.right() + 1 - 20 - registerWidth, password.bottom() + 1 + 5, registerWidth, 30);
    loginButton_->setGeometry(20, resetButton_->geometry().bottom() + 1 + 30, w - 40, 50);
    // A tall screen leaves room between the two buttons.
    const int gap = height() >= 568 ? 30 : 0;
    // At a height of 568 or more the login button covers 364 to 413 and this one starts at 444; on
    // a lower screen it starts at 414.
    tryoutButton_->setGeometry(20, loginButton_->geometry().bottom() + 1 + gap, w - 40, 50);
}

void LoginController::mousePressEvent(QMouseEvent *event)
{
    endEditing();
    QWidget::mousePressEvent(event);
}

void LoginController::endEditing()
{
    // Only focus inside this screen is cleared; focus held by a widget elsewhere is left alone.
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
}

void LoginController::textFieldDidEditing()
{
    loginButton_->setEnabled(false);
    loginButton_->setEnabled(
        countedLength(usernameTextField_) >= kMinUsername && countedLength(passwordTextField_) >= kMinPassword);
}

void LoginController::loginButtonPressed()
{
    endEditing();
    // Disabling the screen disables its children too, so no second login and no edit can start
    // until takeInputAgain. It stays off after a success, when the screen is dismissed.
    setEnabled(false);
    loggingIn_ = true;
    ProgressOverlay::show();
    const std::string username = NSStringFormatter::noneSpaceString(usernameTextField_->text()).toStdString();
    const std::string password = NSStringFormatter::noneSpaceString(passwordTextField_->text()).toStdString();
    // The reply can come after this screen has been destroyed; each use of self is checked first.
    QPointer<LoginController> self(this);
    CLDNetworkOperation::shareOperation().loginWithUsername(username, password,
        [self, username](NetworkOperationResultCodeType type, const QString &text, const nlohmann::json &data) {
            if (type == NetworkOperationResultCodeType::Success) {
                // Done before the main thread part is queued, so the tabs load with the new
                // account already stored.
                storeLoggedInAccount(data, username, true);
                platform::Dispatch::mainAsync([self] {
                    if (self)
                        self->loggingIn_ = false;
                    // Not tied to self: the login has succeeded, so the tabs are entered even when
                    // this screen is gone.
                    enterMainTabsAfterLogin(true);
                });
                return;
            }
            if (type == NetworkOperationResultCodeType::UserNotActivated) {
                platform::Dispatch::mainAsync([self] {
                    ProgressOverlay::showInfoWithStatus(L("loginControllerUserNotActivated"));
                    ProgressOverlay::dismissWithDelay(1.0);
                    if (self)
                        self->takeInputAgain();
                });
                return;
            }
            // The notice waits before it replaces the progress display, and input comes back only
            // in the completion of its dismissal. For an account not activated the notice and the
            // input come at once.
            platform::Dispatch::after(500, [self, text] {
                ProgressOverlay::showInfoWithStatus(text);
                ProgressOverlay::dismissWithDelay(1.0, [self] {
                    if (self)
                        self->takeInputAgain();
                });
            });
        });
}

void LoginController::takeInputAgain()
{
    loggingIn_ = false;
    setEnabled(true);
}

void LoginController::tryOutButtonPressed()
{
    endEditing();
    AppDelegate *app = AppDelegate::shared();
    if (!app)
        return;
    app->updateUserLoginStatus(false);
    app->_isListModify = true;
    app->_isToLoadDeviceList = true;
    // Always a fresh main tab screen: nothing of an earlier session stays.
    if (handoff::TabScreen *tabs = handoff::tabs())
        tabs->enterTabs(true);
    // When this screen is not presented, there is nothing to dismiss. Unlike
    // enterMainTabsAfterLogin, this names the screen itself, not the lowest one presented.
    if (Presenter::isPresented(this))
        Presenter::dismiss(this, true);
}
