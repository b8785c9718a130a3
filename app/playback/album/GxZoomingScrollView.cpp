// A zoomable album page and its caption bar; see GxZoomingScrollView.h.
#include "app/playback/album/GxZoomingScrollView.h"

#include "app/playback/album/GxPhotoBrowser.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/UIImageView.h"
#include "platform/Dispatch.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// How far a press moves before it is a drag and not a tap (points).
constexpr double kDragSlop = 6;

} // namespace

// --- the loading ring ---

GxCircularProgressView::GxCircularProgressView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("albumLoadingIndicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GxCircularProgressView::setProgress(double progress)
{
    // Values outside 0 to 1 are pulled to the nearer end, so the arc never runs past a full turn.
    progress_ = std::clamp(progress, 0.0, 1.0);
    update();
}

void GxCircularProgressView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const double thickness = std::max(1.0, side * thicknessRatio_);
    // The pen draws half its thickness on each side of the path, so the ring is inset by that half
    // to stay inside the widget. With a side of 40 and a ratio of 0.1 the pen is 4 thick and the
    // ring is 36 square, starting at 2, 2.
    const QRectF ring(thickness / 2, thickness / 2, side - thickness, side - thickness);
    p.setPen(QPen(QColor(200, 200, 200), thickness, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(ring);
    p.setPen(QPen(QColor(0, 129, 226), thickness, Qt::SolidLine, Qt::FlatCap));
    // Qt counts arc angles in sixteenths of a degree, from three o'clock and anticlockwise. So 90
    // * 16 starts at the top and the minus sign turns clockwise: progress 0.25 gives a span of
    // -1440, a quarter turn.
    p.drawArc(ring, 90 * 16, -int(std::lround(progress_ * 360 * 16)));
}

// --- the page ---

GxZoomingScrollView::GxZoomingScrollView(GxPhotoBrowser *browser, QWidget *parent)
    : QWidget(parent)
    , photoBrowser_(browser)
{
    setObjectName(QStringLiteral("albumPage"));
    // The tap view under everything: the page is white.
    fillBackground(this, Qt::white);
    photoImageView_ = new UIImageView(this);
    photoImageView_->setObjectName(QStringLiteral("albumPageImage"));
    photoImageView_->setContentMode(UIImageView::ContentMode::ScaleToFill);
    // The picture lets the mouse through, so presses on it reach the page's own handlers in page
    // coordinates.
    photoImageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    photoImageView_->setGeometry(0, 0, 0, 0);
    photoImageView_->hide();
    loadingIndicator_ = new GxCircularProgressView(this);
    loadingIndicator_->setGeometry(140, 30, 40, 40);
    loadingIndicator_->setThicknessRatio(0.1);
    // The observer and the call it posts may both outlive the page, so they hold a guarded pointer
    // and not a bare this.
    QPointer<GxZoomingScrollView> self(this);
    progressObserver_ = platform::NotificationCenter::defaultCenter().addObserver(GxPhoto::kProgressNotification,
        [self](const platform::Notification &n) {
            // The pointer form of any_cast gives null for an object of another type, where the
            // other forms would throw.
            const auto *progress = std::any_cast<GxPhotoProgress>(&n.object);
            if (!progress)
                return;
            // The progress is copied into the posted call because the pointer leads into the
            // notification, which need not last until the main thread runs it.
            platform::Dispatch::mainAsync([self, p = *progress] {
                if (self)
                    self->setProgressFromNotification(p);
            });
        });
}

GxZoomingScrollView::~GxZoomingScrollView() = default;

// Passing null cancels the old photo's loading; swapping one photo straight for another does not.
// A picture already on the page also stays, since displayImage leaves it alone, so a page goes
// through prepareForReuse before it takes a new photo.
void GxZoomingScrollView::setPhoto(const GxPhotoPtr &photo)
{
    if (!photo && photo_)
        photo_->cancelAnyLoading();
    photo_ = photo;
    if (!photo_)
        return;
    const QImage image = photoBrowser_ ? photoBrowser_->imageForPhoto(photo_) : QImage();
    if (!image.isNull())
        displayImage();
    else
        showLoadingIndicator();
}

void GxZoomingScrollView::prepareForReuse()
{
    hideImageFailure();
    setPhoto(nullptr);
    captionView = nullptr;
    selectedButton = nullptr;
    playButton = nullptr;
    // An empty image view is what displayImage checks for, so without this the next photo's
    // picture would never replace the old one.
    photoImageView_->setImage(QImage());
    photoImageView_->setVisible(false);
    zoomScale_ = minimumZoomScale_ = maximumZoomScale_ = 1;
    contentOffset_ = QPointF();
    scrollEnabled_ = false;
    index_ = kNoIndex;
}

void GxZoomingScrollView::setImageHidden(bool hidden)
{
    // Unhiding a page with no picture keeps the image view hidden; layoutPage depends on the
    // image, not on this.
    photoImageView_->setVisible(!hidden && !photoImageView_->image().isNull());
}

void GxZoomingScrollView::displayImage()
{
    // A second call for a picture already on the page does nothing, which also keeps the user's
    // zoom and position.
    if (!photo_ || !photoImageView_->image().isNull())
        return;
    zoomScale_ = minimumZoomScale_ = maximumZoomScale_ = 1;
    contentOffset_ = QPointF();
    // No image here counts as a failed load, not as one still running, so call this when loading
    // has ended or the image is known to be there, as setPhoto checks first.
    const QImage image = photoBrowser_ ? photoBrowser_->imageForPhoto(photo_) : QImage();
    if (!image.isNull()) {
        hideLoadingIndicator();
        hideImageFailure();
        photoImageView_->setImage(image);
        photoImageView_->show();
        setMaxMinZoomScalesForCurrentBounds();
    } else {
        displayImageFailure();
    }
    layoutPage();
}

void GxZoomingScrollView::displayImageFailure()
{
    hideLoadingIndicator();
    photoImageView_->setImage(QImage());
    photoImageView_->hide();
    // A photo marked as having an empty image gets no error mark; its page just stays blank.
    if (photo_ && photo_->emptyImage())
        return;
    if (!loadingError_) {
        loadingError_ = new UIImageView(this);
        loadingError_->setObjectName(QStringLiteral("albumImageError"));
        loadingError_->setAttribute(Qt::WA_TransparentForMouseEvents);
        setImageNamed(loadingError_, QStringLiteral("ImageError.png"));
        // If the error picture cannot be had, the view still gets a valid size for layoutPage to
        // centre.
        const QSize size = loadingError_->image().size().isValid() ? loadingError_->image().size() : QSize(40, 40);
        loadingError_->resize(size);
    }
    // Shown before layoutPage, which skips a mark that is not visible and would leave it
    // uncentred.
    loadingError_->show();
    loadingError_->raise();
    layoutPage();
}

void GxZoomingScrollView::hideImageFailure()
{
    if (loadingError_)
        loadingError_->hide();
}

void GxZoomingScrollView::showLoadingIndicator()
{
    // With a maximum of 0, setZoomScale refuses to zoom while the ring turns. displayImage puts
    // the scales back to 1 before it shows anything.
    zoomScale_ = minimumZoomScale_ = maximumZoomScale_ = 0;
    loadingIndicator_->setProgress(0);
    loadingIndicator_->show();
    loadingIndicator_->raise();
    hideImageFailure();
    layoutPage();
}

void GxZoomingScrollView::hideLoadingIndicator()
{
    loadingIndicator_->hide();
}

void GxZoomingScrollView::setProgressFromNotification(const GxPhotoProgress &progress)
{
    // The observer is not bound to one photo, so the page picks out its own here. This also drops
    // a late report for a photo the page held before it was reused.
    if (progress.photo && progress.photo == photo_)
        loadingIndicator_->setProgress(progress.progress);
}

QSizeF GxZoomingScrollView::imageSize() const
{
    return QSizeF(photoImageView_->image().size());
}

// Works out the zoom limits from the page's present size and starts the picture afresh, dropping
// any zoom or scroll. On a 320 by 480 page a 640 by 480 picture gives ratios 0.5 and 1, so the
// minimum is 0.5 and the whole picture fits. A 100 by 100 picture gives 3.2 and 4.8, so the
// minimum stays 1.
void GxZoomingScrollView::setMaxMinZoomScalesForCurrentBounds()
{
    zoomScale_ = minimumZoomScale_ = maximumZoomScale_ = 1;
    if (photoImageView_->image().isNull())
        return;
    contentOffset_ = QPointF();
    const QSizeF b = size();
    const QSizeF i = imageSize();
    const double xScale = b.width() / i.width();
    const double yScale = b.height() / i.height();
    double minScale = std::min(xScale, yScale);
    if (xScale >= 1 && yScale >= 1)
        minScale = 1; // a small picture is not enlarged
    minimumZoomScale_ = minScale;
    maximumZoomScale_ = kMaximumZoomScale;
    // Reads both limits set just above, so it has to come after them.
    zoomScale_ = initialZoomScaleWithMinScale();
    // A picture that starts larger than its fitted size is centred by half of what overhangs:
    // content 336 wide on a page 320 wide starts at offset 8.
    if (zoomScale_ != minimumZoomScale_)
        contentOffset_ = QPointF((i.width() * zoomScale_ - b.width()) / 2, (i.height() * zoomScale_ - b.height()) / 2);
    // Until the user zooms, a drag turns pages even if the picture starts slightly wider than the
    // page.
    scrollEnabled_ = false;
    // Equal limits pin a video's still at its starting scale, since setZoomScale clamps to them.
    if (displayingVideo())
        minimumZoomScale_ = maximumZoomScale_ = zoomScale_;
    clampOffset();
    layoutPage();
}

// Gives the minimum scale unless the browser fills pages and the picture's shape is close to the
// page's. Then the larger of the two ratios is taken, so the picture covers the page and a thin
// edge is cut off.
double GxZoomingScrollView::initialZoomScaleWithMinScale() const
{
    double zoom = minimumZoomScale_;
    if (photoImageView_->image().isNull() || !photoBrowser_ || !photoBrowser_->zoomPhotosToFill())
        return zoom;
    const QSizeF b = size();
    const QSizeF i = imageSize();
    if (b.height() <= 0 || i.height() <= 0)
        return zoom;
    const double boundsAR = b.width() / b.height();
    const double imageAR = i.width() / i.height();
    if (std::abs(boundsAR - imageAR) < kFillRatioDifference) {
        zoom = std::max(b.width() / i.width(), b.height() / i.height());
        // The upper bound is raised to at least the minimum because std::clamp is undefined when
        // its bounds are crossed.
        zoom = std::clamp(zoom, minimumZoomScale_, std::max(minimumZoomScale_, maximumZoomScale_));
    }
    return zoom;
}

// Keeps the offset within the overhang on each axis: content 640 wide on a 320 page allows 0 to
// 320. Content smaller than the page gets 0, and layoutPage centres it instead.
void GxZoomingScrollView::clampOffset()
{
    const QSizeF content = imageSize() * zoomScale_;
    const double maxX = std::max(0.0, content.width() - width());
    const double maxY = std::max(0.0, content.height() - height());
    contentOffset_.setX(std::clamp(contentOffset_.x(), 0.0, maxX));
    contentOffset_.setY(std::clamp(contentOffset_.y(), 0.0, maxY));
}

void GxZoomingScrollView::setZoomScale(double scale)
{
    if (photoImageView_->image().isNull() || maximumZoomScale_ <= 0)
        return;
    const double to = std::clamp(scale, minimumZoomScale_, maximumZoomScale_);
    if (to == zoomScale_)
        return;
    // Beginning to zoom: the page may scroll, and the bars stay.
    scrollEnabled_ = true;
    if (photoBrowser_)
        photoBrowser_->cancelControlHiding();
    // The content point in the middle of the page is taken at the old scale, then put back in the
    // middle at the new one. From scale 1 to 2 on a page 320 wide, point 160 gives offset 160 * 2
    // - 160 = 160. Reading it after the scale changes would make the picture jump.
    const QPointF centre = contentPoint(QPointF(width() / 2.0, height() / 2.0));
    zoomScale_ = to;
    contentOffset_ = centre * to - QPointF(width() / 2.0, height() / 2.0);
    clampOffset();
    layoutPage();
}

// Takes a rectangle in unscaled picture points and fits it whole into the page, centred as far as
// the edges allow. A 100 by 100 rectangle on a 320 by 480 page asks for min(3.2, 4.8) = 3.2,
// before the limits apply.
void GxZoomingScrollView::zoomToRect(QRectF rect)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    const double scale = std::clamp(std::min(width() / rect.width(), height() / rect.height()), minimumZoomScale_,
        maximumZoomScale_);
    scrollEnabled_ = true;
    zoomScale_ = scale;
    contentOffset_ = rect.center() * scale - QPointF(width() / 2.0, height() / 2.0);
    clampOffset();
    layoutPage();
}

QPointF GxZoomingScrollView::contentPoint(QPointF pagePoint) const
{
    const QRect frame = photoImageView_->geometry();
    // The frame's corner already holds both the centring and the scroll offset, so taking it away
    // and dividing by the scale gives picture points. With the frame at -160 and scale 2, page x
    // 160 is picture x 160.
    if (zoomScale_ > 0 && photoImageView_->isVisible() && frame.contains(pagePoint.toPoint()))
        return (pagePoint - QPointF(frame.topLeft())) / zoomScale_;
    // The background: the point as the page's content sees it.
    const double s = zoomScale_ > 0 ? zoomScale_ : 1;
    return QPointF(pagePoint.x() / s + contentOffset_.x(), pagePoint.y() / s + contentOffset_.y());
}

void GxZoomingScrollView::handleSingleTap(QPointF)
{
    if (photoBrowser_)
        photoBrowser_->performToggleControlsAfterDelay(kSingleTapDelay);
}

void GxZoomingScrollView::handleDoubleTap(QPointF point)
{
    // Leaves before the cancelling below, so on a video the first tap's toggle of the bars still
    // happens.
    if (displayingVideo())
        return;
    if (photoBrowser_)
        photoBrowser_->cancelDelayedCalls();
    if (photoImageView_->image().isNull())
        return;
    // A page zoomed away from both its minimum and its starting scale goes back to the minimum;
    // otherwise the tap zooms in.
    if (zoomScale_ != minimumZoomScale_ && zoomScale_ != initialZoomScaleWithMinScale()) {
        zoomScale_ = minimumZoomScale_;
        contentOffset_ = QPointF();
        clampOffset();
        layoutPage();
    } else {
        // Aims halfway between the limits: 0.5 and 3 give 1.75. The box is the page's size divided
        // by that scale, so zoomToRect arrives at the same scale with the tapped point as near the
        // middle as clamping allows.
        const double s = (maximumZoomScale_ + minimumZoomScale_) / 2;
        const QSizeF box(width() / s, height() / s);
        zoomToRect(QRectF(point - QPointF(box.width() / 2, box.height() / 2), box));
    }
    if (photoBrowser_)
        photoBrowser_->hideControlsAfterDelay();
}

void GxZoomingScrollView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only places things again. The zoom limits still belong to the old size until
    // setMaxMinZoomScalesForCurrentBounds is called.
    layoutPage();
}

void GxZoomingScrollView::layoutPage()
{
    const QRect bounds = rect();
    if (loadingIndicator_->isVisible()) {
        const QSize s = loadingIndicator_->size();
        loadingIndicator_->move(int(std::floor((bounds.width() - s.width()) / 2.0)),
            int(std::floor((bounds.height() - s.height()) / 2.0)));
    }
    if (loadingError_ && loadingError_->isVisible()) {
        const QSize s = loadingError_->size();
        loadingError_->move(int(std::floor((bounds.width() - s.width()) / 2.0)),
            int(std::floor((bounds.height() - s.height()) / 2.0)));
    }
    if (photoImageView_->image().isNull())
        return;
    // Centred where smaller than the page, else placed by the offset.
    const QSizeF content = imageSize() * zoomScale_;
    // Each axis is decided on its own, so a wide picture can scroll sideways while centred
    // vertically. Rounding down keeps the centred edge on a whole pixel: 219 spare points give
    // 109.
    const double x = content.width() < bounds.width() ? std::floor((bounds.width() - content.width()) / 2)
                                                      : -contentOffset_.x();
    const double y = content.height() < bounds.height() ? std::floor((bounds.height() - content.height()) / 2)
                                                        : -contentOffset_.y();
    const QRect frame(int(std::lround(x)), int(std::lround(y)), int(std::lround(content.width())),
        int(std::lround(content.height())));
    if (photoImageView_->geometry() != frame)
        photoImageView_->setGeometry(frame);
}

void GxZoomingScrollView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    pressed_ = true;
    dragging_ = false;
    pagingDrag_ = false;
    pressAt_ = lastAt_ = event->position();
}

void GxZoomingScrollView::mouseMoveEvent(QMouseEvent *event)
{
    if (!pressed_ || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF at = event->position();
    if (!dragging_) {
        // Distance is the sum of both axes, so 3 across and 2 down is still a tap, while 4 and 2
        // starts a drag.
        if ((at - pressAt_).manhattanLength() < kDragSlop)
            return;
        dragging_ = true;
        if (photoBrowser_)
            photoBrowser_->cancelControlHiding();
        // A page zoomed wider than the screen scrolls; any other drag pages.
        const bool canPan = scrollEnabled_ && imageSize().width() * zoomScale_ > width() + 0.5;
        // Settled once as the drag begins, so one drag never switches between scrolling and
        // paging. Only the width counts, and the half point above absorbs rounding.
        pagingDrag_ = !canPan;
        if (pagingDrag_ && photoBrowser_)
            photoBrowser_->pagingWillBeginDragging();
    }
    // On the first move past the slop lastAt_ is still the press point, so the distance already
    // covered is not lost.
    const QPointF delta = at - lastAt_;
    lastAt_ = at;
    if (pagingDrag_) {
        // Dragging left moves the pages forward, hence the minus sign. The release passes press
        // minus release, the whole distance with the same sign.
        if (photoBrowser_)
            photoBrowser_->pagingDragBy(-delta.x());
        return;
    }
    contentOffset_ -= delta;
    clampOffset();
    layoutPage();
}

void GxZoomingScrollView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    if (dragging_) {
        dragging_ = false;
        if (pagingDrag_ && photoBrowser_)
            photoBrowser_->pagingEndDragging(pressAt_.x() - event->position().x());
        else if (photoBrowser_)
            photoBrowser_->hideControlsAfterDelay();
        return;
    }
    if (secondClick_) {
        secondClick_ = false;
        return; // the double tap was handled on its press
    }
    handleSingleTap(contentPoint(event->position()));
}

void GxZoomingScrollView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Qt sends this in place of the second press, so the press state is set here as well.
    // secondClick_ then keeps the coming release from counting as another single tap.
    pressed_ = true;
    dragging_ = false;
    secondClick_ = true;
    pressAt_ = lastAt_ = event->position();
    handleDoubleTap(contentPoint(event->position()));
}

void GxZoomingScrollView::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        // An ignored wheel event goes on to the parent widget.
        event->ignore();
        return;
    }
    event->accept();
    // One notch (120) is about a fifth more or less.
    setZoomScale(zoomScale_ * std::pow(1.2, event->angleDelta().y() / 120.0));
}

// --- the caption bar ---

GxCaptionView::GxCaptionView(const GxPhotoPtr &photo, QWidget *parent) : QWidget(parent), photo_(photo)
{
    setObjectName(QStringLiteral("albumCaption"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without this the half-clear black set in the palette would not be painted.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0, 0, 0, 150));
    setPalette(p);
    // Sized before setupCaption, which takes the label's width from it: 320 gives 300.
    resize(320, 44);
    setupCaption();
}

void GxCaptionView::setupCaption()
{
    auto *label = new QLabel(this);
    label->setObjectName(QStringLiteral("albumCaptionLabel"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(17);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(p);
    // A null caption becomes one space, so the bar still measures one line high; an empty caption
    // that is not null stays empty.
    label->setText(photo_ && !photo_->caption().isNull() ? photo_->caption() : QStringLiteral(" "));
    label->setGeometry(10, 0, width() - 20, height());
    label_ = label;
}

QString GxCaptionView::text() const
{
    return label_->text();
}

// Measures the text wrapped at the label's width, 10 in from each side, in a box tall enough not
// to limit it, then adds 20 to the height. Text 40 high gives a bar of 60. The width is held to at
// least 1 for very narrow sizes.
QSize GxCaptionView::sizeThatFits(QSize size) const
{
    const QLabel *label = label_;
    const QFontMetrics metrics(label->font());
    const QRect text = metrics.boundingRect(QRect(0, 0, std::max(1, size.width() - 20), 9999),
        Qt::AlignCenter | Qt::TextWordWrap, label->text());
    return QSize(size.width(), text.height() + 20);
}

void GxCaptionView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The label is checked because a resize may arrive before setupCaption has stored it.
    if (label_)
        label_->setGeometry(10, 0, width() - 20, height());
}
