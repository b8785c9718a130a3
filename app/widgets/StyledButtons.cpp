// Layouts of the styled buttons; see StyledButtons.h.
#include "app/widgets/StyledButtons.h"

#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

// --- UIWQImageButton ------------------------------------------------------

UIWQImageButton::UIWQImageButton(QWidget *parent)
    : UIButton(parent)
{
    // A check box's text reads from its box.
    titleLabel()->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titleLabel()->setAdjustsFontSizeToFitWidth(true);
    layoutIfNeeded();
}

// The square's side is the smaller of 0.8 of the height and 0.35 of the width, so a narrow button
// keeps room for its text. For 100 x 40 the limits are 32 and 35: the image is (0, 4, 32, 32) and
// the title (34, 0, 66, 40), 2 points clear of it. For 60 x 40 the width decides and the side is
// 21.
ButtonFrames UIWQImageButton::frameFor(QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    const double s = std::min(0.8 * h, 0.35 * w);
    return { QRectF(0, (h - s) / 2, s, s), QRectF(s + 2, 0, w - s - 2, h) };
}

void UIWQImageButton::layoutSubviews()
{
    // The ordinary layout goes first so that the frames set after it have the last word.
    UIButton::layoutSubviews();
    const ButtonFrames f = frameFor(size());
    setImageFrame(f.image);
    setTitleFrame(f.title);
}

// --- UIWQMiniImageButton --------------------------------------------------

UIWQMiniImageButton::UIWQMiniImageButton(QWidget *parent)
    : UIButton(parent)
{
    titleLabel()->setFont(systemFontOfSize(kTitlePixelSize));
    titleLabel()->setTextAlignment(Qt::AlignCenter);
    titleLabel()->setAdjustsFontSizeToFitWidth(true);
    layoutIfNeeded();
}

ButtonFrames UIWQMiniImageButton::frameFor(QSizeF size, double titleHeight)
{
    const double w = size.width();
    const double h = size.height();
    // At 60 x 50 with no titleHeight the side is 35 and the title gets 15; with titleHeight 20 the
    // side drops to 30. A titleHeight above the button's height would make the side negative, so
    // it stops at 0 and the title takes the whole button.
    const double s = std::max(0.0, std::min(0.7 * h, h - titleHeight));
    return { QRectF((w - s) / 2, 0, s, s), QRectF(0, s, w, h - s) };
}

void UIWQMiniImageButton::setTitleLines(int lines)
{
    // A negative count becomes 0, for which linesHeight() reserves nothing.
    titleLines_ = std::max(0, lines);
    layoutIfNeeded();
}

double UIWQMiniImageButton::linesHeight(const QFont &font, int lines)
{
    if (lines <= 0)
        return 0;
    const QFontMetricsF metrics(font);
    // The first line takes the font's height, each further one the line spacing, so no leading is
    // counted below the last line. With a height of 15 and a spacing of 16, two lines need 31.
    return metrics.height() + (lines - 1) * metrics.lineSpacing();
}

double UIWQMiniImageButton::titleLinesHeight(int lines) const
{
    // Measured from the label's present font, so a font set later counts from the next layout pass
    // on.
    return linesHeight(titleLabel()->font(), lines);
}

void UIWQMiniImageButton::layoutSubviews()
{
    UIButton::layoutSubviews();
    // Whole pixels up: the label sits at the rounded frame.
    const ButtonFrames f = frameFor(size(), std::ceil(titleLinesHeight(titleLines_)));
    setImageFrame(f.image);
    setTitleFrame(f.title);
}

// --- UIWQGoButton ---------------------------------------------------------

UIWQGoButton::UIWQGoButton(QWidget *parent)
    : UIButton(parent)
{
    titleLabel()->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titleLabel()->setAdjustsFontSizeToFitWidth(true);
    layoutIfNeeded();
}

// The image keeps the same margin, a tenth of the height, above, below and to its right. For 100 x
// 40 that is 4: the image is (64, 4, 32, 32) and the title ends at 64, where the image begins.
ButtonFrames UIWQGoButton::frameFor(QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    const double s = 0.8 * h;
    const double m = (h - s) / 2;
    return { QRectF(w - s - m, m, s, s), QRectF(0, 0, w - s - m, h) };
}

void UIWQGoButton::layoutSubviews()
{
    UIButton::layoutSubviews();
    const ButtonFrames f = frameFor(size());
    setImageFrame(f.image);
    setTitleFrame(f.title);
}

// --- UIWQAlarmButtun ------------------------------------------------------

UIWQAlarmButtun::UIWQAlarmButtun(QWidget *parent)
    : UIButton(parent)
{
    titleLabel()->setTextAlignment(Qt::AlignCenter);
    titleLabel()->setAdjustsFontSizeToFitWidth(true);
    layoutIfNeeded();
}

ButtonFrames UIWQAlarmButtun::frameFor(QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    // Both parts grow with the button only up to a cap: the image to 40 points, reached at a
    // height of about 57, the title to 20, reached at about 67.
    const double imageLimit = std::min(0.7 * h, 40.0);
    const double titleHeight = std::min(0.3 * h, 20.0);
    // The spare height is shared as one gap above the image, half a gap between the two and one
    // gap below the title, hence 2.5. At a height of 100 the spare 40 gives a gap of 16: image
    // from 16 to 56, title from 64 to 84. Until the image reaches its cap the two parts fill the
    // height and the gap is 0.
    const double gap = (h - titleHeight - imageLimit) / 2.5;
    const QRectF title(0, h - titleHeight - gap, w, titleHeight);
    // A button narrower than the limit shrinks the square. It stays half a gap above the title, so
    // the freed height goes above the image.
    const double s = std::min(w, imageLimit);
    return { QRectF((w - s) / 2, title.y() - s - gap / 2, s, s), title };
}

void UIWQAlarmButtun::layoutSubviews()
{
    UIButton::layoutSubviews();
    const ButtonFrames f = frameFor(size());
    setImageFrame(f.image);
    setTitleFrame(f.title);
}

// --- UIWQStyleButton ------------------------------------------------------

UIWQStyleButton::UIWQStyleButton(QWidget *parent)
    : UIButton(parent)
{
    layoutIfNeeded();
}

void UIWQStyleButton::layoutSubviews()
{
    UIButton::layoutSubviews();
    // Image and title stay where the ordinary layout put them; only the corner radius is set, anew
    // with each pass.
    setCornerRadius(2);
}

// --- UIWQDemoButton -------------------------------------------------------

UIWQDemoButton::UIWQDemoButton(QWidget *parent)
    : UIButton(parent)
{
    titleLabel()->setFont(systemFontOfSize(16));
    titleLabel()->setTextAlignment(Qt::AlignCenter);
    titleLabel()->setAdjustsFontSizeToFitWidth(true);
    // The image frame is the whole button, so the picture is stretched to the button's
    // proportions.
    imageView()->setContentMode(UIImageView::ContentMode::ScaleToFill);
    layoutIfNeeded();
}

ButtonFrames UIWQDemoButton::frameFor(QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    return { QRectF(0, 0, w, h), QRectF(0.2 * w, 0.05 * h, 0.8 * w, 0.9 * h) };
}

void UIWQDemoButton::layoutSubviews()
{
    UIButton::layoutSubviews();
    const ButtonFrames f = frameFor(size());
    setImageFrame(f.image);
    setTitleFrame(f.title);
}

// --- UIWQDropDownManuButton -----------------------------------------------

UIWQDropDownManuButton::UIWQDropDownManuButton(QWidget *parent)
    : UIButton(parent)
{
    titleLabel()->hide();
    layoutIfNeeded();
}

ButtonFrames UIWQDropDownManuButton::frameFor(QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    // The side is 0.9 of the height unless that is wider than the button, then 0.9 of the width.
    // For 40 x 40 it is 36; for 30 x 40, where 36 would not fit, it is 27.
    const double s = 0.9 * h > w ? 0.9 * w : 0.9 * h;
    return { QRectF((w - s) / 2, (h - s) / 2, s, s), QRectF() };
}

void UIWQDropDownManuButton::layoutSubviews()
{
    UIButton::layoutSubviews();
    const ButtonFrames f = frameFor(size());
    setImageFrame(f.image);
    // Hidden again after the ordinary layout, so the title stays away whatever that pass did with
    // the label.
    titleLabel()->hide();
}
