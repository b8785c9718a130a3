/*
 * Builds the account form's widgets once, then switches, measures and reads them on request. The
 * tick state checked_ ties the parts together: setModifyChecked sets it, tableHeight turns it into
 * a height, and accountFromForm uses it to decide whether the typed passwords count. A change of
 * state resizes nothing by itself, so layoutAt has to follow with tableHeight() or a value on the
 * way to it. Saving starts at accountFromForm, which only reads the fields and leaves the sending
 * to its caller.
 */
#include "app/config/AccountForm.h"

#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/TextLengthLimit.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"

#include <QLineEdit>

#include <openssl/crypto.h>

#include <algorithm>
#include <cmath>

namespace {

// Row y of each of the four rows: the user name, then the password rows
// under the 50-point header of the second section.
constexpr double kRowTop[4] = { 0, 100, 150, 200 };
constexpr double kLabelWidth = 120;
constexpr double kInset = 15;

} // namespace

AccountForm::AccountForm(QWidget *host) : QObject(host)
{
    table_ = new QWidget(host);
    table_->setObjectName(QStringLiteral("userTableView"));
    fillBackground(table_, QColor(240, 240, 240));

    tfUserUsername_ = row(0, "lblUsername", QStringLiteral("tfUserUsername"), false);
    tfOldPwd_ = row(1, "lblUserOldPwd", QStringLiteral("tfOldPwd"), true);
    tfNewPwd_ = row(2, "lblUserNewPwd", QStringLiteral("tfNewPwd"), true);
    tfConfirmPwd_ = row(3, "lblUserConfirm", QStringLiteral("tfConfirmPwd"), true);

    btnModifyPwd_ = new UIWQImageButton(table_);
    btnModifyPwd_->setObjectName(QStringLiteral("btnModifyPwd"));
    btnModifyPwd_->setProperty("tag", kCheckTag);
    btnModifyPwd_->setTitleColor(Qt::black);
    btnModifyPwd_->titleLabel()->setFont(systemFontOfSize(16));
    btnModifyPwd_->titleLabel()->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    btnUserSave_ = ViewFactory::mainFactory()->solidButtonWithFrame(QRectF(0, 0, 280, 50), L("btnSave"), host);
    btnUserSave_->setObjectName(QStringLiteral("btnUserSave"));

    // Both calls come last because they reach through the labels, buttons and password fields made
    // above; the second also hides rows 1 to 3, so the form starts closed.
    retranslate();
    setModifyChecked(false);
}

QLineEdit *AccountForm::row(int index, const char *labelKey, const QString &name, bool secret)
{
    QWidget *cell = new QWidget(table_);
    fillBackground(cell, Qt::white);
    rows_[index] = cell;
    auto *label = new UILabel(cell);
    label->setFont(systemFontOfSize(18));
    label->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setAdjustsFontSizeToFitWidth(true);
    labels_[index] = label;
    // Only the pointer is kept, and retranslate looks it up again later, so the key must outlive
    // the form; the constructor passes string literals.
    labelKeys_[index] = labelKey;
    auto *field = new QLineEdit(cell);
    field->setObjectName(name);
    field->setProperty("tag", kFieldTag);
    field->setFrame(false);
    field->setFont(systemFontOfSize(18));
    TextLengthLimit::apply(field, kFieldMaxLength);
    if (secret) {
        field->setEchoMode(QLineEdit::Password);
        field->setClearButtonEnabled(true);
    }
    // The return key ends editing.
    connect(field, &QLineEdit::returnPressed, field, &QWidget::clearFocus);
    return field;
}

// Texts change here but frames do not: the label column is measured in layoutAt, which must run
// again to fit words of another length.
void AccountForm::retranslate()
{
    for (int i = 0; i < 4; ++i)
        labels_[i]->setText(L(labelKeys_[i]));
    btnModifyPwd_->setTitle(L("lblUserModifyPwd"));
    btnUserSave_->setTitle(L("btnSave"));
}

// The size test has to come first, since CRYPTO_memcmp reads a.size() bytes from both buffers.
bool AccountForm::secretsEqual(const std::string &a, const std::string &b)
{
    // The length is not secret; the bytes are compared without an early end.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The first failing check decides the alert: an empty name, then a wrong current password, then
// new entries that differ. Each of these returns leaves record null, because it is set only at the
// end.
AccountForm::Edit AccountForm::accountFromForm(const AccountInfo &current) const
{
    Edit edit;
    const std::string user = tfUserUsername_->text().toStdString();
    if (user.empty()) {
        edit.alertKey = "configViewControllerUsernameNil";
        return edit;
    }
    // Built as a new object, so the caller's account stays as it was whether the checks pass or
    // fail; nUID is carried over unchanged.
    auto record = std::make_shared<AccountInfo>();
    record->nUID = current.nUID;
    record->strUsername = user;
    const std::string stored = textOf(current.strPassword);
    if (!checked_) {
        record->strPassword = stored;
    } else {
        if (!secretsEqual(tfOldPwd_->text().toStdString(), stored)) {
            edit.alertKey = "configViewControllerCurrentPasswordIncorrect";
            return edit;
        }
        const std::string fresh = tfNewPwd_->text().toStdString();
        if (!secretsEqual(fresh, tfConfirmPwd_->text().toStdString())) {
            edit.alertKey = "configViewControllerNewPasswordNotSame";
            return edit;
        }
        record->strPassword = fresh;
    }
    edit.record = record;
    return edit;
}

void AccountForm::setModifyChecked(bool checked)
{
    checked_ = checked;
    setImageNamed(btnModifyPwd_,
        checked ? QStringLiteral("btn_signle_checked.png") : QStringLiteral("btn_signle_uncheck.png"));
    // Emptied on ticking and unticking alike, so text typed before the box was cleared is not
    // taken up when it is ticked again.
    clearFields();
    for (int i = 1; i < 4; ++i)
        rows_[i]->setVisible(checked);
}

void AccountForm::clearFields()
{
    for (QLineEdit *field : { tfOldPwd_, tfNewPwd_, tfConfirmPwd_ })
        field->clear();
}

double AccountForm::tableHeight() const
{
    return checked_ ? kOpenHeight : kClosedHeight;
}

void AccountForm::layoutAt(double top, double width, double height)
{
    table_->setGeometry(QRectF(0, top, width, height).toRect());
    // The labels' column as wide as its widest word in this language (at
    // least the usual 120 points, at most a little over half the row), so
    // that every label reads at one size; what is still wider wraps.
    double labelWidth = kLabelWidth;
    for (UILabel *label : labels_)
        labelWidth = std::max(labelWidth, double(label->sizeHint().width()));
    // The cap is applied last and wins even over the 120 minimum. At width 320 it is 176, so a
    // 200-point word gets 176 and the field starts at 191 with 114 points left; at width 200 it is
    // 110.
    labelWidth = std::min(labelWidth, std::floor(width * 0.55));
    for (int i = 0; i < 4; ++i) {
        rows_[i]->setGeometry(QRectF(0, kRowTop[i], width, kRowHeight).toRect());
        labels_[i]->setGeometry(QRectF(kInset, 0, labelWidth, kRowHeight).toRect());
        const double fieldX = kInset + labelWidth;
        QWidget *field = rows_[i]->findChild<QLineEdit *>();
        field->setGeometry(QRectF(fieldX, 0, std::max(0.0, width - kInset - fieldX), kRowHeight).toRect());
    }
    // Runs from 55 to 95, inside the header between the first row's end at 50 and the second row's
    // top at 100.
    btnModifyPwd_->setGeometry(QRectF(10, kRowHeight + 5, std::max(200.0, width - 20), 40).toRect());
    // Uses the height passed in, not tableHeight(), so Save stays 30 points under the table's
    // lower edge at each step of an animation.
    btnUserSave_->setGeometry(QRectF(20, top + height + 30, width - 40, 50).toRect());
}

void AccountForm::setFormVisible(bool visible)
{
    table_->setVisible(visible);
    btnUserSave_->setVisible(visible);
}

void AccountForm::endEditing()
{
    for (QLineEdit *field : { tfUserUsername_, tfOldPwd_, tfNewPwd_, tfConfirmPwd_ })
        field->clearFocus();
}
