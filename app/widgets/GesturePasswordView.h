// The lock screen on which the user draws the unlock pattern: a background,
// the face picture, a title, nine nodes in a 320 x 320 area centred in the
// view (node i, 70 x 70, at ((i mod 3) x 106 + 17, (i div 3) x 106)), a touch
// layer over that area, a lock icon shown while input is off, and a cancel
// button. The pattern is the node indexes in the order the finger entered
// them, each at most once ("048"). The view only draws and reports; the
// application delegate decides (AppDelegate).
//
// Three widgets: GesturePasswordButton (one node), TentacleView (the touch
// layer that draws the lines) and GesturePasswordView (the screen). Owned by
// their Qt parents; main thread only.
#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <set>
#include <vector>

class QLabel;
class QPushButton;
class UIImageView;

// The lock view's callbacks.
class GesturePasswordDelegate {
public:
    virtual ~GesturePasswordDelegate() = default;
    virtual void cancelView() = 0;
    virtual void gesturePasswordResult(const QString &password) = 0;
};

// One node: a ring and a centre dot, blue while idle; when selected, both in
// the state colour (blue on success, red after a failure) with the inside
// of the ring tinted. Takes no input of its own.
class GesturePasswordButton : public QWidget {
    Q_OBJECT

public:
    explicit GesturePasswordButton(QWidget *parent = nullptr);

    bool selected() const { return selected_; }
    void setSelected(bool selected);
    bool success() const { return success_; }
    void setSuccess(bool success);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool selected_ = false;
    bool success_ = true;
};

// The touch layer over the nodes: follows a press, moves with the button
// held and the release, lights the nodes the pointer enters and draws the
// line through them (and on to the pointer while the pattern is still
// right).
class TentacleView : public QWidget {
    Q_OBJECT

public:
    explicit TentacleView(QWidget *parent = nullptr);

    void setButtonArray(const std::vector<GesturePasswordButton *> &buttons) { buttonArray_ = buttons; }
    void setDelegate(GesturePasswordDelegate *delegate) { delegate_ = delegate; }

    // Empties the pattern; every node idle and right.
    void setClear();
    // The drawn nodes (and line) turn blue, or red.
    void onSucceed();
    void onFail();

    // The node indexes entered so far, in order.
    const std::vector<int> &enteredNodes() const { return entered_; }
    bool successFlag() const { return success_; }

    // The gesture in the layer's coordinates (the mouse handlers call these).
    void touchBegan(QPointF point);
    void touchMoved(QPointF point);
    void touchEnded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void markEntered(bool success);
    QColor lineColour() const;

    std::vector<GesturePasswordButton *> buttonArray_;
    GesturePasswordDelegate *delegate_ = nullptr; // not owned
    std::vector<int> entered_;
    std::set<int> touched_;
    bool success_ = true;
    bool tracking_ = false;
    QPointF lineEnd_;
};

class GesturePasswordView : public QWidget, private GesturePasswordDelegate {
    Q_OBJECT

public:
    explicit GesturePasswordView(QWidget *parent = nullptr);

    void setGesturePasswordDelegate(GesturePasswordDelegate *delegate) { delegate_ = delegate; }

    void setTitle(const QString &title);
    QString title() const;
    // On: the touch layer takes input, the title is blue, the lock icon is
    // hidden. Off: no input, red title, the lock icon in front.
    void setInputEnable(bool enable);
    bool inputEnabled() const;

    void setClear();
    void onSucceed();
    void onFail();

    TentacleView *tentacleView() const { return tentacleView_; }
    QPushButton *cancelButton() const { return btnCancel_; }
    QLabel *stateLabel() const { return state_; }
    QWidget *lockIcon() const;
    const std::vector<GesturePasswordButton *> &nodes() const { return nodes_; }
    // The centre of node i in this view's coordinates.
    QPoint nodeCentre(int node) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void cancelView() override;
    void gesturePasswordResult(const QString &password) override;
    void layoutViews();

    GesturePasswordDelegate *delegate_ = nullptr; // not owned
    UIImageView *ivViewBG_;
    UIImageView *ivFace_;
    QWidget *nodeArea_;
    std::vector<GesturePasswordButton *> nodes_;
    TentacleView *tentacleView_;
    QLabel *state_;
    QPushButton *btnCancel_;
    UIImageView *ivLockView_;
};
