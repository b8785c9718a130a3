// Parts most screens are made of: a plain background of one colour and the
// accent title bar with its centred white title. Main thread only.
#pragma once

#include <QColor>

class QWidget;
class UIButton;
class UILabel;

// Fills the view's background with the colour (the view paints it itself).
void fillBackground(QWidget *view, const QColor &colour);

struct TitleBar {
    QWidget *bar; // accent background; child of the parent given
    UILabel *title; // white, centred, 18 points, shrinking to half to fit
};
TitleBar makeTitleBar(QWidget *parent);
// The bar titles' kind of text: white, centred, 18 points. A title wraps
// to a second line at that size before it shrinks (down to half) and only
// then is cut; a bar gives it the room between its buttons.
constexpr int kBarTitlePixelSize = 18;
void styleBarTitle(UILabel *title);
// Shows the back arrow ("btnBackNormal", the name Escape looks for) drawn
// white, as on every accent bar: the picture itself is dark grey.
void setWhiteBackArrow(UIButton *button);
// Lays the bar out at the top, the given width and 44 points high, with the
// back button a square of 95 % of its height at the left, vertically
// centred, and the title between it and the same margin on the right.
void layoutTitleBar(const TitleBar &bar, QWidget *backButton, double width);

// The title label of an entry row: 16 points, left-aligned, shrinking to fit.
UILabel *entryRowLabel(QWidget *parent);
