// The two small animations of the LAN search panel and the smart-link
// wizard: the radar, whose wheel turns while a search runs (one turn in 300
// ticks of the refresh timer, 5 s at 60 ticks a second) with a looping ping
// at half volume, and the found-device bubble that pops up over it for about
// 1.65 s when a device is found. Main thread only.
#pragma once

#include "app/widgets/UIButton.h"

#include <QImage>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <memory>

class SoundEffect;
class UIImageView;

// The radar's wheel: a picture drawn turned about its centre.
class RadarWheelView : public QWidget {
    Q_OBJECT
public:
    explicit RadarWheelView(QWidget *parent = nullptr);
    void setImage(const QImage &image);
    void setAngle(double radians);
    double angle() const { return angle_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage image_;
    double angle_ = 0;
};

class UIRadarScan : public QWidget {
    Q_OBJECT

public:
    // The refresh tick that stands in for the display's refresh.
    static constexpr int kTickMs = 16;
    static constexpr int kTicksPerTurn = 300;

    explicit UIRadarScan(QWidget *parent = nullptr);
    ~UIRadarScan() override;

    // Starts turning and the looping sound; a running radar keeps its one
    // timer and one sound. The centre point is not used.
    void startAnimation(QPointF centre = {});
    // Stops both; the wheel returns to its start and the next start plays
    // the sound from its beginning.
    void stopAnimation();
    // One tick: turns the wheel by a 300th of a turn.
    void update();

    bool isAnimate() const { return isAnimate_; }
    // The refresh timer while one runs, else null.
    const QTimer *link() const { return link_.get(); }
    // The looping sound while it plays, else null.
    const SoundEffect *sound() const { return sound_.get(); }
    RadarWheelView *ivCenterWheel() const { return ivCenterWheel_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool isAnimate_ = false;
    UIImageView *ivBackground_;
    UIImageView *ivCenterArea_;
    RadarWheelView *ivCenterWheel_;
    std::unique_ptr<QTimer> link_;
    std::unique_ptr<SoundEffect> sound_;
};

// The found-device bubble: a device face with the device ID under it.
class UIWQPopDevice : public UIButton {
    Q_OBJECT

public:
    // The countdown ticks every kTickMs; a showing lasts 11 ticks (about
    // 1.65 s) after the last StartCount.
    static constexpr int kTickMs = 150;
    static constexpr int kStartCount = 10;
    // addToView's showing lasts this long.
    static constexpr int kTimedShowMs = 1500;

    explicit UIWQPopDevice(QWidget *parent = nullptr);

    // Shows the bubble and (re)starts its countdown at 10; when the count
    // falls below 0 the bubble hides and leaves its parent view.
    void StartCount();
    // Puts the bubble into the view at the frame with the title, and hides
    // it again after 1.5 s unless it was shown this way again meanwhile.
    void addToView(QWidget *view, const QRectF &frame, const QString &title);

    int nCount() const { return nCount_.load(); }
    bool isCountTing() const { return countdown_.isActive(); }
    int nThreadID() const { return nThreadID_; }
    // Ticks counted down since the last StartCount.
    int ticksSinceStart() const { return ticksSinceStart_; }

protected:
    void layoutSubviews() override;

private:
    void tick();

    std::atomic<int> nCount_ { 0 };
    int nThreadID_ = 0;
    int ticksSinceStart_ = 0;
    QTimer countdown_;
};
