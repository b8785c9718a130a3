// The blinking frame around the device row; see GuideToSelect.h.
#include "app/widgets/GuideToSelect.h"

#include "app/widgets/ViewFactory.h"

#include <QPainter>
#include <QPen>

GuideToSelect::GuideToSelect(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    blink_.setInterval(500);
    connect(&blink_, &QTimer::timeout, this, [this] {
        highlighted_ = !highlighted_;
        update();
    });
}

void GuideToSelect::surround(const QRect &row)
{
    // A row at (10, 20) of 300 x 40 gives a frame at (7, 17) of 306 x 46.
    setGeometry(row.adjusted(-kOutset, -kOutset, kOutset, kOutset));
}

void GuideToSelect::setHintText(const QString &text)
{
    setToolTip(text);
    setAccessibleName(text);
}

void GuideToSelect::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = 3;
    painter.setPen(QPen(highlighted_ ? ViewFactory::accentColor() : ViewFactory::lightGrayColor(), width));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the path is moved in by half its width, 1.5. The stroke
    // then fills the outer 3 pixels, which is exactly kOutset, and stays off the row.
    painter.drawRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 5, 5);
}

void GuideToSelect::showEvent(QShowEvent *)
{
    // Each showing starts with the accent half, and the timer runs only while the frame is
    // visible.
    highlighted_ = true;
    blink_.start();
}

void GuideToSelect::hideEvent(QHideEvent *)
{
    blink_.stop();
}
