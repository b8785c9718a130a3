// The header bar of the cloud recording screens (the search form and the
// list): 44 points across the top in the accent colour, the white title in
// 18-point type in the middle and the 44 x 44 back button with the white back
// arrow ("btnBackNormal") at the left edge. The back button's object name is
// "btnBack", so that Escape finds it. Main thread only.
#pragma once

#include <QString>

class QWidget;
class UIButton;
class UILabel;

struct CloudScreenBar {
    QWidget *bar = nullptr; // child of the screen, "navigationBar"
    UILabel *title = nullptr; // child of bar
    UIButton *back = nullptr; // child of bar; the screen connects it
};

CloudScreenBar makeCloudScreenBar(QWidget *screen, const QString &title);
void layoutCloudScreenBar(const CloudScreenBar &bar, int width);
