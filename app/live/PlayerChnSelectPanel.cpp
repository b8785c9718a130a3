/*
 * Builds the buttons once, hidden or shown later as the device demands. SetChannels copies them
 * into btnArray_ and gives them tag, title and state; SetChnBtnTarget reads that array and
 * channels_, so it must come second. Layout depends on the panel's size alone and covers hidden
 * buttons too.
 */
#include "app/live/PlayerChnSelectPanel.h"

#include "app/widgets/UIButton.h"

#include <QVariant>

namespace {
constexpr int kColumns = 6;
constexpr const char *kTag = "wqTag";
} // namespace

PlayerChnSelectPanel::PlayerChnSelectPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PlayerChnSelectPanel"));
    for (int i = 0; i < kButtons; ++i) {
        auto *b = new UIButton(this, UIButton::ButtonType::System);
        b->setObjectName(QStringLiteral("btnChn%1").arg(i + 1));
        b->setTitleColor(Qt::white);
        b->setBackgroundColor(QColor(0, 0, 0, 120));
        b->setCornerRadius(3);
        buttons_.push_back(b);
    }
}

int PlayerChnSelectPanel::tagOf(const UIButton *button)
{
    return button ? button->property(kTag).toInt() : 0;
}

void PlayerChnSelectPanel::SetChannels(uint32_t channels, const QString &flag)
{
    btnArray_.clear();
    btnArray_.reserve(kButtons);
    btnArray_.insert(btnArray_.end(), buttons_.begin(), buttons_.end());
    channels_ = channels;
    for (size_t i = 0; i < btnArray_.size(); ++i) {
        UIButton *b = btnArray_[i];
        const int tag = int(i) + 1;
        b->setProperty(kTag, tag);
        b->setTitle(QStringLiteral("%1%2").arg(flag).arg(tag));
        // With 16 channels, indexes 0 to 15 (tags 1 to 16) stay usable and the other 20 buttons
        // go.
        const bool used = i < channels;
        b->setEnabled(used);
        b->setVisible(used);
    }
}

void PlayerChnSelectPanel::SetChnBtnTarget(Action action)
{
    // A device with more channels than buttons gets no action at all, as
    // the panel cannot offer every channel.
    if (btnArray_.empty() || btnArray_.size() < channels_ || channels_ == 0 || !action)
        return;
    for (uint32_t i = 0; i < channels_; ++i) {
        UIButton *b = btnArray_[i];
        connect(b, &QAbstractButton::clicked, this, [b, action] { action(b); });
    }
}

void PlayerChnSelectPanel::resizeEvent(QResizeEvent *)
{
    // Rounds up, so a partly filled last row would still get its height: (36 + 5) / 6 = 6.
    const int rows = (kButtons + kColumns - 1) / kColumns;
    const double cw = width() / double(kColumns), ch = height() / double(rows);
    for (int i = 0; i < kButtons; ++i) {
        const int r = i / kColumns, c = i % kColumns;
        // The 2-point inset leaves gaps between neighbours. At 600 x 300, button index 8 is row 1,
        // column 2: x 202, y 52, 96 x 46.
        buttons_[size_t(i)]->setGeometry(QRectF(c * cw + 2, r * ch + 2, cw - 4, ch - 4).toRect());
    }
}
