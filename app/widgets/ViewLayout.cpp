// Frame accessors; see ViewLayout.h.
#include "app/widgets/ViewLayout.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace ViewLayout {

namespace {

QSizeF screenSizeOverride; // set by the shell; main thread only

int px(double v)
{
    return int(std::lround(v));
}

QSizeF mainScreenSize()
{
    if (!screenSizeOverride.isEmpty())
        return screenSizeOverride;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->geometry().size();
    return QSizeF(375, 667);
}

} // namespace

double top(const QWidget *view)
{
    return view->y();
}
void setTop(QWidget *view, double y)
{
    view->move(view->x(), px(y));
}
double y(const QWidget *view)
{
    return top(view);
}
void setY(QWidget *view, double v)
{
    setTop(view, v);
}
double left(const QWidget *view)
{
    return view->x();
}
void setLeft(QWidget *view, double x)
{
    view->move(px(x), view->y());
}
double x(const QWidget *view)
{
    return left(view);
}
void setX(QWidget *view, double v)
{
    setLeft(view, v);
}
double bottom(const QWidget *view)
{
    return view->y() + view->height();
}
void setBottom(QWidget *view, double b)
{
    view->move(view->x(), px(b - view->height()));
}
double right(const QWidget *view)
{
    return view->x() + view->width();
}
void setRight(QWidget *view, double r)
{
    view->move(px(r - view->width()), view->y());
}
QPointF origin(const QWidget *view)
{
    return view->pos();
}
void setOrigin(QWidget *view, QPointF o)
{
    view->move(px(o.x()), px(o.y()));
}
double centerX(const QWidget *view)
{
    return view->x() + view->width() / 2.0;
}
void setCenterX(QWidget *view, double cx)
{
    view->move(px(cx - view->width() / 2.0), view->y());
}
double centerY(const QWidget *view)
{
    return view->y() + view->height() / 2.0;
}
void setCenterY(QWidget *view, double cy)
{
    view->move(view->x(), px(cy - view->height() / 2.0));
}
double width(const QWidget *view)
{
    return view->width();
}
void setWidth(QWidget *view, double w)
{
    view->resize(px(w), view->height());
}
double height(const QWidget *view)
{
    return view->height();
}
void setHeight(QWidget *view, double h)
{
    view->resize(view->width(), px(h));
}
QSizeF size(const QWidget *view)
{
    return view->size();
}
void setSize(QWidget *view, QSizeF s)
{
    view->resize(px(s.width()), px(s.height()));
}

double screenwidth()
{
    return mainScreenSize().width();
}
double screenheight()
{
    return mainScreenSize().height();
}
void setScreenSize(QSizeF size)
{
    screenSizeOverride = size;
}

} // namespace ViewLayout
