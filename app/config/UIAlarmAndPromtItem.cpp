/*
 * Implements a settings row with a title and one of three kinds of control: an on/off switch, a
 * language switch or four exclusive mode buttons. build() creates only the controls of the style
 * in nStyle_, so the setters and getters test for a control before using it and do nothing, or
 * return a default, in a row of another style. A click on a mode button goes through
 * onSelectChange() into nIOMode_ and the pictures, while a click on the on/off switch runs the
 * change block. resizeEvent() places whatever build() made.
 */
#include "app/config/UIAlarmAndPromtItem.h"

#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/ToggleSwitch.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"
#include "app/widgets/WQSelectSwitch.h"


#include <QResizeEvent>

#include <algorithm>

namespace {

const QString kSelected = QStringLiteral("btn_record_selected.png");
const QString kUnselected = QStringLiteral("btn_record_unselect.png");
// In the order of the mode codes counted from kIOModeExternal. The button array and the frames in
// resizeEvent() use the same index, so a change of order has to be made in all three.
const char *const kModeKeys[] = { "lblIOModeExternal", "lblIOModeInternal", "lblIOModeManualOff", "lblIOModeManualOn" };

} // namespace

UIAlarmAndPromtItem::UIAlarmAndPromtItem(QWidget *parent) : QWidget(parent)
{
    // The same title size as the page's other rows, in every language.
    build();
}

// Any style but the two named ones becomes the plain switch. nStyle_ must be set before build()
// reads it.
UIAlarmAndPromtItem::UIAlarmAndPromtItem(int style, QWidget *parent)
    : QWidget(parent)
    , nStyle_(style == kStyleIOMode || style == kStyleLanguage ? style : kStyleSwitch)
{
    build();
}

void UIAlarmAndPromtItem::build()
{
    lblTitle_ = new UILabel(this);
    lblTitle_->setObjectName(QStringLiteral("lblTitle"));
    lblTitle_->setTextColor(Qt::black);
    lblTitle_->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblTitle_->setFont(systemFontOfSize(18));
    lblTitle_->setAdjustsFontSizeToFitWidth(true);
    lblTitle_->setMinimumScaleFactor(0.5);
    switch (nStyle_) {
    case kStyleLanguage:
        btnLanSwitchButton_ = new WQSelectSwitch(this);
        btnLanSwitchButton_->setObjectName(QStringLiteral("btnLanSwitchButton"));
        btnLanSwitchButton_->setOnText(L("lblLanguageCN"));
        btnLanSwitchButton_->setOffText(L("lblLanguageEN"));
        break;
    case kStyleIOMode:
        for (int i = 0; i < 4; ++i) {
            auto *b = new UIWQImageButton(this);
            // Relies on the four mode codes being consecutive; the click handler captures its code
            // by value, so each button keeps its own.
            const int32_t mode = kIOModeExternal + i;
            b->setObjectName(QStringLiteral("ioMode%1").arg(mode));
            b->setTitle(L(kModeKeys[i]));
            b->setTitleColor(Qt::black);
            b->setTitleColor(QColor(200, 200, 200), UIButton::State::Disabled);
            setImageNamed(b, kUnselected);
            // The disabled picture is set only here; markMode() names no state when it swaps
            // pictures.
            setImageNamed(b, kUnselected, UIButton::State::Disabled);
            connect(b, &QAbstractButton::clicked, this, [this, mode] { onSelectChange(mode); });
            modeButtons_[size_t(i)] = b;
        }
        break;
    default:
        btnSwitchButton_ = ViewFactory::mainFactory()->defaultSwitch(this);
        btnSwitchButton_->setObjectName(QStringLiteral("btnSwitchButton"));
        // Qt emits clicked when the button is activated, not when setChecked() changes its state.
        connect(btnSwitchButton_, &QAbstractButton::clicked, this, [this] { switchChanged(); });
        break;
    }
}

void UIAlarmAndPromtItem::setTitle(const QString &title)
{
    lblTitle_->setText(title);
}

// The second argument is accepted but ignored.
void UIAlarmAndPromtItem::setOn(bool on, bool)
{
    if (btnSwitchButton_)
        btnSwitchButton_->setOn(on);
}

bool UIAlarmAndPromtItem::isOn() const
{
    return btnSwitchButton_ && btnSwitchButton_->isOn();
}

// On stands for Chinese and off for English. Another code leaves the switch as it was, so
// getLanguage() then still returns the earlier choice.
void UIAlarmAndPromtItem::setLanguage(int32_t language)
{
    if (!btnLanSwitchButton_)
        return;
    if (language == kLanguageChinese)
        btnLanSwitchButton_->setOnWithNoAction(true, false);
    else if (language == kLanguageEnglish)
        btnLanSwitchButton_->setOnWithNoAction(false, false);
}

// A row without a language switch answers English.
int32_t UIAlarmAndPromtItem::getLanguage() const
{
    return btnLanSwitchButton_ && btnLanSwitchButton_->isOn() ? kLanguageChinese : kLanguageEnglish;
}

// A code outside the four is stored all the same, while markMode() leaves the pictures as they
// were.
void UIAlarmAndPromtItem::setIOMode(int32_t mode)
{
    nIOMode_ = mode;
    markMode(mode);
}

// Does not run the change block; the pick just stays in nIOMode_.
void UIAlarmAndPromtItem::onSelectChange(int32_t mode)
{
    nIOMode_ = mode;
    markMode(mode);
}

void UIAlarmAndPromtItem::markMode(int32_t mode)
{
    if (mode < kIOModeExternal || mode > kIOModeManualOn)
        return;
    // Repaints all four buttons, which is what makes them exclusive: picking one clears the
    // others.
    for (int i = 0; i < 4; ++i)
        if (UIButton *b = modeButtons_[size_t(i)])
            setImageNamed(b, kIOModeExternal + i == mode ? kSelected : kUnselected);
}

// Returns null for a code outside the four; in other styles build() never fills the array.
UIButton *UIAlarmAndPromtItem::modeButton(int32_t mode) const
{
    if (mode < kIOModeExternal || mode > kIOModeManualOn)
        return nullptr;
    return modeButtons_[size_t(mode - kIOModeExternal)];
}

// QWidget::setEnabled() is not virtual, so this version runs only when called through this class.
// It disables the parts one by one and greys the title, without disabling the row widget itself.
void UIAlarmAndPromtItem::setEnabled(bool enabled)
{
    enabled_ = enabled;
    lblTitle_->setEnabled(enabled);
    lblTitle_->setTextColor(enabled ? Qt::black : QColor(170, 170, 170));
    if (btnSwitchButton_)
        btnSwitchButton_->setEnabled(enabled);
    if (btnLanSwitchButton_)
        btnLanSwitchButton_->setEnabled(enabled);
    for (UIButton *b : modeButtons_)
        if (b)
            b->setEnabled(enabled);
}

void UIAlarmAndPromtItem::switchChanged()
{
    // Without a block the switch still flips, but nobody is told.
    if (onChangeBlock_)
        onChangeBlock_();
}

void UIAlarmAndPromtItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const double w = width();
    const double h = height();
    // The title takes the top 30 % and the buttons a centred band of two columns, at most 400
    // wide. In a row of 500 by 150 the band starts at 50, the left column is 180 wide and the
    // right one 220, with lines of 52.5 below a title of 45.
    if (nStyle_ == kStyleIOMode) {
        const double titleH = h * 0.3;
        lblTitle_->setGeometry(15, 0, int(w - 15), int(titleH));
        const double band = std::min(w, 400.0);
        const double x0 = (w - band) / 2;
        const double rowH = (h - titleH) / 2;
        const double leftW = band * 0.45;
        const QRectF frames[4] = {
            { x0, titleH, leftW, rowH }, // external
            { x0, titleH + rowH, leftW, rowH }, // internal
            { x0 + leftW, titleH, band - leftW, rowH }, // manual off
            { x0 + leftW, titleH + rowH, band - leftW, rowH }, // manual on
        };
        for (int i = 0; i < 4; ++i)
            modeButtons_[size_t(i)]->setGeometry(frames[i].toRect());
        return;
    }
    // The title has the room up to its control, so that a long one
    // ("Motion detection alarm") keeps the size of the page's other rows.
    const double control = btnLanSwitchButton_ ? 100 : btnSwitchButton_ ? 51 : 0;
    // Leaves 10 points between title and control: at a width of 320 with the switch the title is
    // 229 wide and ends at 244, and the switch starts at 254. The clamp covers rows narrower than
    // the control and margins.
    lblTitle_->setGeometry(15, 0, int(std::max(0.0, w - 15 - 10 - control - 15)), int(h));
    if (btnSwitchButton_)
        btnSwitchButton_->setGeometry(int(w - 51 - 15), int((h - 31) / 2), 51, 31);
    if (btnLanSwitchButton_)
        btnLanSwitchButton_->setFrame(QRectF(w - 100 - 15, (h - 31) / 2, 100, 31));
}
