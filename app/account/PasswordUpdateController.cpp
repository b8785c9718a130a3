// The password change form (see PasswordUpdateController.h).
#include "app/account/PasswordUpdateController.h"

#include "app/account/LoginAlertController.h"
#include "app/account/LoginController.h"
#include "app/cloud/CLDNetworkOperation.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/Presenter.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/widgets/IconTextField.h"
#include "app/widgets/ImageLoader.h"
#include "app/widgets/Localization.h"
#include "app/widgets/NSStringFormatter.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/ViewFactory.h"
#include "platform/Dispatch.h"

#include <QApplication>
#include <QPointer>

using Type = NetworkOperationResultCodeType;

namespace {

// Strips every blank. The length rules, the comparison of the two new entries and the request all
// go through it, so what is judged is exactly what is sent.
QString noSpaces(const QString &text)
{
    return NSStringFormatter::noneSpaceString(text);
}

} // namespace

// The screen comes back without a parent and holds its own copy of the user, whose name and access
// token the request needs later.
PasswordUpdateController *PasswordUpdateController::passwordUpdateControllerWithUser(const CLDUser &user)
{
    auto *screen = new PasswordUpdateController;
    screen->setUser(user);
    return screen;
}

PasswordUpdateController::PasswordUpdateController(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PasswordUpdateController"));
    fillAccountBackground(this);
    resize(MainWindow::kPortrait);
    bar_ = makeAccountBar(this, L("passwordUpdateControllerUpdate"));
    connect(bar_.back, &QAbstractButton::clicked, this, [this] { backItemPressed(); });

    ViewFactory *factory = ViewFactory::mainFactory();
    const QImage icon = ImageLoader::imageNamed(QStringLiteral("icon-password"));
    // Just a starting size: resizeEvent places the fields and the button, so the y of 0 shared by
    // all four never counts.
    const QRectF field(20, 0, 280, 50);
    oldPasswordTextField_ = factory->passwordTextFieldWithFrame(field, icon, L("passwordUpdateControllerCurrent"), this);
    oldPasswordTextField_->setObjectName(QStringLiteral("oldPasswordTextField"));
    passwordTextField_ = factory->passwordTextFieldWithFrame(field, icon, L("passwordUpdateControllerNew"), this);
    passwordTextField_->setObjectName(QStringLiteral("passwordTextField"));
    confirmationTextField_ = factory->passwordTextFieldWithFrame(field, icon, L("passwordUpdateControllerConfirm"), this);
    confirmationTextField_->setObjectName(QStringLiteral("confirmationTextField"));
    submitButton_ = factory->solidButtonWithFrame(field, L("passwordUpdateControllerSubmit"), this);
    submitButton_->setObjectName(QStringLiteral("submitButton"));
    submitButton_->setEnabled(false);

    // The filter runs before an edit is applied. A deletion has an empty replacement and so passes
    // even at the limit (16 + 0), while one more character typed into a full field is refused (16
    // + 1 = 17).
    for (IconTextField *f : { oldPasswordTextField_, passwordTextField_, confirmationTextField_ }) {
        // At most 16 characters, blanks not counted (the range replaced is
        // not taken off, as the other account forms count it).
        TextEditFilter::install(f, [](QLineEdit *edited, const TextEditFilter::Change &change) {
            return noSpaces(edited->text()).size() + noSpaces(change.replacement).size() <= kMaxPassword;
        });
        // textEdited reports the user's edits and not setText, so code that fills a field has to
        // call textFieldDidEditing itself.
        connect(f, &QLineEdit::textEdited, this, [this] { textFieldDidEditing(); });
    }
    connect(submitButton_, &QAbstractButton::clicked, this, [this] { submitButtonPressed(); });
}

// The fields are 50 high with gaps of 15 (74 + 50 + 15 = 139, then 204); the button stands 30
// below the last one (204 + 50 + 30 = 284).
void PasswordUpdateController::resizeEvent(QResizeEvent *)
{
    const int w = width();
    layoutAccountBar(bar_, w);
    oldPasswordTextField_->setGeometry(20, 74, w - 40, 50);
    passwordTextField_->setGeometry(20, 139, w - 40, 50);
    confirmationTextField_->setGeometry(20, 204, w - 40, 50);
    submitButton_->setGeometry(20, 284, w - 40, 50);
}

void PasswordUpdateController::mousePressEvent(QMouseEvent *event)
{
    endEditing();
    QWidget::mousePressEvent(event);
}

// The focus widget is looked up for the whole application, so it is cleared only when it lies
// inside this screen; focus held elsewhere stays.
void PasswordUpdateController::endEditing()
{
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
}

void PasswordUpdateController::backItemPressed()
{
    endEditing();
    if (Presenter::isPresented(this))
        Presenter::dismiss(this, true);
}

// Judges all three fields afresh at every edit, since a change in one can break the match of the
// others. "abc 123" and "abc123" count as 6 characters each and as equal.
void PasswordUpdateController::textFieldDidEditing()
{
    submitButton_->setEnabled(false);
    const QString current = noSpaces(oldPasswordTextField_->text());
    const QString password = noSpaces(passwordTextField_->text());
    const QString confirmation = noSpaces(confirmationTextField_->text());
    submitButton_->setEnabled(current.size() >= kMinPassword && password.size() >= kMinPassword
        && confirmation.size() >= kMinPassword && password == confirmation);
}

// The whole screen is disabled, the back button with it, until the reply. The reply hops to the
// main thread before it touches a widget, and the guarded pointer covers a screen destroyed in the
// meantime.
void PasswordUpdateController::submitButtonPressed()
{
    endEditing();
    setEnabled(false);
    ProgressOverlay::show();
    QPointer<PasswordUpdateController> self(this);
    // Copied by value because it travels on into the login screen's display block, which can run
    // long after this call.
    const QString username = QString::fromStdString(user_.username);
    CLDNetworkOperation::shareOperation().updatePasswordWithOldPassword(
        noSpaces(oldPasswordTextField_->text()).toStdString(), noSpaces(passwordTextField_->text()).toStdString(),
        user_.accessToken, [self, username](Type result, const QString &text, const nlohmann::json &) {
            platform::Dispatch::mainAsync([self, username, result, text] {
                if (!self)
                    return;
                self->setEnabled(true);
                // Tested before the general failure, as an expired login is no success either and
                // would otherwise show as a plain status text instead of the prompt.
                if (LoginAlertController::showIfLoginExpired(result, self))
                    return;
                if (result != Type::Success) {
                    ProgressOverlay::showInfoWithStatus(text);
                    ProgressOverlay::dismissWithDelay(1.0);
                    return;
                }
                ProgressOverlay::showSuccessWithStatus(QString());
                // The block fills in the name and leaves the password field alone, so the user has
                // to type the new password.
                LoginController *login = LoginController::loginControllerWithDisplayBlock(
                    [username](IconTextField *user, IconTextField *) { user->setText(username); });
                // The login screen is presented from the overlay's dismiss callback, not beside
                // it, so the two transitions follow one another.
                ProgressOverlay::dismiss([login] { Presenter::present(login, true); });
            });
        });
}
