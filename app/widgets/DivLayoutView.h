// A view that lays its subviews out as a left-to-right flow that wraps:
// each view goes right of the one before, a fixed gap apart, and starts a
// new line (at the left padding, a fixed gap below the previous view) when
// it would stick out at the right. The view then takes the height of the
// lowest bottom edge. The bottom pop-up selector stacks its buttons with it.
// Frames in points (single precision, as the pop-up kit computes them);
// owned by its Qt parent; main thread only.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class DivLayoutView : public QWidget {
    Q_OBJECT

public:
    explicit DivLayoutView(QWidget *parent = nullptr);

    // Removes every subview and lays the views out; the view takes them as
    // children. A view too wide for any line still starts its own line at
    // the left padding (and sticks out at the right).
    void setViews(const QList<QWidget *> &views, float marginRight, float marginTop, float paddingLeft);
    // Places view2 right of view1 at marginRight and answers whether its
    // right edge now lies beyond this view's width.
    bool isNeedLineBreak(const QWidget *view1, QWidget *view2) const;
    // Deletes every subview.
    void clearSubView();
    // Height = finalMaxBottomY when at least one view was laid out, else 0.
    void resizeSubViewFrame();

    float finalMaxBottomY() const { return finalMaxBottomY_; }
    void setFinalMaxBottomY(float y) { finalMaxBottomY_ = y; }
    // The zero-size anchor followed by the laid-out views.
    QList<QPointer<QWidget>> viewsArray() const { return viewsArray_; }

private:
    void setUp();

    float marginRight_ = 0; // points between views on a line
    float marginTop_ = 0; // points between lines
    float finalMaxBottomY_ = 0; // points, lowest bottom edge laid out
    QList<QPointer<QWidget>> viewsArray_;
};
