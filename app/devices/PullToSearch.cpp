/*
 * A filter on the viewport and the widgets inside it sorts each left press into a tap, a long
 * press or a drag, whichever child lies under the mouse. One signed offset holds the position:
 * from zero up it is the scroll bar's value, below zero it is how far the rows are pulled down,
 * shown as a margin above the viewport where the header appears. Callbacks report the drag, and an
 * inset keeps the rows held down after release. The header view only draws what it is told.
 */
#include "app/devices/PullToSearch.h"

#include "app/screenkit/Presenter.h"
#include "app/widgets/ActivityIndicatorView.h"
#include "app/widgets/ImageLoader.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTransform>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

PullScrollArea::PullScrollArea(QWidget *parent)
    : QScrollArea(parent)
{
    watch(viewport());
    longPress_.setSingleShot(true);
    longPress_.setInterval(kLongPressMs);
    connect(&longPress_, &QTimer::timeout, this, [this] { fireLongPress(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // While the rows are pulled down the bar stands at 0; taking its value then would lose the
        // pull.
        if (offsetY_ >= 0)
            offsetY_ = value;
    });
}

// Filters the object and all widgets below it. Widgets added later arrive through ChildAdded,
// which calls this again, so rows may be filled in at any time.
void PullScrollArea::watch(QObject *object)
{
    object->installEventFilter(this);
    for (QObject *child : object->children())
        if (child->isWidgetType())
            watch(child);
}

void PullScrollArea::fireLongPress()
{
    longPress_.stop();
    if (!pressed_ || dragging_ || movedOff_ || longPressed_)
        return;
    // Set before the callback, so that the moves and the release that follow are swallowed even if
    // the callback takes long or opens something.
    longPressed_ = true;
    if (onLongPress)
        onLongPress();
}

// Takes ownership: the header becomes a child of this area and the previous one is deleted. The
// header must not be null.
void PullScrollArea::setHeaderView(QWidget *header)
{
    delete header_;
    header_ = header;
    header_->setParent(this);
    applyShift();
}

void PullScrollArea::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    applyShift();
}

void PullScrollArea::setOffset(double offsetY)
{
    if (offsetY >= 0) {
        verticalScrollBar()->setValue(int(std::lround(offsetY)));
        // Read back because the bar limits the value to its range: a drag past the last row stops
        // at the maximum.
        offsetY_ = verticalScrollBar()->value();
    } else {
        verticalScrollBar()->setValue(0);
        offsetY_ = offsetY;
    }
    applyShift();
}

void PullScrollArea::applyShift()
{
    // A pull of 40 with a header 60 high gives a top margin of 40 and puts the header at y = -20,
    // so its lower 40 points show just above the rows.
    const int shift = offsetY_ < 0 ? int(std::lround(-offsetY_)) : 0;
    setViewportMargins(0, shift, 0, 0);
    if (header_) {
        const int h = header_->height() > 0 ? header_->height() : RefreshHeaderView::kHeight;
        header_->setGeometry(0, shift - h, width(), h);
        header_->setVisible(shift > 0);
        header_->raise();
    }
}

// Sets how far down the rows rest, at once or animated. A new call stops the running animation,
// whose done is then not called.
void PullScrollArea::setContentInsetTop(double inset, int animateMs, std::function<void()> done)
{
    if (insetAnimation_) {
        insetAnimation_->stop();
        insetAnimation_->deleteLater();
        insetAnimation_ = nullptr;
    }
    auto apply = [this](double value) {
        insetTop_ = value;
        // At rest above the rows, the rows follow the inset.
        if (!dragging_ && offsetY_ <= 0)
            setOffset(-insetTop_);
    };
    if (animateMs <= 0 || !Presenter::animationsEnabled() || inset == insetTop_) {
        apply(inset);
        if (done)
            done();
        return;
    }
    insetAnimation_ = new QVariantAnimation(this);
    insetAnimation_->setStartValue(insetTop_);
    insetAnimation_->setEndValue(inset);
    insetAnimation_->setDuration(animateMs);
    connect(insetAnimation_, &QVariantAnimation::valueChanged, this,
        [apply](const QVariant &v) { apply(v.toDouble()); });
    QVariantAnimation *animation = insetAnimation_;
    connect(animation, &QVariantAnimation::finished, this, [this, animation, apply, inset, done] {
        apply(inset);
        // Cleared before done runs, so that done can start another inset animation without this
        // one being stopped and deleted again.
        if (insetAnimation_ == animation)
            insetAnimation_ = nullptr;
        animation->deleteLater();
        if (done)
            done();
    });
    insetAnimation_->start();
}

bool PullScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded: {
        // The child may still be under construction here, so it is asked only whether it is a
        // widget, which already holds at this point.
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType())
            watch(child);
        break;
    }
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton) {
            // The same press reaches each widget up to the viewport while
            // none takes it: only its first sight starts the gesture.
            const bool same = pressed_ && e->globalPosition() == pressGlobal_ && !dragging_;
            if (!same) {
                pressed_ = true;
                dragging_ = false;
                longPressed_ = false;
                movedOff_ = false;
                pressGlobal_ = e->globalPosition();
                // The drag is measured from the offset at the press, not from the last move, so
                // rounding does not add up.
                pressOffset_ = offsetY_;
                longPress_.start();
            }
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!pressed_ || !(e->buttons() & Qt::LeftButton))
            break;
        const double dy = e->globalPosition().y() - pressGlobal_.y();
        const double dx = e->globalPosition().x() - pressGlobal_.x();
        if (longPressed_)
            return true; // a long press does not turn into a drag
        if (!dragging_) {
            if (std::abs(dy) < kTapSlop && std::abs(dx) < kTapSlop)
                break;
            // Moved off the spot: no long press any more.
            longPress_.stop();
            movedOff_ = true;
            // A sideways move ends the long press but starts no drag; the press stays open, and a
            // later vertical move can still begin one.
            if (std::abs(dy) < kTapSlop)
                break;
            dragging_ = true;
            if (onWillBeginDragging)
                onWillBeginDragging();
        }
        // Moving down lowers the offset: from offset 0, 50 points down give -50, a pull, and 50
        // points up give 50, an ordinary scroll.
        setOffset(pressOffset_ - dy);
        if (onDidScroll)
            onDidScroll(offsetY_);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton || !pressed_)
            break;
        pressed_ = false;
        longPress_.stop();
        if (longPressed_) {
            // The long press has acted: the release taps nothing.
            longPressed_ = false;
            // The button took the press but will not see this release; without this it would stay
            // drawn as pressed. setDown emits no click.
            if (auto *button = qobject_cast<QAbstractButton *>(watched))
                button->setDown(false);
            return true;
        }
        // A press that never became a drag goes on to the widget, so ordinary clicks still work.
        if (!dragging_)
            break;
        if (auto *button = qobject_cast<QAbstractButton *>(watched))
            button->setDown(false);
        // Called while dragging_ is still set: an inset the listener sets without animation is
        // only recorded, and the rows then move straight to it below instead of to the old one
        // first.
        if (onDidEndDragging)
            onDidEndDragging();
        dragging_ = false;
        // Let go above the rows: back to the inset (the header stays while
        // a search keeps one).
        if (offsetY_ < 0)
            setOffset(-insetTop_);
        return true;
    }
    default:
        break;
    }
    return QScrollArea::eventFilter(watched, event);
}

RefreshHeaderView::RefreshHeaderView(QWidget *parent)
    : QWidget(parent)
    , refreshLabel_(new UILabel(this))
    , refreshArrow_(new UIImageView(this))
    , refreshSpinner_(new ActivityIndicatorView(ActivityIndicatorView::Style::Gray, this))
{
    setObjectName(QStringLiteral("refreshHeaderView"));
    refreshLabel_->setObjectName(QStringLiteral("refreshLabel"));
    QFont font = refreshLabel_->font();
    font.setPixelSize(18);
    font.setBold(true);
    refreshLabel_->setFont(font);
    refreshLabel_->setAdjustsFontSizeToFitWidth(true);
    refreshLabel_->setTextAlignment(Qt::AlignCenter);
    refreshLabel_->setTextColor(Qt::darkGray);
    refreshArrow_->setObjectName(QStringLiteral("refreshArrow"));
    setImageNamed(refreshArrow_, QStringLiteral("blueArrow.png"));
    refreshSpinner_->setObjectName(QStringLiteral("refreshSpinner"));
    // Hidden while stopped, since the spinner and the arrow share the same place at the left.
    refreshSpinner_->setHidesWhenStopped(true);
    refreshSpinner_->stopAnimating();
    resize(320, kHeight);
}

void RefreshHeaderView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refreshLabel_->setGeometry(0, 0, width(), kHeight);
    refreshArrow_->setGeometry(QRectF(21.5, 13, 27, 44).toRect());
    refreshSpinner_->setGeometry(25, 25, 20, 20);
}

void RefreshHeaderView::setArrowTurned(bool turned)
{
    if (turned == turned_)
        return;
    turned_ = turned;
    // Turned from a freshly loaded picture each time, so the turns do not add up: false shows it
    // upright again.
    refreshArrow_->setImage(ImageLoader::imageNamed(QStringLiteral("blueArrow.png"))
            .transformed(QTransform().rotate(turned ? 180 : 0)));
}
