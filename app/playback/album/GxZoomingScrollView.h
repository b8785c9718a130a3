// One page of the album browser: an item on a white page, zoomable.
//
// The picture is shown at zoomScale() between minimumZoomScale() and
// maximumZoomScale(), which follow the page's size and the picture's: the
// whole picture fits (a picture smaller than the page stays at 1), except
// that a picture of nearly the page's shape (ratios less than 0.17 apart)
// fills the page when the browser zooms photos to fill; the maximum is 3.
// A video page cannot be zoomed. Where the zoomed picture is smaller than
// the page it is centred; where larger, contentOffset() says which part
// shows, and a drag moves it (scrolling is enabled once the user zooms).
//
// Taps: a single tap asks the browser to toggle its bars 0.2 s later; a
// double tap drops that request and zooms in around the point (to the mean
// of the minimum and maximum), or back out when zoomed. Pinch is Ctrl+wheel
// or setZoomScale. A drag the page cannot use goes to the browser's paging.
//
// The browser creates, configures and recycles pages; the caption, check
// and play buttons named here lie on the browser's paging view, not on the
// page. Main thread only.
#pragma once

#include "app/screenkit/album/GxPhoto.h"
#include "platform/NotificationCenter.h"

#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <limits>

class GxCaptionView;
class GxPhotoBrowser;
class QAbstractButton;
class UIImageView;

// The loading ring: a progress value 0 ... 1 drawn as an arc.
class GxCircularProgressView : public QWidget {
    Q_OBJECT

public:
    explicit GxCircularProgressView(QWidget *parent = nullptr);
    void setProgress(double progress);
    double progress() const { return progress_; }
    void setThicknessRatio(double ratio) { thicknessRatio_ = ratio; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double progress_ = 0;
    double thicknessRatio_ = 0.1;
};

class GxZoomingScrollView : public QWidget {
    Q_OBJECT

public:
    static constexpr size_t kNoIndex = std::numeric_limits<size_t>::max();
    static constexpr double kMaximumZoomScale = 3.0;
    // Ratios of width to height closer than this fill the page.
    static constexpr double kFillRatioDifference = 0.17;
    // Seconds between a single tap and the toggle of the bars.
    static constexpr double kSingleTapDelay = 0.2;

    explicit GxZoomingScrollView(GxPhotoBrowser *browser, QWidget *parent = nullptr);
    ~GxZoomingScrollView() override;

    size_t index() const { return index_; }
    void setIndex(size_t index) { index_ = index; }
    GxPhotoPtr photo() const { return photo_; }
    // A null item cancels the old item's load. Shows the picture when it is
    // loaded; else the loading ring (the browser's imageForPhoto starts it).
    void setPhoto(const GxPhotoPtr &photo);
    void prepareForReuse();
    bool displayingVideo() const { return photo_ && photo_->isVideo(); }

    QPointer<GxCaptionView> captionView;
    QPointer<QAbstractButton> selectedButton;
    QPointer<QAbstractButton> playButton;

    void setImageHidden(bool hidden);
    void displayImage();
    void displayImageFailure();
    void hideImageFailure();
    void showLoadingIndicator();
    void hideLoadingIndicator();
    void setProgressFromNotification(const GxPhotoProgress &progress);

    void setMaxMinZoomScalesForCurrentBounds();
    double initialZoomScaleWithMinScale() const;
    // Pinch: clamped to the scales, about the page's centre; turns on
    // scrolling within the page.
    void setZoomScale(double scale);
    double zoomScale() const { return zoomScale_; }
    double minimumZoomScale() const { return minimumZoomScale_; }
    double maximumZoomScale() const { return maximumZoomScale_; }
    QPointF contentOffset() const { return contentOffset_; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    // Points in the picture's own pixels (the content at scale 1).
    void handleSingleTap(QPointF point);
    void handleDoubleTap(QPointF point);
    // The rectangle (in the picture's pixels) shown whole and centred.
    void zoomToRect(QRectF rect);

    // What tests read.
    UIImageView *imageView() const { return photoImageView_; }
    GxCircularProgressView *loadingIndicator() const { return loadingIndicator_; }
    UIImageView *loadingError() const { return loadingError_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void layoutPage();
    // The tap point in the picture's pixels, for a point on the page.
    QPointF contentPoint(QPointF pagePoint) const;
    QSizeF imageSize() const;
    void clampOffset();

    QPointer<GxPhotoBrowser> photoBrowser_;
    size_t index_ = kNoIndex;
    GxPhotoPtr photo_;
    UIImageView *photoImageView_;
    GxCircularProgressView *loadingIndicator_;
    UIImageView *loadingError_ = nullptr; // made on demand
    double zoomScale_ = 1;
    double minimumZoomScale_ = 1;
    double maximumZoomScale_ = 1;
    QPointF contentOffset_;
    bool scrollEnabled_ = false;
    // Mouse: where the press was, whether it became a drag, and whether the
    // press was the second of a double click (its release is no tap).
    QPointF pressAt_;
    QPointF lastAt_;
    bool pressed_ = false;
    bool dragging_ = false;
    bool pagingDrag_ = false;
    bool secondClick_ = false;
    platform::NotificationCenter::Token progressObserver_;
};

// The caption bar over the bottom of a page: the item's caption in white
// on translucent black, as many lines as it needs.
class GxCaptionView : public QWidget {
    Q_OBJECT

public:
    explicit GxCaptionView(const GxPhotoPtr &photo, QWidget *parent = nullptr);
    void setupCaption();
    // The width given, and the height of the text within width - 20 plus 20.
    QSize sizeThatFits(QSize size) const;
    QString text() const;
    GxPhotoPtr photo() const { return photo_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    GxPhotoPtr photo_;
    class QLabel *label_ = nullptr;
};
