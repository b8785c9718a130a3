/*
 * Draws a bordered text box with an optional icon, splitting one frame between the two. setFrame()
 * is the step that places things: it sets the geometry and runs layoutParts(), which cuts the
 * icon's square off one side and gives the rest to the background and text. The text, picture and
 * icon place can be set earlier in any order, but a new place shows only after the next
 * setFrame().
 */
#include "app/devices/UIWQNoticePanel.h"

#include "app/widgets/ImageNames.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

#include <QLabel>

UIWQNoticePanel::UIWQNoticePanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("UIWQNoticePanel"));
    ivBg_ = new QWidget(this);
    ivBg_->setObjectName(QStringLiteral("noticePanelBg"));
    ivBg_->setAttribute(Qt::WA_StyledBackground);
    // Border colour 0.212 / 0.282 / 0.897 of full scale.
    ivBg_->setStyleSheet(QStringLiteral(
        "#noticePanelBg { background: white; border: 0.5px solid rgb(54, 72, 229); border-radius: 5px; }"));
    lblContent_ = new QLabel(this);
    lblContent_->setObjectName(QStringLiteral("lblContent"));
    lblContent_->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    lblContent_->setWordWrap(true);
    lblContent_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblContent_->setFont(systemFontOfSize(14));
    ivIcon_ = new UIImageView(this);
}

void UIWQNoticePanel::setContent(const QString &text)
{
    lblContent_->setText(text);
}

void UIWQNoticePanel::setIconImage(const QString &imageName)
{
    setImageNamed(ivIcon_, imageName);
}

void UIWQNoticePanel::setFrame(const QRectF &frame)
{
    setGeometry(frame.toRect());
    layoutParts();
}

// With a 200 x 80 frame and place 1, the icon gets (85, 0, 30, 30) and the background (0, 30, 200,
// 50). Place 5 takes no room from the text, so the icon lies over it.
void UIWQNoticePanel::layoutParts()
{
    const double w = width();
    const double h = height();
    const double s = kIconSide;
    QRectF bg;
    QRectF icon;
    switch (nIconOrentation_) {
    case 0:
        bg = QRectF(0, 0, w, h);
        break;
    case 1:
        icon = QRectF((w - s) / 2, 0, s, s);
        bg = QRectF(0, s, w, h - s);
        break;
    case 2:
        icon = QRectF((w - s) / 2, h - s, s, s);
        bg = QRectF(0, 0, w, h - s);
        break;
    case 3:
        icon = QRectF(0, (h - s) / 2, s, s);
        bg = QRectF(s, 0, w - s, h);
        break;
    case 4:
        icon = QRectF(w - s, (h - s) / 2, s, s);
        bg = QRectF(0, 0, w - s, h);
        break;
    case 5:
        icon = QRectF((w - s) / 2, (h - s) / 2, s, s);
        bg = QRectF(0, 0, w, h);
        break;
    default:
        // An unknown place: the icon shows where it was, nothing else moves.
        ivIcon_->show();
        return;
    }
    ivIcon_->setVisible(nIconOrentation_ != 0);
    // For place 0 the icon rectangle is empty, so the hidden icon keeps its old geometry.
    if (nIconOrentation_ != 0)
        ivIcon_->setGeometry(icon.toRect());
    ivBg_->setGeometry(bg.toRect());
    // The text sits 2 points inside the border, except at place 4, where it fills the background.
    const QRectF text = nIconOrentation_ == 4 ? bg : bg.adjusted(2, 2, -2, -2);
    lblContent_->setGeometry(text.toRect());
    // Background, text, icon: the icon on top.
    ivBg_->raise();
    lblContent_->raise();
    ivIcon_->raise();
}
