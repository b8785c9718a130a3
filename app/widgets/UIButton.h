// A button in the manner of the phone toolkit's: a title label and an image
// view whose frames a layout pass sets from the button's size, a title,
// title colour and image per state (normal, highlighted, disabled,
// selected; a state without its own value shows the normal one), and the
// look of its layer (background colour, corner radius, border). The styled
// buttons override layoutSubviews(); frames are kept in points with their
// fractions, the child views sit at the rounded frames. Owned by its Qt
// parent; main thread only.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QRectF>

#include <array>

class UILabel;
class UIImageView;

class UIButton : public QAbstractButton {
    Q_OBJECT

public:
    enum class State { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 3 };
    // A system button dims its title while pressed when no highlighted
    // colour is set; a custom one draws exactly what it is given.
    enum class ButtonType { Custom, System };

    explicit UIButton(QWidget *parent = nullptr, ButtonType type = ButtonType::Custom);

    ButtonType buttonType() const { return type_; }

    void setTitle(const QString &title, State state = State::Normal);
    QString titleForState(State state) const;
    void setTitleColor(const QColor &color, State state = State::Normal);
    QColor titleColorForState(State state) const;
    void setImage(const QImage &image, State state = State::Normal);
    QImage imageForState(State state) const;
    void setBackgroundImage(const QImage &image, State state = State::Normal);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // The state shown now: disabled before highlighted before selected.
    State currentState() const;
    QString currentTitle() const;
    QColor currentTitleColor() const;
    QImage currentImage() const;

    // Layer look.
    void setBackgroundColor(const QColor &color);
    QColor backgroundColor() const { return background_; }
    void setCornerRadius(double radius);
    // Round ends at every size: the radius is half the shorter side (a
    // button made before its frame is known is round all the same).
    void setCapsule();
    double cornerRadius() const;
    void setBorder(double width, const QColor &color);
    double borderWidth() const { return borderWidth_; }
    QColor borderColor() const { return borderColor_; }

    UILabel *titleLabel() const { return titleLabel_; }
    UIImageView *imageView() const { return imageView_; }
    // The frames the last layout pass set, in points inside the button.
    QRectF imageFrame() const { return imageFrame_; }
    QRectF titleFrame() const { return titleFrame_; }

    // Lays the button out now (as after a size change).
    void layoutIfNeeded();

    QSize sizeHint() const override;

protected:
    // The toolkit's own layout: image (at its natural size, at most the
    // button's height) and title side by side, the pair centred. Overrides
    // call this first, then set the frames they want.
    virtual void layoutSubviews();
    void setImageFrame(const QRectF &frame);
    void setTitleFrame(const QRectF &frame);

    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshContent();
    template <typename T> T forState(const std::array<T, 4> &values, State state) const;

    ButtonType type_;
    std::array<QString, 4> titles_;
    std::array<QColor, 4> titleColors_;
    std::array<QImage, 4> images_;
    std::array<QImage, 4> backgroundImages_;
    bool selected_ = false;
    QColor background_ { Qt::transparent };
    double cornerRadius_ = 0; // points
    bool capsule_ = false; // the radius follows the size
    double borderWidth_ = 0; // points
    QColor borderColor_ { Qt::black };
    QRectF imageFrame_;
    QRectF titleFrame_;
    UILabel *titleLabel_; // owned (child)
    UIImageView *imageView_; // owned (child)
};
