/*
 * Reads a device's account into a form and writes the edited account back, running both requests
 * on a background queue and handling their results on the main thread. Each request takes the next
 * number from a shared counter, and a result is handled only while its number is still the latest,
 * so back, destruction or a newer request makes it stale. The account read stays in userConfig_ as
 * the baseline that a save is checked against. A successful save goes on to the stores through
 * storeAccount(), and accountChanged() closes the view once they agree.
 */
#include "app/config/DevicePWDModefyView.h"

#include "app/screenkit/Handoffs.h"
#include "app/config/AccountForm.h"
#include "app/config/AccountStores.h"
#include "app/widgets/ResultText.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/settings/DeviceConfigHellper.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QVariantAnimation>

#include <algorithm>

namespace {

constexpr double kBarHeight = 44;
constexpr double kTableGap = 15;
constexpr double kEditingTop = -144; // the view's top while a password is edited
constexpr int kMoveMs = 250;

// A busy HUD that lets touches through, so that back stays usable.
void showBusy(const QString &text)
{
    // The mask type is a default shared by other HUD users, so it is changed just for this show
    // and then put back. Setting it after the show would come too late for this HUD.
    const ProgressOverlay::MaskType kept = ProgressOverlay::defaultMaskType();
    ProgressOverlay::setDefaultMaskType(ProgressOverlay::MaskType::None);
    ProgressOverlay::showWithStatus(text);
    ProgressOverlay::setDefaultMaskType(kept);
}

void showInfo(const QString &text, double seconds)
{
    ProgressOverlay::showInfoWithStatus(text);
    ProgressOverlay::dismissWithDelay(seconds);
}

QString failureText(const char *prefixKey, const std::shared_ptr<AccountInfo> &record)
{
    // Without a record there is no result or reason to look up, so the text is the prefix alone.
    if (!record)
        return L(prefixKey);
    return LWithReason(prefixKey, resulttext::reasonKey(record->nResult, record->nReason));
}

} // namespace

// The counter lives in a shared_ptr because queued work holds its own reference: a worker can
// still compare its number after the view is gone.
DevicePWDModefyView::DevicePWDModefyView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
    , nAccountOPID_(std::make_shared<std::atomic<int32_t>>(0))
{
    setObjectName(QStringLiteral("DevicePWDModefyView"));
    setGeometry(frame);
    fillBackground(this, QColor(240, 240, 240));
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("DevicePWDModefyContent"));
    const TitleBar topBar = makeTitleBar(content_);
    topToolViewUser_ = topBar.bar;
    topToolViewUser_->setObjectName(QStringLiteral("topToolViewUser"));
    lblTitle_ = topBar.title;
    lblTitle_->setObjectName(QStringLiteral("lblUserTitle"));
    // The bar's own 18 pixels, as every other screen's title: a long title
    // with its device's name takes two lines rather than shrinking.
    btnBack_ = new UIButton(topToolViewUser_);
    btnBack_->setObjectName(QStringLiteral("btnUserBack"));
    setImageNamed(btnBack_, QStringLiteral("btnBackNormal"));
    connect(btnBack_, &UIButton::clicked, this, [this] { onBackClick(); });

    form_ = new AccountForm(content_);
    // The view always changes the password: its box stays ticked.
    form_->setModifyChecked(true);
    // Mouse transparency stops clicks, and the missing focus keeps the keyboard from toggling the
    // box.
    form_->btnModifyPwd()->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    form_->btnModifyPwd()->setFocusPolicy(Qt::NoFocus);
    connect(form_->btnUserSave(), &QAbstractButton::clicked, this, [this] { onSaveClick(); });
    for (QLineEdit *field : { form_->tfOldPwd(), form_->tfNewPwd(), form_->tfConfirmPwd() })
        field->installEventFilter(this);
    hide();
}

DevicePWDModefyView::~DevicePWDModefyView()
{
    // Running results find their id stale.
    ++*nAccountOPID_;
}

// --- reading ------------------------------------------------------------------

void DevicePWDModefyView::getPasswordConfig(const std::shared_ptr<WQDevice> &device)
{
    serverInfo_ = device;
    form_->retranslate();
    // The fields are emptied and the form hidden before the request, so the previous device's
    // account can't be seen or saved while this one is being read.
    form_->tfUserUsername()->clear();
    form_->clearFields();
    form_->setFormVisible(false);
    const QString name = device ? QString::fromStdString(textOf(device->strName)) : QString();
    // A device without a name is titled by its number, and a null device by 0.
    const QString which = name.isEmpty() ? QString::number(device ? device->NDevID() : 0) : name;
    lblTitle_->setText(QStringLiteral("%1 (%2)").arg(L("lblUserNamage"), which));
    show();
    raise();
    showBusy(L("lblGettingConfig"));

    // Taking a new number makes earlier requests stale. If this read gets 1 and back is pressed,
    // the counter becomes 2, and the read's result is dropped because 2 differs from 1.
    const int32_t mine = ++*nAccountOPID_;
    std::shared_ptr<std::atomic<int32_t>> ids = nAccountOPID_;
    QPointer<DevicePWDModefyView> self(this);
    platform::Dispatch::globalAsync([ids, mine, device, self] {
        std::shared_ptr<AccountInfo> record = DeviceConfigHellper::GetAccountInfo(device);
        // A first check on the worker saves a useless hop. The number is compared again on the
        // main thread, as it may change in between, and self is used only there because widgets
        // belong to that thread.
        if (ids->load() != mine)
            return;
        platform::Dispatch::mainAsync([ids, mine, record, self] {
            if (self && ids->load() == mine)
                self->getPasswordConfigResult(record);
        });
    });
}

void DevicePWDModefyView::getPasswordConfigResult(const std::shared_ptr<AccountInfo> &record)
{
    ++handledResults_;
    // A failed read closes the view, as there is no baseline to edit; a failed save leaves it
    // open.
    if (!record || record->nResult != ResultCode::LoginSuccess) {
        hide();
        showInfo(failureText("noticeGetConfigFail", record), 1.5);
        return;
    }
    ProgressOverlay::dismiss();
    form_->setFormVisible(true);
    userConfig_.nUID = record->nUID;
    userConfig_.strUsername = record->strUsername;
    userConfig_.strPassword = record->strPassword;
    form_->tfUserUsername()->setText(QString::fromStdString(textOf(record->strUsername)));
}

// --- saving -------------------------------------------------------------------

void DevicePWDModefyView::onSaveClick()
{
    showBusy(L("lblSettingConfig"));
    form_->endEditing();
    const AccountForm::Edit edit = form_->accountFromForm(userConfig_);
    if (edit.alertKey) {
        // The busy HUD went up before the form was checked, so it has to come down before the
        // alert.
        ProgressOverlay::dismiss();
        FunctionTools::showAlertTitle(QString(), L(edit.alertKey));
        return;
    }
    // Marking the record as already successful makes setPasswordConfig() skip the device, while
    // the result still takes the usual path through the stores.
    if (edit.record->strUsername == userConfig_.strUsername
        && AccountForm::secretsEqual(textOf(edit.record->strPassword), textOf(userConfig_.strPassword)))
        edit.record->nResult = ResultCode::LoginSuccess; // nothing to send
    setPasswordConfig(edit.record);
}

void DevicePWDModefyView::setPasswordConfig(const std::shared_ptr<AccountInfo> &account)
{
    const int32_t mine = ++*nAccountOPID_;
    std::shared_ptr<std::atomic<int32_t>> ids = nAccountOPID_;
    QPointer<DevicePWDModefyView> self(this);
    // The ready result is posted rather than handled at once, so it arrives after the click
    // handler has returned and passes the same number check as a real one.
    if (account->nResult == ResultCode::LoginSuccess) {
        platform::Dispatch::mainAsync([ids, mine, account, self] {
            if (self && ids->load() == mine)
                self->setPasswordConfigResult(account);
        });
        return;
    }
    const std::shared_ptr<WQDevice> device = serverInfo_;
    platform::Dispatch::globalAsync([ids, mine, device, account, self] {
        const int32_t result = DeviceConfigHellper::SetAcountInfo(device, account);
        // The reason is fetched on the worker straight after the write it belongs to, and both
        // values travel together to the main thread, where failureText() needs the pair.
        const int32_t reason = DeviceConfigHellper::lastRefusalReason();
        platform::Dispatch::mainAsync([ids, mine, device, account, result, reason, self] {
            account->nResult = result;
            account->nReason = reason;
            if (self && ids->load() == mine) {
                self->setPasswordConfigResult(account);
            } else if (result == ResultCode::LoginSuccess) {
                // The view went away, but the device has the new account:
                // the stores follow it all the same, silently.
                accountstores::follow(device, *account, {});
            }
        });
    });
}

void DevicePWDModefyView::setPasswordConfigResult(const std::shared_ptr<AccountInfo> &record)
{
    ++handledResults_;
    if (!record || record->nResult != ResultCode::LoginSuccess) {
        // The view stays for another try.
        showInfo(failureText("noticeSetConfigFail", record), 1.0);
        return;
    }
    // With no device there is no stored entry to compare or update.
    if (!serverInfo_) {
        accountChanged();
        return;
    }
    storeAccount(*record);
}

void DevicePWDModefyView::storeAccount(const AccountInfo &account)
{
    // The comparison is with the device entry's stored account, not with the one read from the
    // device. A save that changed nothing on the device can therefore still update the stores when
    // their entry differs.
    const bool changed = account.strUsername != serverInfo_->strUsername
        || !AccountForm::secretsEqual(textOf(account.strPassword), textOf(serverInfo_->strPassword));
    if (!changed) {
        accountChanged();
        return;
    }
    // The current number is read without raising it, since updating the stores belongs to the same
    // save. Back or a new request during the update makes its callback return early.
    const int32_t mine = nAccountOPID_->load();
    std::shared_ptr<std::atomic<int32_t>> ids = nAccountOPID_;
    QPointer<DevicePWDModefyView> self(this);
    accountstores::follow(serverInfo_, account,
        [self, ids, mine](NetworkOperationResultCodeType type, const QString &text) {
            if (!self || ids->load() != mine)
                return;
            if (type == NetworkOperationResultCodeType::Success) {
                self->accountChanged();
                return;
            }
            // The device took the account; only the cloud's record did not.
            self->hide();
            platform::NotificationCenter::defaultCenter().post("MODIFY_PWD_SUCCESS");
            if (!handoff::showPromptIfLoginExpired(type, self->window()))
                showInfo(L("noticeCloudDeviceNotUpdated") + text, 1.0);
        });
}

void DevicePWDModefyView::accountChanged()
{
    hide();
    ProgressOverlay::showSuccessWithStatus(QString());
    ProgressOverlay::dismissWithDelay(1.0);
    platform::NotificationCenter::defaultCenter().post("MODIFY_PWD_SUCCESS");
}

// --- closing and editing --------------------------------------------------------

void DevicePWDModefyView::onBackClick()
{
    form_->endEditing();
    ProgressOverlay::dismiss();
    // This drops the results but doesn't cancel a write already queued; if that write succeeds,
    // its completion still updates the stores.
    ++*nAccountOPID_;
    hide();
}

void DevicePWDModefyView::moveForEditing(bool editing)
{
    // Focus passing from one password row to another gives a FocusOut and then a FocusIn. The move
    // towards 0 is stopped here before the move to -144 starts, so two animations never pull on
    // the content together.
    if (move_)
        move_->stop();
    auto *move = new QVariantAnimation(this);
    move_ = move;
    move->setDuration(kMoveMs);
    // Starting from the present position avoids a jump: if focus is lost when the content is at
    // -70, it returns from -70 to 0.
    move->setStartValue(double(content_->y()));
    move->setEndValue(editing ? kEditingTop : 0.0);
    connect(move, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &y) { content_->move(0, int(y.toDouble())); });
    move->start(QAbstractAnimation::DeleteWhenStopped);
}

bool DevicePWDModefyView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        moveForEditing(true);
    else if (event->type() == QEvent::FocusOut)
        moveForEditing(false);
    // The event is only observed and passed on, so the fields still handle their own focus.
    return QWidget::eventFilter(watched, event);
}

void DevicePWDModefyView::mousePressEvent(QMouseEvent *event)
{
    // A touch outside the fields ends editing.
    form_->endEditing();
    QWidget::mousePressEvent(event);
}

void DevicePWDModefyView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The current top is kept, so a resize during editing doesn't drop the content back to 0.
    content_->setGeometry(0, content_->y(), width(), height());
    topToolViewUser_->setGeometry(0, 0, width(), int(kBarHeight));
    btnBack_->setGeometry(5, 0, int(kBarHeight), int(kBarHeight));
    // The same margin on both sides keeps the title's area centred beside the single button. A
    // width of 320 leaves 320 - 2 * 54 = 212, and below 108 the width is held at 0 instead of
    // going negative.
    const int side = int(kBarHeight) + 10;
    lblTitle_->setGeometry(side, 0, std::max(0, width() - 2 * side), int(kBarHeight));
    form_->layoutAt(kBarHeight + kTableGap, width(), form_->tableHeight());
}
