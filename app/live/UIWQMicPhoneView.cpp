/*
 * Takes the frames of the picture and the title from UIWQMiniImageButton::frameFor() and applies
 * them on each resize. setTitleLines() runs the same layout by hand, since a new line count leaves
 * the widget's size alone and Qt would send no resize event.
 */
#include "app/live/UIWQMicPhoneView.h"

#include "app/widgets/StyledButtons.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

#include <algorithm>
#include <cmath>

UIWQMicPhoneView::UIWQMicPhoneView(QWidget *parent)
    : QWidget(parent), imgFace_(new UIImageView(this)), lblTitle_(new UILabel(this))
{
    imgFace_->setContentMode(UIImageView::ContentMode::ScaleAspectFit);
    lblTitle_->setFont(systemFontOfSize(UIWQMiniImageButton::kTitlePixelSize));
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

void UIWQMicPhoneView::setTitleLines(int lines)
{
    // A negative count becomes 0.
    titleLines_ = std::max(0, lines);
    // The handler ignores its argument, so null will do.
    resizeEvent(nullptr);
}

void UIWQMicPhoneView::resizeEvent(QResizeEvent *)
{
    // Rounded up, so that a fractional line height does not cut the last line.
    const ButtonFrames f = UIWQMiniImageButton::frameFor(
        QSizeF(size()), std::ceil(UIWQMiniImageButton::linesHeight(lblTitle_->font(), titleLines_)));
    imgFace_->setGeometry(f.image.toRect());
    lblTitle_->setGeometry(f.title.toRect());
}
