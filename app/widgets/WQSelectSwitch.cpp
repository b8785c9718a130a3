// Two-state switch with a text per state; see WQSelectSwitch.h.
#include "app/widgets/WQSelectSwitch.h"

#include "app/widgets/UILabel.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTouchEvent>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

const QColor kAccent(0, 129, 226);

QColor disabledSideColor()
{
    return QColor::fromRgbF(0.75f, 0.75f, 0.75f);
}

} // namespace

WQSelectSwitch::WQSelectSwitch(QWidget *parent)
    : QWidget(parent)
    , textFont_(systemFontOfSize(16))
{
    // The size rule holds for every resize through Qt's own limits.
    setMinimumSize(int(kMinWidth), int(kMinHeight));
    setMaximumHeight(int(kMaxHeight));
    setAttribute(Qt::WA_AcceptTouchEvents);
    setFocusPolicy(Qt::NoFocus);
    onContentColor_ = onTintColor_;
    offContentColor_ = tintColor_;
    knobColor_ = thumbTintColor_;
    labelColor_ = textColor_;
    labelFont_ = textFont_;
    resize(int(kMinWidth), int(kMinHeight));
    layoutSubviews();
}

WQSelectSwitch::~WQSelectSwitch() = default;

QRectF WQSelectSwitch::roundRect(const QRectF &rect)
{
    return QRectF(rect.x(), rect.y(), std::max(rect.width(), kMinWidth),
        std::clamp(rect.height(), kMinHeight, kMaxHeight));
}

void WQSelectSwitch::setFrame(const QRectF &frame)
{
    const QRectF r = roundRect(frame);
    setGeometry(int(std::lround(r.x())), int(std::lround(r.y())), int(std::lround(r.width())),
        int(std::lround(r.height())));
}

QSize WQSelectSwitch::sizeHint() const
{
    return QSize(int(kMinWidth), int(kMinHeight));
}

double WQSelectSwitch::margin() const
{
    return (height() - kKnobSize) / 2;
}

QRectF WQSelectSwitch::knobRestFrame(bool on) const
{
    const double m = margin();
    const double x = on ? width() - m - kKnobSize : m;
    return QRectF(x, m, kKnobSize, kKnobSize);
}

void WQSelectSwitch::placeSides()
{
    const double w = width();
    const double h = height();
    onContentFrame_ = QRectF(on_ ? 0 : -w, 0, w, h);
    offContentFrame_ = QRectF(on_ ? w : 0, 0, w, h);
    update();
}

void WQSelectSwitch::layoutSubviews()
{
    stopKnobAnimation();
    const double h = height();
    const double m = margin();
    const double r = h / 2;
    placeSides();
    knobFrame_ = knobRestFrame(on_);
    // Inset where the rounded end is as tall as the 20-point label; the
    // square root in single precision, as the track's geometry is.
    const float rf = float(r);
    const double d = m + r - double(std::sqrt(std::max(0.0f, rf * rf - 100.0f)));
    const double labelWidth = onContentFrame_.width() - d - kKnobSize - 2 * m;
    onLabelFrame_ = QRectF(d, r - 10, labelWidth, 20);
    offLabelFrame_ = QRectF(2 * m + kKnobSize, r - 10, labelWidth, 20);
    update();
}

void WQSelectSwitch::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void WQSelectSwitch::stopKnobAnimation()
{
    if (!knobAnimation_)
        return;
    QVariantAnimation *animation = knobAnimation_;
    knobAnimation_ = nullptr;
    animation->disconnect(this);
    animation->stop();
    animation->deleteLater();
}

void WQSelectSwitch::animateKnob(const QRectF &to, std::function<void()> done)
{
    stopKnobAnimation();
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(kAnimationMs);
    // The toolkit's default curve.
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(knobFrame_);
    animation->setEndValue(to);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        knobFrame_ = value.toRectF();
        update();
    });
    connect(animation, &QAbstractAnimation::finished, this, [this, animation, done = std::move(done)] {
        if (knobAnimation_ != animation)
            return;
        knobAnimation_ = nullptr;
        animation->deleteLater();
        if (done)
            done();
    });
    knobAnimation_ = animation;
    animation->start();
}

void WQSelectSwitch::changeState(bool on, bool animated, bool sendEvent)
{
    if (on == on_)
        return;
    on_ = on;
    if (animated) {
        animateKnob(knobRestFrame(on_), [this] { placeSides(); });
    } else {
        stopKnobAnimation();
        placeSides();
        knobFrame_ = knobRestFrame(on_);
        update();
    }
    if (sendEvent)
        emit valueChanged(on_);
}

void WQSelectSwitch::setOn(bool on, bool animated)
{
    changeState(on, animated, true);
}

void WQSelectSwitch::setOnWithNoAction(bool on, bool animated)
{
    changeState(on, animated, false);
}

void WQSelectSwitch::setOn(bool on)
{
    setOn(on, false);
    if (onChangeBlock_)
        onChangeBlock_();
}

void WQSelectSwitch::setOnTintColor(const QColor &color)
{
    if (color == onTintColor_)
        return;
    onTintColor_ = color;
    onContentColor_ = color;
    update();
}

void WQSelectSwitch::setTintColor(const QColor &color)
{
    if (color == tintColor_)
        return;
    tintColor_ = color;
    offContentColor_ = color;
    update();
}

void WQSelectSwitch::setThumbTintColor(const QColor &color)
{
    if (color == thumbTintColor_)
        return;
    thumbTintColor_ = color;
    knobColor_ = color;
    update();
}

void WQSelectSwitch::setOnText(const QString &text)
{
    if (text == onText_)
        return;
    onText_ = text;
    update();
}

void WQSelectSwitch::setOffText(const QString &text)
{
    if (text == offText_)
        return;
    offText_ = text;
    update();
}

void WQSelectSwitch::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::EnabledChange)
        return;
    // Enabling brings back the accent colour, not a custom tint.
    const QColor side = isEnabled() ? kAccent : disabledSideColor();
    onContentColor_ = side;
    offContentColor_ = side;
    if (!isEnabled())
        pointerCancelled();
    update();
}

void WQSelectSwitch::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    pointerCancelled();
}

// --- gestures ---------------------------------------------------------------

void WQSelectSwitch::pointerPressed(QPointF pos)
{
    pressed_ = true;
    dragging_ = false;
    pressPos_ = pos;
}

void WQSelectSwitch::pointerMoved(QPointF pos)
{
    if (!pressed_ || dragging_)
        return;
    const QPointF d = pos - pressPos_;
    if (std::hypot(d.x(), d.y()) > kDragThreshold) {
        dragging_ = true;
        handleDragBegan();
    }
}

void WQSelectSwitch::pointerReleased()
{
    if (!pressed_)
        return;
    const bool wasDragging = dragging_;
    pressed_ = false;
    dragging_ = false;
    if (wasDragging)
        handleDragEnded();
    else
        handleTap();
}

void WQSelectSwitch::pointerCancelled()
{
    if (!pressed_)
        return;
    const bool wasDragging = dragging_;
    pressed_ = false;
    dragging_ = false;
    if (wasDragging)
        handleDragCancelled();
}

void WQSelectSwitch::handleTap()
{
    setOn(!on_, false);
    if (onChangeBlock_)
        onChangeBlock_();
}

void WQSelectSwitch::handleDragBegan()
{
    const double m = margin();
    const QRectF stretched = on_ ? QRectF(width() - m - kStretchedKnobWidth, m, kStretchedKnobWidth, kKnobSize)
                                 : QRectF(m, m, kStretchedKnobWidth, kKnobSize);
    animateKnob(stretched, {});
}

void WQSelectSwitch::handleDragEnded()
{
    // Every completed drag flips the switch, whatever its length.
    setOn(!on_, true);
    if (onChangeBlock_)
        onChangeBlock_();
}

void WQSelectSwitch::handleDragCancelled()
{
    animateKnob(knobRestFrame(on_), {});
}

void WQSelectSwitch::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pointerPressed(event->position());
    event->accept();
}

void WQSelectSwitch::mouseMoveEvent(QMouseEvent *event)
{
    pointerMoved(event->position());
    event->accept();
}

void WQSelectSwitch::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pointerReleased();
    event->accept();
}

bool WQSelectSwitch::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto *touch = static_cast<QTouchEvent *>(event);
        if (touch->points().isEmpty())
            return true;
        const QPointF pos = touch->points().first().position();
        if (event->type() == QEvent::TouchBegin)
            pointerPressed(pos);
        else if (event->type() == QEvent::TouchUpdate)
            pointerMoved(pos);
        else
            pointerReleased();
        event->accept();
        return true;
    }
    case QEvent::TouchCancel:
        pointerCancelled();
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

// --- drawing ----------------------------------------------------------------

void WQSelectSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF track = containerFrame();
    const double r = track.height() / 2;
    QPainterPath clip;
    clip.addRoundedRect(track, r, r);
    painter.setClipPath(clip);

    const auto drawSide = [&](const QRectF &side, const QColor &color, const QRectF &label, const QString &text) {
        painter.fillRect(side, color);
        if (text.isEmpty())
            return;
        const QRectF labelRect = label.translated(side.topLeft());
        const QFontMetricsF metrics(labelFont_);
        painter.setFont(labelFont_);
        painter.setPen(labelColor_);
        painter.drawText(labelRect, Qt::AlignCenter, metrics.elidedText(text, Qt::ElideRight, labelRect.width()));
    };
    drawSide(onContentFrame_, onContentColor_, onLabelFrame_, onText_);
    drawSide(offContentFrame_, offContentColor_, offLabelFrame_, offText_);

    painter.setPen(Qt::NoPen);
    painter.setBrush(knobColor_);
    const double knobRadius = kKnobSize / 2;
    painter.drawRoundedRect(knobFrame_, knobRadius, knobRadius);
}
