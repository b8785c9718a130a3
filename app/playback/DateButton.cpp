// A day or time row of the cloud recording search (see DateButton.h).
#include "app/playback/DateButton.h"

#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Shows one form row as a centred grey title on the left and a button with the current value on
// the right, inside a rounded white box. The button's title is the only store of the value:
// setContent writes it and content() reads it back. paintFormRow takes any widget, so other form
// rows can share the look.
const QColor kBorder(210, 210, 210);

} // namespace

DateButton *DateButton::dateButtonWithTitle(const QString &title, const QString &content, QWidget *parent)
{
    auto *row = new DateButton(parent);
    row->titleLabel_->setText(title);
    row->setContent(content);
    return row;
}

DateButton::DateButton(QWidget *parent) : QWidget(parent)
{
    titleLabel_ = new UILabel(this);
    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    titleLabel_->setFont(systemFontOfSize(18));
    titleLabel_->setTextColor(Qt::lightGray);
    titleLabel_->setTextAlignment(Qt::AlignCenter);
    titleLabel_->setAdjustsFontSizeToFitWidth(true);
    // A long title may shrink to 10.8 points, 0.6 of 18.
    titleLabel_->setMinimumScaleFactor(0.6);
    button_ = new UIButton(this);
    button_->setObjectName(QStringLiteral("button"));
    button_->titleLabel()->setFont(systemFontOfSize(18));
    button_->setTitleColor(Qt::black);
}

void DateButton::setContent(const QString &content)
{
    button_->setTitle(content);
}

QString DateButton::content() const
{
    return button_->titleForState(UIButton::State::Normal);
}

void DateButton::resizeEvent(QResizeEvent *)
{
    // The fraction is cut off and the button takes the rest, so no gap is left: a width of 333
    // gives 133 and 200.
    const int labelWidth = int(width() * 0.4);
    titleLabel_->setGeometry(0, 0, labelWidth, height());
    button_->setGeometry(labelWidth, 0, width() - labelWidth, height());
}

void DateButton::paintEvent(QPaintEvent *)
{
    paintFormRow(this);
}

void paintFormRow(QWidget *view)
{
    QPainter painter(view);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The pen is 1 wide and centred on the path. Moving the path in by half a point keeps the
    // whole line inside the widget, where otherwise its outer half would be clipped.
    shape.addRoundedRect(QRectF(view->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.fillPath(shape, Qt::white);
    painter.setPen(QPen(kBorder, 1));
    painter.drawPath(shape);
}
