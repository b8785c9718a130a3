// The transparent layer a pop-up menu sits on: as large as the host view,
// it catches every tap that does not land on an entry button (outside the
// bubble, on the bubble's edge, on a disabled entry) and closes the menus
// on it with their shrinking animation; no entry's action runs. The views
// below take no keys while it is up either (InputGuard). It also
// draws the bubbles' shadows. Owned by the host view until the menu closes.
// Main thread only.
#pragma once

#include <QPointF>
#include <QWidget>

class UIWQMenuOverlay : public QWidget {
    Q_OBJECT

public:
    // Movement that still counts as a tap, in points.
    static constexpr double kTapSlop = 10;

    explicit UIWQMenuOverlay(QWidget *host);

    // The tap: closes every menu view on the overlay, animated.
    void singleTap();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool pressed_ = false; // a press on the overlay is being followed
    bool moved_ = false; // it moved too far to be a tap
    QPointF pressPos_; // points
};
