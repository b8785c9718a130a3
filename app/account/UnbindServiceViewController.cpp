// The service unbinding screen (see UnbindServiceViewController.h).
#include "app/account/UnbindServiceViewController.h"

#include "app/account/CodeCountdown.h"
#include "app/account/LoginAlertController.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/cloud/CLDNetworkOperation.h"
#include "app/cloud/WQDeviceCloud.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/Presenter.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/widgets/IconTextField.h"
#include "app/widgets/Localization.h"
#include "app/widgets/NSStringFormatter.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/ViewFactory.h"
#include "platform/Dispatch.h"

#include <QApplication>
#include <QHideEvent>
#include <QPointer>

using Type = NetworkOperationResultCodeType;

namespace {

// Read afresh on each request, so a login made while this screen is open supplies its own token.
// With no token stored the result is an empty string, and the request is still made with it.
std::string storedToken()
{
    return CLDDatabaseManager::defaultManager().accessToken().value_or(std::string());
}

} // namespace

UnbindServiceViewController *UnbindServiceViewController::unbindServiceViewControllerWithDevice(
    const std::shared_ptr<WQDevice> &device, UnbindServiceViewDelegate *delegate)
{
    return new UnbindServiceViewController(device, delegate);
}

// The cross-cast from the delegate interface to QObject gives null when the delegate is no
// QObject. The raw pointer is kept as well, because the call needs the interface type while only
// the QPointer can tell that the object has been destroyed.
UnbindServiceViewController::UnbindServiceViewController(
    const std::shared_ptr<WQDevice> &device, UnbindServiceViewDelegate *delegate, QWidget *parent)
    : QWidget(parent), device_(device), delegate_(delegate), delegateObject_(dynamic_cast<QObject *>(delegate))
{
    setObjectName(QStringLiteral("UnbindServiceViewController"));
    fillAccountBackground(this);
    resize(MainWindow::kPortrait);
    bar_ = makeAccountBar(this, L("unbindServiceViewControllerTitle"));
    connect(bar_.back, &QAbstractButton::clicked, this, [this] { backItemPressed(); });

    ViewFactory *factory = ViewFactory::mainFactory();
    // A placeholder size for all three controls; resizeEvent gives them their real geometry from
    // the width of the screen.
    const QRectF frame(0, 0, 100, 50);
    validCodeTextField_
        = factory->validCodeTextFieldWithFrame(frame, L("unbindServiceViewControllerValidCodePlaceholder"), this);
    validCodeTextField_->setObjectName(QStringLiteral("validCodeTextField"));
    validCodeButton_ = factory->resendButtonWithFrame(frame, L("unbindServiceViewControllerValidCodeButtonNormal"), this);
    validCodeButton_->setObjectName(QStringLiteral("validCodeButton"));
    unbindButton_ = factory->solidButtonWithFrame(frame, L("unbindServiceViewControllerServiceUnbind"), this);
    unbindButton_->setObjectName(QStringLiteral("unbindButton"));
    // Off from the start, because textFieldDidEditing first runs when the text changes and an
    // empty field has not changed yet.
    unbindButton_->setEnabled(false);

    // The filter sees an edit before it reaches the field and can refuse or rewrite it. The
    // textChanged handler below sees the resulting text, whichever way it came about.
    TextEditFilter::install(validCodeTextField_,
        [this](QLineEdit *, const TextEditFilter::Change &change) { return codeShouldChange(change); });
    // Typing, pasting and clearing all change the text: one check for each.
    connect(validCodeTextField_, &QLineEdit::textChanged, this, [this] { textFieldDidEditing(); });
    connect(validCodeButton_, &QAbstractButton::clicked, this, [this] { validCodeButtonPressed(); });
    connect(unbindButton_, &QAbstractButton::clicked, this, [this] { unbindButtonPressed(); });
    // Made after the code button, which it is given. The running title is set for the disabled
    // state, for example ending in "(59s)", and the closing one for the normal state, so each
    // shows only while the button is in that state.
    countdown_ = new CodeCountdown(
        validCodeButton_,
        [this](int left) {
            validCodeButton_->setTitle(L("unbindServiceViewControllerValidCodeButtonResend")
                    + QStringLiteral("(%1s)").arg(left),
                UIButton::State::Disabled);
        },
        [this] {
            validCodeButton_->setTitle(L("unbindServiceViewControllerValidCodeButtonResend"), UIButton::State::Normal);
        },
        this);
}

UnbindServiceViewController::~UnbindServiceViewController() = default;

// The code field and its button share one row at 60 and 40 percent of the width between the
// 20-pixel margins, with a gap of 10. At a width of 360, fieldW is 320: the field spans 20 to 212,
// the button 222 to 340, and the unbind button starts at 154.
void UnbindServiceViewController::resizeEvent(QResizeEvent *)
{
    const int w = width();
    layoutAccountBar(bar_, w);
    const int fieldW = w - 40;
    const int top = 44 + 30;
    validCodeTextField_->setGeometry(20, top, int(fieldW * 0.6), 50);
    const int right = 20 + int(fieldW * 0.6);
    validCodeButton_->setGeometry(right + 10, top, int(fieldW * 0.4) - 10, 50);
    unbindButton_->setGeometry(20, top + 50 + 30, fieldW, 50);
}

void UnbindServiceViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, such as minimizing the window. The user has
    // not left the screen then, so the count goes on.
    if (event->spontaneous())
        return;
    // Leaving stops the count; a later code request starts it again.
    countdown_->stop();
}

void UnbindServiceViewController::mousePressEvent(QMouseEvent *event)
{
    endEditing();
    QWidget::mousePressEvent(event);
}

void UnbindServiceViewController::endEditing()
{
    // Focus is cleared only if it lies inside this screen; a field of another widget keeps it.
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
}

void UnbindServiceViewController::backItemPressed()
{
    endEditing();
    if (Presenter::isPresented(this))
        Presenter::dismiss(this, true);
}

// --- the code field ---

bool UnbindServiceViewController::codeShouldChange(const TextEditFilter::Change &change)
{
    // A deletion is left to the field. The button goes off first, and textChanged then judges the
    // shortened text.
    if (change.replacement.isEmpty()) {
        unbindButton_->setEnabled(false);
        return true;
    }
    const QString inserted = NSStringFormatter::noneSpaceString(change.replacement);
    // Blanks alone are refused before anything is replaced, so a space typed over a selection
    // leaves the selected digits in place.
    if (inserted.isEmpty())
        return false;
    QString text = validCodeTextField_->text();
    // The selected characters count as gone: four digits with two selected take a paste of "12
    // 34", since 4 - 2 + 4 is 6. With nothing selected the same paste would make 8 and is refused.
    if (text.size() - change.length + inserted.size() > kCodeLength)
        return false; // dropped whole
    text.replace(change.start, change.length, inserted);
    // The edit is made here because the text to insert may differ from what was typed or pasted,
    // and setText leaves the cursor at the end. Pasting "3 4" after the "12" of "1256" gives
    // "123456" with the cursor at 4, behind the new digits.
    validCodeTextField_->setText(text);
    validCodeTextField_->setCursorPosition(change.start + int(inserted.size()));
    if (text.size() == kCodeLength)
        unbindButton_->setEnabled(NSStringFormatter::isValidCodeString(text));
    // The field already holds the result; returning true would let the original replacement in as
    // well.
    return false;
}

void UnbindServiceViewController::textFieldDidEditing()
{
    unbindButton_->setEnabled(
        NSStringFormatter::isValidCodeString(NSStringFormatter::noneSpaceString(validCodeTextField_->text())));
}

// --- asking for a code ---

int64_t UnbindServiceViewController::leftSeconds() const
{
    return countdown_->leftSeconds();
}

bool UnbindServiceViewController::isCounting() const
{
    return countdown_->isRunning();
}

void UnbindServiceViewController::validCodeButtonPressed()
{
    endEditing();
    // Off before the request leaves, so a second press cannot ask for another code while this one
    // is pending. It stays off through the sending and sent titles.
    validCodeButton_->setEnabled(false);
    validCodeButton_->setTitle(L("unbindServiceViewControllerValidCodeButtonSending"), UIButton::State::Disabled);
    QPointer<UnbindServiceViewController> self(this);
    CLDNetworkOperation::shareOperation().sendUserValidCodeWithAccessToken(storedToken(),
        CLDValidCodeType::UnbindService, [self](Type type, const QString &, const nlohmann::json &) {
            platform::Dispatch::mainAsync([self, type] {
                if (!self)
                    return;
                if (type == Type::Success) {
                    self->validCodeButton_->setTitle(
                        L("unbindServiceViewControllerValidCodeButtonSent"), UIButton::State::Disabled);
                    platform::Dispatch::after(500, [self] {
                        if (!self)
                            return;
                        // The count shows 59 at its start.
                        self->countdown_->start(kCountdownSeconds);
                    });
                    return;
                }
                // An expired login leaves the button off until the screen
                // is opened again.
                if (LoginAlertController::showIfLoginExpired(type, self))
                    return;
                self->validCodeButton_->setTitle(
                    L("unbindServiceViewControllerValidCodeButtonFailed"), UIButton::State::Disabled);
                // The failure title stays for a second; enabling the button then brings back its
                // normal title, and the user can ask again.
                platform::Dispatch::after(1000, [self] {
                    if (self)
                        self->validCodeButton_->setEnabled(true);
                });
            });
        });
}

// --- unbinding ---

void UnbindServiceViewController::unbindButtonPressed()
{
    endEditing();
    ProgressOverlay::show();
    QPointer<UnbindServiceViewController> self(this);
    // The reply holds its own references to the device and the delegate, so a successful unbinding
    // is recorded and reported even if this screen has gone by then.
    const std::shared_ptr<WQDevice> device = device_;
    UnbindServiceViewDelegate *delegate = delegate_;
    // Made here, on the main thread, and read only there: the delegate (the
    // service screen) is destroyed on the main thread, so checking it there
    // cannot race with its destruction.
    const QPointer<QObject> delegateObject = delegateObject_;
    const std::string code = NSStringFormatter::noneSpaceString(validCodeTextField_->text()).toStdString();
    CLDNetworkOperation::shareOperation().unbindServiceOfDevice(device->NDevID(), storedToken(), code,
        [self, device, delegate, delegateObject](Type type, const QString &text, const nlohmann::json &data) {
            if (type == Type::Success) {
                // The record and the store follow before the delegate hears
                // of it, on this reply thread.
                WQDeviceCloud::setServiceID(device, 0);
                CLDDatabaseManager &store = CLDDatabaseManager::defaultManager();
                store.updateDeviceInfo(*device);
                // A reply without an integer leaves the stored timestamp as it was.
                if (data.is_number_integer())
                    store.updateTimestamp(data.get<int64_t>());
                // Queued after the writes, so a delegate that reads the store finds the service
                // already released.
                platform::Dispatch::mainAsync([self, device, delegate, delegateObject] {
                    if (delegate && delegateObject)
                        delegate->didUnbindServiceOfDevice(device);
                    ProgressOverlay::showSuccessWithStatus(L("unbindServiceViewControllerHudSuccess"));
                    // The user may press back while the success message shows, so the screen is
                    // checked again before it is dismissed.
                    ProgressOverlay::dismissWithDelay(1.0, [self] {
                        if (self && Presenter::isPresented(self))
                            Presenter::dismiss(self, true);
                    });
                });
                return;
            }
            // On failure neither the record nor the store is touched, and the typed code stays in
            // the field for another try.
            platform::Dispatch::mainAsync([self, type, text] {
                if (!self)
                    return;
                if (LoginAlertController::showIfLoginExpired(type, self))
                    return;
                ProgressOverlay::showInfoWithStatus(text);
                ProgressOverlay::dismissWithDelay(1.0);
            });
        });
}
