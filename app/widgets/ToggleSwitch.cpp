// On/off switch; see ToggleSwitch.h.
#include "app/widgets/ToggleSwitch.h"

#include <QPainter>

#include <cmath>

ToggleSwitch::ToggleSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    // Besides the scale this fixes the widget's size, which would otherwise be left to layouts.
    setScale(1.0);
}

void ToggleSwitch::setOnTintColor(const QColor &color)
{
    onTint_ = color;
    update();
}

void ToggleSwitch::setScale(double scale)
{
    // Zero, negative and NaN scales fall back to 1, so the size stays positive.
    scale_ = scale > 0 ? scale : 1.0;
    setFixedSize(sizeHint());
}

QSize ToggleSwitch::sizeHint() const
{
    // At scale 0.6 the exact 30.6 x 18.6 points become 31 x 19.
    const QSizeF s = scaledSize();
    return QSize(int(std::lround(s.width())), int(std::lround(s.height())));
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-wide outline inside the widget.
    const QRectF track(0.5, 0.5, width() - 1.0, height() - 1.0);
    const double radius = track.height() / 2;
    QColor fill = isChecked() ? onTint_ : QColor(233, 233, 234);
    if (!isEnabled())
        fill.setAlphaF(0.5f);
    painter.setPen(QPen(QColor(0, 0, 0, 30), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const double inset = 2 * scale_;
    const double knob = track.height() - 2 * inset;
    // At 51 x 31 and scale 1 the knob is 26 wide, its left edge at 2.5 when off and 22.5 when on.
    const double x = isChecked() ? track.right() - inset - knob : track.left() + inset;
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + inset, knob, knob));
}
