// The standard on/off switch of the forms: a 51 x 31 point track with a
// round knob, the track filled with the on-tint colour when on. A click
// (press and release inside) flips it and then emits clicked(), which is
// where screens attach their action. setScale() shrinks or grows it as a
// transform of the whole switch would. Owned by its Qt parent; main thread
// only.
#pragma once

#include <QAbstractButton>
#include <QColor>

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr double kWidth = 51; // points, at scale 1
    static constexpr double kHeight = 31; // points, at scale 1

    explicit ToggleSwitch(QWidget *parent = nullptr);

    bool isOn() const { return isChecked(); }
    void setOn(bool on) { setChecked(on); }
    void setOnTintColor(const QColor &color);
    QColor onTintColor() const { return onTint_; }
    // Scales the switch in both directions; its size becomes the scaled
    // 51 x 31 points, rounded to whole pixels.
    void setScale(double scale);
    double scale() const { return scale_; }
    // The switch's size in points with fractions (30.6 x 18.6 at 0.6).
    QSizeF scaledSize() const { return QSizeF(kWidth * scale_, kHeight * scale_); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor onTint_ { 52, 199, 89 };
    double scale_ = 1.0;
};
