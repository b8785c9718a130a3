/*
 * Lays out a tab bar button by fractions of its own size, recomputing picture, title and dot
 * frames at each layout pass.
 */
#include "app/shell/WQTabButton.h"

#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

WQTabButton::WQTabButton(QWidget *parent)
    : UIButton(parent)
{
    QFont font = titleLabel()->font();
    font.setPixelSize(14);
    titleLabel()->setFont(font);
    titleLabel()->setTextAlignment(Qt::AlignCenter);
    titleLabel()->setAdjustsFontSizeToFitWidth(true);
    // Creates the dot during construction, so deviceUpdateImage() is never null for callers.
    layoutSubviews();
}

void WQTabButton::layoutSubviews()
{
    UIButton::layoutSubviews();
    const double w = width();
    const double h = height();
    if (!deviceUpdateImage_) {
        deviceUpdateImage_ = new UIImageView(this);
        deviceUpdateImage_->setObjectName(QStringLiteral("deviceUpdateImage"));
        deviceUpdateImage_->hide();
    }
    deviceUpdateImage_->raise();
    dotFrame_ = QRectF(0.65 * w, 8, 8, 8);
    deviceUpdateImage_->setGeometry(dotFrame_.toRect());
    // For an 80 x 50 button the side is 22.5, the picture starts at (28.75, 10) and the title at
    // 33.5.
    const double side = 0.45 * h;
    const QRectF image((w - side) / 2, 10, side, side);
    setImageFrame(image);
    const double titleTop = image.bottom() + 1;
    setTitleFrame(QRectF(0, titleTop, w, h + 1 - titleTop));
}
