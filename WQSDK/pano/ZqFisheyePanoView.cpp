// The fisheye view; see ZqFisheyePanoView.h.
#include "WQSDK/pano/ZqFisheyePanoView.h"

#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/player/YUVRenderer.h"
#include "platform/Clock.h"
#include "platform/Log.h"

#include <QGestureEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPalette>
#include <QPinchGesture>
#include <QResizeEvent>
#include <QSurfaceFormat>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr const char *kLogArea = "fisheye";
// One wheel notch (120) counts as a pinch that scales by this much.
constexpr double kWheelNotchScale = 0.1;
} // namespace

// The GL surface: forwards its GL work to the view, lets the pointer through.
class ZqFisheyePanoView::Surface : public QOpenGLWidget {
public:
    explicit Surface(ZqFisheyePanoView *view) : QOpenGLWidget(view), view_(view)
    {
        // Qt creates the context when the widget is first shown, so the format has to be set
        // before then.
        setFormat(es2WidgetFormat());
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void initializeGL() override { view_->initializeGL(); }
    void paintGL() override { view_->paintGL(); }

private:
    ZqFisheyePanoView *view_;
};

ZqFisheyePanoView::ZqFisheyePanoView(QWidget *parent)
    : QWidget(parent), renderer_(std::make_unique<CFisheyePanorama>())
{
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    if (es2ContextPossible()) {
        surface_ = new Surface(this);
    } else {
        platform::log::warning(kLogArea, "Failed to initialize OpenGLES 2.0 context");
        showNoGL();
    }
    // The renderer's view state needs no context and is set here; only the program waits for
    // initializeGL.
    fisheye_init(*renderer_);
    fisheye_set_view_size(*renderer_, width(), height());
    grabGesture(Qt::PinchGesture);
    prevTouchEndTime_ = nowMicros();
    {
        // Repaints are asked for from the start, but paintGL only clears to black until
        // SetImageYUV reports a first picture.
        std::lock_guard<std::mutex> lock(lockAnimate_);
        bRender_ = true;
        bNewDataOnPause_ = false;
    }
    timerAnimate_.setInterval(kTimerMillis);
    connect(&timerAnimate_, &QTimer::timeout, this, [this] { onTimerAnimate(); });
    timerAnimate_.start();
}

// The order matters: no tick may ask for a repaint during teardown, and the GL objects must go
// while the surface still has its context. The surface is a Qt child, deleted by the QWidget base
// destructor only after renderer_ is gone.
ZqFisheyePanoView::~ZqFisheyePanoView()
{
    timerAnimate_.stop();
    releaseGL();
}

QOpenGLWidget *ZqFisheyePanoView::glSurface() const
{
    return surface_;
}

void ZqFisheyePanoView::showNoGL()
{
    // A black view says nothing of why: the user reads it here.
    if (!noGL_) {
        noGL_ = new QLabel(this);
        noGL_->setObjectName(QStringLiteral("fisheyeNoGL"));
        // Below the middle, where a player's spinner does not cover it.
        noGL_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        noGL_->setWordWrap(true);
        noGL_->setAttribute(Qt::WA_TransparentForMouseEvents);
        noGL_->setStyleSheet(QStringLiteral("color: white; background: transparent; padding: 0 12px;"));
        noGL_->setGeometry(noGLArea());
    }
    noGL_->setText(FunctionTools::localizedText(kNoGLText, QStringLiteral("The fisheye picture cannot be shown: "
                                                                          "OpenGL is not available")));
    noGL_->show();
    noGL_->raise();
}

QRect ZqFisheyePanoView::noGLArea() const
{
    // In a view 100 points high the label starts at 50 plus kNoGLBelowMiddle. If that lies past
    // the bottom edge, the height is held at 0 instead of going negative.
    const int top = height() / 2 + kNoGLBelowMiddle;
    return QRect(0, top, width(), std::max(0, height() - top));
}

QString ZqFisheyePanoView::noGLText() const
{
    // isHidden tells only whether the label itself was hidden, so the text is also reported while
    // the view is not on screen yet.
    return noGL_ && !noGL_->isHidden() ? noGL_->text() : QString();
}

void ZqFisheyePanoView::releaseGL()
{
    // The renderer's GL objects live in the surface's context.
    if (!glReady_ || !surface_ || !surface_->isValid())
        return;
    // GL deletes act on the current context, so the surface's own must be current here. Clearing
    // glReady_ afterwards makes a second call return early.
    surface_->makeCurrent();
    renderer_->ReleaseGL();
    surface_->doneCurrent();
    glReady_ = false;
}

int64_t ZqFisheyePanoView::nowMicros()
{
    // Whole microseconds, as the timestamps of touches are kept: the time
    // differences below are then exact whole milliseconds.
    return std::llround(platform::Clock::now() * 1e6);
}

void ZqFisheyePanoView::initializeGL()
{
    // Stays false on each early return below, so paintGL draws nothing but black until a program
    // is built in this context.
    glReady_ = false;
    QOpenGLContext *ctx = surface_->context();
    if (!ctx || !ctx->isValid()) {
        platform::log::warning(kLogArea, "Failed to initialize OpenGLES 2.0 context");
        QMetaObject::invokeMethod(this, [this] { showNoGL(); }, Qt::QueuedConnection);
        return;
    }
    if (QOpenGLContext::currentContext() != ctx) {
        platform::log::warning(kLogArea, "Failed to set current OpenGL context");
        QMetaObject::invokeMethod(this, [this] { showNoGL(); }, Qt::QueuedConnection);
        return;
    }
    // A new context (the view moved to another window) has none of the
    // renderer's objects: forget the old names, then build the program.
    renderer_->ReleaseGL();
    glReady_ = fisheye_create_program(*renderer_);
    if (!glReady_) {
        platform::log::warning(kLogArea, "the fisheye program could not be built; the view stays blank");
        // Shown from the event loop, not from inside the GL pass.
        QMetaObject::invokeMethod(this, [this] { showNoGL(); }, Qt::QueuedConnection);
    } else if (noGL_) {
        // Queued like the failure case, and both conditions are tested again because they may have
        // changed before the event loop gets here.
        QMetaObject::invokeMethod(this, [this] { if (noGL_ && glReady_) noGL_->hide(); }, Qt::QueuedConnection);
    }
}

void ZqFisheyePanoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (surface_)
        surface_->setGeometry(rect());
    if (noGL_)
        noGL_->setGeometry(noGLArea());
    // The renderer works in points, as the touches arrive; also before the
    // view is shown (and has a context).
    fisheye_set_view_size(*renderer_, width(), height());
}

void ZqFisheyePanoView::paintGL()
{
    QOpenGLFunctions *f = surface_->context() ? surface_->context()->functions() : nullptr;
    if (!f)
        return;
    f->glClearColor(0, 0, 0, 1);
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    bool draw;
    {
        // The lock covers only the read of the flag, so a thread calling SetActive or SetImageYUV
        // does not wait for the drawing. The flag is not cleared here: the last picture is drawn
        // again at every pass, which is how a drag or pinch shows on a still picture.
        std::lock_guard<std::mutex> lock(lockAnimate_);
        draw = bNewDataOnPause_;
    }
    if (draw && glReady_) {
        fisheye_render(*renderer_);
        // Counts drawing passes, not distinct pictures: one picture painted three times adds
        // three.
        picturesRendered_.fetch_add(1);
    }
}

void ZqFisheyePanoView::render()
{
    // update() only schedules a paint, and Qt merges several requests into one pass.
    if (surface_)
        surface_->update();
}

void ZqFisheyePanoView::onTimerAnimate()
{
    // Holding the lock across render() is possible only because the paint comes later: paintGL
    // takes the same non-recursive mutex, so painting directly from here would deadlock.
    std::lock_guard<std::mutex> lock(lockAnimate_);
    if (bRender_)
        render();
}

void ZqFisheyePanoView::SetActive(bool active)
{
    std::lock_guard<std::mutex> lock(lockAnimate_);
    bRender_ = active;
    // The old picture is dropped, so after SetActive(true) the view stays black until the next
    // SetImageYUV.
    if (!active)
        bNewDataOnPause_ = false;
}

bool ZqFisheyePanoView::isActive() const
{
    std::lock_guard<std::mutex> lock(lockAnimate_);
    return bRender_;
}

void ZqFisheyePanoView::SetMode(int mode)
{
    fisheye_set_mode(*renderer_, mode);
    // A tap made before the switch must not pair with one made after it as a double tap.
    nClick_ = 0;
}

void ZqFisheyePanoView::InitFisheyeParam(int mountType, int centerX, int centerY, int radius)
{
    fisheye_set_param(*renderer_, mountType, float(centerX), float(centerY), float(radius));
    bScaled_ = false;
}

void ZqFisheyePanoView::SetImageYUV(const uint8_t *picture, size_t bytes, int width, int height)
{
    // The picture goes to the renderer before the flag is raised, so a pass that sees the flag has
    // a picture to draw.
    fisheye_set_image_yuv(*renderer_, picture, bytes, width, height);
    std::lock_guard<std::mutex> lock(lockAnimate_);
    bNewDataOnPause_ = true;
}

void ZqFisheyePanoView::touchesBegan(QPointF point)
{
    prevTouchPoint_ = point;
    fisheye_touch(*renderer_, true, float(point.x()), float(point.y()));
}

void ZqFisheyePanoView::touchesMoved(QPointF point)
{
    const QPointF prev = prevTouchPoint_;
    const float x = float(point.x()), y = float(point.y());
    fisheye_hit_test(*renderer_, x, y);
    // The move that finds the wait over only lifts the block; panning resumes with the move after
    // it.
    if (bScaled_) {
        // A pinch's fingers lift one by one: the one left must not pan.
        if ((nowMicros() - prevScaleTime_) / 1000 > kDragBlockMillis)
            bScaled_ = false;
    } else {
        fisheye_touch_drag(*renderer_, x, y);
    }
    // The distance is measured from the previous move, not from where the touch began, and either
    // axis is enough.
    if (std::abs(point.x() - prev.x()) > kMovedPoints || std::abs(point.y() - prev.y()) > kMovedPoints)
        fisheye_mark_moved(*renderer_, x, y);
    prevTouchPoint_ = point;
    render();
}

void ZqFisheyePanoView::touchesEnded(QPointF point)
{
    prevTouchPoint_ = point;
    fisheye_touch(*renderer_, false, float(point.x()), float(point.y()));
    bScaled_ = false;
    const int64_t now = nowMicros();
    // prevTouchEndTime_ keeps the time of the first tap of a series, so the window does not slide
    // with later taps. The division drops fractions: a gap of 300900 microseconds counts as 300
    // milliseconds.
    if ((now - prevTouchEndTime_) / 1000 > kDoubleTapMillis) {
        nClick_ = 0;
        prevTouchEndTime_ = now;
    } else if (nClick_ == 0) {
        prevTouchEndTime_ = now;
    }
    // Three quick releases at one spot get n = 0, 1 and 2: the first stores its point, the second
    // is the double tap, the third does nothing.
    const int n = nClick_++;
    if (n == 0) {
        prevTouchEndPoint_ = point;
    } else if (n == 1 && std::abs(point.x() - prevTouchEndPoint_.x()) < kDoubleTapPoints &&
               std::abs(point.y() - prevTouchEndPoint_.y()) < kDoubleTapPoints) {
        fisheye_double_tap(*renderer_, float(point.x()), float(point.y()));
    }
    render();
}

void ZqFisheyePanoView::handlePinch(double scale)
{
    // The renderer takes the change with its sign turned: spreading to 1.1 passes -0.1, pinching
    // to 0.9 passes 0.1. No repaint is asked for here; the timer's next tick brings it while the
    // view is active.
    fisheye_pinch(*renderer_, float(1.0 - scale));
    bScaled_ = true;
    prevScaleTime_ = nowMicros();
}

void ZqFisheyePanoView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        touchesBegan(event->position());
}

void ZqFisheyePanoView::mouseMoveEvent(QMouseEvent *event)
{
    // A move event names no button of its own, so the set of held buttons is tested instead.
    if (event->buttons() & Qt::LeftButton)
        touchesMoved(event->position());
}

void ZqFisheyePanoView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        touchesEnded(event->position());
}

void ZqFisheyePanoView::wheelEvent(QWheelEvent *event)
{
    // Each notch away from the user spreads the fingers, towards pinches them.
    const double notches = event->angleDelta().y() / 120.0;
    // One notch up gives 1.1, half a notch 1.05, one notch down 0.9. A purely horizontal scroll
    // has no vertical part and is skipped, since handlePinch would block dragging for a while even
    // at scale 1.
    if (notches != 0)
        handlePinch(1.0 + notches * kWheelNotchScale);
    event->accept();
}

bool ZqFisheyePanoView::event(QEvent *event)
{
    if (event->type() == QEvent::Gesture) {
        auto *gesture = static_cast<QGestureEvent *>(event);
        // QWidget has no separate handler for gestures, so they are picked out here. The lookup
        // gives null when the event holds no pinch, and the event then takes the normal path.
        if (auto *pinch = static_cast<QPinchGesture *>(gesture->gesture(Qt::PinchGesture))) {
            handlePinch(pinch->totalScaleFactor());
            gesture->accept(pinch);
            return true;
        }
    }
    return QWidget::event(event);
}
