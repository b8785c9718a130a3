// Pop-up menu bubble: placement, growing and shrinking, drawing; see
// UIWQMenuView.h. The content layouts are in UIWQMenuView_Content.cpp.
#include "app/widgets/UIWQMenuView.h"

#include "app/widgets/UIWQMenu.h"
#include "app/widgets/UIWQMenuOverlay.h"
#include "platform/Log.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// Gives the whole-pixel widget geometry; frame_ keeps the fractions, so rounding errors do not add
// up over an animation.
QRect rounded(const QRectF &r)
{
    return QRect(int(std::lround(r.x())), int(std::lround(r.y())), int(std::lround(r.width())),
        int(std::lround(r.height())));
}

// Moves each of the four numbers in a straight line from a (t = 0) to b (t = 1): widths 1 and 201
// give 101 at t = 0.5.
QRectF lerp(const QRectF &a, const QRectF &b, double t)
{
    return QRectF(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t,
        a.width() + (b.width() - a.width()) * t, a.height() + (b.height() - a.height()) * t);
}

} // namespace

UIWQMenuView::UIWQMenuView()
    : QWidget(nullptr)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

UIWQMenuView::~UIWQMenuView() = default;

// Tries the sides of the anchor in a fixed order: below, above, right, left, and the host's centre
// without an arrow when none has room. Each test is strict, so a bubble that would exactly fill
// the space is refused. The anchor and the resulting frame are in host coordinates; contentFrame
// is relative to the bubble.
UIWQMenuView::Placement UIWQMenuView::placement(QSizeF content, QSizeF host, const QRectF &anchor)
{
    const double wc = content.width();
    const double hc = content.height();
    const double w = host.width();
    const double h = host.height();
    const double x = anchor.x();
    const double y = anchor.y();
    Placement p;
    p.contentFrame = QRectF(0, 0, wc, hc);

    const double xm = x + anchor.width() / 2;
    const double yb = y + anchor.height();
    // Kept from both edges; a bubble wider than the host keeps its left
    // edge (and its first entry) on screen.
    double px = std::min(xm - wc / 2, w - wc - kEdgeMargin);
    px = std::max(px, kEdgeMargin);

    if (hc + kArrowSize < h - yb) {
        p.arrowDirection = ArrowUp;
        // Measured from the bubble's left edge, so the arrow keeps pointing at the anchor when the
        // bubble was pushed sideways. In a host 320 wide, content 120 wide under an anchor centred
        // at x 300 would start at 240; the right edge limits it to 200 less the margin, and the
        // arrow position grows by the same amount.
        p.arrowPosition = xm - px - kArrowShift;
        // The arrow's strip lies above the content here, so the content moves down by it. With the
        // arrow below or at the right the content stays at the origin.
        p.contentFrame = QRectF(0, kArrowSize, wc, hc);
        p.frame = QRectF(px, yb, wc, hc + kArrowSize);
        return p;
    }
    if (hc + kArrowSize < y) {
        p.arrowDirection = ArrowDown;
        p.arrowPosition = xm - px - kArrowShift;
        p.frame = QRectF(px, y - (hc + kArrowSize), wc, hc + kArrowSize);
        return p;
    }
    const double xr = x + anchor.width();
    const double ym = y + anchor.height() / 2;
    // Centred on the anchor, then kept off the top and last off the bottom. The bottom rule wins,
    // so content too tall for both margins can start above the top one.
    double py = std::max(ym - hc / 2, kEdgeMargin);
    if (py + hc + kEdgeMargin > h)
        py = h - hc - kEdgeMargin;
    if (wc + kArrowSize < w - xr) {
        p.arrowDirection = ArrowLeft;
        p.arrowPosition = ym - py;
        p.contentFrame = QRectF(kArrowSize, 0, wc, hc);
        p.frame = QRectF(xr, py, wc + kArrowSize, hc);
        return p;
    }
    if (wc + kArrowSize < x) {
        p.arrowDirection = ArrowRight;
        p.arrowPosition = ym - py;
        p.frame = QRectF(x - (wc + kArrowSize), py, wc + kArrowSize, hc);
        return p;
    }
    p.arrowDirection = ArrowNone;
    // The frame is just the content here, with no strip added for an arrow, and it is not held to
    // the margins.
    p.frame = QRectF((w - wc) / 2, (h - hc) / 2, wc, hc);
    return p;
}

// Without a content view the size counts as 0 by 0. With no arrow the content keeps the frame it
// was built with.
void UIWQMenuView::setupFrameInView(QWidget *host, const QRectF &fromRect)
{
    const QSizeF content = contentView_ ? contentView_->frameF.size() : QSizeF(0, 0);
    const Placement p = placement(content, QSizeF(host->size()), fromRect);
    arrowDirection_ = p.arrowDirection;
    arrowPosition_ = p.arrowPosition;
    if (contentView_ && p.arrowDirection != ArrowNone) {
        contentView_->frameF = p.contentFrame;
        contentView_->setGeometry(rounded(p.contentFrame));
    }
    setFrame(p.frame);
}

QPointF UIWQMenuView::arrowPoint() const
{
    // The tip of the bubble as placed, also while it grows or shrinks.
    const QRectF f = placedFrame_.isNull() ? frame_ : placedFrame_;
    switch (arrowDirection_) {
    case ArrowUp:
        return QPointF(f.left() + arrowPosition_, f.top());
    case ArrowDown:
        return QPointF(f.left() + arrowPosition_, f.bottom());
    case ArrowLeft:
        return QPointF(f.left(), f.top() + arrowPosition_);
    case ArrowRight:
        return QPointF(f.right(), f.top() + arrowPosition_);
    default:
        return f.center();
    }
}

// The only way the bubble moves: it keeps the exact frame, the rounded geometry and both repaints
// in step. Leaving out the parent's repaint would let the shadow lag behind the bubble.
void UIWQMenuView::setFrame(const QRectF &frame)
{
    frame_ = frame;
    setGeometry(rounded(frame));
    update();
    if (parentWidget())
        parentWidget()->update(); // the overlay draws the shadow
}

void UIWQMenuView::showMenuInView(QWidget *host, const QRectF &fromRect, Items menuItems, int style)
{
    present(host, fromRect, std::move(menuItems), style, false);
}

void UIWQMenuView::showStyledMenuInView(QWidget *host, const QRectF &fromRect, Items menuItems, int style)
{
    present(host, fromRect, std::move(menuItems), style, true);
}

// Builds the content, works out the final frame, then shrinks the bubble to its arrow's tip and
// lets it grow back. The order matters: the final frame must be saved in placedFrame_ before the
// bubble shrinks, because the tip, the drawing and the shadow are all worked out from it.
void UIWQMenuView::present(QWidget *host, const QRectF &fromRect, Items menuItems, int style, bool styled)
{
    if (!host) {
        platform::log::warning("widgets", "menu: no view to show the menu in");
        deleteLater();
        return;
    }
    menuItems_ = std::move(menuItems);
    nStyle_ = style;
    fitWidth_ = host->width() - 2 * kEdgeMargin;
    contentView_ = styled ? styledContentView() : mkContentView();
    setupFrameInView(host, fromRect);

    auto *overlay = new UIWQMenuOverlay(host);
    // The overlay covers the host from its origin, so a frame computed for the host holds
    // unchanged inside it. setParent() also hides a widget, hence the show() further down.
    setParent(overlay);
    overlay->show();

    if (contentView_)
        contentView_->hide();
    placedFrame_ = frame_;
    const QPointF tip = arrowPoint();
    // One point rather than nothing: paintEvent() skips an empty frame.
    setFrame(QRectF(tip, QSizeF(1, 1)));
    QWidget::show();
    animate(placedFrame_, 1.0, [this] {
        if (contentView_)
            contentView_->show();
    });
}

// Moves frame and opacity together from wherever they are now, so a close that interrupts the
// growing starts without a jump: from opacity 0.6 towards 0, the halfway value is 0.3.
void UIWQMenuView::animate(const QRectF &toFrame, double toAlpha, std::function<void()> done)
{
    if (animation_) {
        // The replaced animation's done never runs. Otherwise an interrupted growth could show the
        // content in a bubble that is closing.
        animation_->disconnect(this);
        animation_->stop();
        animation_->deleteLater();
        animation_ = nullptr;
    }
    const QRectF fromFrame = frame_;
    const double fromAlpha = alpha_;
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(kAnimationMs);
    // The toolkit's default curve.
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, this,
        [this, fromFrame, toFrame, fromAlpha, toAlpha](const QVariant &value) {
            const double t = value.toDouble();
            alpha_ = fromAlpha + (toAlpha - fromAlpha) * t;
            setFrame(lerp(fromFrame, toFrame, t));
        });
    connect(animation, &QAbstractAnimation::finished, this, [this, animation, done = std::move(done)] {
        if (animation_ != animation)
            return;
        // Cleared before done(), which may be removeNow(): that would otherwise stop and drop the
        // animation a second time. deleteLater() is needed because this lambda, and done inside
        // it, belong to the animation's connection and are still running.
        animation_ = nullptr;
        animation->deleteLater();
        done();
    });
    animation_ = animation;
    animation->start();
}

// Does nothing before the bubble has been put on an overlay or after it was removed. A second
// animated close is ignored, but a close without animation gets past closing_ and cuts a running
// one short.
void UIWQMenuView::dismissMenu(bool animated)
{
    if (removed_ || !parentWidget())
        return;
    if (!animated) {
        removeNow();
        return;
    }
    if (closing_)
        return;
    closing_ = true;
    if (contentView_)
        contentView_->hide();
    // arrowPoint() works from placedFrame_, so the bubble shrinks to the same tip it grew from,
    // even when it was closed half grown.
    animate(QRectF(arrowPoint(), QSizeF(1, 1)), 0.0, [this] { removeNow(); });
}

void UIWQMenuView::removeNow()
{
    if (removed_)
        return;
    // Set first, so later calls to this method or to dismissMenu() return while the deletion is
    // still pending.
    removed_ = true;
    if (animation_) {
        animation_->disconnect(this);
        animation_->stop();
        animation_->deleteLater();
        animation_ = nullptr;
    }
    // The overlay leaves the host view and takes the bubble with it; both
    // are deleted once the current event (maybe this bubble's own button
    // press) has been handled.
    QWidget *holder = parentWidget();
    if (auto *overlay = qobject_cast<UIWQMenuOverlay *>(holder)) {
        overlay->hide();
        overlay->setParent(nullptr);
        overlay->deleteLater();
    } else {
        hide();
        setParent(nullptr);
        deleteLater();
    }
}

// A tag outside the list still closes the menu, with a warning and no action.
void UIWQMenuView::performAction(int tag)
{
    std::shared_ptr<UIWQMenuItem> item;
    if (tag >= 0 && size_t(tag) < menuItems_.size())
        item = menuItems_[size_t(tag)];
    else
        platform::log::warning("widgets", "menu: button tag " + std::to_string(tag) + " names no entry");
    // The close starts before the action so that the action may open another menu: UIWQMenu then
    // removes this closing bubble at once. The bubble is only marked for later deletion, and the
    // local pointer holds the entry while its action runs.
    dismissMenu(true);
    // Runs here, on the main thread, after the close has begun.
    if (item)
        item->performAction();
}

// Gives arrow and body as one outline, used for the shadow. The arrow's position is not offset by
// the bounds, so bounds must start at (0, 0). The arrow is 24 wide at its base and 15 deep, the
// corners have radius 6; drawBackground() repeats these numbers, and a change in one place only
// would part the shadow from the bubble.
QPainterPath UIWQMenuView::bubblePath(const QRectF &bounds) const
{
    double x0 = bounds.left();
    double y0 = bounds.top();
    double x1 = bounds.right();
    double y1 = bounds.bottom();
    const double p = arrowPosition_;
    QPainterPath path;
    QPolygonF arrow;
    switch (arrowDirection_) {
    case ArrowUp:
        arrow << QPointF(p, y0) << QPointF(p + 12, y0 + 15) << QPointF(p - 12, y0 + 15);
        y0 += kArrowSize;
        break;
    case ArrowDown:
        arrow << QPointF(p, y1) << QPointF(p + 12, y1 - 15) << QPointF(p - 12, y1 - 15);
        y1 -= kArrowSize;
        break;
    case ArrowLeft:
        arrow << QPointF(x0, p) << QPointF(x0 + 15, p - 12) << QPointF(x0 + 15, p + 12);
        x0 += kArrowSize;
        break;
    case ArrowRight:
        arrow << QPointF(x1, p) << QPointF(x1 - 15, p - 12) << QPointF(x1 - 15, p + 12);
        x1 -= kArrowSize;
        break;
    default:
        break;
    }
    if (!arrow.isEmpty())
        path.addPolygon(arrow);
    path.addRoundedRect(QRectF(x0, y0, x1 - x0, y1 - y0), 6, 6);
    path.setFillRule(Qt::WindingFill);
    return path.simplified();
}

// Fills the arrow and then the body with a gradient running away from the top or left edge. Like
// bubblePath(), it needs bounds that start at (0, 0).
void UIWQMenuView::drawBackground(QPainter &painter, const QRectF &bounds) const
{
    QColor top = nStyle_ == kLightBlueStyle ? QColor::fromRgbF(0.855f, 0.961f, 1.0f)
                                            : QColor::fromRgbF(0.5f, 0.5f, 0.5f);
    // Copied before the tint is applied, so a tint changes only the start of the gradient. Without
    // one both ends are equal and the fill is flat.
    const QColor bottom = top;
    // Read at each paint, so a tint set while a menu is open shows at its next repaint. The tint's
    // own alpha is dropped.
    if (const auto tint = UIWQMenu::tintColor())
        top = QColor::fromRgbF(tint->redF(), tint->greenF(), tint->blueF());

    double x0 = bounds.left();
    double y0 = bounds.top();
    double x1 = bounds.right();
    double y1 = bounds.bottom();
    const double p = arrowPosition_;
    const auto fillArrow = [&](QPolygonF arrow, QColor color) {
        color.setAlphaF(0.8f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPolygon(arrow);
    };
    // The arrow takes the colour of the gradient's end it touches: the start when it points up or
    // left, the other end when it points down or right. With a red tint, an arrow pointing down
    // keeps the style's colour.
    switch (arrowDirection_) {
    case ArrowUp:
        fillArrow(QPolygonF() << QPointF(p, y0) << QPointF(p + 12, y0 + 15) << QPointF(p - 12, y0 + 15), top);
        y0 += kArrowSize;
        break;
    case ArrowDown:
        fillArrow(QPolygonF() << QPointF(p, y1) << QPointF(p + 12, y1 - 15) << QPointF(p - 12, y1 - 15), bottom);
        y1 -= kArrowSize;
        break;
    case ArrowLeft:
        fillArrow(QPolygonF() << QPointF(x0, p) << QPointF(x0 + 15, p - 12) << QPointF(x0 + 15, p + 12), top);
        x0 += kArrowSize;
        break;
    case ArrowRight:
        fillArrow(QPolygonF() << QPointF(x1, p) << QPointF(x1 - 15, p - 12) << QPointF(x1 - 15, p + 12), bottom);
        x1 -= kArrowSize;
        break;
    default:
        break;
    }
    const QRectF body(x0, y0, x1 - x0, y1 - y0);
    // The gradient runs along the arrow's axis, so the body's edge next to the arrow has one
    // colour over its whole length.
    const bool horizontal = arrowDirection_ == ArrowLeft || arrowDirection_ == ArrowRight;
    QLinearGradient gradient(QPointF(x0, y0), horizontal ? QPointF(x1, y0) : QPointF(x0, y1));
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(body, 6, 6);
}

void UIWQMenuView::paintEvent(QPaintEvent *)
{
    // The placed frame is empty until present() has set it, and the scale below divides by its
    // sides.
    if (placedFrame_.isEmpty() || frame_.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(std::clamp(alpha_, 0.0, 1.0));
    // Drawn at the placed size and scaled into the frame of the moment, as
    // the bubble grows out of the arrow's tip.
    painter.scale(width() / placedFrame_.width(), height() / placedFrame_.height());
    drawBackground(painter, QRectF(QPointF(0, 0), placedFrame_.size()));
}
