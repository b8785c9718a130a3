// The player's loading indicator: twelve white spokes turning while it
// animates, drawn over the picture. A plain widget of the SDK (the SDK does
// not depend on the application's views). Owned by its parent; main thread.
#pragma once

#include <QBasicTimer>
#include <QWidget>

class PlayerActivityView : public QWidget {
public:
    static constexpr int kLargeSide = 37; // points, the large indicator's size

    explicit PlayerActivityView(QWidget *parent = nullptr);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    QBasicTimer timer_;
    int step_ = 0; // the brightest spoke, 0..11
};
