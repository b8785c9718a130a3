// Date or time question panel; see DatePickerView.h.
#include "app/widgets/DatePickerView.h"

#include "app/widgets/Localization.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIDatePicker.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewLayout.h"

#include <QPainter>
#include <QPointer>

#include <cmath>

namespace {

const QColor kAccent(0, 129, 226);

// The whole pixels inside a frame in points: edges rounded, the far edge
// never past the frame, so a half-point line between two parts stays at
// least one pixel wide.
QRect insidePixels(const QRectF &r)
{
    // Rounding the near edge and flooring the far one leaves a gap between neighbours: in a panel
    // 335 wide, cancel ends at 167.25 and so at 167, while confirm starts at 167.75 and so at 168,
    // leaving pixel 167 as the line.
    const int left = int(std::lround(r.left()));
    const int top = int(std::lround(r.top()));
    // The small addend lets an edge that should be whole but came out a hair lower, such as
    // 334.9999999999, still count as 335. The max keeps a sliver that holds no whole pixel at
    // width 0 instead of a negative one.
    const int right = std::max(left, int(std::floor(r.right() + 1e-9)));
    const int bottom = std::max(top, int(std::floor(r.bottom() + 1e-9)));
    return QRect(left, top, right - left, bottom - top);
}

// The table's text, or a plain English one while the table lacks the key.
QString textFor(const char *key, const char *fallback)
{
    return Localization::has(QLatin1String(key)) ? L(key) : QString::fromLatin1(fallback);
}

UIButton *makeButton(QWidget *parent, const QString &title)
{
    auto *button = new UIButton(parent);
    button->setTitle(title);
    button->titleLabel()->setFont(systemFontOfSize(18));
    button->setTitleColor(Qt::black);
    button->setBackgroundColor(Qt::white);
    return button;
}

} // namespace

QRectF DatePickerView::panelFrame(QSizeF screen)
{
    // A 375 x 667 screen gives x 20, y (667 - 257) / 2 = 205, width 335 and height 257.
    return QRectF(20, (screen.height() - kPanelHeight) / 2, screen.width() - 40, kPanelHeight);
}

DatePickerView *DatePickerView::datePickerViewWithTitle(
    const QString &title, unsigned type, const QDateTime &date, Block cancelBlock, Block confirmBlock)
{
    const QSizeF screen(ViewLayout::screenwidth(), ViewLayout::screenheight());
    // Made without a parent, so the caller has to put it into a view or delete it itself.
    auto *view = new DatePickerView(panelFrame(screen));
    view->titleLabel_->setText(title);
    switch (type) {
    case 0:
        view->datePicker_->setDatePickerMode(UIDatePicker::Mode::Date);
        break;
    case 1:
        view->datePicker_->setDatePickerMode(UIDatePicker::Mode::Time);
        break;
    default:
        view->datePicker_->setDatePickerMode(UIDatePicker::Mode::DateAndTime);
        break;
    }
    view->datePicker_->setDate(date);
    view->cancelBlock_ = std::move(cancelBlock);
    view->confirmBlock_ = std::move(confirmBlock);
    return view;
}

DatePickerView::DatePickerView(const QRectF &frame, QWidget *parent)
    : QWidget(parent)
{
    titleLabel_ = new UILabel(this);
    titleLabel_->setFont(systemFontOfSize(18));
    titleLabel_->setTextColor(Qt::white);
    titleLabel_->setTextAlignment(Qt::AlignCenter);
    // The accent bar is the label's own background: Qt fills it with the palette's Window colour
    // only while auto-fill is on.
    titleLabel_->setAutoFillBackground(true);
    QPalette palette = titleLabel_->palette();
    palette.setColor(QPalette::Window, kAccent);
    titleLabel_->setPalette(palette);

    datePicker_ = new UIDatePicker(this);

    cancelButton_ = makeButton(this, textFor("datePickerViewCancelButtonTitle", "Cancel"));
    connect(cancelButton_, &QAbstractButton::clicked, this, &DatePickerView::cancelButtonPressed);
    confirmButton_ = makeButton(this, textFor("datePickerViewConfirmButtonTitle", "OK"));
    connect(confirmButton_, &QAbstractButton::clicked, this, &DatePickerView::confirmButtonPressed);

    // Has to come last, because it lays out the label, the picker and both buttons through their
    // pointers.
    setFrame(frame);
}

void DatePickerView::setFrame(const QRectF &frame)
{
    // Stored before the geometry changes, since a resize event may run layoutSubviews() at once
    // and that reads frame_.
    frame_ = frame;
    const QRect pixels = insidePixels(frame);
    if (pixels.size() == size())
        move(pixels.topLeft());
    else
        setGeometry(pixels); // the resize lays the parts out
    // Called outright as well: an unchanged pixel size brings no resize event although the
    // fractions may differ, and a hidden widget gets its event only when it is shown.
    layoutSubviews();
}

void DatePickerView::layoutSubviews()
{
    // The frame's own size when the widget still has it, else the widget's.
    const QSizeF pixels(size());
    // A resize from outside setFrame() leaves frame_ as it was, so the pixel sizes are compared to
    // tell whether its fractions still apply.
    const QSizeF points = insidePixels(frame_).size() == size() ? frame_.size() : pixels;
    const double w = points.width();
    const double h = points.height();
    titleFrame_ = QRectF(0, 0, w, kTitleHeight);
    // At 335 x 257 points the buttons start at y 207, cancel spans 0 to 167.25 and confirm 167.75
    // to 335. The picker runs from 44 to 206.5, which leaves pixel row 206 as the line above the
    // buttons; title and picker touch without a line.
    cancelFrame_ = QRectF(0, h - kButtonHeight, w / 2 - 0.25, kButtonHeight);
    confirmFrame_ = QRectF(cancelFrame_.right() + 0.5, cancelFrame_.y(), cancelFrame_.width(), kButtonHeight);
    pickerFrame_ = QRectF(0, kTitleHeight, w, h - kTitleHeight - kButtonHeight - 0.5);
    titleLabel_->setGeometry(insidePixels(titleFrame_));
    cancelButton_->setGeometry(insidePixels(cancelFrame_));
    confirmButton_->setGeometry(insidePixels(confirmFrame_));
    datePicker_->setGeometry(insidePixels(pickerFrame_));
}

void DatePickerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void DatePickerView::paintEvent(QPaintEvent *)
{
    // The panel's light grey shows as the lines between the parts.
    QPainter(this).fillRect(rect(), QColor(170, 170, 170));
}

void DatePickerView::setMinimumDate(const QDateTime &minimumDate, const QDateTime &maximumDate)
{
    // Sets both ends of the picker's range, not just the lower one.
    datePicker_->setMinimumDate(minimumDate);
    datePicker_->setMaximumDate(maximumDate);
}

void DatePickerView::setCancelbuttonTitle(const QString &title)
{
    cancelButton_->setTitle(title);
}

void DatePickerView::setConfirmButtonTitle(const QString &title)
{
    confirmButton_->setTitle(title);
}

void DatePickerView::cancelButtonPressed()
{
    finish(cancelBlock_);
}

void DatePickerView::confirmButtonPressed()
{
    finish(confirmBlock_);
}

void DatePickerView::finish(const Block &block)
{
    if (finished_)
        return;
    // Set before the block runs, so a button action triggered from inside the block returns above
    // instead of running a block a second time.
    finished_ = true;
    // Copied first: the block usually removes the caller's background view,
    // which may delete this panel with it.
    const Block run = block;
    // Read before the block too, as the picker goes away together with the panel.
    const QDateTime date = datePicker_->date();
    // Becomes null if the block deletes the panel; after that no member may be touched, hence the
    // return below.
    QPointer<DatePickerView> self(this);
    if (run)
        run(date);
    if (!self)
        return;
    // The panel leaves the screen and its parent at once, but deletion waits for the event loop
    // because the clicked signal of a child button may still be on the call stack.
    hide();
    setParent(nullptr);
    deleteLater();
}
