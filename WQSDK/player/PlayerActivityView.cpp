// The player's loading indicator; main thread only.
#include "WQSDK/player/PlayerActivityView.h"

#include <QPainter>
#include <QTimerEvent>

namespace {
constexpr int kSpokes = 12;
// Twelve steps of 83 ms make 996 ms for a full turn.
constexpr int kStepMillis = 83; // one turn a second
} // namespace

PlayerActivityView::PlayerActivityView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(kLargeSide, kLargeSide);
}

void PlayerActivityView::startAnimating()
{
    // A repeated start leaves the running timer alone; starting it again would restart the current
    // interval and delay the next step.
    if (!timer_.isActive())
        timer_.start(kStepMillis, this);
}

void PlayerActivityView::stopAnimating()
{
    // step_ keeps its value, so the next start goes on from the same spoke.
    timer_.stop();
}

void PlayerActivityView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != timer_.timerId())
        return QWidget::timerEvent(event);
    step_ = (step_ + 1) % kSpokes;
    update();
}

void PlayerActivityView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QPen pen(Qt::white, side / 10.0, Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at step_ is opaque; the ones behind it fade out.
        const int behind = (step_ - i + kSpokes) % kSpokes;
        QColor c(Qt::white);
        // Opacity falls evenly from 1.0 at the leading spoke to 0.25 eleven behind it. With step_
        // 2, spoke 5 is (2 - 5 + 12) % 12 = 9 behind and gets about 0.39.
        c.setAlphaF(1.0 - 0.75 * behind / (kSpokes - 1));
        pen.setColor(c);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * i / kSpokes);
        // The round cap adds half the pen's width, so a spoke reaches 0.47 of the side from the
        // centre and stays inside the widget.
        painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.42));
        painter.restore();
    }
}
