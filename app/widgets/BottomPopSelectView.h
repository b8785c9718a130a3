// The bottom pop-up selector: a column of full-width buttons that slides up
// from the bottom of the window over a darkened backdrop; the user picks one
// (the last is always the cancel button, titled by the key "btnCancel") and
// the index of the choice goes to a block or a delegate. Tapping the
// backdrop counts as cancel.
//
// One pop-up and one backdrop serve the whole run (share()). A show with a
// block forgets any delegate from earlier shows and a show with a delegate
// forgets any earlier block, so a choice is only ever reported to the
// caller that showed the list. When the window holding them goes, they go
// with it and share() makes them afresh.
//
// Main thread only.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>

class DivLayoutView;
class QAbstractAnimation;
class UIButton;

// Told of the choice; the operation is optional (a delegate that does not
// override it is told nothing). The pop-up holds its delegate weakly: a
// delegate that goes away is forgotten.
class BottomPopSelectDelegate {
public:
    virtual ~BottomPopSelectDelegate();
    virtual void whenSelectViewTouchUpInside(int32_t index) { (void)index; }
};

// An empty record that nothing uses.
struct BottomPopSelectModel { };

class BottomPopSelectView : public QWidget {
    Q_OBJECT

public:
    using SelectCallback = std::function<void(int32_t index)>;

    static constexpr int32_t kTagBase = 1994; // button i carries tag kTagBase + i

    static BottomPopSelectView *share();

    // Builds one button per title plus the cancel button, lays them out and
    // sizes the pop-up: W x (65 (n + 1) + 20) at the origin, W the main
    // screen's width.
    void setAutoSizeWithButtonTitles(const QStringList &titles, const QStringList &styles);
    // "defaultStyle", "successStyle", "cancelStyle", "DangerStyle"; any
    // other name leaves the plain look.
    static void setButtonStyle(UIButton *button, const QString &style);
    // The action of every button: the index is the button's tag − 1994.
    void whenButtonTouch(UIButton *button);
    // Reports the index to the delegate and the block, then slides out. An
    // index outside the current titles is ignored.
    void choose(int32_t index);

    DivLayoutView *mainDivView() const { return mainDivView_; }
    QStringList titles() const { return titles_; }
    void setTitles(const QStringList &titles) { titles_ = titles; }
    BottomPopSelectDelegate *deldge() const { return deldge_; }
    void setDeldge(BottomPopSelectDelegate *delegate) { deldge_ = delegate; }
    SelectCallback whenSelectViewTouchUpInside() const { return whenSelectViewTouchUpInside_; }
    void setWhenSelectViewTouchUpInside(SelectCallback callback) { whenSelectViewTouchUpInside_ = std::move(callback); }

    // The buttons as built, cancel last.
    QList<UIButton *> buttons() const;
    static int32_t tagOf(const QWidget *button);

    // Called as a delegate goes away.
    static void forgetDelegate(BottomPopSelectDelegate *delegate);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BottomPopSelectView();
    void setUp();

    DivLayoutView *mainDivView_ = nullptr; // owned (child), the button column
    QStringList titles_; // as shown, cancel last
    BottomPopSelectDelegate *deldge_ = nullptr; // not owned; cleared as it goes
    SelectCallback whenSelectViewTouchUpInside_;
};

// The shared backdrop: black over the whole screen, alpha 0 until a pop-up
// slides in. A tap on it cancels. While it is up the views below it take no
// keys (InputGuard).
class DarkGlassView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double alpha READ alpha WRITE setAlpha)

public:
    static DarkGlassView *share();

    double alpha() const { return alpha_; }
    void setAlpha(double alpha);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    DarkGlassView(); // initDefault: the screen's frame, black, alpha 0
    void touchesBegan();

    double alpha_ = 0;
};

// The window's show and hide operations.
namespace BottomPoper {

constexpr int kSlideMs = 300;

void showPopWithButtonTitles(QWidget *window, const QStringList &titles, const QStringList &styles,
    BottomPopSelectView::SelectCallback callback);
void showPopWithButtonTitles(
    QWidget *window, const QStringList &titles, const QStringList &styles, BottomPopSelectDelegate *delegate);
// Puts the pop-up just below the screen and slides it up over 0.3 s while
// the backdrop darkens to 0.3.
void popSelectView(QWidget *window, BottomPopSelectView *popup);
// Slides the pop-up down and clears the backdrop over 0.3 s, then takes
// both out of the window.
void disMissPopSelectView(QWidget *window);

// The slide under way, if any (tests follow it).
QAbstractAnimation *runningAnimation();

} // namespace BottomPoper
