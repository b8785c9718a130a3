/*
 * Shows one recording setting either as a switch or as a choice among three frame-size tiers; the
 * style fixed at construction decides which controls exist. For the tiers, the usual order is
 * resetTiers(), then setParam() with what the device offers, then setSelectValue() with its
 * current code. Each tier keeps one code, and getSelectValue() reads back the code of the selected
 * tier. A tap goes through the same setSelectValue() as a code set by the owner.
 */
#include "app/config/UIRecordItem.h"

#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/ToggleSwitch.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"

#include <QResizeEvent>

#include <algorithm>

#include <vector>

namespace {

const char *const kChecked = "btn_setting_checked.png";
const char *const kUnchecked = "btn_setting_uncheck.png";

} // namespace

// Any style other than the tier one becomes the switch style, so the rest of the class needs to
// tell only two cases apart. The controls of the style not chosen stay null, and the methods check
// the style or the pointer before using them.
UIRecordItem::UIRecordItem(int style, QWidget *parent)
    : QWidget(parent)
    , nStyle_(style == kStyleTier ? kStyleTier : kStyleSwitch)
    , lblTitle_(new UILabel(this))
{
    lblTitle_->setObjectName(QStringLiteral("lblTitle"));
    lblTitle_->setFont(systemFontOfSize(kTierTitleSize));
    lblTitle_->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblTitle_->setAdjustsFontSizeToFitWidth(true);
    if (nStyle_ == kStyleSwitch) {
        btnSwitchButton_ = ViewFactory::mainFactory()->defaultSwitch(this);
        btnSwitchButton_->setObjectName(QStringLiteral("btnSwitchButton"));
        return;
    }
    auto tier = [this](const char *name) {
        auto *b = new UIWQImageButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setTitleColor(Qt::black);
        // Three tiers share the row under the title. Their words keep the
        // title's size: shrunk each to its own width, "HD" stood large
        // beside a small "Full HD" and "Normal".
        b->titleLabel()->setFont(systemFontOfSize(kTierTitleSize));
        b->titleLabel()->setAdjustsFontSizeToFitWidth(false);
        setImageNamed(b, QString::fromLatin1(kUnchecked));
        // The button is captured as the sender because the three tiers share one handler.
        connect(b, &QAbstractButton::clicked, this, [this, b] { onSelectIndexChange(b); });
        return b;
    };
    btnFHD_ = tier("btnFHD");
    btnHD_ = tier("btnHD");
    btnSD_ = tier("btnSD");
    retitle();
}

void UIRecordItem::retitle()
{
    if (nStyle_ != kStyleTier)
        return;
    btnFHD_->setTitle(L("lblFHD"));
    btnHD_->setTitle(L("lblHD"));
    btnSD_->setTitle(L("lblNormal"));
}

void UIRecordItem::setTitle(const QString &title)
{
    lblTitle_->setText(title);
}

void UIRecordItem::setOn(bool on)
{
    if (btnSwitchButton_)
        btnSwitchButton_->setOn(on);
}

bool UIRecordItem::isOn() const
{
    return btnSwitchButton_ && btnSwitchButton_->isOn();
}

// setParam() only adds tiers, so without this step the tiers of an earlier record would stay on
// offer. It also clears the selection, after which getSelectValue() returns 0.
void UIRecordItem::resetTiers()
{
    if (nStyle_ != kStyleTier)
        return;
    isFHDOn_ = isHDOn_ = isSDOn_ = false;
    nFHDValue_ = nHDValue_ = nSDValue_ = 0;
    nSelectIndex_ = kSelectNone;
    for (UIWQImageButton *b : { btnFHD_, btnHD_, btnSD_ }) {
        setImageNamed(b, QString::fromLatin1(kUnchecked));
        b->show();
    }
}

void UIRecordItem::setParam(bool p1080, bool p960, bool p720, bool d1, bool vga, bool cif, bool qvga)
{
    if (nStyle_ == kStyleTier) {
        if (p1080) {
            isFHDOn_ = true;
            nFHDValue_ = 1000;
        }
        if (p960 || p720) {
            isHDOn_ = true;
            // Each tier holds a single code, so when both HD sizes are offered 960P wins: the code
            // is 1007, not 1001.
            nHDValue_ = p960 ? 1007 : 1001;
        }
        if (d1 || vga || cif || qvga) {
            isSDOn_ = true;
            // The first size offered in this order gives the code: with VGA and QVGA but no D1 the
            // SD tier stands for 1003.
            nSDValue_ = d1 ? 1002 : vga ? 1003 : cif ? 1004 : 1005;
        }
        initSelectButtonView();
    }
    layoutRow();
}

int UIRecordItem::tierOf(int32_t code)
{
    if (code == 1000)
        return kSelectFHD;
    if (code == 1001 || code == 1007)
        return kSelectHD;
    if (code >= 1002 && code <= 1005)
        return kSelectSD;
    return kSelectNone;
}

// The code only picks the tier; the tier's own code is left as setParam() set it. If SD stands for
// 1002 and 1004 is passed, SD is marked and getSelectValue() then returns 1002.
void UIRecordItem::setSelectValue(int32_t code)
{
    const int index = tierOf(code);
    if (nStyle_ != kStyleTier || index == kSelectNone)
        return;
    nSelectIndex_ = index;
    setImageNamed(btnFHD_, QString::fromLatin1(index == kSelectFHD ? kChecked : kUnchecked));
    setImageNamed(btnHD_, QString::fromLatin1(index == kSelectHD ? kChecked : kUnchecked));
    setImageNamed(btnSD_, QString::fromLatin1(index == kSelectSD ? kChecked : kUnchecked));
}

int32_t UIRecordItem::getSelectValue() const
{
    switch (nSelectIndex_) {
    case kSelectFHD:
        return nFHDValue_;
    case kSelectHD:
        return nHDValue_;
    case kSelectSD:
        return nSDValue_;
    default:
        return 0;
    }
}

void UIRecordItem::onSelectIndexChange(UIWQImageButton *sender)
{
    // The tier's own code is mapped back to the tier by tierOf(). A tier that was not offered
    // holds 0, which belongs to no tier, so the selection stays as it was.
    setSelectValue(sender == btnFHD_ ? nFHDValue_ : sender == btnHD_ ? nHDValue_ : nSDValue_);
}

void UIRecordItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutRow();
}

void UIRecordItem::layoutRow()
{
    const double w = width();
    const double h = height();
    if (btnSwitchButton_) {
        // The title has the room up to the switch, so that a long one keeps
        // the size of its neighbours.
        lblTitle_->setGeometry(15, 0, int(std::max(0.0, w - 15 - 10 - 51 - 15)), int(h));
        btnSwitchButton_->move(int(w - 51 - 15), int((h - 31) / 2));
        return;
    }
    // The title over the tiers, the tiers at their thirds of the width
    // whichever are offered: a tier never moves between layouts.
    lblTitle_->setGeometry(15, 0, int(std::max(0.0, w - 30)), int(h / 2));
    placeTiers();
}

void UIRecordItem::placeTiers()
{
    const double w = width();
    const double h = height();
    // At a width of 330 each third is 100 and the tiers start at 15, 115 and 215. The clamp keeps
    // the width from going negative in a very narrow row.
    const double third = std::max(0.0, (w - 30) / 3);
    int i = 0;
    // The height is what remains under the truncated half, so an odd height loses no pixel: 101
    // gives a top of 50 and a height of 51.
    for (UIWQImageButton *b : { btnFHD_, btnHD_, btnSD_ })
        b->setGeometry(int(15 + third * i++), int(h / 2), int(third), int(h - int(h / 2)));
}

void UIRecordItem::initSelectButtonView()
{
    // The tiers offered show at their own thirds; the others are hidden.
    placeTiers();
    // With nothing offered the visibility is left alone; after resetTiers() that means all three
    // tiers stay shown.
    if (!isFHDOn_ && !isHDOn_ && !isSDOn_)
        return;
    btnFHD_->setVisible(isFHDOn_);
    btnHD_->setVisible(isHDOn_);
    btnSD_->setVisible(isSDOn_);
}
