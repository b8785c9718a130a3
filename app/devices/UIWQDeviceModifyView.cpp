/*
 * Loads one device into line edits and, on save, reads them back as a single entry for the
 * delegate. The entry's ID and index come from the members filled by setModifyDeviceInfo, so a
 * device has to be loaded before a save means anything; all other device values are read from the
 * fields, including three hidden ones that carry the device number, server and port through. The
 * device object itself is not written to. Loading also registers for the account-changed notice,
 * and dismissing ends that registration.
 */
#include "app/devices/UIWQDeviceModifyView.h"

#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/WQDevice.h"
#include "app/devices/DeviceEntryRules.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/TextLengthLimit.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"
#include "app/widgets/ViewLayout.h"
#include "platform/Dispatch.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>

namespace {

// In points. layoutPanel derives the table's bottom edge from these: 44 + 20 + 4 × 50 = 264.
constexpr double kTopBarHeight = 44;
constexpr double kHeaderHeight = 20;
constexpr double kRowHeight = 50;

} // namespace

UIWQDeviceModifyView::UIWQDeviceModifyView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("UIWQDeviceModifyView"));
    fillBackground(this, QColor(240, 240, 240));

    const TitleBar topBar = makeTitleBar(this);
    vTopToolView_ = topBar.bar;
    lblTitle_ = topBar.title;
    btnExit_ = new UIButton(vTopToolView_);
    btnExit_->setObjectName(QStringLiteral("btnExit"));
    setWhiteBackArrow(btnExit_);

    deviceinfoview_ = new QWidget(this);
    deviceinfoview_->setObjectName(QStringLiteral("deviceinfoview"));
    // Created first inside deviceinfoview_, so the labels, fields and separators made later stack
    // above the white area instead of being covered by it.
    rowsBackground_ = new QWidget(deviceinfoview_);
    fillBackground(rowsBackground_, Qt::white);
    lblDevID_ = entryRowLabel(deviceinfoview_);
    lblName_ = entryRowLabel(deviceinfoview_);
    lblUsername_ = entryRowLabel(deviceinfoview_);
    lblPassword_ = entryRowLabel(deviceinfoview_);
    lblServer_ = entryRowLabel(this);
    lblPort_ = entryRowLabel(this);
    lblServer_->hide();
    lblPort_->hide();

    tfName_ = makeField(DeviceEntryRules::kTextFieldLimit);
    tfName_->setObjectName(QStringLiteral("tfName"));
    tfUsername_ = makeField(DeviceEntryRules::kTextFieldLimit);
    tfUsername_->setObjectName(QStringLiteral("tfUsername"));
    tfPassword_ = makeField(DeviceEntryRules::kTextFieldLimit);
    tfPassword_->setObjectName(QStringLiteral("tfPassword"));
    tfPassword_->setEchoMode(QLineEdit::Password);
    // These three stay out of sight, but their text still matters: onSaveClicked takes the device
    // number, server and port from them.
    tfDevID_ = makeField(DeviceEntryRules::kNumberFieldLimit);
    tfServer_ = makeField(DeviceEntryRules::kTextFieldLimit);
    tfPort_ = makeField(DeviceEntryRules::kNumberFieldLimit);
    // A child hidden explicitly stays hidden when its parent is shown, so no later code has to
    // hide these again.
    for (QLineEdit *hidden : { tfDevID_, tfServer_, tfPort_ }) {
        hidden->hide();
        hidden->setFocusPolicy(Qt::NoFocus);
    }
    // The loop variable is a reference to the pointer, so the assignment fills the array itself; a
    // plain copy would leave separators_ unset.
    for (QWidget *&line : separators_) {
        line = new QWidget(deviceinfoview_);
        fillBackground(line, QColor(0xd8, 0xd8, 0xd8));
    }

    // Only the size is of use here; layoutPanel places both buttons below the table.
    const QRectF buttonFrame(0, 0, ViewLayout::screenwidth() - 40, 50);
    btnSave_ = ViewFactory::mainFactory()->solidButtonWithFrame(buttonFrame, L("btnSave"), this);
    btnSave_->setObjectName(QStringLiteral("btnSave"));
    btnModify_ = ViewFactory::mainFactory()->solidButtonWithFrame(buttonFrame, L("btnModifyPWD"), this);
    btnModify_->setObjectName(QStringLiteral("btnModify"));

    lblName_->setText(L("lblRName"));
    lblServer_->setText(L("lblServer"));
    lblPort_->setText(L("lblPort"));
    lblUsername_->setText(L("lblUsername"));
    lblPassword_->setText(L("lblLPassword"));

    // Without the configuration hand-off PWDmodifyView_ stays null, which onModifyClicked,
    // layoutPanel and the accessor each test for.
    if (handoff::ConfigScreens *config = handoff::config())
        PWDmodifyView_ = config->makeDevicePasswordPage(
            QRect(QPoint(0, 0), QSizeF(ViewLayout::screenwidth(), ViewLayout::screenheight()).toSize()), this);

    connect(btnExit_, &UIButton::clicked, this, [this] { onDismissClicked(); });
    connect(btnSave_, &UIButton::clicked, this, [this] { onSaveClicked(); });
    connect(btnModify_, &UIButton::clicked, this, [this] { onModifyClicked(); });
    // Return only ends editing in the field; saving takes a press on the save button.
    for (QLineEdit *field : { tfName_, tfUsername_, tfPassword_ })
        connect(field, &QLineEdit::returnPressed, field, &QWidget::clearFocus);
}

UIWQDeviceModifyView::~UIWQDeviceModifyView() = default;

// The field becomes a child of deviceinfoview_, so that widget must exist before the first call,
// and layoutPanel positions fields in its coordinates.
QLineEdit *UIWQDeviceModifyView::makeField(int limit)
{
    auto *field = new QLineEdit(deviceinfoview_);
    field->setFrame(false);
    field->setFont(systemFontOfSize(16));
    TextLengthLimit::apply(field, limit);
    return field;
}

// Copies the device's values into members and then into the fields, so typing changes neither the
// device nor the members. The notice and the account button are handled before the null test, so
// they also take effect when no device is given.
bool UIWQDeviceModifyView::setModifyDeviceInfo(
    const std::shared_ptr<WQDevice> &device, int32_t index, int32_t flag)
{
    // One registration, however often the panel is loaded.
    QPointer<UIWQDeviceModifyView> self(this);
    // The handler holds a guarded pointer instead of this, and tests it only once it runs on the
    // main thread, where the panel lives and is destroyed. The panel therefore cannot vanish
    // between the test and the call.
    pwdChanged_ = platform::NotificationCenter::defaultCenter().addObserver(
        "MODIFY_PWD_SUCCESS", [self](const platform::Notification &) {
            platform::Dispatch::mainAsync([self] {
                if (self)
                    self->onDismissClicked();
            });
        });
    // Set on every load, so a panel last used with flag 1006 gets its button back when loaded with
    // another flag.
    btnModify_->setEnabled(flag != 1006);
    if (!device)
        return false;

    // Shared ownership keeps the device alive for onModifyClicked, which passes it to the password
    // page.
    deviceInfo_ = device;
    m_nID_ = device->nID;
    m_nDevID_ = device->NDevID();
    m_strName_ = QString::fromStdString(textOf(device->strName));
    m_strServer_ = QString::fromStdString(textOf(device->strServer));
    m_nPort_ = device->nPort;
    m_strUsername_ = QString::fromStdString(textOf(device->strUsername));
    m_strPassword_ = QString::fromStdString(textOf(device->strPassword));

    tfDevID_->setText(QString::number(m_nDevID_));
    tfServer_->setText(m_strServer_);
    tfPort_->setText(QString::number(m_nPort_));
    tfUsername_->setText(m_strUsername_);
    tfPassword_->setText(m_strPassword_);
    tfName_->setText(m_strName_);
    // layoutPanel builds the same title on each resize, so a change of format has to be made in
    // both places.
    lblTitle_->setText(QStringLiteral("%1 (%2)").arg(L("titleModify")).arg(m_nDevID_));
    lblDevID_->setText(QStringLiteral("%1 %2").arg(L("lblDevID")).arg(m_nDevID_));
    tfName_->setPlaceholderText(L("lblInputName"));
    m_nIndex_ = index;
    return true;
}

// Only the device number and the user name are checked; name and password go to the delegate as
// typed. A failed check shows its notice and leaves the fields as they are for correction.
void UIWQDeviceModifyView::onSaveClicked()
{
    const QString name = tfName_->text();
    const QString server = tfServer_->text();
    const QString port = tfPort_->text();
    const QString username = tfUsername_->text();
    const QString password = tfPassword_->text();
    const DeviceEntryRules::Checked checked = DeviceEntryRules::check(tfDevID_->text(), username);
    if (!checked.noticeKey.isEmpty()) {
        FunctionTools::showAlertTitle(L("noticeTitleNotice"), L(checked.noticeKey));
        return;
    }
    if (!addDelegate_)
        return;
    SavedDeviceEntry entry;
    // ID and index are handed back exactly as loaded, whatever was typed, so the delegate can tell
    // which record is meant.
    entry.ID = m_nID_;
    entry.Name = name;
    entry.DevID = checked.devID;
    entry.Server = DeviceEntryRules::serverOrDefault(server);
    entry.Port = DeviceEntryRules::portOrDefault(port);
    entry.Username = username;
    entry.Password = password;
    entry.index = m_nIndex_;
    entry.flag = 0;
    addDelegate_->SaveWQDevice(entry);
}

// Runs for the back button and for the account-changed notice alike. Once the registration is
// removed, a later notice does not reach the panel until setModifyDeviceInfo registers again.
void UIWQDeviceModifyView::onDismissClicked()
{
    if (dismissBlock_)
        dismissBlock_();
    pwdChanged_.remove();
}

void UIWQDeviceModifyView::onModifyClicked()
{
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    if (!PWDmodifyView_)
        return;
    // The page receives the device as loaded, not a user name or password typed here but not yet
    // saved.
    PWDmodifyView_->getPasswordConfig(deviceInfo_);
    PWDmodifyView_->widget()->raise();
}

void UIWQDeviceModifyView::mousePressEvent(QMouseEvent *event)
{
    // A touch outside the fields ends editing.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    // The base implementation ignores the press, so Qt offers it to the parent widget next.
    QWidget::mousePressEvent(event);
}

void UIWQDeviceModifyView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPanel();
}

// The title bar follows the panel's own width, while the rows and buttons follow the screen width.
// Rows are placed relative to deviceinfoview_, the buttons relative to the panel, which is why
// only the latter add the title bar's height.
void UIWQDeviceModifyView::layoutPanel()
{
    const double w = width();
    const double sw = ViewLayout::screenwidth();

    layoutTitleBar({ vTopToolView_, lblTitle_ }, btnExit_, w);
    // The number is 0 until a device is loaded, and the title then has no number to show.
    if (m_nDevID_ < 1)
        lblTitle_->setText(L("btnModify"));
    else
        lblTitle_->setText(QStringLiteral("%1 (%2)").arg(L("titleModify")).arg(m_nDevID_));

    // A grouped table of four rows under a 20-point header: white rows with
    // light separators inset 15 points on both sides.
    deviceinfoview_->setGeometry(QRectF(0, kTopBarHeight, sw, kHeaderHeight + 4 * kRowHeight).toRect());
    rowsBackground_->setGeometry(QRectF(0, kHeaderHeight, sw, 4 * kRowHeight).toRect());
    lblDevID_->setGeometry(QRectF(15, kHeaderHeight, sw - 30, kRowHeight).toRect());
    const std::pair<UILabel *, QLineEdit *> fieldRows[] = {
        { lblName_, tfName_ }, { lblUsername_, tfUsername_ }, { lblPassword_, tfPassword_ }
    };
    // The labels' column is as wide as the longest of them needs on one
    // line at their size ("User name" went on two lines beside one-line
    // neighbours), the fields right of it.
    double labelWidth = 90;
    // With a longest label of 110 points the fields start at 15 + 110 + 5 = 130; on a 375-point
    // screen they are 375 - 15 - 130 = 230 wide.
    for (const auto &[label, field] : fieldRows)
        labelWidth = std::max(labelWidth, double(label->widthFor(label->text())));
    const double fieldLeft = 15 + labelWidth + 5;
    // Row 0 holds the device ID label, hence i + 1: the fields sit at y 70, 120 and 170. Each
    // separator lies on its row's top edge, which gives three lines between four rows.
    for (int i = 0; i < 3; ++i) {
        const double y = kHeaderHeight + (i + 1) * kRowHeight;
        fieldRows[i].first->setGeometry(QRectF(15, y, labelWidth, kRowHeight).toRect());
        fieldRows[i].second->setGeometry(QRectF(fieldLeft, y, sw - 15 - fieldLeft, kRowHeight).toRect());
        separators_[i]->setGeometry(QRectF(15, y, sw - 30, 1).toRect());
    }

    const double tableBottom = kTopBarHeight + kHeaderHeight + 4 * kRowHeight;
    // With the table ending at 264, save starts at 289 and the account button at 354.
    btnSave_->setGeometry(QRectF(20, tableBottom + 25, sw - 40, 50).toRect());
    btnModify_->setGeometry(QRectF(20, tableBottom + 25 + 50 + 15, sw - 40, 50).toRect());
    if (PWDmodifyView_)
        PWDmodifyView_->widget()->raise();
}
