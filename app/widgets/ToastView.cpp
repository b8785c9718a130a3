// Short notice box; see ToastView.h.
#include "app/widgets/ToastView.h"

#include "app/widgets/ModalGate.h"
#include "app/widgets/UILabel.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFontSize = 15; // points
constexpr double kPadding = 10; // points around the text
constexpr double kEdgeGap = 64; // points from the window's top or bottom edge
constexpr double kSideGap = 30; // points kept free at each side

} // namespace

ToastView *ToastView::showToast(QWidget *window, const QString &text, int position, int durationMs)
{
    if (!window)
        window = QApplication::activeWindow();
    if (!window)
        return nullptr;
    return new ToastView(window, text, position, durationMs);
}

ToastView::ToastView(QWidget *window, const QString &text, int position, int durationMs)
    : QWidget(window)
    , text_(text)
    , position_(position)
    , durationMs_(durationMs)
{
    setAttribute(Qt::WA_AcceptTouchEvents);
    setProperty("wqPlacedOnSurface", true);
    place();
    show();
    raise();
    QTimer::singleShot(std::max(0, durationMs), this, &ToastView::dismiss);
}

void ToastView::place()
{
    const QWidget *window = parentWidget();
    const QVariant surface = window->property("wqPhoneSurface");
    const QRect area = surface.isValid() ? surface.toRect() : window->rect();
    const QFont font = systemFontOfSize(kFontSize);
    const QFontMetricsF metrics(font);
    const double maxText = std::max(40.0, area.width() - 2 * kSideGap - 2 * kPadding);
    const QRectF textRect = metrics.boundingRect(QRectF(0, 0, maxText, 10000),
        Qt::AlignCenter | Qt::TextWordWrap, text_);
    const double w = std::ceil(textRect.width()) + 2 * kPadding;
    const double h = std::ceil(textRect.height()) + 2 * kPadding;
    // A notice that comes while an alert card is up in the window would lie
    // over the card's middle, its question or its buttons: it shows at the
    // bottom instead, where both can be read.
    int position = position_;
    const QWidget *card = ModalGate::current();
    if (position == Center && card && card->window() == window)
        position = Bottom;
    double y = (area.height() - h) / 2;
    if (position == Top)
        y = kEdgeGap;
    else if (position == Bottom)
        y = area.height() - kEdgeGap - h;
    setGeometry(area.x() + int(std::lround((area.width() - w) / 2)), area.y() + int(std::lround(y)), int(w),
        int(h));
}

void ToastView::dismiss()
{
    if (gone_)
        return;
    gone_ = true;
    hide();
    emit dismissed();
    deleteLater();
}

void ToastView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(box, QColor(0, 0, 0, 191));
    painter.setFont(systemFontOfSize(kFontSize));
    painter.setPen(Qt::white);
    painter.drawText(QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding),
        Qt::AlignCenter | Qt::TextWordWrap, text_);
}

void ToastView::mousePressEvent(QMouseEvent *)
{
    dismiss();
}

bool ToastView::event(QEvent *event)
{
    if (event->type() == QEvent::TouchBegin) {
        event->accept();
        dismiss();
        return true;
    }
    return QWidget::event(event);
}
