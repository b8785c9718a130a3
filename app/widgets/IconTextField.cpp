// Text field with side views; see IconTextField.h.
#include "app/widgets/IconTextField.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>

namespace {

// Takes the line edit's own cursor away (it would be drawn in the text's
// colour); the field draws one in its tint instead.
class NoBuiltInCursor : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_TextCursorWidth)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

IconTextField::IconTextField(QWidget *parent)
    : QLineEdit(parent)
{
    auto *style = new NoBuiltInCursor;
    // setStyle() does not take ownership, so the field becomes the style's parent and deletes it.
    style->setParent(this);
    setStyle(style);
    const int flash = QApplication::cursorFlashTime();
    // The flash time is a full cycle and the timer needs half of it: 1000 ms gives a tick every
    // 500.
    blink_.setInterval(flash > 0 ? flash / 2 : 500);
    connect(&blink_, &QTimer::timeout, this, [this] {
        blinkOn_ = !blinkOn_;
        update(cursorBar());
    });
    connect(this, &QLineEdit::cursorPositionChanged, this, &IconTextField::restartBlink);
    connect(this, &QLineEdit::textChanged, this, &IconTextField::restartBlink);
}

void IconTextField::setTintColor(const QColor &color)
{
    tintColor_ = color;
    update();
}

bool IconTextField::cursorShown() const
{
    return hasFocus() && !isReadOnly() && blinkOn_;
}

QRect IconTextField::cursorBar() const
{
    // The line edit's cursor rectangle is centred on the cursor's position.
    const QRect around = cursorRect();
    // A cursor rectangle with left 20 and width 9 puts the bar at x 24.
    const int x = around.left() + around.width() / 2;
    return QRect(x, around.top(), kCursorWidth, around.height());
}

// Runs on every edit and cursor move, so the cursor stays visible during typing; starting a
// running timer again also gives the shown half its full length.
void IconTextField::restartBlink()
{
    blinkOn_ = true;
    // A flash time of 0 (no blinking, or the cursor at rest) keeps it shown.
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0) {
        blink_.setInterval(flash / 2);
        blink_.start();
    } else {
        blink_.stop();
    }
    update();
}

void IconTextField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    restartBlink();
}

void IconTextField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // blinkOn_ can keep its value, because cursorShown() is false without focus and restartBlink()
    // sets it on return.
    blink_.stop();
    update();
}

void IconTextField::paintEvent(QPaintEvent *event)
{
    // The base class paints the frame and the text first; the bar goes over them.
    QLineEdit::paintEvent(event);
    if (!cursorShown())
        return;
    QPainter painter(this);
    painter.fillRect(cursorBar(), tintColor_);
}

void IconTextField::setLeftView(QWidget *view)
{
    // Setting the same view again must not delete it. The old view goes with deleteLater(), so it
    // can be replaced from within one of its own signals.
    if (leftView_ && leftView_ != view)
        leftView_->deleteLater();
    leftView_ = view;
    if (view) {
        view->setParent(this);
        // setParent() hides a widget, so it has to be shown again.
        view->show();
    }
    placeSideViews();
}

void IconTextField::setRightView(QWidget *view)
{
    if (rightView_ && rightView_ != view)
        rightView_->deleteLater();
    rightView_ = view;
    if (view) {
        view->setParent(this);
        view->show();
    }
    placeSideViews();
}

void IconTextField::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    placeSideViews();
}

void IconTextField::placeSideViews()
{
    // A side without a view gets margin 0, which gives its space back to the text. In a 200 x 40
    // field a 30 x 20 left view goes to (0, 10) and the text starts at 30; a 24 x 24 right view
    // goes to (176, 8).
    int left = 0;
    int right = 0;
    if (leftView_) {
        leftView_->move(0, (height() - leftView_->height()) / 2);
        left = leftView_->width();
    }
    if (rightView_) {
        rightView_->move(width() - rightView_->width(), (height() - rightView_->height()) / 2);
        right = rightView_->width();
    }
    setTextMargins(left, 0, right, 0);
}
