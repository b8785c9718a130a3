// One row of the More tab's list: an icon (a second icon while pressed), a
// black title and the arrow at the right end, under a plain button that
// covers the whole row and to which the owner adds its action. The rows
// live as long as the More screen and are placed in whichever slot of the
// list shows them. Main thread only.
#pragma once

#include <QWidget>

class UIButton;
class UIImageView;
class UILabel;

class UIHelpItemView : public QWidget {
    Q_OBJECT

public:
    explicit UIHelpItemView(QWidget *parent = nullptr);

    UIImageView *imgFace() const { return imgFace_; }
    UIImageView *imgFaceOn() const { return imgFaceOn_; }
    UILabel *lblTitle() const { return lblTitle_; }
    UIImageView *imgViewGO() const { return imgViewGO_; }
    UIButton *btnAction() const { return btnAction_; }

    // Pressed and rest looks.
    void onButtonPressed();
    void onButtonNormal();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    UIImageView *imgFace_;
    UIImageView *imgFaceOn_;
    UILabel *lblTitle_;
    UIImageView *imgViewGO_;
    UIButton *btnAction_;
};
