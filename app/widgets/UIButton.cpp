// Toolkit-style button; see UIButton.h.
#include "app/widgets/UIButton.h"

#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

int index(UIButton::State state)
{
    return int(state);
}

QRect rounded(const QRectF &r)
{
    return QRect(int(std::lround(r.x())), int(std::lround(r.y())), int(std::lround(r.width())),
        int(std::lround(r.height())));
}

} // namespace

UIButton::UIButton(QWidget *parent, ButtonType type)
    : QAbstractButton(parent)
    , type_(type)
    , titleLabel_(new UILabel(this))
    , imageView_(new UIImageView(this))
{
    titleLabel_->setFont(systemFontOfSize(type == ButtonType::System ? 15 : 18));
    titleLabel_->setTextAlignment(Qt::AlignCenter);
    // Only the normal state gets a default colour; the other entries stay invalid, which the
    // lookups read as "use normal".
    titleColors_[index(State::Normal)] = type == ButtonType::System ? QColor(0, 122, 255) : QColor(Qt::white);
    imageView_->setContentMode(UIImageView::ContentMode::ScaleAspectFit);
    titleLabel_->raise(); // the title draws over the image where they overlap
    // The highlighted look follows isDown(), so the children must be refilled on both edges of a
    // press, including one that ends outside the button.
    connect(this, &QAbstractButton::pressed, this, &UIButton::refreshContent);
    connect(this, &QAbstractButton::released, this, &UIButton::refreshContent);
    refreshContent();
}

// Returns the state's own value, or the normal one where none was set. A title counts as unset
// only when it is a null string: an empty but non-null title is kept and shows no text in that
// state. The state's number is used directly as the array index, so it must stay within 0 to 3.
template <typename T> T UIButton::forState(const std::array<T, 4> &values, State state) const
{
    const T &own = values[size_t(index(state))];
    if constexpr (std::is_same_v<T, QColor>)
        return own.isValid() ? own : values[size_t(index(State::Normal))];
    else
        return own.isNull() ? values[size_t(index(State::Normal))] : own;
}

void UIButton::setTitle(const QString &title, State state)
{
    titles_[size_t(index(state))] = title;
    refreshContent();
}

QString UIButton::titleForState(State state) const
{
    return forState(titles_, state);
}

void UIButton::setTitleColor(const QColor &color, State state)
{
    titleColors_[size_t(index(state))] = color;
    refreshContent();
}

QColor UIButton::titleColorForState(State state) const
{
    const QColor own = titleColors_[size_t(index(state))];
    if (own.isValid())
        return own;
    // A colour set for the state is used as it is. Without one, a System button fades the normal
    // colour: an opaque one drops to alpha 0.2 while highlighted and 0.35 when disabled. Other
    // types keep it unchanged.
    QColor normal = titleColors_[size_t(index(State::Normal))];
    if (type_ == ButtonType::System && (state == State::Highlighted || state == State::Disabled))
        normal.setAlphaF(normal.alphaF() * (state == State::Highlighted ? 0.2f : 0.35f));
    return normal;
}

void UIButton::setImage(const QImage &image, State state)
{
    images_[size_t(index(state))] = image;
    refreshContent();
}

QImage UIButton::imageForState(State state) const
{
    return forState(images_, state);
}

void UIButton::setBackgroundImage(const QImage &image, State state)
{
    backgroundImages_[size_t(index(state))] = image;
    // The background takes no part in the layout and is looked up at paint time, so a repaint is
    // enough here.
    update();
}

void UIButton::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    refreshContent();
}

// The order of the tests is the priority: a disabled button never looks pressed, and a selected
// one looks highlighted while it is held down.
UIButton::State UIButton::currentState() const
{
    if (!isEnabled())
        return State::Disabled;
    if (isDown())
        return State::Highlighted;
    if (selected_)
        return State::Selected;
    return State::Normal;
}

QString UIButton::currentTitle() const
{
    return titleForState(currentState());
}

QColor UIButton::currentTitleColor() const
{
    return titleColorForState(currentState());
}

QImage UIButton::currentImage() const
{
    return imageForState(currentState());
}

void UIButton::setBackgroundColor(const QColor &color)
{
    background_ = color;
    update();
}

void UIButton::setCornerRadius(double radius)
{
    cornerRadius_ = std::max(0.0, radius);
    // An explicit radius ends the capsule shape; the later of the two calls wins.
    capsule_ = false;
    update();
}

void UIButton::setCapsule()
{
    capsule_ = true;
    update();
}

double UIButton::cornerRadius() const
{
    // The capsule radius is worked out from the current size, so it follows a resize: 100 x 40
    // gives 20.
    return capsule_ ? std::min(width(), height()) / 2.0 : cornerRadius_;
}

void UIButton::setBorder(double width, const QColor &color)
{
    borderWidth_ = std::max(0.0, width);
    borderColor_ = color;
    update();
}

void UIButton::layoutIfNeeded()
{
    layoutSubviews();
}

// Centres image and title as one group, image on the left with no gap. In a 100 x 40 button, an 80
// x 80 image shrinks to 40 x 40; with a title 50 wide the group starts at x = 5 and the title at
// 45.
void UIButton::layoutSubviews()
{
    const double w = width();
    const double h = height();
    const QImage image = currentImage();
    QSizeF imageSize = image.isNull() ? QSizeF() : image.deviceIndependentSize();
    // Only an image too tall for the button is shrunk; one that fits in height keeps its size.
    if (imageSize.height() > h && imageSize.height() > 0)
        imageSize = imageSize.scaled(QSizeF(w, h), Qt::KeepAspectRatio);
    const double titleWidth = currentTitle().isEmpty()
        ? 0.0
        : std::min(double(titleLabel_->sizeHint().width()), w - imageSize.width());
    const double titleHeight = std::min(double(titleLabel_->sizeHint().height()), h);
    const double left = (w - imageSize.width() - titleWidth) / 2;
    setImageFrame(QRectF(left, (h - imageSize.height()) / 2, imageSize.width(), imageSize.height()));
    setTitleFrame(QRectF(left + imageSize.width(), (h - titleHeight) / 2, titleWidth, titleHeight));
}

void UIButton::setImageFrame(const QRectF &frame)
{
    // The exact frame is kept beside the child's geometry, which is rounded to whole pixels.
    imageFrame_ = frame;
    imageView_->setGeometry(rounded(frame));
}

void UIButton::setTitleFrame(const QRectF &frame)
{
    titleFrame_ = frame;
    titleLabel_->setGeometry(rounded(frame));
}

QSize UIButton::sizeHint() const
{
    const QSize title = titleLabel_->sizeHint();
    // Sizes count in device-independent units: an image 60 pixels wide with a pixel ratio of 2
    // adds 30.
    const QSizeF image = currentImage().deviceIndependentSize();
    return QSize(title.width() + int(std::ceil(image.width())),
        std::max(title.height(), int(std::ceil(image.height()))));
}

void UIButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    layoutSubviews();
}

void UIButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // Enabling or disabling sends no pressed or released signal, so the new state's content is
    // fetched here.
    if (event->type() == QEvent::EnabledChange)
        refreshContent();
    // A font set on the button is its title's ("Open picture" at 13 pixels
    // stayed at the label's 17 and ended in an ellipsis); one it only
    // inherits leaves the title's own alone.
    if (event->type() == QEvent::FontChange && testAttribute(Qt::WA_SetFont)) {
        titleLabel_->setFont(font());
        // The new font changes the title's size hint, from which its frame is computed.
        layoutSubviews();
    }
}

void UIButton::refreshContent()
{
    // The label must have its new text before layoutSubviews() runs, since the title's frame is
    // measured from the label's size hint.
    titleLabel_->setText(currentTitle());
    titleLabel_->setTextColor(currentTitleColor());
    imageView_->setImage(currentImage());
    layoutSubviews();
    update();
}

void UIButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(QPointF(0, 0), QSizeF(size()));
    // An explicit radius may exceed what the button can hold, so it is capped at half the shorter
    // side.
    const double radius = std::min(cornerRadius(), std::min(bounds.width(), bounds.height()) / 2);
    QPainterPath shape;
    shape.addRoundedRect(bounds, radius, radius);
    if (background_.alpha() > 0)
        painter.fillPath(shape, background_);
    const QImage backgroundImage = forState(backgroundImages_, currentState());
    if (!backgroundImage.isNull()) {
        painter.save();
        // The picture is stretched over the whole button and clipped to the rounded shape; the
        // restore lifts the clip before the border is drawn.
        painter.setClipPath(shape);
        painter.drawImage(bounds, backgroundImage);
        painter.restore();
    }
    if (borderWidth_ > 0) {
        // A stroke lies half on each side of its path, so the path moves in by half the width to
        // keep the border inside the button. A border of 2 on a radius of 10 is drawn along a
        // radius of 9.
        const double inset = borderWidth_ / 2;
        QPainterPath border;
        border.addRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset),
            std::max(0.0, radius - inset));
        painter.setPen(QPen(borderColor_, borderWidth_));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(border);
    }
}
