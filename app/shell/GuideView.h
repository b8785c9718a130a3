// The first-run guide: an overlay over the whole window that darkens
// everything but one control, points an arrow at it and shows a tip in large
// white text. A guide may have several steps (one control and one tip each);
// a tap anywhere on it goes to the next step, and after the last it goes.
//
// The arrow sits on the side of the control that faces the middle of the
// window: for a control whose centre lies in the right half (the exact
// middle counts as right) the arrow's right edge is at the control's centre,
// else its left edge; for a control in the lower half (the exact middle
// counts as lower) the arrow lies 8 points above it and the tip 20 points
// above the arrow, else below. The picture "arrowUp" is turned to match.
//
// GuideViewController shows a guide at most once per application version:
// it records the judge key followed by the short version string as a user
// default. installAsMainTabGuide() makes the main tab screen's first-use
// guides this overlay. Main thread only.
#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;
class UIImageView;

class GuideView : public QWidget {
    Q_OBJECT

public:
    static constexpr double kDarkAlpha = 0.71;
    static constexpr int kArrowGap = 8;
    static constexpr int kTipGap = 20;

    explicit GuideView(QWidget *parent = nullptr);

    // Starts the guide over `view` (it becomes the guide's parent) with the
    // controls to highlight and their tips, one of each a step.
    void showInView(QWidget *view, const QList<QWidget *> &masks, const QStringList &tips);
    // The next step, or the end of the guide after the last.
    void showInView();

    // The step shown (process-wide: a new guide starts again at -1).
    static int step();

    struct Placement {
        bool rightHalf = false;
        bool lowerHalf = false;
    };
    // Where a control with that centre lies in a guide of that size.
    static Placement placementFor(const QPointF &centre, const QSizeF &guideSize);

    QWidget *maskBtn() const { return maskBtn_; }
    QRect markRect() const { return mark_; }
    QWidget *topMaskView() const { return topMaskView_; }
    QWidget *bottomMaskView() const { return bottomMaskView_; }
    QWidget *leftMaskView() const { return leftMaskView_; }
    QWidget *rightMaskView() const { return rightMaskView_; }
    QWidget *btnMaskView() const { return btnMaskView_; }
    UIImageView *arrwoView() const { return arrwoView_; }
    QLabel *tipsLabel() const { return tipsLabel_; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutGuide();

    QList<QPointer<QWidget>> tempBtnArray_;
    QStringList tempLabelArray_;
    QPointer<QWidget> maskBtn_;
    QRect mark_;
    QWidget *topMaskView_;
    QWidget *bottomMaskView_;
    QWidget *leftMaskView_;
    QWidget *rightMaskView_;
    QWidget *btnMaskView_;
    UIImageView *arrwoView_;
    QLabel *tipsLabel_;
};

namespace GuideViewController {

// Shows the guide over `view` unless the judge key of this version is
// already set; sets it otherwise. Returns the guide shown, or null.
GuideView *showInView(QWidget *view, const QList<QWidget *> &masks, const QStringList &tips,
    const QString &judgeKey);
// The user default that records a judge key's guide for this version.
std::string judgeKeyForVersion(const QString &judgeKey);
// The main tab screen shows its first-use guides as this overlay over the
// control's window.
void installAsMainTabGuide();

} // namespace GuideViewController
