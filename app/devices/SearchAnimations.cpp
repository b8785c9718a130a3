/*
 * Draws a turning radar wheel with a looping sound, and a bubble that hides itself after a short
 * showing. The radar's timer advances the wheel's angle, and the wheel repaints itself on each
 * change. The bubble has two separate ways to time out: a countdown renewed by StartCount(), and a
 * single shot set by addToView().
 */
#include "app/devices/SearchAnimations.h"

#include "app/widgets/ImageLoader.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/SoundEffect.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

RadarWheelView::RadarWheelView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RadarWheelView::setImage(const QImage &image)
{
    image_ = image;
    QWidget::update();
}

void RadarWheelView::setAngle(double radians)
{
    angle_ = radians;
    QWidget::update();
}

void RadarWheelView::paintEvent(QPaintEvent *)
{
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The origin moves to the centre first, so the rotation turns the picture about its middle and
    // not its top left corner.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(angle_ * 180.0 / M_PI);
    painter.drawImage(QRectF(-width() / 2.0, -height() / 2.0, width(), height()), image_);
}

UIRadarScan::UIRadarScan(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("UIRadarScan"));
    fillBackground(this, Qt::white);
    ivBackground_ = new UIImageView(this);
    ivCenterArea_ = new UIImageView(this);
    setImageNamed(ivCenterArea_, QStringLiteral("radar_area.png"));
    ivCenterWheel_ = new RadarWheelView(this);
    ivCenterWheel_->setImage(ImageLoader::imageNamed(QStringLiteral("radar_fan.png")));
    ivCenterWheel_->setProperty("imageName", QStringLiteral("radar_fan.png"));
}

UIRadarScan::~UIRadarScan() = default;

// The wheel gets a square as wide as the view, centred vertically. In a 300 by 200 view it starts
// at y = -50, so its top and bottom are cut off.
void UIRadarScan::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const double w = width();
    const double h = height();
    ivBackground_->setGeometry(rect());
    const QRectF square((w - w) / 2, (h - w) / 2, w, w);
    ivCenterArea_->setGeometry(square.toRect());
    ivCenterWheel_->setGeometry(square.toRect());
    ivBackground_->hide();
    ivCenterArea_->hide();
    ivCenterWheel_->raise();
}

void UIRadarScan::startAnimation(QPointF)
{
    isAnimate_ = true;
    // An existing timer means the radar is running, so neither the angle nor the sound is
    // restarted.
    if (link_)
        return;
    ivCenterWheel_->setAngle(0);
    link_ = std::make_unique<QTimer>();
    link_->setInterval(kTickMs);
    connect(link_.get(), &QTimer::timeout, this, [this] { update(); });
    link_->start();

    if (!sound_)
        sound_ = SoundEffect::named(QStringLiteral("radar_searching.wav"));
    if (sound_) {
        sound_->setVolume(0.5);
        sound_->setNumberOfLoops(-1);
        sound_->play();
    }
}

void UIRadarScan::stopAnimation()
{
    ivCenterWheel_->setAngle(0);
    isAnimate_ = false;
    link_.reset();
    if (sound_) {
        sound_->stop();
        sound_.reset(); // the next start begins the sound anew
    }
}

// Hides QWidget::update(): calling it on the radar turns the wheel by 1.2 degrees instead of only
// asking for a repaint. fmod keeps the angle below a full turn.
void UIRadarScan::update()
{
    ivCenterWheel_->setAngle(std::fmod(ivCenterWheel_->angle() + 2 * M_PI / kTicksPerTurn, 2 * M_PI));
}

UIWQPopDevice::UIWQPopDevice(QWidget *parent) : UIButton(parent)
{
    setObjectName(QStringLiteral("UIWQPopDevice"));
    setAttribute(Qt::WA_TransparentForMouseEvents); // no user interaction
    setImageNamed(this, QStringLiteral("deviceFaceDefault_full.png"));
    titleLabel()->setFont(systemFontOfSize(14));
    titleLabel()->setTextAlignment(Qt::AlignCenter);
    titleLabel()->setAdjustsFontSizeToFitWidth(true);
    countdown_.setInterval(kTickMs);
    connect(&countdown_, &QTimer::timeout, this, [this] { tick(); });
}

void UIWQPopDevice::StartCount()
{
    show();
    nCount_.store(kStartCount);
    ticksSinceStart_ = 0;
    // A running timer keeps its rhythm, so the first tick after a renewal can come sooner than 150
    // ms.
    if (!countdown_.isActive())
        countdown_.start();
}

void UIWQPopDevice::tick()
{
    ++ticksSinceStart_;
    // fetch_sub returns the old value, hence the extra - 1. From 10, the tenth tick leaves 0 and
    // the bubble stays; the eleventh gives -1 and hides it.
    if (nCount_.fetch_sub(1) - 1 >= 0)
        return;
    countdown_.stop();
    hide(); // the owner keeps the bubble for the next device
}

void UIWQPopDevice::addToView(QWidget *view, const QRectF &frame, const QString &title)
{
    const int id = ++nThreadID_;
    // setParent() hides a widget, so show() has to follow it.
    if (view && parentWidget() != view)
        setParent(view);
    setGeometry(frame.toRect());
    show();
    raise();
    setTitle(title);
    // A later call raises nThreadID_, so the older shot finds a different id and leaves the newer
    // showing alone.
    QTimer::singleShot(kTimedShowMs, this, [this, id] {
        if (nThreadID_ == id)
            hide();
    });
}

// At a height of 100 the face is 68 high and the title runs from 69 for 29 points, leaving 2
// below.
void UIWQPopDevice::layoutSubviews()
{
    UIButton::layoutSubviews();
    const double w = width();
    const double h = height();
    const double side = 0.68 * h;
    setImageFrame(QRectF((w - side) / 2, 0, side, side));
    setTitleFrame(QRectF(0, side + 1, w, std::max(0.0, h - side - 1 - 2)));
}
