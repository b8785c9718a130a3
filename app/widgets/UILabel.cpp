// One-line label with shrink-to-fit; see UILabel.h.
#include "app/widgets/UILabel.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

QFont systemFontOfSize(double size)
{
    QFont font;
    font.setPixelSize(std::max(1, int(std::lround(size))));
    return font;
}

UILabel::UILabel(QWidget *parent)
    : QWidget(parent)
    , font_(systemFontOfSize(17))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void UILabel::setText(const QString &text)
{
    if (text == text_)
        return;
    text_ = text;
    update();
}

void UILabel::setFont(const QFont &font)
{
    font_ = font;
    update();
}

void UILabel::setTextColor(const QColor &color)
{
    if (color == color_)
        return;
    color_ = color;
    update();
}

void UILabel::setTextAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    if (!(alignment_ & Qt::AlignVertical_Mask))
        alignment_ |= Qt::AlignVCenter;
    update();
}

void UILabel::setAdjustsFontSizeToFitWidth(bool on)
{
    adjusts_ = on;
    update();
}

void UILabel::setMinimumScaleFactor(double factor)
{
    minimumScale_ = std::clamp(factor, 0.0, 1.0);
    update();
}

QFont UILabel::effectiveFont() const
{
    if (!adjusts_ || text_.isEmpty() || width() <= 0)
        return font_;
    const double full = font_.pixelSize() > 0 ? font_.pixelSize() : QFontMetricsF(font_).height();
    const double textWidth = QFontMetricsF(font_).horizontalAdvance(text_);
    // A shrinking text keeps a little air at its sides: titles of buttons
    // side by side ("安装方式" beside "视图模式") must not read as one.
    const double room = std::max(1.0, width() - 2.0 * kSideAir);
    if (textWidth <= room)
        return font_;
    // However small the scale factor, text stays readable: below the floor
    // it elides instead of shrinking further.
    const double smallest
        = std::max({ 1.0, full * minimumScale_, std::min(full, double(kReadablePixelSize)) });
    double size = std::max(smallest, std::floor(full * room / textWidth));
    QFont font = font_;
    // Advances do not scale exactly with the size; step down until it fits.
    for (;;) {
        font.setPixelSize(int(size));
        if (size <= smallest || QFontMetricsF(font).horizontalAdvance(text_) <= room)
            break;
        size -= 1;
    }
    return font;
}

QSize UILabel::sizeHint() const
{
    const QFontMetricsF metrics(font_);
    // A label that shrinks its text to fit keeps air at its sides, so its
    // text whole at full size needs that air too (a button lays its title
    // out at this size: without it the title would shrink for no reason).
    const double air = adjusts_ && !text_.isEmpty() ? 2.0 * kSideAir : 0.0;
    return QSize(int(std::ceil(metrics.horizontalAdvance(text_) + air)), int(std::ceil(metrics.height())));
}

void UILabel::paintEvent(QPaintEvent *)
{
    if (text_.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = effectiveFont();
    painter.setFont(font);
    painter.setPen(color_);
    const QString shown = QFontMetricsF(font).elidedText(text_, Qt::ElideRight, width());
    painter.drawText(rect(), int(alignment_) | Qt::TextSingleLine, shown);
}
