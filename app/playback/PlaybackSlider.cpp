#include "app/playback/PlaybackSlider.h"

#include <QEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

PlaybackSlider::PlaybackSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    setObjectName(QStringLiteral("playSlider"));
    setRange(0, 100);
    setValue(0);
    setTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

int PlaybackSlider::valueAt(const QPointF &point) const
{
    // The thumb's centre travels between half a thumb from either end.
    constexpr double kThumb = 16;
    const double span = std::max(1.0, double(width()) - kThumb);
    const double at = (point.x() - kThumb / 2) / span;
    return std::clamp(int(std::lround(at * 100)), 0, 100);
}

void PlaybackSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    tracking_ = true;
    setSliderDown(true);
    emit touchDown();
    setValue(valueAt(event->position()));
    event->accept();
}

void PlaybackSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!tracking_)
        return;
    setValue(valueAt(event->position()));
    event->accept();
}

void PlaybackSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (!tracking_ || event->button() != Qt::LeftButton)
        return;
    tracking_ = false;
    setSliderDown(false);
    // Away from the track the thumb stays where the finger left it.
    if (rect().contains(event->position().toPoint())) {
        setValue(valueAt(event->position()));
        emit touchUpInside();
    } else {
        emit touchUpOutside();
    }
    event->accept();
}

void PlaybackSlider::changeEvent(QEvent *event)
{
    // A touch in progress when the slider is switched off is taken away.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && tracking_) {
        tracking_ = false;
        setSliderDown(false);
        emit touchCancel();
    }
    QSlider::changeEvent(event);
}
