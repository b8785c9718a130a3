// The registration and password-reset form (see PasswordViewController.h).
#include "app/account/PasswordViewController.h"

#include "app/account/CodeCountdown.h"
#include "app/account/LoginController.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/cloud/CLDNetworkOperation.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/Presenter.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/settings/ClientSettings.h"
#include "app/widgets/IconTextField.h"
#include "app/widgets/ImageLoader.h"
#include "app/widgets/Localization.h"
#include "app/widgets/NSStringFormatter.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"
#include "platform/Dispatch.h"
#include "platform/PlatformInfo.h"

#include <QApplication>
#include <QHideEvent>
#include <QPropertyAnimation>

#include <optional>
#include <utility>

using Result = NetworkOperationResultCodeType;

namespace {

QString noSpaces(const QString &text)
{
    return NSStringFormatter::noneSpaceString(text);
}

// Puts the separators into a mobile number; text that can't be grouped becomes an empty string.
// The input rules below count on separators at index 3 and 8, as in "123 4567 8901".
QString grouped(const QString &text)
{
    return NSStringFormatter::mobileStyleString(text).value_or(QString());
}

// Expects bare digits, so callers strip the separators first. The pattern is read from the
// configuration at each call, not kept.
bool isMobile(const QString &digits)
{
    return NSStringFormatter::isMobileString(digits, QString::fromStdString(ShellConfig::current().mobileNumberPattern));
}

// A long address or translation shrinks to fit, down to 0.6 of the size (14 * 0.6 = 8.4).
UILabel *hintLabel(QWidget *parent)
{
    auto *label = new UILabel(parent);
    label->setFont(systemFontOfSize(14));
    label->setTextColor(QColor(170, 170, 170));
    label->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.6);
    return label;
}

UIButton *switchButton(const QString &title, QWidget *parent)
{
    auto *button = new UIButton(parent, UIButton::ButtonType::System);
    button->setTitle(title);
    button->setTitleColor(ViewFactory::accentColor());
    button->titleLabel()->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return button;
}

// Picks the text key for the form's kind. The reset key comes first and the registration key
// second; swapped arguments would still compile and show the wrong texts.
const char *byKind(unsigned type, const char *reset, const char *registration)
{
    return type == PasswordViewController::Reset ? reset : registration;
}

} // namespace

// Every type other than Reset becomes Registration, so the rest of the class tests for Reset
// alone. The controls of all pages are created here once; moving between pages slides the
// container and sometimes relocates controls, but never rebuilds them.
PasswordViewController::PasswordViewController(unsigned type, QWidget *parent)
    : QWidget(parent), type_(type == Reset ? Reset : Registration)
{
    setObjectName(QStringLiteral("PasswordViewController"));
    fillAccountBackground(this);
    resize(MainWindow::kPortrait);

    // One wide sheet of pages, three columns by two rows, seen through the screen as a window. Top
    // row: mobile number, code, passwords. Bottom row: e-mail, then its hint. shift_ holds the
    // column and row in view.
    containerView_ = new QWidget(this);
    containerView_->setObjectName(QStringLiteral("containerView"));
    // Drawn behind the bar.
    bar_ = makeAccountBar(this, L(byKind(type_, "passwordViewControllerTitleReset", "passwordViewControllerTitleRegister")));
    connect(bar_.back, &QAbstractButton::clicked, this, [this] { backItemPressed(); });

    ViewFactory *factory = ViewFactory::mainFactory();
    const QImage userIcon = ImageLoader::imageNamed(QStringLiteral("icon-username"));
    const QImage passwordIcon = ImageLoader::imageNamed(QStringLiteral("icon-password"));
    // A starting size for every control; layoutPages gives the real places.
    const QRectF field(0, 0, 280, 50);
    QWidget *grid = containerView_;

    // Mobile page.
    mobileTextField_ = factory->mobileTextFieldWithFrame(field, userIcon, L("passwordViewControllerMobile"), grid);
    mobileTextField_->setObjectName(QStringLiteral("mobileTextField"));
    continueButton_ = factory->solidButtonWithFrame(field, L("passwordViewControllerContinue"), grid);
    continueButton_->setObjectName(QStringLiteral("continueButton"));
    continueButton_->setEnabled(false);
    toEmailButton_ = switchButton(
        L(byKind(type_, "passwordViewControllerEmailReset", "passwordViewControllerEmailRegister")), grid);
    toEmailButton_->setObjectName(QStringLiteral("emailSwitchButton"));

    // Code page.
    mobileHintLabel_ = hintLabel(grid);
    mobileHintLabel_->setObjectName(QStringLiteral("mobileHintLabel"));
    validCodeTextField_ = factory->validCodeTextFieldWithFrame(field, L("passwordViewControllerValidCode"), grid);
    validCodeTextField_->setObjectName(QStringLiteral("validCodeTextField"));
    resendButton_ = factory->resendButtonWithFrame(field, L("passwordViewControllerResend"), grid);
    resendButton_->setObjectName(QStringLiteral("resendButton"));
    validCodeSubmitButton_ = factory->solidButtonWithFrame(field, L("passwordViewControllerSubmit"), grid);
    validCodeSubmitButton_->setObjectName(QStringLiteral("validCodeSubmitButton"));
    validCodeSubmitButton_->setEnabled(false);

    // Password page (or under the e-mail field).
    passwordTextField_ = factory->passwordTextFieldWithFrame(field, passwordIcon,
        L(byKind(type_, "passwordViewControllerNewPassword", "passwordViewControllerPassword")), grid);
    passwordTextField_->setObjectName(QStringLiteral("passwordTextField"));
    confirmationTextField_ = factory->passwordTextFieldWithFrame(field, passwordIcon,
        L(byKind(type_, "passwordViewControllerNewConfirm", "passwordViewControllerConfirm")), grid);
    confirmationTextField_->setObjectName(QStringLiteral("confirmationTextField"));
    doneButton_ = factory->solidButtonWithFrame(
        field, L(byKind(type_, "passwordViewControllerReset", "passwordViewControllerRegister")), grid);
    doneButton_->setObjectName(QStringLiteral("doneButton"));
    doneButton_->setEnabled(false);

    // E-mail page and its hint page.
    emailTextField_ = factory->emailTextFieldWithFrame(field, userIcon, L("passwordViewControllerEmail"), grid);
    emailTextField_->setObjectName(QStringLiteral("emailTextField"));
    toMobileButton_ = switchButton(
        L(byKind(type_, "passwordViewControllerMobileReset", "passwordViewControllerMobileRegister")), grid);
    toMobileButton_->setObjectName(QStringLiteral("mobileSwitchButton"));
    emailHintLabel_ = hintLabel(grid);
    emailHintLabel_->setObjectName(QStringLiteral("emailHintLabel"));
    backToLoginButton_ = factory->solidButtonWithFrame(field, L("passwordViewControllerBackToLogin"), grid);
    backToLoginButton_->setObjectName(QStringLiteral("backToLoginButton"));

    // This filter writes the field itself and refuses the edit it was asked about. setText emits
    // no textEdited, so the button states that depend on the number are also set inside the
    // filter.
    TextEditFilter::install(mobileTextField_, [this](QLineEdit *, const TextEditFilter::Change &c) {
        return mobileShouldChange(c);
    });
    TextEditFilter::install(validCodeTextField_, [this](QLineEdit *, const TextEditFilter::Change &c) {
        return codeShouldChange(c);
    });
    for (QLineEdit *password : { static_cast<QLineEdit *>(passwordTextField_), static_cast<QLineEdit *>(confirmationTextField_) })
        TextEditFilter::install(password, [this](QLineEdit *f, const TextEditFilter::Change &c) {
            return passwordShouldChange(f, c);
        });
    // Only the clear button edits the mobile field behind the filter's back.
    connect(mobileTextField_, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (text.isEmpty())
            continueButton_->setEnabled(false);
    });
    // Connected before the general edit handler below, and Qt calls slots in the order of
    // connection. The done button is therefore switched off here first and then judged again by
    // the full rule.
    connect(validCodeTextField_, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (text.isEmpty()) {
            validCodeSubmitButton_->setEnabled(false);
            doneButton_->setEnabled(false);
        }
    });
    // The mobile field is left out because the done button's rule never reads it.
    for (QLineEdit *edited : { static_cast<QLineEdit *>(validCodeTextField_), static_cast<QLineEdit *>(passwordTextField_),
             static_cast<QLineEdit *>(confirmationTextField_), static_cast<QLineEdit *>(emailTextField_) })
        connect(edited, &QLineEdit::textEdited, this, [this] { textFieldDidEditing(); });

    connect(toEmailButton_, &QAbstractButton::clicked, this, [this] { switchTargetType(); });
    connect(toMobileButton_, &QAbstractButton::clicked, this, [this] { switchTargetType(); });
    connect(continueButton_, &QAbstractButton::clicked, this, [this] { continueButtonPressed(); });
    connect(resendButton_, &QAbstractButton::clicked, this, [this] { resendButtonPressed(); });
    // The remaining seconds are written as the title of the disabled state, so the enabled title
    // set at creation needs no restoring when the count ends.
    countdown_ = new CodeCountdown(
        resendButton_,
        [this](int left) {
            resendButton_->setTitle(
                L("passwordViewControllerResend") + L("passwordViewControllerSeconds").arg(left),
                UIButton::State::Disabled);
        },
        {}, this);
    connect(validCodeSubmitButton_, &QAbstractButton::clicked, this, [this] { validCodeSubmitButtonPressed(); });
    connect(doneButton_, &QAbstractButton::clicked, this, [this] { doneButtonPressed(); });
    connect(backToLoginButton_, &QAbstractButton::clicked, this, [this] { backToLoginButtonPressed(); });

    // Simplified Chinese starts by mobile number, every other language by
    // e-mail.
    if (!QString::fromStdString(platform::PlatformInfo::preferredLanguage()).startsWith(QLatin1String("zh-Hans"))) {
        targetType_ = ByEmail;
        place_ = PasswordPlace::UnderEmail;
        shift_ = QPoint(0, 1);
    }
    bar_.bar->raise();
    layoutPages();
}

PasswordViewController::~PasswordViewController()
{
    // A move still running would call back into a screen being destroyed.
    if (move_)
        move_->stop();
}

int PasswordViewController::leftSeconds() const
{
    return countdown_->leftSeconds();
}

bool PasswordViewController::isCountdownRunning() const
{
    return countdown_->isRunning();
}

// Page offsets are multiples of the screen's size, so every resize has to lay out the whole grid
// again, hidden pages included.
void PasswordViewController::resizeEvent(QResizeEvent *)
{
    layoutPages();
}

// Derives every position from the size, place_ and shift_, so it must be called after place_
// changes. A page is w wide and h high, h being what remains below the 44 high bar. At 320 by 480,
// h is 436 and the e-mail page (0, 1) puts the container at y 44 - 436 = -392.
void PasswordViewController::layoutPages()
{
    const int w = width();
    const int h = height() - 44;
    layoutAccountBar(bar_, w);
    containerView_->resize(3 * w, 2 * h);
    // While a move runs, the animation owns the container's position; setting it here would make
    // the grid jump.
    if (!move_)
        containerView_->move(-shift_.x() * w, 44 - shift_.y() * h);

    const int fieldW = w - 40;
    mobileTextField_->setGeometry(20, 30, fieldW, 50);
    continueButton_->setGeometry(20, 110, fieldW, 50);
    toEmailButton_->setGeometry(20, 180, 130, 50);

    mobileHintLabel_->setGeometry(w + 20, 0, fieldW, 50);
    // With w 320 the field width is 280 and the code field gets 168. The resend button starts at
    // 20 + 168 + 10 = 198 and is 112 - 10 = 102 wide, so it ends at 300, as the full-width fields
    // do.
    const int codeW = int(fieldW * 0.6);
    const bool codeUnderPasswords = place_ == PasswordPlace::PasswordPageWithCode;
    validCodeTextField_->setGeometry(codeUnderPasswords ? QRect(2 * w + 20, 160, codeW, 50) : QRect(w + 20, 50, codeW, 50));
    const QRect code = validCodeTextField_->geometry();
    // Right of the code field, its right edge in line with the fields of
    // its page.
    resendButton_->setGeometry(code.right() + 1 + 10, code.top(), int(fieldW * 0.4) - 10, 50);
    validCodeSubmitButton_->setGeometry(w + 20, 130, fieldW, 50);

    // There is one pair of password fields and one done button for both modes. place_ decides
    // whether they stand under the e-mail field or on the third page of the top row, where the
    // done button drops from 175 to 240 to make room for the code.
    if (place_ == PasswordPlace::UnderEmail) {
        passwordTextField_->setGeometry(20, h + 95, fieldW, 50);
        confirmationTextField_->setGeometry(20, h + 160, fieldW, 50);
        doneButton_->setGeometry(20, h + 240, fieldW, 50);
    } else {
        passwordTextField_->setGeometry(2 * w + 20, 30, fieldW, 50);
        confirmationTextField_->setGeometry(2 * w + 20, 95, fieldW, 50);
        doneButton_->setGeometry(2 * w + 20, codeUnderPasswords ? 240 : 175, fieldW, 50);
    }

    emailTextField_->setGeometry(20, h + 30, fieldW, 50);
    toMobileButton_->setGeometry(20, h + 310, 130, 50);
    emailHintLabel_->setGeometry(w + 20, h + 15, fieldW, 50);
    backToLoginButton_->setGeometry(w + 20, h + 80, fieldW, 50);
}

void PasswordViewController::moveTo(QPoint shift, std::function<void()> done)
{
    // A move that is under way ends here; the new one starts from where the
    // grid stands.
    if (move_) {
        move_->stop();
        delete move_.data();
    }
    // stop() emits no finished signal, so the interrupted move's callback has to be run here.
    // Without it a caller such as continueButtonPressed, which takes input again in its callback,
    // would leave the screen disabled. The exchange empties the member first, so a callback can't
    // run twice.
    if (std::function<void()> previous = std::exchange(moveDone_, {}))
        previous();
    // Holds the destination from the start, not the place reached so far. A caller that adds a
    // step to shift_, or tests it, during a move therefore reckons from where the grid is heading.
    shift_ = shift;
    const QPoint target(-shift.x() * width(), 44 - shift.y() * (height() - 44));
    // Without animations the callback runs before moveTo returns, so callers must have their state
    // complete before the call.
    if (!Presenter::animationsEnabled()) {
        containerView_->move(target);
        if (done)
            done();
        return;
    }
    auto *animation = new QPropertyAnimation(containerView_, "pos", this);
    animation->setDuration(200);
    animation->setStartValue(containerView_->pos());
    animation->setEndValue(target);
    move_ = animation;
    moveDone_ = std::move(done);
    // Reached when the move ends by itself. The callback is taken out of the member before it
    // runs, as it may start another move that stores its own.
    connect(animation, &QPropertyAnimation::finished, this, [this, animation] {
        animation->deleteLater();
        if (std::function<void()> then = std::exchange(moveDone_, {}))
            then();
    });
    animation->start();
}

void PasswordViewController::endEditing()
{
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
}

// Disables the whole screen, the bar's back button with it. Each path that switches input off has
// to switch it on again, on failure too.
void PasswordViewController::takeTouches(bool on)
{
    setEnabled(on);
}

void PasswordViewController::mousePressEvent(QMouseEvent *event)
{
    endEditing();
    QWidget::mousePressEvent(event);
}

void PasswordViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, such as a minimised window. The screen is
    // still in use then, so the countdown goes on.
    if (event->spontaneous())
        return;
    // Leaving stops the countdown; nothing ticks for a screen that is gone.
    countdown_->stop();
}

// --- input rules ---

bool PasswordViewController::mobileShouldChange(const TextEditFilter::Change &change)
{
    // Both branches write the field themselves and return false; returning true would apply the
    // edit a second time. A non-empty replacement is an insertion, an empty one a deletion.
    QString text = mobileTextField_->text();
    if (!change.replacement.isEmpty()) {
        // A number pad types digits alone: anything else is dropped as blanks are.
        QString digits;
        // isDigit also accepts the digits of other scripts, so the bound of 128 keeps ASCII ones
        // alone.
        for (const QChar c : change.replacement)
            if (c.isDigit() && c.unicode() < 128)
                digits += c;
        if (digits.isEmpty())
            return false;
        if (noSpaces(text).size() - change.length + digits.size() > kMobileDigits)
            return false;
        text.replace(change.start, change.length, digits);
        const QString shown = grouped(text);
        mobileTextField_->setText(shown);
        // setText puts the cursor at the end, so it is placed again. Inserting at index 3 or 8
        // creates a separator before the new digit, which the cursor must pass too: typing 4 after
        // "123" gives "123 4" and cursor 3 + 1 + 1 = 5.
        int cursor = change.start + int(change.replacement.size());
        if (change.start == 3 || change.start == 8)
            ++cursor;
        mobileTextField_->setCursorPosition(std::min(cursor, int(shown.size())));
        // The pattern is tested once the number is complete: 11 digits and 2 separators make 13.
        if (shown.size() == 13)
            continueButton_->setEnabled(isMobile(noSpaces(shown)));
        return false;
    }

    // Only deletions get here, and a number that loses a digit can't be complete.
    continueButton_->setEnabled(false);
    const QChar space(u' ');
    // Backspace on "123 4" leaves "123 "; the next one finds the separator at index 3 and removes
    // it with the 3, leaving "12". Removing the separator alone would seem to the user to do
    // nothing. setText leaves the cursor at the end, where it belongs.
    if (change.length == 1 && change.start == text.size() - 1) {
        // At the end: a separator goes with the digit before it; nothing is
        // regrouped, so a separator left at the end stays until the next.
        if (text.at(change.start) == space && change.start > 0)
            text.remove(change.start - 1, 2);
        else
            text.remove(change.start, 1);
        mobileTextField_->setText(text);
        return false;
    }
    // One character inside the number, with nothing selected. Deleting the separator of "123 4567"
    // takes the 3 before it; the rest is regrouped as "124 567" and the cursor stands at 2, where
    // the digit was.
    if (change.length == 1 && !change.selection) {
        int first = change.start;
        if (text.at(change.start) == space && change.start > 0) {
            first = change.start - 1;
            text.remove(first, 2);
        } else {
            text.remove(first, 1);
        }
        mobileTextField_->setText(grouped(text));
        mobileTextField_->setCursorPosition(first);
        return false;
    }
    // What remains is a selection or a longer range. It is worked out before the removal, while
    // the old length is still known; a range up to the end needs no cursor work, as setText leaves
    // the cursor there.
    const bool reachesEnd = change.start + change.length >= text.size();
    text.remove(change.start, change.length);
    const QString shown = grouped(text);
    mobileTextField_->setText(shown);
    if (!reachesEnd) {
        // Regrouping puts a separator back at index 3 or 8, so a cursor that would stand before it
        // moves past it.
        const int cursor = change.start + ((change.start == 3 || change.start == 8) ? 1 : 0);
        mobileTextField_->setCursorPosition(std::min(cursor, int(shown.size())));
    }
    return false;
}

bool PasswordViewController::codeShouldChange(const TextEditFilter::Change &change)
{
    // A deletion goes through to the field, which then emits textEdited; that judges the done
    // button again, so switching it off here is not final.
    if (change.replacement.isEmpty()) {
        validCodeSubmitButton_->setEnabled(false);
        doneButton_->setEnabled(false);
        return true;
    }
    // Blanks in a pasted code are dropped before the length is checked, so "12 34" counts as 4
    // characters.
    const QString inserted = noSpaces(change.replacement);
    if (inserted.isEmpty())
        return false;
    QString text = validCodeTextField_->text();
    if (text.size() - change.length + inserted.size() > kCodeLength)
        return false;
    text.replace(change.start, change.length, inserted);
    validCodeTextField_->setText(text);
    validCodeTextField_->setCursorPosition(change.start + int(inserted.size()));
    // Judged at full length alone; a deletion has already switched the button off, so a shorter
    // code leaves it as it is.
    if (text.size() == kCodeLength)
        validCodeSubmitButton_->setEnabled(NSStringFormatter::isValidCodeString(text));
    // The code typed on the password page counts for the done button as
    // any other edit does.
    textFieldDidEditing();
    return false;
}

// Returns true to let the field make the edit itself, which then reaches textFieldDidEditing. The
// replaced range is not taken off: with 16 characters, all selected, typing one more is refused,
// while deleting them passes.
bool PasswordViewController::passwordShouldChange(QLineEdit *field, const TextEditFilter::Change &change)
{
    return noSpaces(field->text()).size() + noSpaces(change.replacement).size() <= kMaxPassword;
}

// The done button needs two equal passwords of sufficient length and a target for the current
// mode: an e-mail address, judged by length and not by form, or a well-formed code. setText and
// clear() emit no textEdited, so code that changes these fields or the mode calls this directly.
void PasswordViewController::textFieldDidEditing()
{
    doneButton_->setEnabled(false);
    const QString password = noSpaces(passwordTextField_->text());
    const QString confirmation = noSpaces(confirmationTextField_->text());
    const bool passwords = password.size() >= kMinPassword && confirmation.size() >= kMinPassword
        && password == confirmation;
    const bool target = targetType_ == ByEmail ? noSpaces(emailTextField_->text()).size() >= kMinEmail
                                               : NSStringFormatter::isValidCodeString(noSpaces(validCodeTextField_->text()));
    doneButton_->setEnabled(passwords && target);
}

QString PasswordViewController::mobileDigits() const
{
    return noSpaces(mobileTextField_->text());
}

// --- pages ---

void PasswordViewController::backItemPressed()
{
    endEditing();
    // The e-mail mode has no step to go back to, so it closes at once. The grid is sent to the
    // first page beforehand.
    if (targetType_ == ByEmail) {
        moveTo(QPoint(0, 0));
        closeScreen();
        return;
    }
    // In mobile mode the first page closes the screen. From the code or the password page the way
    // leads straight to the number, not one page back.
    if (shift_.x() == 0) {
        closeScreen();
        return;
    }
    moveTo(QPoint(0, 0));
}

void PasswordViewController::switchTargetType()
{
    endEditing();
    QPointer<PasswordViewController> self(this);
    if (targetType_ == ByMobile) {
        targetType_ = ByEmail;
        // The password fields are emptied and placed under the e-mail field before the move
        // starts, so they are already there as the page slides into view.
        place_ = PasswordPlace::UnderEmail;
        passwordTextField_->clear();
        confirmationTextField_->clear();
        layoutPages();
        // The number is cleared when the move has ended, so it doesn't vanish while its page is
        // still visible.
        moveTo(shift_ + QPoint(0, 1), [self] {
            if (self)
                self->mobileTextField_->clear();
        });
    } else {
        targetType_ = ByMobile;
        // The password controls stay under the e-mail field until a code
        // is submitted.
        moveTo(QPoint(0, 0), [self] {
            if (self)
                self->emailTextField_->clear();
        });
    }
    // Needed in both directions: the mode decides which target counts, and clear() reports no
    // edit.
    textFieldDidEditing();
}

// Shared by the first sending and the resend button. The reply is passed on the main thread and
// dropped once the screen is gone, so the callbacks given here may capture a bare this. Timers and
// moves they start outlive that check and need a guarded pointer of their own.
void PasswordViewController::sendCode(std::function<void(bool ok, QString text)> then)
{
    QPointer<PasswordViewController> self(this);
    CLDNetworkOperation::shareOperation().sendValidCodeWithTarget(mobileDigits().toStdString(),
        type_ == Reset ? CLDValidCodeType::ResetPassword : CLDValidCodeType::Register,
        [self, then](Result result, const QString &text, const nlohmann::json &) {
            platform::Dispatch::mainAsync([self, then, result, text] {
                if (self)
                    then(result == Result::Success, text);
            });
        });
}

// Asks for a code and goes to the code page when it was sent. Input stays off from the press until
// the move has ended, so a second press can't send another code.
void PasswordViewController::continueButtonPressed()
{
    endEditing();
    takeTouches(false);
    ProgressOverlay::show();
    sendCode([this](bool ok, const QString &text) {
        if (!ok) {
            ProgressOverlay::showInfoWithStatus(text);
            ProgressOverlay::dismissWithDelay(1.0);
            takeTouches(true);
            return;
        }
        ProgressOverlay::dismiss();
        mobileHintLabel_->setText(
            L("passwordViewControllerHintFormat").arg(L("passwordViewControllerMobileHint"), mobileTextField_->text()));
        validCodeTextField_->clear();
        // After a rejected code the code field stands on the password page. If the user went back
        // to the number and asks for a new code, the field has to return to the code page before
        // the layout.
        if (place_ == PasswordPlace::PasswordPageWithCode)
            place_ = PasswordPlace::PasswordPage;
        layoutPages();
        // clear() emits no textEdited, so a button enabled by the former code has to be switched
        // off by hand.
        validCodeSubmitButton_->setEnabled(false);
        // The count starts with the code just sent, so the resend button is already blocked when
        // its page comes into view.
        countdown_->start(kCountdownSeconds);
        QPointer<PasswordViewController> self(this);
        moveTo(shift_ + QPoint(1, 0), [self] {
            if (!self)
                return;
            self->takeTouches(true);
            self->validCodeTextField_->setFocus();
        });
    });
}

// Unlike the first sending this shows no overlay and leaves the rest of the screen usable; the
// button's own disabled title tells the state. It stays disabled from the press until the failure
// text has stood for 1 s, or, on success, goes over into the countdown after 500 ms.
void PasswordViewController::resendButtonPressed()
{
    resendButton_->setEnabled(false);
    resendButton_->setTitle(L("passwordViewControllerSending"), UIButton::State::Disabled);
    sendCode([this](bool ok, const QString &) {
        QPointer<PasswordViewController> self(this);
        if (!ok) {
            resendButton_->setTitle(L("passwordViewControllerFailed"), UIButton::State::Disabled);
            platform::Dispatch::after(1000, [self] {
                if (self)
                    self->resendButton_->setEnabled(true);
            });
            return;
        }
        resendButton_->setTitle(L("passwordViewControllerSuccess"), UIButton::State::Disabled);
        platform::Dispatch::after(500, [self] {
            if (!self)
                return;
            self->countdown_->start(kCountdownSeconds);
        });
    });
}

void PasswordViewController::validCodeSubmitButtonPressed()
{
    // The server checks the code with the final request.
    endEditing();
    takeTouches(false);
    ProgressOverlay::show();
    QPointer<PasswordViewController> self(this);
    // No request runs here; the overlay simply stands for a second. The code stays in its field,
    // as doneButtonPressed sends it.
    platform::Dispatch::after(1000, [self] {
        if (!self)
            return;
        ProgressOverlay::dismiss();
        self->takeTouches(true);
        // Coming from the e-mail page, the password fields may still stand under the e-mail field.
        // They are moved and emptied before the slide, so nothing typed for the other mode is
        // carried over.
        self->place_ = PasswordPlace::PasswordPage;
        self->passwordTextField_->clear();
        self->confirmationTextField_->clear();
        self->layoutPages();
        self->textFieldDidEditing();
        self->moveTo(self->shift_ + QPoint(1, 0), [self] {
            if (self)
                self->passwordTextField_->setFocus();
        });
    });
}

// Sends the final request for both kinds and both modes. Number and password are copied into the
// handler, so the login that follows uses exactly what was registered or reset.
void PasswordViewController::doneButtonPressed()
{
    endEditing();
    takeTouches(false);
    ProgressOverlay::show();
    const bool byMobile = targetType_ == ByMobile;
    // Only the mode's own target goes, so an e-mail request never carries a
    // number or code left from an earlier mobile attempt.
    const QString mobile = byMobile ? mobileDigits() : QString();
    const QString email = byMobile ? QString() : noSpaces(emailTextField_->text());
    const QString password = noSpaces(passwordTextField_->text());
    const QString code = byMobile ? noSpaces(validCodeTextField_->text()) : QString();
    QPointer<PasswordViewController> self(this);
    auto handler = [self, mobile, password](Result result, const QString &text, const nlohmann::json &) {
        platform::Dispatch::mainAsync([self, result, text, mobile, password] {
            if (!self)
                return;
            // The order matters: finished starts the one-second timer under a new generation, and
            // the login's reply raises that number to call the timer off. An account made by
            // e-mail is not logged in here; it goes on to the hint page.
            self->finished(static_cast<unsigned>(result), text);
            if (result == Result::Success && self->targetType_ == ByMobile)
                self->autoLogin(mobile, password);
        });
    };
    CLDNetworkOperation &web = CLDNetworkOperation::shareOperation();
    if (type_ == Reset)
        web.resetPasswordWithMobile(
            mobile.toStdString(), email.toStdString(), password.toStdString(), code.toStdString(), handler);
    else
        web.registerWithMobile(
            mobile.toStdString(), email.toStdString(), password.toStdString(), code.toStdString(), handler);
}

// Ends the final request: input is taken again in every case, then success and failure part. A
// success by e-mail leads to the hint page, while a success by mobile only bridges the time until
// autoLogin replies.
void PasswordViewController::finished(unsigned resultType, const QString &text)
{
    const auto result = static_cast<Result>(resultType);
    takeTouches(true);
    QPointer<PasswordViewController> self(this);
    if (result == Result::Success) {
        ProgressOverlay::showSuccessWithStatus(QString());
        // Each success timer carries its own number. If this one holds 1 and the login replies
        // within the second, the member becomes 2, and the timer finds 2 against 1 and does
        // nothing. Otherwise it would put the progress overlay over a screen that has moved on.
        const int generation = ++successGeneration_;
        platform::Dispatch::after(1000, [self, generation] {
            // Not after the login or the hint page has put the indicator away.
            if (!self || self->successGeneration_ != generation)
                return;
            // By mobile the login is still running after a second, so the success mark gives way
            // to the progress display again.
            ProgressOverlay::show();
            if (self->targetType_ != ByEmail)
                return;
            ++self->successGeneration_;
            ProgressOverlay::dismissWithDelay(1.0);
            // The account exists now, so the form can't be gone through again; the button on the
            // hint page becomes the way out.
            self->bar_.back->setEnabled(false);
            self->bar_.back->hide();
            self->emailHintLabel_->setText(L("passwordViewControllerHintFormat")
                    .arg(L("passwordViewControllerEmailHint"), self->emailTextField_->text()));
            self->moveTo(self->shift_ + QPoint(1, 0));
        });
        return;
    }
    ProgressOverlay::showInfoWithStatus(text);
    ProgressOverlay::dismissWithDelay(1.0);
    // An e-mail request carries no code, so this concerns the mobile mode alone. The passwords
    // stay filled in while the code is corrected.
    if ((result == Result::ValidCodeError || result == Result::ValidCodeExpired) && targetType_ == ByMobile) {
        // The code comes onto the password page to be corrected or sent again.
        place_ = PasswordPlace::PasswordPageWithCode;
        layoutPages();
        validCodeTextField_->setFocus();
    }
}

// Logs in with the number and password just accepted. If that fails, the user is taken to the
// login screen with both filled in, so nothing has to be typed again.
void PasswordViewController::autoLogin(const QString &mobile, const QString &password)
{
    QPointer<PasswordViewController> self(this);
    const std::string username = mobile.toStdString();
    CLDNetworkOperation::shareOperation().loginWithUsername(username, password.toStdString(),
        [self, username, mobile, password](Result result, const QString &text, const nlohmann::json &data) {
            // The failure is handled on the main thread because it works on widgets. Raising the
            // generation first keeps the success timer from covering the text with the progress
            // display.
            if (result != Result::Success) {
                platform::Dispatch::mainAsync([self, text, mobile, password] {
                    if (!self)
                        return;
                    ++self->successGeneration_;
                    ProgressOverlay::showInfoWithStatus(text);
                    ProgressOverlay::dismissWithDelay(1.0);
                    self->closeWithCredentials(mobile, &password);
                });
                return;
            }
            // The account and its token; the password stays out of the
            // store (the token is what every later request needs).
            CLDDatabaseManager &store = CLDDatabaseManager::defaultManager();
            // The name is set to the number that was typed, whatever the reply's data holds. The
            // store is written before the main thread is asked to show the tabs, so they find the
            // new account there.
            CLDUser user = CLDUser::userWithInfoDict(data);
            user.username = username;
            store.updateUserInfo(user);
            // The timestamp and device list are reset without comparing accounts, unlike
            // storeLoggedInAccount, which can keep them for the same account.
            store.updateTimestamp(0);
            store.emptyDeviceList();
            // The tabs are entered even when this screen is gone, since the login is already
            // stored; the guarded pointer protects the counter alone.
            platform::Dispatch::mainAsync([self] {
                if (self)
                    ++self->successGeneration_;
                enterMainTabsAfterLogin(false);
            });
        });
}

// Passes the address but no password, so the login screen's password field keeps what it has.
void PasswordViewController::backToLoginButtonPressed()
{
    moveTo(QPoint(0, 0));
    closeWithCredentials(noSpaces(emailTextField_->text()), nullptr);
}

// Hands the name, and the password if there is one, to the login screen below and closes this one.
// Without a login screen it just closes.
void PasswordViewController::closeWithCredentials(const QString &username, const QString *password)
{
    if (login_) {
        // The pointer is valid only during this call, while the display block stays with the login
        // screen, so the text is copied.
        const std::optional<QString> secret = password ? std::optional<QString>(*password) : std::nullopt;
        login_->setDisplayBlock([username, secret](IconTextField *user, IconTextField *pass) {
            user->setText(username);
            if (secret)
                pass->setText(*secret);
        });
        // Has to follow setDisplayBlock, or the former block would run.
        login_->redisplay();
    }
    closeScreen();
}

// Closes without animation. A screen that was not presented is hidden instead, and either way of
// leaving the view by hiding stops the countdown in hideEvent.
void PasswordViewController::closeScreen()
{
    if (Presenter::isPresented(this))
        Presenter::dismiss(this, false);
    else
        hide();
}
