// Parts most screens are made of: a plain background of one colour and the
// accent title bar with its centred white title. Main thread only.
#pragma once

#include <QColor>

class QWidget;
class UILabel;

// Fills the view's background with the colour (the view paints it itself).
void fillBackground(QWidget *view, const QColor &colour);

struct TitleBar {
    QWidget *bar; // accent background; child of the parent given
    UILabel *title; // white, centred, 18 points, shrinking to half to fit
};
TitleBar makeTitleBar(QWidget *parent);
// Lays the bar out at the top, the given width and 44 points high, with the
// back button a square of 95 % of its height at the left, vertically
// centred, and the title between it and the same margin on the right.
void layoutTitleBar(const TitleBar &bar, QWidget *backButton, double width);

// The title label of an entry row: 16 points, left-aligned, shrinking to fit.
UILabel *entryRowLabel(QWidget *parent);
