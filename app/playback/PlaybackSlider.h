// The seek slider of the playback screens: a 0 to 100 track (percent of the
// recording) that tells touches apart as a phone's slider does: a press
// (touch down), a release over the track (touch up inside), a release away
// from it (touch up outside) and a touch taken away (cancel). A press or a
// drag moves the thumb to the finger; the value is whole percent. A
// disabled slider takes no touches. Main thread only.
#pragma once

#include <QSlider>

class PlaybackSlider : public QSlider {
    Q_OBJECT
public:
    explicit PlaybackSlider(QWidget *parent = nullptr);

    // The value the track gives a point (clamped to 0..100).
    int valueAt(const QPointF &point) const;

signals:
    void touchDown();
    void touchUpInside();
    void touchUpOutside();
    void touchCancel();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool tracking_ = false;
};
