/*
 * Form for adding a camera by hand from its ID, user name and password. A save is checked first,
 * then goes to the local store while nobody is logged in, or to the cloud account, where the
 * server is asked about the ID and the device is bound if it does not exist there. Outcomes that
 * change the list mark it for reloading before the save and dismiss callbacks run. The busy flag
 * spans the whole cloud exchange, and its results are posted to the main queue with the form held
 * through a QPointer, because it may be gone by then.
 */
#include "app/devices/UIWQDeviceAddView.h"

#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/WQDevice.h"
#include "app/screenkit/Handoffs.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/cloud/CLDNetworkOperation.h"
#include "app/devices/DeviceEntryRules.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/shell/AppDelegate.h"
#include "app/widgets/ImageLoader.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/TextLengthLimit.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"
#include "app/widgets/ViewLayout.h"
#include "platform/Dispatch.h"

#include <QLineEdit>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTopBarHeight = 44;
constexpr double kHeaderHeight = 20;
constexpr double kRowHeight = 50;
// Header plus three rows: 20 + 3 * 50 = 170. A row added or resized has to be counted here too,
// since the buttons below are placed from this height.
constexpr double kTableHeight = 170;

using Type = NetworkOperationResultCodeType;

// The object name is how a field can be found from outside by findChild; the limit is handed to
// TextLengthLimit.
QLineEdit *field(QWidget *parent, const char *name, int limit)
{
    auto *f = new QLineEdit(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrame(false);
    f->setFont(systemFontOfSize(16));
    TextLengthLimit::apply(f, limit);
    return f;
}

// The list should reload and register its devices again.
void raiseListFlags()
{
    // Without an application delegate there is no list to notify, and the call does nothing.
    if (AppDelegate *app = AppDelegate::shared()) {
        app->_isListModify = true;
        app->_isToLoadDeviceList = true;
    }
}

} // namespace

UIWQDeviceAddView::UIWQDeviceAddView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("UIWQDeviceAddView"));
    fillBackground(this, QColor(240, 240, 240));

    const TitleBar topBar = makeTitleBar(this);
    vTopToolView_ = topBar.bar;
    lblTitle_ = topBar.title;
    btnExit_ = new UIButton(vTopToolView_);
    btnExit_->setObjectName(QStringLiteral("btnExit"));
    setImageNamed(btnExit_, QStringLiteral("btnBackNormal"));
    setImageNamed(btnExit_, QStringLiteral("btnBackPressed"), UIButton::State::Highlighted);

    addDeviceInfoView_ = new QWidget(this);
    addDeviceInfoView_->setObjectName(QStringLiteral("addDeviceInfoView"));
    auto *rows = new QWidget(addDeviceInfoView_);
    // layoutForm() looks this background up by its name and uses the result without a null check,
    // so the two strings must stay the same.
    rows->setObjectName(QStringLiteral("rows"));
    fillBackground(rows, Qt::white);
    lblDevID_ = entryRowLabel(addDeviceInfoView_);
    lblUsername_ = entryRowLabel(addDeviceInfoView_);
    lblPassword_ = entryRowLabel(addDeviceInfoView_);
    lblName_ = entryRowLabel(this);
    lblServer_ = entryRowLabel(this);
    lblPort_ = entryRowLabel(this);
    tfDevID_ = field(addDeviceInfoView_, "tfDevID", DeviceEntryRules::kNumberFieldLimit);
    // Only a hint for on-screen keyboards: letters can still be typed or pasted, so the ID is
    // judged by DeviceEntryRules::check() on saving.
    tfDevID_->setInputMethodHints(Qt::ImhDigitsOnly);
    tfUsername_ = field(addDeviceInfoView_, "tfUsername", DeviceEntryRules::kTextFieldLimit);
    tfPassword_ = field(addDeviceInfoView_, "tfPassword", DeviceEntryRules::kTextFieldLimit);
    tfPassword_->setEchoMode(QLineEdit::Password);
    tfName_ = field(this, "tfName", DeviceEntryRules::kTextFieldLimit);
    tfServer_ = field(this, "tfServer", DeviceEntryRules::kTextFieldLimit);
    tfPort_ = field(this, "tfPort", DeviceEntryRules::kNumberFieldLimit);
    // Name, server and port are not shown and cannot take the focus, but they still carry values:
    // fillDefaults() writes them and onSaveClicked() reads them into the device.
    for (QWidget *hidden : std::initializer_list<QWidget *> { lblName_, lblServer_, lblPort_, tfName_, tfServer_, tfPort_ }) {
        hidden->hide();
        hidden->setFocusPolicy(Qt::NoFocus);
    }
    // The loop variable is a reference to the array slot, so the new widget is stored in
    // separators_ itself.
    for (QWidget *&line : separators_) {
        line = new QWidget(addDeviceInfoView_);
        fillBackground(line, QColor(0xd8, 0xd8, 0xd8));
    }
    btnQRAdd_ = new UIButton(addDeviceInfoView_);
    btnQRAdd_->setObjectName(QStringLiteral("btnQRAdd"));
    btnQRAdd_->setBackgroundImage(ImageLoader::imageNamed(QStringLiteral("btn_qr_scan.png")));
    btnQRAdd_->setProperty("backgroundImageName", QStringLiteral("btn_qr_scan.png"));

    // Only a starting frame for the factory; layoutForm() gives both buttons their real positions
    // with the same width and height.
    const QRectF buttonFrame(0, 0, ViewLayout::screenwidth() - 40, 50);
    btnSearchWlan_ = ViewFactory::mainFactory()->hollowButtonWithFrame(buttonFrame, L("btnSearchWLAN"), this);
    btnSearchWlan_->setObjectName(QStringLiteral("btnSearchWlan"));
    btnAddEnsure_ = ViewFactory::mainFactory()->solidButtonWithFrame(buttonFrame, L("btnAddToList"), this);
    btnAddEnsure_->setObjectName(QStringLiteral("btnAddEnsure"));

    connect(btnExit_, &UIButton::clicked, this, [this] { onDismissClicked(); });
    connect(btnAddEnsure_, &UIButton::clicked, this, [this] { onSaveClicked(); });
    connect(btnQRAdd_, &UIButton::clicked, this, [this] { onShowQRClicked(); });
    connect(btnSearchWlan_, &UIButton::clicked, this, [this] { onSearchWlan(); });
    // Return just takes the focus off the field; it does not submit the form.
    for (QLineEdit *f : { tfDevID_, tfUsername_, tfPassword_ })
        connect(f, &QLineEdit::returnPressed, f, &QWidget::clearFocus);
    // Has to come after the fields are created, because it writes into them.
    ready();
}

UIWQDeviceAddView::~UIWQDeviceAddView() = default;

// Resets the whole form, not just the ID: a password or user name typed earlier is replaced as
// well.
void UIWQDeviceAddView::fillDefaults(const QString &devID)
{
    tfName_->setText(QString());
    tfServer_->setText(DeviceEntryRules::defaultServer());
    tfPort_->setText(QString::number(DeviceEntryRules::kDefaultPort));
    tfUsername_->setText(QStringLiteral("admin"));
    tfPassword_->setText(QString());
    tfDevID_->setText(devID);
}

void UIWQDeviceAddView::ready()
{
    fillDefaults(QString());
}

void UIWQDeviceAddView::readyWithDevID(int32_t devID)
{
    fillDefaults(QString::number(devID));
}

// The form does not close itself here; taking it off the screen is up to dismissBlock_.
void UIWQDeviceAddView::onDismissClicked()
{
    if (dismissBlock_)
        dismissBlock_();
}

void UIWQDeviceAddView::onShowQRClicked()
{
    // focusWidget() is null when no child has had the focus, hence the check. Clearing it ends
    // text entry before the QR callback runs.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    if (showQR_)
        showQR_();
}

// Unlike the back button, this takes the form away itself. Once detached, it is no longer deleted
// along with its former Qt parent, so its lifetime rests with whoever holds it.
void UIWQDeviceAddView::onSearchWlan()
{
    if (searchBlock_)
        searchBlock_();
    hide();
    setParent(nullptr);
}

// The attribute stops mouse events for the form and its children but not the keyboard, so the
// fields are made read-only as well. Each path of the cloud exchange that ends on a living form
// must call this with false, or the form stays locked.
void UIWQDeviceAddView::setBusy(bool busy)
{
    busy_ = busy;
    setAttribute(Qt::WA_TransparentForMouseEvents, busy);
    for (QLineEdit *f : { tfDevID_, tfUsername_, tfPassword_ })
        f->setReadOnly(busy);
}

void UIWQDeviceAddView::onSaveClicked()
{
    if (busy_)
        return; // one cloud add at a time
    const QString username = tfUsername_->text();
    const DeviceEntryRules::Checked checked = DeviceEntryRules::check(tfDevID_->text(), username);
    // An empty notice key means the input passed. Otherwise the key names the text to show, and
    // the form keeps what was typed.
    if (!checked.noticeKey.isEmpty()) {
        ProgressOverlay::showInfoWithStatus(L(checked.noticeKey));
        ProgressOverlay::dismissWithDelay(1.0);
        return;
    }
    // Shared because the cloud callbacks outlive this call. It is a snapshot of the form, so later
    // changes to the fields do not reach a request under way.
    auto device = std::make_shared<WQDevice>();
    device->setDevID(checked.devID);
    device->strName = tfName_->text().toStdString();
    device->strServer = DeviceEntryRules::serverOrDefault(tfServer_->text()).toStdString();
    device->nPort = DeviceEntryRules::portOrDefault(tfPort_->text());
    device->strUsername = username.toStdString();
    device->strPassword = tfPassword_->text().toStdString();
    device->nAddType = AddType::Manual;

    AppDelegate *app = AppDelegate::shared();
    if (app && app->isUserLogin())
        addToAccount(device);
    else
        addToLocalStore(device);
}

void UIWQDeviceAddView::addToLocalStore(const std::shared_ptr<WQDevice> &device)
{
    // A duplicate is told apart from a failed write so that the user gets the reason; both leave
    // the form open with its contents.
    if (databaseManager_.isInfoExist(*device)) {
        FunctionTools::showAlertTitle(L("noticeAddFail"), L("noticeDeviceExist"));
        return;
    }
    if (!databaseManager_.addLoginInfo(*device)) {
        FunctionTools::showAlertTitle(L("noticeAddFail"), QString());
        return;
    }
    // Set before the callbacks, so that code they run already sees the list as modified.
    raiseListFlags();
    if (saveBlock_)
        saveBlock_();
    if (dismissBlock_)
        dismissBlock_();
}

// First of up to two requests: asks whether the account holds the device. Only the answer
// DeviceNotExist goes on to bindToAccount(); the others finish here.
void UIWQDeviceAddView::addToAccount(const std::shared_ptr<WQDevice> &device)
{
    setBusy(true);
    ProgressOverlay::show();
    // Read once and passed on to bindToAccount(), so both requests of one save use the same token.
    const std::string token = CLDDatabaseManager::defaultManager().accessToken().value_or(std::string());
    QPointer<UIWQDeviceAddView> self(this);

    // What the form does once an outcome is known, on the main queue.
    struct Finish {
        QPointer<UIWQDeviceAddView> self;
        void operator()(bool success, const QString &text, double delay, bool save, bool dismiss) const
        {
            platform::Dispatch::mainAsync([self = self, success, text, delay, save, dismiss] {
                // Done outside the QPointer check: the list has to reload even if the form was
                // destroyed during the request.
                if (save || dismiss)
                    raiseListFlags();
                if (success)
                    ProgressOverlay::showSuccessWithStatus(text);
                else
                    ProgressOverlay::showInfoWithStatus(text);
                // The callbacks wait until the message has been shown for the delay. The form is
                // checked only then, as it can disappear in the meantime, and it stays busy until
                // this point.
                ProgressOverlay::dismissWithDelay(delay, [self, save, dismiss] {
                    if (!self)
                        return;
                    if (save && self->saveBlock_)
                        self->saveBlock_();
                    if (dismiss && self->dismissBlock_)
                        self->dismissBlock_();
                    self->setBusy(false);
                });
            });
        }
    };
    const Finish finish { self };

    CLDNetworkOperation::shareOperation().deviceExist(device->NDevID(), token,
        [self, finish, device, token](Type type, const QString &, const nlohmann::json &) {
            CLDDatabaseManager &store = CLDDatabaseManager::defaultManager();
            switch (type) {
            case Type::Success:
                if (store.deviceExist(device.get())) {
                    finish(true, L("noticeDeviceExist"), 1.0, false, false);
                } else {
                    // The account holds it but our copy does not: the next
                    // list load fetches the whole account list.
                    store.updateTimestamp(0);
                    // Save without dismiss: the list is told to reload and saveBlock_ runs, but
                    // dismissBlock_ does not.
                    finish(true, QString(), 1.0, true, false);
                }
                return;
            case Type::NetworkError:
                if (store.deviceExist(device.get())) {
                    finish(true, L("noticeDeviceExist"), 1.0, false, false);
                } else {
                    // Kept for the list's cloud sync to bind later.
                    device->ServerStatu = -1;
                    // A count below 1 is a failure only if the device is still missing from the
                    // store; if it is there after all, the add counts as done. The status is set
                    // beforehand so that it is stored with the device.
                    if (store.addDevices({ device }) < 1 && !store.deviceExist(device.get())) {
                        finish(false, L("noticeAddFail"), 1.0, false, false);
                        return;
                    }
                    finish(true, QString(), 1.0, true, true);
                }
                return;
            case Type::LoginExpired:
                // Nothing was added: the form stays with what was typed, and
                // the user is asked to log in again.
                platform::Dispatch::mainAsync([self] {
                    handoff::showPromptIfLoginExpired(Type::LoginExpired, self ? self->window() : nullptr);
                    if (self)
                        self->setBusy(false);
                });
                return;
            case Type::DeviceNotExist:
                // The form stays busy across the hop, so no second save can slip in between the
                // two requests. If the form is gone by then, nothing is bound.
                platform::Dispatch::mainAsync([self, device, token] {
                    if (self)
                        self->bindToAccount(device, token);
                });
                return;
            default:
                finish(false, L("noticeAddFail"), 0.1, false, false);
                return;
            }
        });
}

// Second request, sent from the main queue while the form is still busy. The local copy is written
// only after the server has confirmed the binding, so a refused device never enters it here.
void UIWQDeviceAddView::bindToAccount(const std::shared_ptr<WQDevice> &device, const std::string &token)
{
    QPointer<UIWQDeviceAddView> self(this);
    // One flag drives everything: with closes true the list is marked and both callbacks run; with
    // false only the message appears and the form is unlocked for another try.
    auto finish = [self](bool success, const QString &text, bool closes) {
        platform::Dispatch::mainAsync([self, success, text, closes] {
            if (closes)
                raiseListFlags();
            if (success)
                ProgressOverlay::showSuccessWithStatus(text);
            else
                ProgressOverlay::showInfoWithStatus(text);
            ProgressOverlay::dismissWithDelay(1.0, [self, closes] {
                if (!self)
                    return;
                if (closes && self->saveBlock_)
                    self->saveBlock_();
                if (closes && self->dismissBlock_)
                    self->dismissBlock_();
                self->setBusy(false);
            });
        });
    };
    CLDNetworkOperation::shareOperation().bindDevice(*device, token,
        [self, finish, device](Type type, const QString &, const nlohmann::json &data) {
            CLDDatabaseManager &store = CLDDatabaseManager::defaultManager();
            if (type == Type::LoginExpired) {
                platform::Dispatch::mainAsync([self] {
                    handoff::showPromptIfLoginExpired(Type::LoginExpired, self ? self->window() : nullptr);
                    if (self)
                        self->setBusy(false);
                });
                return;
            }
            if (type != Type::Success) {
                finish(false, L("noticeAddFail"), false);
                return;
            }
            // The copy already has this device, so no second entry is added, and the form stays
            // open with the notice.
            if (store.deviceExist(device.get())) {
                finish(true, L("noticeDeviceExist"), false);
                return;
            }
            store.addDevices({ device });
            // The timestamp moves only when the reply carries an integer; any other reply leaves
            // the stored one as it was.
            if (data.is_number_integer())
                store.updateTimestamp(data.get<int64_t>());
            finish(true, QString(), true);
        });
}

// A press that no child took, such as one on the empty background, ends text entry.
void UIWQDeviceAddView::mousePressEvent(QMouseEvent *event)
{
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    QWidget::mousePressEvent(event);
}

void UIWQDeviceAddView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutForm();
}

// Places everything from constants and the screen width; only the title bar follows the form's own
// width. Texts are set again on each pass, and this must precede the measuring below, because the
// labels' size hints depend on them.
void UIWQDeviceAddView::layoutForm()
{
    const double w = width();
    const double sw = ViewLayout::screenwidth();
    layoutTitleBar({ vTopToolView_, lblTitle_ }, btnExit_, w);
    lblTitle_->setText(L("tabAddManually"));
    lblDevID_->setText(L("lblDevID"));
    lblUsername_->setText(L("lblUsername"));
    lblPassword_->setText(L("lblLPassword"));
    lblName_->setText(L("lblRName"));
    lblServer_->setText(L("lblServer"));
    lblPort_->setText(L("lblPort"));
    tfName_->setPlaceholderText(L("lblInputName"));
    btnSearchWlan_->setTitle(L("btnSearchWLAN"));
    btnAddEnsure_->setTitle(L("btnAddToList"));

    addDeviceInfoView_->setGeometry(QRectF(0, kTopBarHeight, sw, kTableHeight).toRect());
    addDeviceInfoView_->findChild<QWidget *>(QStringLiteral("rows"))
        ->setGeometry(QRectF(0, kHeaderHeight, sw, 3 * kRowHeight).toRect());
    const std::pair<UILabel *, QLineEdit *> rows[] = {
        { lblDevID_, tfDevID_ }, { lblUsername_, tfUsername_ }, { lblPassword_, tfPassword_ }
    };
    // The labels' column as wide as its widest word in this language (at
    // least 90 points, at most 40 % of the row): every label on one line
    // at one size ("User name" shrank beside "Device ID").
    double labelWidth = 90;
    for (const auto &row : rows)
        labelWidth = std::max(labelWidth, double(row.first->sizeHint().width()));
    // The cap wins over the minimum of 90. On a screen 375 wide it is floor(150) = 150, so a label
    // wanting 180 gets 150.
    labelWidth = std::min(labelWidth, std::floor(0.4 * sw));
    for (int i = 0; i < 3; ++i) {
        const double y = kHeaderHeight + i * kRowHeight;
        rows[i].first->setGeometry(QRectF(15, y, labelWidth, kRowHeight).toRect());
        // The ID field leaves room for the QR button at its right end.
        const double fieldX = 15 + labelWidth;
        // With a screen 375 wide and labels 90 wide, fields start at 105 and are 255 wide. The ID
        // field gives up 45 and ends at 315, leaving 5 points before the 40-point QR button at
        // 320.
        const double fieldWidth = sw - fieldX - 15 - (i == 0 ? 45 : 0);
        rows[i].second->setGeometry(QRectF(fieldX, y, fieldWidth, kRowHeight).toRect());
        // Lines lie on top of the second and third rows, using slots 0 and 1; the first row has
        // none.
        if (i > 0)
            separators_[i - 1]->setGeometry(QRectF(15, y, sw - 30, 1).toRect());
    }
    // The QR button at the right end of the ID field, vertically centred.
    btnQRAdd_->setGeometry(QRectF(sw - 15 - 40, kHeaderHeight + (kRowHeight - 40) / 2, 40, 40).toRect());
    btnQRAdd_->raise();

    const double tableBottom = kTopBarHeight + kTableHeight;
    // The table ends at 44 + 170 = 214, so the search button starts at 289 and the add button at
    // 364, 25 below the search button's lower edge.
    btnSearchWlan_->setGeometry(QRectF(20, tableBottom + 75, sw - 40, 50).toRect());
    btnAddEnsure_->setGeometry(QRectF(20, tableBottom + 75 + 50 + 25, sw - 40, 50).toRect());
}
