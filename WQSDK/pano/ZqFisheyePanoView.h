// The on-screen view of the fisheye renderer: an OpenGL ES 2.0 widget (the
// format is set on the widget, never as the application's default) that owns
// its own CFisheyePanorama, redraws it on a 20 ms timer, hands it pictures
// and the fisheye circle, and turns the pointer into the renderer's touches:
// a press, drags, a release, pinches (the wheel on a desktop) and double taps.
//
// Touch rules, timed with platform::Clock in whole milliseconds:
// - a pinch step sends 1 - scale (the scale accumulated since the pinch
//   began) and blocks drags; the first move more than 500 ms after the last
//   pinch step only lifts the block, the pointer position still follows;
// - a move of more than 20 points in x or y since the previous move marks the
//   touch as moved (no tap);
// - a second release within 200 ms of the first tap's release (inclusive) and
//   less than 100 points from it in x and in y is a double tap; a third in
//   the same window does nothing more.
//
// The drawing happens in a GL surface that fills the view (a QOpenGLWidget
// child, transparent for the pointer). When no GL context can be made the
// view logs it and makes no surface: it stays black, says below its middle why
// no picture comes ("noticeFisheyeNoGL"), and the process goes on (a window
// holding a GL widget without a context cannot even be flushed). A context
// whose fisheye program cannot be built says the same.
// Main thread only.
#pragma once

#include "WQSDK/fisheye/FisheyePanorama.h"

#include <QOpenGLWidget>
#include <QWidget>
#include <QPointF>
#include <QRect>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class QLabel;

class ZqFisheyePanoView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTimerMillis = 20;       // one renderer frame
    static constexpr int64_t kDragBlockMillis = 500;
    static constexpr int64_t kDoubleTapMillis = 200;
    static constexpr double kDoubleTapPoints = 100;
    static constexpr double kMovedPoints = 20;
    // What the view says when it cannot draw the fisheye picture, this many
    // points below its middle.
    static constexpr const char *kNoGLText = "noticeFisheyeNoGL";
    static constexpr int kNoGLBelowMiddle = 36;

    explicit ZqFisheyePanoView(QWidget *parent = nullptr);
    ~ZqFisheyePanoView() override;

    // Rendering on or off. Off also forgets the picture: until the next one
    // the view draws black.
    void SetActive(bool active);
    bool isActive() const;
    void SetMode(int mode);
    void InitFisheyeParam(int mountType, int centerX, int centerY, int radius);
    // One I420 picture (Y, then U, then V) of width x height.
    void SetImageYUV(const uint8_t *picture, size_t bytes, int width, int height);

    // The pointer, in view points (what the mouse and gesture events call).
    void touchesBegan(QPointF point);
    void touchesMoved(QPointF point);
    void touchesEnded(QPointF point);
    void handlePinch(double scale);

    CFisheyePanorama &renderer() { return *renderer_; }
    // The GL surface; null when no context could be made.
    QOpenGLWidget *glSurface() const;
    // The context exists and the renderer's program was built.
    bool isGLReady() const { return glReady_; }
    // Passes that drew the renderer (not just black), for tests.
    uint64_t picturesRendered() const { return picturesRendered_.load(); }
    // The text the view shows instead of a picture it cannot draw; empty
    // while it can draw.
    QString noGLText() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

private:
    class Surface;
    void initializeGL();
    void paintGL();
    void onTimerAnimate();
    void render();
    void releaseGL();
    void showNoGL();
    QRect noGLArea() const;
    static int64_t nowMicros();

    std::unique_ptr<CFisheyePanorama> renderer_;
    Surface *surface_ = nullptr; // Qt child; null without GL
    QLabel *noGL_ = nullptr;     // Qt child; made when the picture cannot be drawn
    QTimer timerAnimate_;
    mutable std::mutex lockAnimate_;
    // guarded by lockAnimate_
    bool bRender_ = false;
    bool bNewDataOnPause_ = false;
    // end guarded by lockAnimate_
    bool glReady_ = false;
    std::atomic<uint64_t> picturesRendered_{0};

    // touch state (main thread)
    bool bScaled_ = false;
    int64_t prevScaleTime_ = 0;   // microseconds, platform::Clock
    QPointF prevTouchPoint_;
    QPointF prevTouchEndPoint_;
    int64_t prevTouchEndTime_ = 0; // microseconds, platform::Clock
    int nClick_ = 0;
};
