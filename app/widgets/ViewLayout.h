// Frame accessors by edge, centre and size for any view (the first-run guide
// places its parts with them), and the size of the main screen. Values are
// points in the parent's coordinates; a view's frame is whole pixels, so a
// fractional value is rounded when it is set. Every setter changes only the
// named value and keeps the rest of the frame. Main thread only.
#pragma once

#include <QPointF>
#include <QSizeF>

class QWidget;

namespace ViewLayout {

double top(const QWidget *view);
void setTop(QWidget *view, double y);
double y(const QWidget *view);
void setY(QWidget *view, double y);
double left(const QWidget *view);
void setLeft(QWidget *view, double x);
double x(const QWidget *view);
void setX(QWidget *view, double x);
// y + height; setting b moves the view to y = b - height.
double bottom(const QWidget *view);
void setBottom(QWidget *view, double b);
// x + width; setting r moves the view to x = r - width.
double right(const QWidget *view);
void setRight(QWidget *view, double r);
QPointF origin(const QWidget *view);
void setOrigin(QWidget *view, QPointF origin);
double centerX(const QWidget *view);
void setCenterX(QWidget *view, double cx);
double centerY(const QWidget *view);
void setCenterY(QWidget *view, double cy);
double width(const QWidget *view);
void setWidth(QWidget *view, double w);
double height(const QWidget *view);
void setHeight(QWidget *view, double h);
QSizeF size(const QWidget *view);
void setSize(QWidget *view, QSizeF size);

// The main screen's size: the phone-sized window the shell sets, else the
// primary screen's, else 375 x 667.
double screenwidth();
double screenheight();
void setScreenSize(QSizeF size);

} // namespace ViewLayout
