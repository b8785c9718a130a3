// A two-state switch that carries a word for each state: a pill-shaped track
// in the accent colour showing the current state's text, and a round white
// knob at the right end when on, at the left end when off. A tap or any
// completed drag flips it (the drag's length and direction play no part).
// Every change through setOn() emits valueChanged(); setOnWithNoAction()
// changes silently. The change block runs after taps, completed drags and
// every setOn(bool).
//
// The parts (track, on side, off side, knob, labels) are frames in points
// inside the switch, painted by the switch itself so that the track can clip
// them to its rounded ends. Size rule: width at least 51, height 31 to 32.
// Owned by its Qt parent; main thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

class QVariantAnimation;

class WQSelectSwitch : public QWidget {
    Q_OBJECT

public:
    static constexpr double kKnobSize = 29; // points
    static constexpr double kStretchedKnobWidth = 35; // points, while dragged
    static constexpr double kMinWidth = 51; // points
    static constexpr double kMinHeight = 31; // points
    static constexpr double kMaxHeight = 32; // points
    static constexpr int kAnimationMs = 250;
    // Movement that turns a press into a drag, in points.
    static constexpr double kDragThreshold = 10;

    explicit WQSelectSwitch(QWidget *parent = nullptr);
    ~WQSelectSwitch() override;

    // The size rule: width raised to at least 51, height held in 31...32.
    static QRectF roundRect(const QRectF &rect);
    // Places the switch at the frame after the size rule.
    void setFrame(const QRectF &frame);

    bool isOn() const { return on_; }
    // Changes the state when it differs and emits valueChanged().
    void setOn(bool on, bool animated);
    // The same without valueChanged().
    void setOnWithNoAction(bool on, bool animated);
    // Not animated; then runs the change block, also when nothing changed.
    void setOn(bool on);

    QColor onTintColor() const { return onTintColor_; }
    void setOnTintColor(const QColor &color);
    QColor tintColor() const { return tintColor_; }
    void setTintColor(const QColor &color);
    QColor thumbTintColor() const { return thumbTintColor_; }
    void setThumbTintColor(const QColor &color);
    // Stored only: the labels keep the colour and font they were made with.
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor &color) { textColor_ = color; }
    QFont textFont() const { return textFont_; }
    void setTextFont(const QFont &font) { textFont_ = font; }
    QString onText() const { return onText_; }
    void setOnText(const QString &text);
    QString offText() const { return offText_; }
    void setOffText(const QString &text);
    std::function<void()> onChangeBlock() const { return onChangeBlock_; }
    void setOnChangeBlock(std::function<void()> block) { onChangeBlock_ = std::move(block); }

    // Frames of the parts in points, inside the switch (the sides and the
    // knob in the track's coordinates, which equal the switch's; the labels
    // in their side's coordinates).
    QRectF containerFrame() const { return QRectF(QPointF(0, 0), QSizeF(size())); }
    QRectF onContentFrame() const { return onContentFrame_; }
    QRectF offContentFrame() const { return offContentFrame_; }
    QRectF knobFrame() const { return knobFrame_; }
    QRectF onLabelFrame() const { return onLabelFrame_; }
    QRectF offLabelFrame() const { return offLabelFrame_; }
    // Colours the sides and the knob are painted with now.
    QColor onContentColor() const { return onContentColor_; }
    QColor offContentColor() const { return offContentColor_; }
    QColor knobColor() const { return knobColor_; }
    // The knob animation running now, if any (tests read its clock).
    QVariantAnimation *knobAnimation() const { return knobAnimation_; }
    bool isDragging() const { return dragging_; }

    // Lays the parts out at the rest positions of the current state.
    void layoutSubviews();

    QSize sizeHint() const override;

signals:
    void valueChanged(bool on);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void changeState(bool on, bool animated, bool sendEvent);
    void placeSides();
    QRectF knobRestFrame(bool on) const;
    double margin() const;
    void animateKnob(const QRectF &to, std::function<void()> done);
    void stopKnobAnimation();

    // Pointer handling shared by mouse and touch.
    void pointerPressed(QPointF pos);
    void pointerMoved(QPointF pos);
    void pointerReleased();
    void pointerCancelled();
    void handleTap();
    void handleDragBegan();
    void handleDragEnded();
    void handleDragCancelled();

    bool on_ = false;
    QColor onTintColor_ { 0, 129, 226 };
    QColor tintColor_ { 0, 129, 226 };
    QColor thumbTintColor_ { Qt::white };
    QColor textColor_ { Qt::white };
    QFont textFont_;
    QString onText_;
    QString offText_;
    std::function<void()> onChangeBlock_;

    // What the parts show now.
    QColor onContentColor_;
    QColor offContentColor_;
    QColor knobColor_;
    QColor labelColor_; // the labels' colour, fixed when they were made
    QFont labelFont_; // the labels' font, fixed when they were made
    QRectF onContentFrame_; // points, track coordinates
    QRectF offContentFrame_; // points, track coordinates
    QRectF knobFrame_; // points, track coordinates
    QRectF onLabelFrame_; // points, on-side coordinates
    QRectF offLabelFrame_; // points, off-side coordinates

    QVariantAnimation *knobAnimation_ = nullptr; // owned (child), running or null

    bool pressed_ = false; // a press is being tracked
    bool dragging_ = false; // the press became a drag
    QPointF pressPos_; // points, where the press began
};
