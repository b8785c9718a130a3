// The login renewal prompt (see LoginAlertController.h).
#include "app/account/LoginAlertController.h"

#include "app/account/LoginController.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/screenkit/Presenter.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/stores/StoreSecrets.h"
#include "app/shell/AppDelegate.h"
#include "app/widgets/InputGuard.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ModalGate.h"
#include "app/widgets/NSStringFormatter.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

// Set by present and cleared by close; the QPointer also turns null by itself when the prompt is
// destroyed along with its host window.
QPointer<LoginAlertController> shown;

constexpr int kCardWidth = 270;
constexpr int kButtonHeight = 44;

QLineEdit *alertField(QWidget *parent, const char *name)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid rgba(170, 170, 170, 128);"
                                        " border-radius: 2px; padding: 0 4px; }"));
    return field;
}

UIButton *alertButton(QWidget *parent, const QString &title, const char *name, bool bold)
{
    auto *button = new UIButton(parent, UIButton::ButtonType::System);
    button->setObjectName(QString::fromLatin1(name));
    button->setTitle(title);
    button->setTitleColor(ViewFactory::accentColor());
    QFont f = button->titleLabel()->font();
    f.setPixelSize(17);
    f.setBold(bold);
    button->titleLabel()->setFont(f);
    button->titleLabel()->setTextAlignment(Qt::AlignCenter);
    return button;
}

} // namespace

LoginAlertController *LoginAlertController::loginAlertController()
{
    return new LoginAlertController;
}

LoginAlertController *LoginAlertController::current()
{
    return shown;
}

bool LoginAlertController::showIfLoginExpired(NetworkOperationResultCodeType type, QWidget *from)
{
    if (type != NetworkOperationResultCodeType::LoginExpired)
        return false;
    // The overlay goes down before the check, so it does not stay over a prompt that an earlier
    // expired result put up.
    ProgressOverlay::dismiss();
    // One prompt at a time: a second expired operation finds it up.
    if (!shown)
        loginAlertController()->present(from);
    return true;
}

LoginAlertController::LoginAlertController()
{
    setObjectName(QStringLiteral("LoginAlertController"));
    // A QWidget subclass paints a style sheet background only with this attribute; without it the
    // dimming over the host would be missing.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#LoginAlertController { background: rgba(0, 0, 0, 100); }"));
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("LoginAlertCard"));
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setStyleSheet(
        QStringLiteral("#LoginAlertCard { background: rgb(248, 248, 248); border-radius: 12px; }"));
    // While the store key cannot be read, the saved login was not refused
    // by the server: it cannot be opened in this run (the window said why).
    const bool savedLoginUnreadable = StoreSecrets::checkKey() != StoreSecrets::Unreadable::No
        && !CLDDatabaseManager::defaultManager().accessToken();
    title_ = new QLabel(L(savedLoginUnreadable ? "loginAlertControllerUnreadable" : "loginAlertControllerExpired"), card_);
    title_->setObjectName(QStringLiteral("title"));
    title_->setWordWrap(true);
    title_->setAlignment(Qt::AlignCenter);
    QFont tf = title_->font();
    tf.setPixelSize(17);
    tf.setBold(true);
    title_->setFont(tf);
    // The card grows with its title, however many lines that takes.
    const int titleHeight = title_->heightForWidth(kCardWidth - 32);
    title_->setGeometry(16, 16, kCardWidth - 32, titleHeight);
    const int fieldsTop = 16 + titleHeight + 12;
    // Fields of 28 with 4 between them, 16 of space, the 1 pixel line and the buttons. With a
    // title 20 high, fieldsTop is 48, the fields start at 48 and 80, the line lies at 124, the
    // buttons at 125, and the card is 169 high.
    const int cardHeight = fieldsTop + 28 + 4 + 28 + 16 + 1 + kButtonHeight;
    card_->resize(kCardWidth, cardHeight);

    username_ = alertField(card_, "usernameTextField");
    username_->setText(QString::fromStdString(CLDDatabaseManager::defaultManager().userInfo().username));
    username_->setReadOnly(true);
    username_->setFocusPolicy(Qt::NoFocus);
    username_->setGeometry(16, fieldsTop, kCardWidth - 32, 28);

    passwordField_ = alertField(card_, "passwordTextField");
    passwordField_->setPlaceholderText(L("loginAlertControllerPassword"));
    passwordField_->setEchoMode(QLineEdit::Password);
    passwordField_->setClearButtonEnabled(true);
    passwordField_->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    passwordField_->setGeometry(16, fieldsTop + 32, kCardWidth - 32, 28);
    // textChanged, unlike textEdited, also fires when code sets the text, so password_ follows the
    // field in each case.
    connect(passwordField_, &QLineEdit::textChanged, this, &LoginAlertController::passwordTextFieldDidChanged);

    auto *line = new QWidget(card_);
    line->setStyleSheet(QStringLiteral("background: rgb(210, 210, 210);"));
    line->setGeometry(0, cardHeight - kButtonHeight - 1, kCardWidth, 1);
    auto *middle = new QWidget(card_);
    middle->setStyleSheet(QStringLiteral("background: rgb(210, 210, 210);"));
    middle->setGeometry(kCardWidth / 2, cardHeight - kButtonHeight, 1, kButtonHeight);
    cancel_ = alertButton(card_, L("loginAlertControllerCancel"), "cancelAction", false);
    cancel_->setGeometry(0, cardHeight - kButtonHeight, kCardWidth / 2, kButtonHeight);
    confirm_ = alertButton(card_, L("loginAlertControllerConfirm"), "confirmAction", true);
    // The 270 wide row splits into 135 for cancel, 1 for the divider at x 135 and 134 for confirm
    // from x 136, so neither button covers the divider.
    confirm_->setGeometry(kCardWidth / 2 + 1, cardHeight - kButtonHeight, kCardWidth / 2 - 1, kButtonHeight);
    connect(cancel_, &QAbstractButton::clicked, this, &LoginAlertController::cancelButtonPressed);
    connect(confirm_, &QAbstractButton::clicked, this, &LoginAlertController::confirmButtonPressed);
    // Return (in the password field too) confirms: ModalGate's keys, once
    // the prompt is up.
}

void LoginAlertController::present(QWidget *from)
{
    QWidget *host = ModalGate::hostWindow(from ? from : Presenter::topmost());
    if (!host) {
        // No parent owns the prompt at this point and shown is not set, so it has to remove
        // itself.
        deleteLater();
        return;
    }
    // Set before the gate grants its turn, so a prompt that is still waiting counts as up and
    // showIfLoginExpired makes no second one.
    shown = this;
    setParent(host);
    // The explicit hide keeps Qt from showing this child together with its host while it waits for
    // its turn.
    hide();
    // One alert at a time: the prompt waits while another is up.
    QPointer<QWidget> where(host);
    ModalGate::request(this, QStringLiteral("LoginAlertController"), [this, where] {
        if (!where) {
            close();
            return;
        }
        // The host's size is read only now, since it may have changed during the wait, when no
        // event filter was following it yet.
        setGeometry(where->rect());
        where->installEventFilter(this);
        show();
        raise();
        ModalGate::open(this, QStringLiteral("LoginAlertController"));
        InputGuard::addLayer(this);
        passwordField_->setFocus();
        ModalGate::bindKeys(
            this, [this] { confirmButtonPressed(); }, [this] { cancelButtonPressed(); });
    });
}

bool LoginAlertController::eventFilter(QObject *watched, QEvent *event)
{
    // The host already has its new size when this event arrives. Covering it again triggers
    // resizeEvent, which centres the card; the base class result lets the host handle the event
    // too.
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void LoginAlertController::resizeEvent(QResizeEvent *)
{
    card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
}

void LoginAlertController::passwordTextFieldDidChanged(const QString &text)
{
    password_ = NSStringFormatter::noneSpaceString(text);
}

void LoginAlertController::close()
{
    // Cleared at once, as deleteLater leaves the object alive until the event loop runs: an
    // expired result in between must be able to open a new prompt. The comparison protects another
    // instance's entry.
    if (shown == this)
        shown = nullptr;
    InputGuard::removeLayer(this);
    hide();
    ModalGate::close(this);
    // The click that leads here may still be in delivery by a child button, so the deletion has to
    // wait until that call has returned.
    deleteLater();
}

void LoginAlertController::cancelButtonPressed()
{
    close();
}

void LoginAlertController::confirmButtonPressed()
{
    // Both values are copied before close, and the reply handler captures the name alone, not
    // this, because the prompt may be gone by the time the reply comes.
    const std::string username = CLDDatabaseManager::defaultManager().userInfo().username;
    const std::string password = password_.toStdString();
    close();
    ProgressOverlay::show();
    CLDNetworkOperation::shareOperation().loginWithUsername(username, password,
        [username](NetworkOperationResultCodeType type, const QString &text, const nlohmann::json &data) {
            if (type == NetworkOperationResultCodeType::Success) {
                // The new token; the cached devices and their timestamp stay.
                storeLoggedInAccount(data, username, false);
                // Queued only after the store holds the new token, so the reload that
                // UpdateServerlist sets off finds it there.
                platform::Dispatch::mainAsync([] {
                    ProgressOverlay::dismiss();
                    UpdateServerlist();
                });
                return;
            }
            platform::Dispatch::mainAsync([text] {
                ProgressOverlay::showInfoWithStatus(text);
                ProgressOverlay::dismissWithDelay(1.0);
            });
        });
}

void LoginAlertController::UpdateServerlist()
{
    if (AppDelegate *app = AppDelegate::shared()) {
        // The flags go up before the post, so an observer that runs during it already sees them.
        // Without an application delegate the notification is still sent.
        app->_isToLoadDeviceList = true;
        app->_isListModify = true;
    }
    platform::NotificationCenter::defaultCenter().post(kDeviceListChange);
}
