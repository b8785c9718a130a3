// The parts of the device list's pull-to-search: the scroll area of the list
// and the header above its first row.
//
// Qt has no overscroll, so PullScrollArea makes one: a drag with the mouse
// anywhere over the list (rows and their buttons included) scrolls it, and a
// drag past the top moves the rows down by the pull instead, the header
// showing in the gap. The content offset is the phone's: the scroll position
// in points, negative while pulled past the top (-70 = pulled 70 points).
// The top content inset keeps a gap above the rows once the drag ends (the
// header stays visible while a search runs). The drag's start, each move and
// its end are told through the three callbacks, in that order; a drag that
// moved swallows the release, so it is no tap.
//
// A press held still for a second is a long press (onLongPress): moving
// more than the tap slop before then makes it a drag instead, and the
// release that ends a long press is swallowed too, so it neither taps a
// row nor clicks a button. Main thread only.
#pragma once

#include <QPointF>
#include <QScrollArea>
#include <QTimer>

#include <functional>

class ActivityIndicatorView;
class UIImageView;
class UILabel;
class QVariantAnimation;

class PullScrollArea : public QScrollArea {
    Q_OBJECT

public:
    explicit PullScrollArea(QWidget *parent = nullptr);

    double contentOffsetY() const { return offsetY_; }
    double contentInsetTop() const { return insetTop_; }
    // Sets the top inset; while no drag runs the rows rest below it. With
    // animateMs > 0 (and animations on) the change takes that long, then
    // done runs (at once otherwise).
    void setContentInsetTop(double inset, int animateMs = 0, std::function<void()> done = {});
    // The header, placed above the first row in the gap of a pull (the
    // area owns it).
    void setHeaderView(QWidget *header);
    QWidget *headerView() const { return header_; }
    bool isDragging() const { return dragging_; }

    std::function<void()> onWillBeginDragging;
    std::function<void(double offsetY)> onDidScroll;
    std::function<void()> onDidEndDragging;
    std::function<void()> onLongPress;

    static constexpr int kLongPressMs = 1000;
    // Movement below this many pixels (from the press, either way) is
    // still a tap or a long press.
    static constexpr double kTapSlop = 4;
    // A press is being held that may still become a long press.
    bool isLongPressPending() const { return longPress_.isActive(); }
    // Ends the held press as a long press now (what the timer does).
    void fireLongPress();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void watch(QObject *object);
    void setOffset(double offsetY);
    void applyShift();

    QWidget *header_ = nullptr;
    QVariantAnimation *insetAnimation_ = nullptr;
    double offsetY_ = 0; // points; negative past the top
    double insetTop_ = 0;
    bool pressed_ = false;
    bool dragging_ = false;
    bool longPressed_ = false; // the held press became a long press
    bool movedOff_ = false; // the held press left the tap slop
    QTimer longPress_;
    QPointF pressGlobal_;
    double pressOffset_ = 0;
};

// The header of the pull: a label over the whole header, the arrow at the
// left that turns at the threshold, and a grey spinner while searching.
class RefreshHeaderView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 70;

    explicit RefreshHeaderView(QWidget *parent = nullptr);

    UILabel *refreshLabel() const { return refreshLabel_; }
    UIImageView *refreshArrow() const { return refreshArrow_; }
    ActivityIndicatorView *refreshSpinner() const { return refreshSpinner_; }
    // The arrow turned by half a turn (pulled past the threshold) or back.
    void setArrowTurned(bool turned);
    bool isArrowTurned() const { return turned_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    UILabel *refreshLabel_;
    UIImageView *refreshArrow_;
    ActivityIndicatorView *refreshSpinner_;
    bool turned_ = false;
};
