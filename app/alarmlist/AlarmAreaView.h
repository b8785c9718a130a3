// The alarm-area grid laid over the camera's preview: rows x columns cells,
// each painted translucent red while it is in the alarm area and
// translucent black while it is not, with a thin white border. A tap
// toggles the cell under it; a slide toggles every cell the finger enters,
// once per entry (a location on the border of two cells is in both). The
// view edits a working copy of the model's cells; only updateAlarmArea()
// writes them back into the model.
//
// A grid of 0 rows or 0 columns, or no model, has no cells and hands
// nothing back. Owned by the alarm-area editor; main thread only.
#pragma once

#include "app/screenkit/AlarmAreaModel.h"

#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AlarmAreaView : public QWidget {
    Q_OBJECT

public:
    enum class PanState { Began, Changed, Ended };
    // Movement that turns a press into a slide, in points.
    static constexpr double kPanThreshold = 10;

    explicit AlarmAreaView(QWidget *parent = nullptr);

    // Holds the model (not a copy) and takes its cells as the working copy
    // when it is another model than the one held; then lays the grid out.
    void setAlarmModel(const std::shared_ptr<AlarmAreaModel> &model);
    std::shared_ptr<AlarmAreaModel> alarmModel() const { return alarmModel_; }
    // Writes the working copy into the model and calls the block with it;
    // nothing without a model or without cells.
    void updateAlarmArea(const std::function<void(const std::shared_ptr<AlarmAreaModel> &)> &block);
    // Every cell marked, or none.
    void selectallArea();
    void clearselect();
    // Cell size from the view's size: whole points, remainders dropped.
    void setflowlayout();
    void setAlarmAreaArray(const QStringList &cells);
    const QStringList &alarmAreaArray() const { return alarmAreaArray_; }
    int32_t row() const { return row_; }
    int32_t column() const { return column_; }

    // Cells shown: the working copy's entries, none for an empty grid.
    int cellCount() const;
    QSize cellSize() const { return cellSize_; }
    // Where entry i lies in the view (the flow fills each line with
    // column cells).
    QRectF cellFrame(int index) const;
    bool isMarked(int index) const;

    // A tap at the location (view points): toggles the cell containing it.
    void tapAt(QPointF location);
    // One step of a slide at the finger's location (view points).
    void panGesture(PanState state, QPointF location);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void toggle(int index);

    std::shared_ptr<AlarmAreaModel> alarmModel_;
    QStringList alarmAreaArray_; // the working copy
    int32_t row_ = 0;
    int32_t column_ = 0;
    QSize cellSize_;
    std::optional<int> m_lastAccessed; // the cell the current slide toggled last
    QPointF pressAt_; // where the mouse went down
    bool pressed_ = false;
    bool panning_ = false;
};
