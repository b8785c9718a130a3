// Relative placement; see ViewStyle.h.
#include "app/widgets/ViewStyle.h"

#include "platform/Log.h"

#include <QWidget>

#include <cmath>

namespace ViewStyle {

namespace {

int px(float v)
{
    return int(std::lround(v));
}

} // namespace

float style_LeftX(const QWidget *view)
{
    return float(view->x());
}
float style_TopY(const QWidget *view)
{
    return float(view->y());
}
float style_RightX(const QWidget *view)
{
    return float(view->x() + view->width());
}
float style_BottomY(const QWidget *view)
{
    return float(view->y() + view->height());
}
float style_Width(const QWidget *view)
{
    return float(view->width());
}
float style_Height(const QWidget *view)
{
    return float(view->height());
}
float style_MidX(const QWidget *view)
{
    return float(view->x()) + float(view->width()) / 2.0f;
}
float style_MidY(const QWidget *view)
{
    return float(view->y()) + float(view->height()) / 2.0f;
}

void style_setLeft(QWidget *view, float x)
{
    view->move(px(x), view->y());
}
void style_setTop(QWidget *view, float y)
{
    view->move(view->x(), px(y));
}
void style_setWidth(QWidget *view, float w)
{
    view->resize(px(w), view->height());
}
void style_setHeight(QWidget *view, float h)
{
    view->resize(view->width(), px(h));
}

void style_setRight(QWidget *view, float r)
{
    const QWidget *parent = view->parentWidget();
    if (!parent) {
        platform::log::warning("widgets", "请先加入到某个VIEW 中!");
        return;
    }
    view->move(px(float(parent->width()) - r - float(view->width())), view->y());
}

void style_setBottom(QWidget *view, float b)
{
    const QWidget *parent = view->parentWidget();
    if (!parent)
        return;
    view->move(view->x(), px(float(parent->height()) - b - float(view->height())));
}

void style_bottomFromView(QWidget *view, const QWidget *neighbour, float d)
{
    if (neighbour)
        view->move(view->x(), px(style_BottomY(neighbour) + d));
}

void style_topFromView(QWidget *view, const QWidget *neighbour, float d)
{
    if (neighbour)
        view->move(view->x(), px(style_TopY(neighbour) - d - float(view->height())));
}

void style_leftFromView(QWidget *view, const QWidget *neighbour, float d)
{
    if (neighbour)
        view->move(px(style_LeftX(neighbour) - d - float(view->width())), view->y());
}

void style_rightFromView(QWidget *view, const QWidget *neighbour, float d)
{
    if (neighbour)
        view->move(px(style_RightX(neighbour) + d), view->y());
}

void style_setAlign(QWidget *view, int32_t align)
{
    const QWidget *parent = view->parentWidget();
    if (!parent) {
        platform::log::warning("widgets", "error:先加入到父Viw");
        return;
    }
    if (align < 1 || align > 9)
        return;
    const float W = float(parent->width());
    const float H = float(parent->height());
    const float w = float(view->width());
    const float h = float(view->height());
    const int column = (align - 1) % 3; // 0 left, 1 centre, 2 right
    const int row = (align - 1) / 3; // 0 bottom, 1 middle, 2 top
    const float x = column == 0 ? 0.0f : column == 1 ? (W - w) / 2.0f : W - w;
    const float y = row == 0 ? H - h : row == 1 ? (H - h) / 2.0f : 0.0f;
    view->move(px(x), px(y));
}

} // namespace ViewStyle
