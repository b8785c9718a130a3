// A wheel date picker in the manner of the phone toolkit's: one wheel per
// field (day, month and year; hours and minutes; or all five), the chosen
// value in the middle row between its neighbours. A wheel turns by the
// mouse wheel, by dragging it up or down (one step per row) or by a tap on
// a neighbour row; each step wraps within its field (the day within the
// month) and the date is then held inside the minimum and maximum dates.
// Gregorian calendar, local time. Owned by its Qt parent; main thread only.
#pragma once

#include <QDateTime>
#include <QPointF>
#include <QWidget>

#include <vector>

class UIDatePicker : public QWidget {
    Q_OBJECT

public:
    enum class Mode { Time, Date, DateAndTime };
    enum class Field { Day, Month, Year, Hour, Minute };

    static constexpr double kRowHeight = 36; // points

    explicit UIDatePicker(QWidget *parent = nullptr);

    Mode datePickerMode() const { return mode_; }
    void setDatePickerMode(Mode mode);
    // The wheels of the mode, left to right.
    std::vector<Field> fields() const;

    QDateTime date() const { return date_; }
    // Takes the date held inside the limits; seconds are dropped.
    void setDate(const QDateTime &date);
    QDateTime minimumDate() const { return minimumDate_; }
    QDateTime maximumDate() const { return maximumDate_; }
    // An invalid date sets no limit on that side.
    void setMinimumDate(const QDateTime &date);
    void setMaximumDate(const QDateTime &date);

    // Turns the wheel of a field by steps rows (positive: to later values).
    void stepField(Field field, int steps);
    // The wheel under a point, as an index into fields(); -1 outside.
    int wheelAt(QPointF pos) const;
    // A wheel's area in points.
    QRectF wheelRect(int index) const;

    // What a wheel of the field shows for the date; month names in the
    // interface's language.
    QString label(Field field, const QDateTime &date) const;

signals:
    void dateChanged(const QDateTime &date);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QDateTime clamped(const QDateTime &date) const;
    QDateTime stepped(const QDateTime &date, Field field, int steps) const;

    Mode mode_ = Mode::DateAndTime;
    QDateTime date_; // local time, whole minutes
    QDateTime minimumDate_; // invalid: none
    QDateTime maximumDate_; // invalid: none
    int dragWheel_ = -1; // wheel being dragged or tapped
    QPointF pressPos_; // points
    double dragRows_ = 0; // rows already turned by this drag
    bool dragged_ = false; // moved beyond a tap
    double angleRest_ = 0; // mouse-wheel angle not yet turned into a step, degrees/8
};
