// Colour pictures; see ImageCategories.h.
#include "app/widgets/ImageCategories.h"

#include <QPainter>

namespace ImageCategories {

QImage imageWithColor(const QColor &color)
{
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

QImage maskImage(const QImage &image, const QColor &color)
{
    if (image.isNull())
        return {};
    // Pixels against pixels: both at ratio 1 while painting.
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(color);
    QImage source = image;
    source.setDevicePixelRatio(1.0);
    // Keep the fill only where the receiver covers: its alpha is the clip.
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, source);
    painter.end();
    out.setDevicePixelRatio(image.devicePixelRatio());
    return out;
}

} // namespace ImageCategories
