// One item of the configuration menu: an icon (a second icon while
// pressed), a black title, the arrow at the right end and a badge left of
// it (empty until the owner gives it an image: the version item's
// firmware-update mark), all under one plain button over the whole item
// that takes every tap. The owner connects its own action to the button's
// click. The screen makes its items once; they move between the menu's rows.
// Main thread only.
#pragma once

#include <QRectF>
#include <QWidget>

class UIButton;
class UIImageView;
class UILabel;

class UIConfigItemView : public QWidget {
    Q_OBJECT

public:
    explicit UIConfigItemView(QWidget *parent = nullptr);

    // The two icons (by image name) and the title.
    void setParamFace(const QString &face, const QString &onFace, const QString &title);
    // Sets the frame (points in the parent) and lays the parts out for it.
    void setFrame(const QRectF &frame);

    void onButtonPressed();
    void onButtonNormal();

    UIImageView *imgFace() const { return imgFace_; }
    UIImageView *imgFaceOn() const { return imgFaceOn_; }
    UILabel *lblTitle() const { return lblTitle_; }
    UIImageView *imgViewGO() const { return imgViewGO_; }
    UIImageView *imgDeviceUpdate() const { return imgDeviceUpdate_; }
    UIButton *btnAction() const { return btnAction_; }

    // The parts' frames for an item of this size, in points.
    struct Frames {
        QRectF icon, arrow, badge, title;
    };
    static Frames framesFor(QSizeF size);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    UIImageView *imgFace_; // owned (child)
    UIImageView *imgFaceOn_; // owned (child), hidden until pressed
    UILabel *lblTitle_; // owned (child)
    UIImageView *imgViewGO_; // owned (child)
    UIImageView *imgDeviceUpdate_; // owned (child)
    UIButton *btnAction_; // owned (child), over everything
};
