// Busy wheel; see ActivityIndicatorView.h.
#include "app/widgets/ActivityIndicatorView.h"

#include <QPainter>

#include <algorithm>

namespace {

// Paints a wheel of spokes whose brightness depends on a phase that a timer advances while the
// wheel runs. Starting and stopping switch the animating flag, the timer and, if so set, the
// visibility together. Painting only reads that state.
constexpr int kSpokes = 12;
// Integer division gives 83 ms, so a full turn takes 996 ms.
constexpr int kTickMs = 1000 / kSpokes; // one turn a second

} // namespace

ActivityIndicatorView::ActivityIndicatorView(Style style, QWidget *parent)
    : QWidget(parent)
    , style_(style)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeForStyle(style));
    tick_.setInterval(kTickMs);
    connect(&tick_, &QTimer::timeout, this, [this] {
        phase_ = (phase_ + 1) % kSpokes;
        update();
    });
    if (hidesWhenStopped_)
        hide();
}

QSize ActivityIndicatorView::sizeForStyle(Style style)
{
    return style == Style::WhiteLarge ? QSize(37, 37) : QSize(20, 20);
}

QColor ActivityIndicatorView::color() const
{
    return style_ == Style::Gray ? QColor(128, 128, 128) : QColor(Qt::white);
}

void ActivityIndicatorView::startAnimating()
{
    if (animating_)
        return;
    animating_ = true;
    tick_.start();
    show();
    update();
}

void ActivityIndicatorView::stopAnimating()
{
    if (!animating_)
        return;
    animating_ = false;
    tick_.stop();
    if (hidesWhenStopped_)
        hide();
    update();
}

// While the wheel turns the choice is only stored, and stopAnimating() applies it.
void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    hidesWhenStopped_ = hides;
    if (!animating_)
        setVisible(!hides);
}

void ActivityIndicatorView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const double outer = side / 2;
    const double inner = outer * 0.45;
    const double thickness = std::max(1.5, side / 12);
    painter.translate(width() / 2.0, height() / 2.0);
    const QColor base = color();
    for (int i = 0; i < kSpokes; ++i) {
        // The brightest spoke is the phase; the ones behind it fade out.
        const int behind = (phase_ - i + kSpokes) % kSpokes;
        QColor c = base;
        // With phase 2, spoke 2 gets 1.0 and spoke 1 gets 11/12; spoke 3 is 11 behind, so its 1/12
        // is raised to 0.25. A stopped wheel shows one even 0.5.
        c.setAlphaF(animating_ ? std::max(0.25, 1.0 - behind / double(kSpokes)) : 0.5);
        painter.setPen(QPen(c, thickness, Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.rotate(360.0 * i / kSpokes);
        // Ending half a thickness short leaves room for the round cap inside the widget's edge.
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer + thickness / 2));
        painter.restore();
    }
}
