// A button of the main tab bar: its picture in a square of 0.45 of its
// height, centred, 10 points from the top; its title under the picture
// across the full width (14 points, shrinking to fit); and an 8 x 8 status
// dot (deviceUpdateImage) at 0.65 of its width, 8 points from the top, on
// top of everything, hidden until someone shows it. Main thread only.
#pragma once

#include "app/widgets/UIButton.h"

class UIImageView;

class WQTabButton : public UIButton {
    Q_OBJECT

public:
    explicit WQTabButton(QWidget *parent = nullptr);

    UIImageView *deviceUpdateImage() const { return deviceUpdateImage_; }
    // The dot's frame in points inside the button.
    QRectF dotFrame() const { return dotFrame_; }

protected:
    void layoutSubviews() override;

private:
    UIImageView *deviceUpdateImage_ = nullptr; // owned (child), made at the first layout
    QRectF dotFrame_;
};
