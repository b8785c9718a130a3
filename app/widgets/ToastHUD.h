// The window's heads-up display for short notices: a dark translucent
// rounded panel with a line of text under a spinning wheel (loading) or a
// success or failure picture ("HUD_YES", "HUD_NO"). A notice zooms in from
// one and a half times its size while fading in, stays, then zooms out
// while fading away; a loading notice stays until a success, failure or
// dismiss call replaces it.
//
// Four shared views (panel, picture, label, wheel) live for the whole run
// and are put into the first window that shows a notice; later calls reuse
// them there. When that window goes, they go with it and the next call
// makes them afresh in its own window. While a notice shown with enabled
// false is up, the window takes no input (mouse, touch, keys, wheel); the
// input comes back once the HUD is hidden again.
//
// Frames are kept in points with their fractions (centre and size); the
// widgets sit at the rounded frames. Animations run on Qt's animation
// system, each step started by the end of the one before. Main thread only.
#pragma once

#include "app/widgets/ActivityIndicatorView.h"

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <cstdint>

// What the four HUD views share: a centre and a size in points (the frame
// is derived from them, so zooming keeps the centre) and an opacity.
class HUDPart : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double alpha READ alpha WRITE setAlpha)
    Q_PROPERTY(QSizeF boundsSize READ boundsSize WRITE setBoundsSize)

public:
    explicit HUDPart(QWidget *parent = nullptr);

    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    QSizeF boundsSize() const { return size_; }
    void setBoundsSize(QSizeF size);
    QPointF center() const { return center_; }
    void setCenter(QPointF center);
    // Centre and size as a frame in the parent, points.
    QRectF frame() const;

private:
    void place();

    QPointF center_;
    QSizeF size_;
    double alpha_ = 1.0; // 0 transparent .. 1 opaque
};

class HUDBackgroundView : public HUDPart {
    Q_OBJECT
public:
    // Alpha 0, black translucent, corner radius 5.
    static HUDBackgroundView *shareHUDView();
    using HUDPart::HUDPart;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class HUDImageView : public HUDPart {
    Q_OBJECT
public:
    // Alpha 0, no picture.
    static HUDImageView *shareHUDView();
    using HUDPart::HUDPart;

    void setImage(const QImage &image);
    QImage image() const { return image_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage image_;
};

class HUDLabel : public HUDPart {
    Q_OBJECT
public:
    // Alpha 0, any number of lines, centred white text, clear background,
    // system font of 17 points. A text taller than the label is drawn
    // smaller, down to 10 pixels, then ends its last whole line with an
    // ellipsis (FittedText).
    static HUDLabel *shareHUDView();
    explicit HUDLabel(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return text_; }
    void setFont(const QFont &font);
    QFont font() const { return font_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    QFont font_;
};

class HUDIndicator : public ActivityIndicatorView {
    Q_OBJECT
public:
    // Large white wheel, not animating.
    static HUDIndicator *shareHUDView();
    explicit HUDIndicator(QWidget *parent = nullptr);

    QPointF center() const { return center_; }
    void setCenter(QPointF center);

private:
    QPointF center_;
};

namespace ToastHUD {

enum Type : uint32_t { Loading = 0, PhotoYes = 1, PhotoNo = 2, Dismiss = 3 };

// The nine values of one show call. Only the size of bounds counts; center
// places the views on the first show in a window only.
struct Request {
    QString text;
    uint32_t type = Loading;
    bool enabled = true; // whether the window takes input while the HUD is up
    QRectF bounds { 0, 0, 100, 100 }; // points
    QPointF center; // points in the window
    double backgroundAlpha = 1.0;
    double comeTime = 0.15; // seconds
    double stayTime = 1.0; // seconds
    double goTime = 0.15; // seconds
};

// Bounds 100 x 100 at the middle of the window, opaque, 0.15 / 1.0 / 0.15 s.
void showHUDWithText(QWidget *window, const QString &text, uint32_t type, bool enabled);
// Prepares the views and hands over to the operation of the type; any
// other type prepares and shows nothing.
void showHUDWithText(QWidget *window, const QString &text, uint32_t type, bool enabled, const QRectF &bounds,
    QPointF center, double backgroundAlpha, double comeTime, double stayTime, double goTime);
void showHUD(QWidget *window, const Request &request);

// The four kinds of notice, on a window whose views are prepared.
void showLoadingWithText(QWidget *window, const Request &request);
void showPhotoYesWithText(QWidget *window, const Request &request);
void showPhotoNoWithText(QWidget *window, const Request &request);
void showDismissWithText(QWidget *window, const Request &request);

// The states the animations move between, applied at once.
void comeTimeBounds(const QRectF &bounds); // shown size
void comeTimeAlpha(double alpha, bool withImage);
void stayTimeAlpha(double alpha); // alpha - 0.01: lets a step measure the stay
void goTimeBounds(const QRectF &bounds); // gone size: 1.5 times
void goTimeInit(); // all transparent, wheel stopped

// Width of a text in full-width units: a UTF-16 unit whose UTF-8 form takes
// three bytes counts 1, any other 0.5; the sum rounded up.
int textLength(const QString &text);

// The window holding the views now, if any; whether a notice is showing or
// animating; whether the window's input is held back by the HUD.
QWidget *hudWindow();
bool isBusy();
bool isInputBlocked(const QWidget *window);

} // namespace ToastHUD
