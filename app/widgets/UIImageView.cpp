// Picture view; see UIImageView.h.
#include "app/widgets/UIImageView.h"

#include <QPainter>

#include <algorithm>

UIImageView::UIImageView(QWidget *parent)
    : QWidget(parent)
{
    // Mouse events pass through to the widget beneath, so a button still gets clicks on its
    // picture.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Copies of one QImage share a cache key, while equal pixels loaded separately do not and so
// repaint.
void UIImageView::setImage(const QImage &image)
{
    // The same picture again (a list refreshing its rows) draws nothing anew.
    if (image.cacheKey() == image_.cacheKey())
        return;
    image_ = image;
    update();
}

void UIImageView::setContentMode(ContentMode mode)
{
    mode_ = mode;
    update();
}

QRectF UIImageView::imageRect() const
{
    if (image_.isNull())
        return {};
    // Pixels divided by the device pixel ratio: 200 x 100 at ratio 2 counts as 100 x 50.
    const QSizeF natural = image_.deviceIndependentSize();
    const QRectF bounds(QPointF(0, 0), QSizeF(size()));
    switch (mode_) {
    case ContentMode::ScaleToFill:
        return bounds;
    case ContentMode::ScaleAspectFit: {
        // Small pictures are enlarged too. A 200 x 100 picture in a 100 x 100 view becomes 100 x
        // 50, placed 25 down.
        const QSizeF fitted = natural.scaled(bounds.size(), Qt::KeepAspectRatio);
        return QRectF(
            QPointF((bounds.width() - fitted.width()) / 2, (bounds.height() - fitted.height()) / 2), fitted);
    }
    case ContentMode::Center:
        // A picture larger than the view gets negative offsets, so its edges are cut evenly.
        return QRectF(
            QPointF((bounds.width() - natural.width()) / 2, (bounds.height() - natural.height()) / 2),
            natural);
    }
    return bounds;
}

void UIImageView::paintEvent(QPaintEvent *)
{
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(imageRect(), image_);
}
