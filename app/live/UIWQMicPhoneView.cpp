#include "app/live/UIWQMicPhoneView.h"

#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

#include <algorithm>

UIWQMicPhoneView::UIWQMicPhoneView(QWidget *parent)
    : QWidget(parent), imgFace_(new UIImageView(this)), lblTitle_(new UILabel(this))
{
    imgFace_->setContentMode(UIImageView::ContentMode::ScaleAspectFit);
    QFont font = systemFontOfSize(10);
    font.setBold(true);
    lblTitle_->setFont(font);
    lblTitle_->setAdjustsFontSizeToFitWidth(true);
    lblTitle_->setTextAlignment(Qt::AlignCenter);
    lblTitle_->setTextColor(QColor(170, 170, 170));
    // The screen sees the touches through its recogniser; the parts take none.
    imgFace_->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblTitle_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void UIWQMicPhoneView::setImage(const QImage &image)
{
    imgFace_->setImage(image);
}

void UIWQMicPhoneView::setText(const QString &text)
{
    lblTitle_->setText(text);
}

void UIWQMicPhoneView::setTitleColor(const QColor &color)
{
    lblTitle_->setTextColor(color);
}

void UIWQMicPhoneView::resizeEvent(QResizeEvent *)
{
    const double w = width(), h = height();
    const double titleH = 0.15 * h;
    lblTitle_->setGeometry(QRectF(0, h - titleH, w, titleH).toRect());
    const double side = std::min(w, 0.85 * h);
    const double above = h - titleH;
    imgFace_->setGeometry(QRectF((w - side) / 2, (above - side) / 2, side, side).toRect());
}
