/*
 * Builds a list row and swaps its look while the finger is down. The button covering the row
 * drives this: its pressed and released signals switch the arrow image, the title colour and which
 * of the two icons is shown, and resizeEvent lays the parts out.
 */
#include "app/more/UIHelpItemView.h"

#include "app/widgets/ImageNames.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

UIHelpItemView::UIHelpItemView(QWidget *parent) : QWidget(parent)
{
    fillBackground(this, Qt::white);
    imgFace_ = new UIImageView(this);
    imgFaceOn_ = new UIImageView(this);
    // Both icons occupy the same rectangle, so one has to be hidden whenever the other shows.
    imgFaceOn_->hide();
    lblTitle_ = new UILabel(this);
    lblTitle_->setTextColor(Qt::black);
    lblTitle_->setFont(systemFontOfSize(18));
    lblTitle_->setAdjustsFontSizeToFitWidth(true);
    lblTitle_->setMinimumScaleFactor(0.5);
    imgViewGO_ = new UIImageView(this);
    setImageNamed(imgViewGO_, QStringLiteral("icon_go.png"));
    btnAction_ = new UIButton(this);
    btnAction_->setObjectName(QStringLiteral("btnAction"));
    connect(btnAction_, &QAbstractButton::pressed, this, [this] { onButtonPressed(); });
    // Released inside or outside, or the press taken away.
    connect(btnAction_, &QAbstractButton::released, this, [this] { onButtonNormal(); });
}

void UIHelpItemView::onButtonPressed()
{
    setImageNamed(imgViewGO_, QStringLiteral("icon_go_on.png"));
    lblTitle_->setTextColor(QColor::fromRgbF(0.2f, 0.2f, 0.98f));
    imgFaceOn_->show();
    imgFace_->hide();
}

void UIHelpItemView::onButtonNormal()
{
    setImageNamed(imgViewGO_, QStringLiteral("icon_go.png"));
    lblTitle_->setTextColor(Qt::black);
    imgFace_->show();
    imgFaceOn_->hide();
}

void UIHelpItemView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const double h = height();
    const double w = width();
    // Rows under 40 high give the icon their full height. A row of 320 by 44 gets a 30 pixel icon
    // at (15, 7), the arrow at x 280, and a title from x 55 that is 215 wide, ending 10 before the
    // arrow.
    const double s = h < 40 ? h : 30;
    const QRectF icon(s / 2, (h - s) / 2, s, s);
    imgFace_->setGeometry(icon.toRect());
    imgFaceOn_->setGeometry(icon.toRect());
    imgViewGO_->setGeometry(int(w - 40), int((h - 30) / 2), 30, 30);
    const double left = icon.right() + 10;
    lblTitle_->setGeometry(int(left), int(icon.top()), int(w - 40 - 10 - left), int(s));
    btnAction_->setGeometry(rect());
    // The button must stay above the icons and the title, so that presses anywhere on the row
    // reach it.
    btnAction_->raise();
}
