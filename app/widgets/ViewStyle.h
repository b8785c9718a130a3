// Frame accessors in single precision plus placement beside a neighbour and
// inside the parent (the bottom pop-up kit uses them). Values are points in
// the parent's coordinates, rounded to whole pixels when set; relative
// placements change only the one coordinate they name. Main thread only.
#pragma once

#include <cstdint>

class QWidget;

namespace ViewStyle {

float style_LeftX(const QWidget *view);
float style_TopY(const QWidget *view);
float style_RightX(const QWidget *view);
float style_BottomY(const QWidget *view);
float style_Width(const QWidget *view);
float style_Height(const QWidget *view);
float style_MidX(const QWidget *view);
float style_MidY(const QWidget *view);

void style_setLeft(QWidget *view, float x);
void style_setTop(QWidget *view, float y);
void style_setWidth(QWidget *view, float w);
void style_setHeight(QWidget *view, float h);
// r points from the parent's right edge; without a parent nothing changes
// and a line is logged.
void style_setRight(QWidget *view, float r);
// b points from the parent's bottom edge; without a parent nothing changes.
void style_setBottom(QWidget *view, float b);

// Below, above, left of and right of the neighbour, d points apart. A null
// neighbour changes nothing.
void style_bottomFromView(QWidget *view, const QWidget *neighbour, float d);
void style_topFromView(QWidget *view, const QWidget *neighbour, float d);
void style_leftFromView(QWidget *view, const QWidget *neighbour, float d);
void style_rightFromView(QWidget *view, const QWidget *neighbour, float d);

// Places the view inside its parent by a keypad-like number: 7 8 9 along
// the top, 4 5 6 across the middle, 1 2 3 along the bottom; any other number
// leaves it where it is. Without a parent nothing changes and a line is
// logged.
void style_setAlign(QWidget *view, int32_t align);

} // namespace ViewStyle
