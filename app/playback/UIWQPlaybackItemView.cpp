// A row of the recording search form; see UIWQPlaybackItemView.h.
#include "app/playback/UIWQPlaybackItemView.h"

#include <QPainter>
#include <QPainterPath>

// Draws a thin rounded border over whatever the base class paints.
UIWQPlaybackItemView::UIWQPlaybackItemView(QWidget *parent) : UIWQDeviceSelectView(parent) { }

void UIWQPlaybackItemView::paintEvent(QPaintEvent *event)
{
    UIWQDeviceSelectView::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half a pixel in, so that the 1-wide pen, centred on the path, stays inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.setPen(QPen(QColor(210, 210, 210), 1));
    painter.drawPath(shape);
}
