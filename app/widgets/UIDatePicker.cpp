// Wheel date picker; see UIDatePicker.h.
#include "app/widgets/UIDatePicker.h"

#include "app/widgets/Localization.h"
#include "app/widgets/UILabel.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Brings value back into low..high in both directions. C++'s % keeps the sign of a negative left
// side, so span is added before the second %: wrap(0, 1, 31) goes -1, 30, 30 and gives 31, while
// wrap(32, 1, 31) gives 1.
int wrap(int value, int low, int high)
{
    const int span = high - low + 1;
    return low + (((value - low) % span) + span) % span;
}

// Drops seconds and milliseconds, so two times within the same minute compare equal in setDate().
QDateTime wholeMinutes(const QDateTime &date)
{
    const QTime t = date.time();
    return QDateTime(date.date(), QTime(t.hour(), t.minute()), date.timeSpec());
}

} // namespace

UIDatePicker::UIDatePicker(QWidget *parent)
    : QWidget(parent)
    , date_(wholeMinutes(QDateTime::currentDateTime()))
{
    // paintEvent() fills the whole widget white itself.
    setAutoFillBackground(false);
}

// Changes only which wheels are shown: date_ keeps the fields that have no wheel, so in Time mode
// the day stays as it was.
void UIDatePicker::setDatePickerMode(Mode mode)
{
    mode_ = mode;
    update();
}

// The order here is the left-to-right order on screen, and positions in this list are the indices
// that wheelRect(), wheelAt() and dragWheel_ use.
std::vector<UIDatePicker::Field> UIDatePicker::fields() const
{
    switch (mode_) {
    case Mode::Date:
        return { Field::Day, Field::Month, Field::Year };
    case Mode::Time:
        return { Field::Hour, Field::Minute };
    default:
        return { Field::Day, Field::Month, Field::Year, Field::Hour, Field::Minute };
    }
}

// The maximum is applied last, so it wins if the two limits cross.
QDateTime UIDatePicker::clamped(const QDateTime &date) const
{
    QDateTime d = date;
    if (minimumDate_.isValid() && d < minimumDate_)
        d = minimumDate_;
    if (maximumDate_.isValid() && d > maximumDate_)
        d = maximumDate_;
    return d;
}

// Every change of the date after construction comes through here. An invalid date is ignored, and
// a date equal to the current one after clamping neither repaints nor signals, so a slot that sets
// the same date again cannot loop.
void UIDatePicker::setDate(const QDateTime &date)
{
    if (!date.isValid())
        return;
    const QDateTime d = clamped(wholeMinutes(date));
    if (d == date_)
        return;
    date_ = d;
    update();
    // Sent after date_ is stored, so a slot that calls date() reads the new value.
    emit dateChanged(date_);
}

void UIDatePicker::setMinimumDate(const QDateTime &date)
{
    minimumDate_ = date;
    // Passing the current date through setDate() pulls it inside the new limit, with a signal only
    // if it moved.
    setDate(date_);
}

void UIDatePicker::setMaximumDate(const QDateTime &date)
{
    maximumDate_ = date;
    setDate(date_);
}

// Moves one field and leaves the larger ones alone: a day step from 31 January gives 1 January,
// not 1 February. The limits are not applied here; stepField() gets them from setDate(), and
// paintEvent() needs the values beyond them.
QDateTime UIDatePicker::stepped(const QDateTime &date, Field field, int steps) const
{
    QDate day = date.date();
    QTime time = date.time();
    switch (field) {
    case Field::Day: {
        const int d = wrap(day.day() + steps, 1, day.daysInMonth());
        day = QDate(day.year(), day.month(), d);
        break;
    }
    case Field::Month: {
        const int m = wrap(day.month() + steps, 1, 12);
        const QDate first(day.year(), m, 1);
        // A shorter month pulls the day back, as QDate would be invalid otherwise: 31 January plus
        // one month is 28 or 29 February.
        day = QDate(day.year(), m, std::min(day.day(), first.daysInMonth()));
        break;
    }
    case Field::Year: {
        // Years stop at the ends instead of wrapping.
        const int y = std::clamp(day.year() + steps, 1, 9999);
        const QDate first(y, day.month(), 1);
        day = QDate(y, day.month(), std::min(day.day(), first.daysInMonth()));
        break;
    }
    case Field::Hour:
        time = QTime(wrap(time.hour() + steps, 0, 23), time.minute());
        break;
    case Field::Minute:
        time = QTime(time.hour(), wrap(time.minute() + steps, 0, 59));
        break;
    }
    return QDateTime(day, time, date.timeSpec());
}

void UIDatePicker::stepField(Field field, int steps)
{
    if (steps == 0)
        return;
    setDate(stepped(date_, field, steps));
}

// Shares the width by weight: month and year count 1.5, the others 1. In Date mode at width 320
// the weights add up to 4 and a unit is 80, so the wheels start at 0, 80 and 200. An index outside
// fields() gives an empty rectangle.
QRectF UIDatePicker::wheelRect(int index) const
{
    const auto f = fields();
    if (index < 0 || size_t(index) >= f.size())
        return {};
    // The year wheel is wider than the others.
    double units = 0;
    for (Field field : f)
        units += field == Field::Year || field == Field::Month ? 1.5 : 1.0;
    const double unit = width() / units;
    double x = 0;
    for (int i = 0; i < index; ++i)
        x += (f[size_t(i)] == Field::Year || f[size_t(i)] == Field::Month ? 1.5 : 1.0) * unit;
    const Field field = f[size_t(index)];
    const double w = (field == Field::Year || field == Field::Month ? 1.5 : 1.0) * unit;
    return QRectF(x, 0, w, height());
}

// QRectF::contains() includes the edges, so a point on the border of two wheels goes to the left
// one.
int UIDatePicker::wheelAt(QPointF pos) const
{
    const int n = int(fields().size());
    for (int i = 0; i < n; ++i) {
        if (wheelRect(i).contains(pos))
            return i;
    }
    return -1;
}

QString UIDatePicker::label(Field field, const QDateTime &date) const
{
    switch (field) {
    case Field::Day:
        return QString::number(date.date().day());
    case Field::Month:
        // In the interface's language, whatever the process's locale.
        return Localization::locale().standaloneMonthName(date.date().month(), QLocale::ShortFormat);
    case Field::Year:
        return QString::number(date.date().year());
    case Field::Hour:
        return QStringLiteral("%1").arg(date.time().hour(), 2, 10, QLatin1Char('0'));
    case Field::Minute:
        return QStringLiteral("%1").arg(date.time().minute(), 2, 10, QLatin1Char('0'));
    }
    return {};
}

void UIDatePicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), Qt::white);
    const double mid = height() / 2.0;
    // The selection band.
    painter.setPen(QPen(QColor(200, 200, 200), 1));
    painter.drawLine(QPointF(0, mid - kRowHeight / 2), QPointF(width(), mid - kRowHeight / 2));
    painter.drawLine(QPointF(0, mid + kRowHeight / 2), QPointF(width(), mid + kRowHeight / 2));

    const auto f = fields();
    // Rounded up so that partly visible rows are drawn too: at height 216, mid is 108 and reach 3,
    // and rows -3 and 3 are half cut off by the widget's edges.
    const int reach = int(std::ceil(mid / kRowHeight));
    QFont centre = systemFontOfSize(20);
    QFont side = systemFontOfSize(17);
    for (size_t i = 0; i < f.size(); ++i) {
        const QRectF wheel = wheelRect(int(i));
        for (int row = -reach; row <= reach; ++row) {
            // Neighbours come from the same stepping that input uses, so a row shows what turning
            // to it would give before the limits apply; values beyond a limit are greyed.
            const QDateTime value = stepped(date_, f[i], row);
            const bool outside = (minimumDate_.isValid() && value < minimumDate_)
                || (maximumDate_.isValid() && value > maximumDate_);
            // Opacity falls by 0.3 a row down to 0.2: 1, 0.7, 0.4, 0.2.
            const double fade = 1.0 - std::min(0.8, std::abs(row) * 0.3);
            QColor colour = row == 0 ? QColor(0, 0, 0) : QColor(60, 60, 60);
            if (outside)
                colour = QColor(190, 190, 190);
            colour.setAlphaF(float(fade));
            painter.setPen(colour);
            painter.setFont(row == 0 ? centre : side);
            const QRectF cell(wheel.x(), mid - kRowHeight / 2 + row * kRowHeight, wheel.width(), kRowHeight);
            painter.drawText(cell, Qt::AlignCenter, label(f[i], value));
        }
    }
}

void UIDatePicker::wheelEvent(QWheelEvent *event)
{
    const int wheel = wheelAt(event->position());
    if (wheel < 0) {
        event->ignore();
        return;
    }
    // One step per notch (15 degrees); scrolling down brings later values.
    angleRest_ += event->angleDelta().y() / 8.0;
    // Fine-grained devices send parts of a notch, so the remainder is kept: three events of 5
    // degrees make one step. Truncation toward zero treats both directions alike.
    const int steps = int(angleRest_ / 15.0);
    angleRest_ -= steps * 15.0;
    stepField(fields()[size_t(wheel)], -steps);
    event->accept();
}

void UIDatePicker::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    dragWheel_ = wheelAt(event->position());
    pressPos_ = event->position();
    dragRows_ = 0;
    dragged_ = false;
    event->accept();
}

void UIDatePicker::mouseMoveEvent(QMouseEvent *event)
{
    // Checked on each move because a mode change during the drag can leave fewer wheels than the
    // stored index.
    if (dragWheel_ < 0 || size_t(dragWheel_) >= fields().size())
        return;
    const double dy = event->position().y() - pressPos_.y();
    // Beyond 9 points the press counts as a drag, and stays one even if the pointer comes back, so
    // the release won't also act as a tap.
    if (std::abs(dy) > kRowHeight / 4)
        dragged_ = true;
    // Dragging up brings later values into the middle, as on a wheel.
    const int rows = int(std::trunc(-dy / kRowHeight));
    // rows counts from the press point, so only the difference from the rows already turned is
    // applied. Dragging up 80 points gives 2; going back to 40 gives 1 and turns one row back.
    if (rows != dragRows_) {
        stepField(fields()[size_t(dragWheel_)], rows - int(dragRows_));
        dragRows_ = rows;
    }
    event->accept();
}

void UIDatePicker::mouseReleaseEvent(QMouseEvent *event)
{
    if (dragWheel_ >= 0 && size_t(dragWheel_) < fields().size() && !dragged_) {
        // A tap on a neighbour row turns that row into the middle.
        const double offset = event->position().y() - height() / 2.0;
        // Rows are centred on the middle, so rounding finds the tapped one: 50 points below gives
        // 1, and a tap within the middle row gives 0, which stepField() ignores.
        const int rows = int(std::lround(offset / kRowHeight));
        stepField(fields()[size_t(dragWheel_)], rows);
    }
    dragWheel_ = -1;
    event->accept();
}
