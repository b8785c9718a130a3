/*
 * Lets the user edit one device's record in six text fields and passes the result to a delegate.
 * The constructor builds the widgets without a layout, initInterface places them, and
 * setModifyDeviceInfo copies a record into the members and from there into the fields. Saving
 * reads the fields and leaves the members alone, so these keep what was last loaded. The record's
 * ID, index and flag pass through unedited, and the flag also decides whether the buttons close
 * the screen.
 */
#include "app/devices/WQDeviceEditViewController.h"

#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/WQDevice.h"
#include "app/devices/DeviceEntryRules.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/TextLengthLimit.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"

#include <QLineEdit>

#include <algorithm>

namespace {

// Background and content view start below the bar, so both are h - 44 tall.
constexpr double kTitleBarHeight = 44;

} // namespace

WQDeviceEditViewController::WQDeviceEditViewController(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("WQDeviceEditViewController"));
    // Made first so that it lies beneath its siblings; the content view later covers the same
    // rectangle.
    imgVBackground_ = new QWidget(this);
    fillBackground(imgVBackground_, QColor(38, 58, 92));
    const TitleBar topBar = makeTitleBar(this);
    topView_ = topBar.bar;
    lblTitle_ = topBar.title;
    btnCancel_ = new UIButton(topView_);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    btnCancel_->setTitle(L("btnCancel"));
    btnCancel_->setTitleColor(Qt::white);
    vContentView_ = new QWidget(this);

    // The order in which the rows stand on screen.
    rows_.push_back(makeRow("lblDevID", "tfDevID", DeviceEntryRules::kNumberFieldLimit));
    rows_.push_back(makeRow("lblName", "tfName", DeviceEntryRules::kTextFieldLimit));
    rows_.push_back(makeRow("lblServer", "tfServer", DeviceEntryRules::kTextFieldLimit));
    rows_.push_back(makeRow("lblPort", "tfPort", DeviceEntryRules::kNumberFieldLimit));
    rows_.push_back(makeRow("lblUsername", "tfUsername", DeviceEntryRules::kTextFieldLimit));
    rows_.push_back(makeRow("lblPassword", "tfPassword", DeviceEntryRules::kTextFieldLimit));
    // These indexes follow the push order above. Moving a row without changing them would save
    // values under the wrong names and hide the text of another field than the password.
    tfDevID_ = rows_[0].field;
    tfName_ = rows_[1].field;
    tfServer_ = rows_[2].field;
    tfPort_ = rows_[3].field;
    tfUsername_ = rows_[4].field;
    tfPassword_ = rows_[5].field;
    tfPassword_->setEchoMode(QLineEdit::Password);
    // The hint only suggests an on-screen keyboard and rejects nothing, so saving still runs both
    // texts through DeviceEntryRules.
    tfDevID_->setInputMethodHints(Qt::ImhDigitsOnly);
    tfPort_->setInputMethodHints(Qt::ImhDigitsOnly);

    btnSave_ = ViewFactory::mainFactory()->solidButtonWithFrame(QRectF(0, 0, 120, 35), L("btnSave"), vContentView_);
    btnSave_->setObjectName(QStringLiteral("btnSave"));

    connect(btnSave_, &UIButton::clicked, this, [this] { OnBtnSaveClick(); });
    connect(btnCancel_, &UIButton::clicked, this, [this] { OnBtnCancelClick(); });
}

// The field is a child of the frame, so initInterface places it in the frame's coordinates, not
// the content view's.
WQDeviceEditViewController::Row WQDeviceEditViewController::makeRow(
    const char *labelKey, const char *fieldName, int limit)
{
    Row row;
    row.label = new UILabel(vContentView_);
    row.label->setText(L(labelKey));
    row.label->setTextColor(Qt::white);
    row.label->setFont(systemFontOfSize(16));
    row.label->setAdjustsFontSizeToFitWidth(true);
    row.label->setMinimumScaleFactor(0.6);
    row.frame = new QWidget(vContentView_);
    // A clear row with a thin white border at 75 % and rounded corners.
    row.frame->setObjectName(QStringLiteral("rowView"));
    row.frame->setAttribute(Qt::WA_StyledBackground);
    // The #rowView selector keeps the border off the line edit inside; a sheet without a selector
    // would apply to children too.
    row.frame->setStyleSheet(QStringLiteral(
        "#rowView { background: transparent; border: 0.5px solid rgba(255, 255, 255, 191); border-radius: 5px; }"));
    row.field = new QLineEdit(row.frame);
    row.field->setObjectName(QString::fromLatin1(fieldName));
    row.field->setFrame(false);
    row.field->setFont(systemFontOfSize(16));
    row.field->setStyleSheet(QStringLiteral("background: transparent; color: white;"));
    TextLengthLimit::apply(row.field, limit);
    // Return only ends editing in this field; it does not save.
    connect(row.field, &QLineEdit::returnPressed, row.field, &QWidget::clearFocus);
    return row;
}

// Refilling every field also drops text typed but not saved, so a reused screen does not show the
// previous record's edits. A null device still replaces index and flag, so the mode can change
// while the record stays.
bool WQDeviceEditViewController::setModifyDeviceInfo(
    const std::shared_ptr<WQDevice> &device, int32_t index, int32_t flag)
{
    if (device) {
        m_nID_ = device->nID;
        m_nDevID_ = device->NDevID();
        m_strName_ = QString::fromStdString(textOf(device->strName));
        m_strServer_ = QString::fromStdString(textOf(device->strServer));
        m_nPort_ = device->nPort;
        m_strUsername_ = QString::fromStdString(textOf(device->strUsername));
        m_strPassword_ = QString::fromStdString(textOf(device->strPassword));
    }
    // Shows the ID as loaded; the title does not follow edits to the ID field.
    lblTitle_->setText(QStringLiteral("%1 (%2)").arg(L("titleModify")).arg(m_nDevID_));
    tfDevID_->setText(QString::number(m_nDevID_));
    tfPort_->setText(QString::number(m_nPort_));
    tfServer_->setText(m_strServer_);
    tfUsername_->setText(m_strUsername_);
    tfPassword_->setText(m_strPassword_);
    tfName_->setText(m_strName_);
    tfName_->setPlaceholderText(L("lblInputName"));
    m_nIndex_ = index;
    m_nFlag_ = flag;
    return true;
}

// The class has no resize handler, so a new size takes effect only through another call.
void WQDeviceEditViewController::initInterface(const QRectF &frame)
{
    setGeometry(frame.toRect());
    const double w = frame.width();
    const double h = frame.height();
    topView_->setGeometry(QRectF(0, 0, w, kTitleBarHeight).toRect());
    btnCancel_->setGeometry(QRectF(5, 0, 70, kTitleBarHeight).toRect());
    lblTitle_->setGeometry(QRectF(80, 0, w - 160, kTitleBarHeight).toRect());
    imgVBackground_->setGeometry(QRectF(0, kTitleBarHeight, w, h - kTitleBarHeight).toRect());
    vContentView_->setGeometry(QRectF(0, kTitleBarHeight, w, h - kTitleBarHeight).toRect());

    const double cw = w;
    const double ch = h - kTitleBarHeight;
    // Rows are 45 high with gaps of 20: the six start at 40, 105, 170, 235, 300 and 365, and the
    // last ends at 410.
    double y = 40;
    for (const Row &row : rows_) {
        row.label->setGeometry(QRectF(10, y, 90, 45).toRect());
        // Leaves 20 free on the right: with cw 320 the frame is 200 wide and the field inside it
        // 188.
        const QRectF frameRect(100, y, cw - 20 - 100, 45);
        row.frame->setGeometry(frameRect.toRect());
        row.field->setGeometry(QRectF(6, 0, frameRect.width() - 12, 45).toRect());
        y += 45 + 20;
    }
    // Half the width, held between 120 and 200: 320 gives 160, 200 gives 120 and 500 gives 200.
    const double saveWidth = std::clamp(cw / 2, 120.0, 200.0);
    btnSave_->setGeometry(QRectF((cw - saveWidth) / 2, ch - 20 - 35, saveWidth, 35).toRect());
    // The button is placed from the bottom and the rows from the top, so they overlap once ch is
    // below 465. Raising the button keeps it reachable there.
    btnSave_->raise();
}

void WQDeviceEditViewController::OnBtnSaveClick()
{
    // A notice key means refusal: nothing reaches the delegate, and the typed text stays for
    // correction.
    const DeviceEntryRules::Checked checked
        = DeviceEntryRules::check(tfDevID_->text(), tfUsername_->text());
    if (!checked.noticeKey.isEmpty()) {
        FunctionTools::showAlertTitle(L("noticeTitleNotice"), L(checked.noticeKey));
        return;
    }
    SavedDeviceEntry entry;
    entry.ID = m_nID_;
    entry.Name = tfName_->text();
    entry.DevID = checked.devID;
    entry.Server = DeviceEntryRules::serverOrDefault(tfServer_->text());
    entry.Port = DeviceEntryRules::portOrDefault(tfPort_->text());
    entry.Username = tfUsername_->text();
    entry.Password = tfPassword_->text();
    entry.index = m_nIndex_;
    entry.flag = m_nFlag_;
    hideKeyboard();
    // The mode is read after this call returns, so a delegate that reloads the screen with another
    // flag changes whether it closes.
    if (addDelegate_)
        addDelegate_->SaveServerInfo(entry);
    if (isPresentedMode())
        dismissSelf();
}

void WQDeviceEditViewController::OnBtnCancelClick()
{
    if (isPresentedMode()) {
        dismissSelf();
        return;
    }
    if (addDelegate_)
        addDelegate_->SaveCancel();
}

void WQDeviceEditViewController::hideKeyboard()
{
    // At most one field has the focus, so the search ends at the first hit.
    for (QLineEdit *field : { tfName_, tfServer_, tfPort_, tfUsername_, tfPassword_, tfDevID_ }) {
        if (field->hasFocus()) {
            field->clearFocus();
            return;
        }
    }
}

// Presses on empty parts of the content view arrive here too, because a plain QWidget ignores them
// and Qt passes them to the parent.
void WQDeviceEditViewController::mousePressEvent(QMouseEvent *event)
{
    hideKeyboard();
    QWidget::mousePressEvent(event);
}

// Hides before emitting, so a listener finds the screen already hidden. The widget is not deleted
// and can be loaded again.
void WQDeviceEditViewController::dismissSelf()
{
    hide();
    emit dismissed();
}
