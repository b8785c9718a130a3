/*
 * Turns mouse input into marks on a grid of text cells and paints the result. Entry i lies in
 * column i % column_ and line i / column_; hit tests, painting and partial repaints all take its
 * place from cellFrame(), so they agree. That place depends on cellSize_, which setflowlayout()
 * must work out again whenever the view's size or the grid's dimensions change. The mouse handlers
 * decide between a tap and a slide and pass view coordinates to tapAt() or panGesture(), which
 * both change cells through toggle().
 */
#include "app/alarmlist/AlarmAreaView.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

const QColor kMarked(255, 0, 0, 51); // red at 20 %
const QColor kUnmarked(0, 0, 0, 51); // black at 20 %

} // namespace

AlarmAreaView::AlarmAreaView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("alarmAreaView"));
    setAttribute(Qt::WA_TranslucentBackground, true);
}

void AlarmAreaView::setAlarmModel(const std::shared_ptr<AlarmAreaModel> &model)
{
    // Setting the model already held keeps the edits made so far and only lays the grid out again.
    // Null empties the grid.
    if (model != alarmModel_) {
        alarmModel_ = model;
        alarmAreaArray_ = model ? model->alarmArray : QStringList();
        row_ = model ? model->row : 0;
        column_ = model ? model->column : 0;
        update();
    }
    setflowlayout();
}

void AlarmAreaView::updateAlarmArea(const std::function<void(const std::shared_ptr<AlarmAreaModel> &)> &block)
{
    // An empty grid or no model at all has nothing to hand back: storing it
    // would replace the camera's cells with none.
    if (!alarmModel_ || cellCount() == 0)
        return;
    // The model is shared, so its other holders see the new cells even when no block is given.
    alarmModel_->alarmArray = alarmAreaArray_;
    if (block)
        block(alarmModel_);
}

void AlarmAreaView::selectallArea()
{
    for (QString &cell : alarmAreaArray_)
        cell = QStringLiteral("1");
    update();
}

void AlarmAreaView::clearselect()
{
    for (QString &cell : alarmAreaArray_)
        cell = QStringLiteral("0");
    update();
}

void AlarmAreaView::setflowlayout()
{
    if (row_ <= 0 || column_ <= 0) {
        cellSize_ = QSize(0, 0);
    } else {
        // Integer division drops the remainder: 320 wide with 22 columns gives cells of 14, which
        // cover 308 and leave a strip of 12 at the right. The test above keeps zero out of the
        // divisors.
        const int w = int(std::floor(width()));
        const int h = int(std::floor(height()));
        cellSize_ = QSize(w / column_, h / row_);
    }
    update();
}

void AlarmAreaView::setAlarmAreaArray(const QStringList &cells)
{
    // Only the working copy changes; the held model, row_ and column_ stay as they are.
    alarmAreaArray_ = cells;
    update();
}

int AlarmAreaView::cellCount() const
{
    return row_ > 0 && column_ > 0 ? int(alarmAreaArray_.size()) : 0;
}

QRectF AlarmAreaView::cellFrame(int index) const
{
    if (index < 0 || index >= cellCount())
        return QRectF();
    return QRectF(double((index % column_) * cellSize_.width()), double((index / column_) * cellSize_.height()),
        cellSize_.width(), cellSize_.height());
}

bool AlarmAreaView::isMarked(int index) const
{
    // Any non-zero number counts as marked; text that is not a number converts to 0 and counts as
    // unmarked.
    return index >= 0 && index < int(alarmAreaArray_.size()) && alarmAreaArray_[index].toInt() != 0;
}

void AlarmAreaView::toggle(int index)
{
    // The index must be valid, as it is not checked here; both callers take it from a loop bounded
    // by cellCount().
    alarmAreaArray_[index] = QString::number(isMarked(index) ? 0 : 1);
    update(cellFrame(index).toAlignedRect());
}

void AlarmAreaView::tapAt(QPointF location)
{
    for (int i = 0; i < cellCount(); ++i) {
        const QRectF f = cellFrame(i);
        // Left and top edges belong to the cell, right and bottom ones do not, so a tap on a
        // shared border toggles just one cell: with cells 14 wide, x 14 is in the second.
        if (location.x() >= f.left() && location.x() < f.right() && location.y() >= f.top()
            && location.y() < f.bottom()) {
            toggle(i);
            return;
        }
    }
}

void AlarmAreaView::panGesture(PanState state, QPointF location)
{
    if (state == PanState::Changed) {
        const float x = float(location.x());
        const float y = float(location.y());
        const QRectF visible(rect());
        for (int i = 0; i < cellCount(); ++i) {
            const QRectF f = cellFrame(i);
            if (!f.intersects(visible))
                continue;
            // Edges included: a location on the border of two cells is in both.
            const float x0 = float(f.x());
            const float y0 = float(f.y());
            if (x0 <= x && x <= x0 + float(f.width()) && y0 <= y && y <= y0 + float(f.height())) {
                // An empty m_lastAccessed differs from every index, so the slide's first cell is
                // toggled. Further moves inside that cell leave it alone, while coming back to it
                // from another cell toggles it again.
                if (m_lastAccessed != i)
                    toggle(i);
                m_lastAccessed = i;
            }
        }
    }
    // Forgetting the cell lets the next slide toggle the one where this slide ended.
    if (state == PanState::Ended)
        m_lastAccessed.reset();
}

void AlarmAreaView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QPen border(Qt::white);
    border.setWidthF(0.5);
    p.setPen(border);
    for (int i = 0; i < cellCount(); ++i) {
        const QRectF f = cellFrame(i);
        p.fillRect(f, isMarked(i) ? kMarked : kUnmarked);
        // The inset is half the pen's width of 0.5, which keeps the border within its own cell.
        p.drawRect(f.adjusted(0.25, 0.25, -0.25, -0.25));
    }
}

void AlarmAreaView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    setflowlayout();
}

void AlarmAreaView::mousePressEvent(QMouseEvent *event)
{
    pressed_ = true;
    panning_ = false;
    pressAt_ = event->position();
    event->accept();
}

void AlarmAreaView::mouseMoveEvent(QMouseEvent *event)
{
    if (!pressed_)
        return;
    const QPointF at = event->position();
    // A distance of exactly 10 is still a tap. Once the limit is passed, the same event also goes
    // on as Changed, so the first cell toggled is the one under the pointer now, not the one under
    // the press.
    if (!panning_ && QLineF(pressAt_, at).length() > kPanThreshold) {
        panning_ = true;
        panGesture(PanState::Began, at);
    }
    if (panning_)
        panGesture(PanState::Changed, at);
    event->accept();
}

void AlarmAreaView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!pressed_)
        return;
    pressed_ = false;
    // The release of a slide toggles nothing; it only ends the slide.
    if (panning_)
        panGesture(PanState::Ended, event->position());
    else
        tapAt(event->position());
    panning_ = false;
    event->accept();
}
