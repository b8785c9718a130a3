/*
 * Shows the account form below the tool bar and slides its table between two heights when the
 * password box is toggled. prepareForRead hides and resets the form, and showAccount fills and
 * reveals it once the account is there. Opening, sliding and resizing all place the form through
 * layoutForm, and animation_ tells them whether a slide is under way.
 */
#include "app/config/AccountConfigView.h"

#include "app/widgets/StyledButtons.h"
#include "app/widgets/UIButton.h"

#include <QLineEdit>
#include <QResizeEvent>
#include <QVariantAnimation>

namespace {

constexpr double kBarHeight = 44;
constexpr double kTableGap = 15; // between the tool bar and the table
constexpr int kAnimationMs = 250;

} // namespace

AccountConfigView::AccountConfigView(QWidget *parent)
    : ConfigPanelView(QStringLiteral("AccountConfigView"), "lblUserNamage", QStringLiteral("btnUserBack"), parent)
    , form_(new AccountForm(this))
{
    connect(form_->btnModifyPwd(), &QAbstractButton::clicked, this, [this] { onCheckChangeClick(); });
    form_->setFormVisible(false);
}

void AccountConfigView::prepareForRead()
{
    // A slide still running would go on calling layoutForm and override the height set below.
    if (animation_)
        animation_->stop();
    form_->retranslate();
    form_->setModifyChecked(false);
    form_->tfUserUsername()->clear();
    form_->setFormVisible(false);
    layoutForm(form_->tableHeight());
}

void AccountConfigView::showAccount(const AccountInfo &account)
{
    form_->tfUserUsername()->setText(QString::fromStdString(textOf(account.strUsername)));
    form_->setFormVisible(true);
    layoutForm(form_->tableHeight());
}

void AccountConfigView::onCheckChangeClick()
{
    // Taken from the table as it stands, before the toggle, so a click in mid-slide continues from
    // the current height without a jump.
    const double from = form_->userTableView()->height();
    form_->setModifyChecked(!form_->bModifyPwdChecked());
    if (animation_)
        animation_->stop();
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(kAnimationMs);
    animation->setStartValue(from);
    animation->setEndValue(form_->tableHeight());
    connect(animation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { layoutForm(value.toDouble()); });
    // The animation deletes itself once stopped, which sets this QPointer back to null.
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void AccountConfigView::layoutForm(double tableHeight)
{
    form_->layoutAt(kBarHeight + kTableGap, width(), tableHeight);
}

void AccountConfigView::resizeEvent(QResizeEvent *event)
{
    ConfigPanelView::resizeEvent(event);
    // During a slide only the width is renewed; using the final height would make the table jump.
    layoutForm(animation_ ? form_->userTableView()->height() : form_->tableHeight());
}
