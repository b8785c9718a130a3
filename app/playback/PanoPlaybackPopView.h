// The display-mode pop-up of the panorama playback screen: a strip of image
// items (the fisheye renderer's view modes 0, 3, 4, 6, 7 and 11) laid out
// for the camera type: modes 0 and 4 in two slots for type 1, modes 0, 3,
// 11, 7 and 6 in five slots for type 2, nothing for any other type. An item
// not placed keeps a zero frame. The look, the items by mode, the one action
// and the selection are the live view's picker strip's. Main thread only.
#pragma once

#include "app/screenkit/PanoPickers.h"

#include <vector>

class PanoPlaybackPopView : public PanoPickerStrip {
    Q_OBJECT
public:
    static constexpr int kSide = 40;

    // A new pop-up (zero frame) laid out for the type, mode 0 selected.
    static PanoPlaybackPopView *panoModeViewWithType(int type, QWidget *parent = nullptr);
    // The modes the type offers, left to right.
    static std::vector<int> itemsFor(int fixType);

    void setFixType(int type);
    // An item: background images "fisheye_<tag>_normal" and "_selected";
    // the title is not shown.
    UIButton *buttonWithTitle(const QString &title, int tag);

protected:
    explicit PanoPlaybackPopView(QWidget *parent);
    void layoutSubviews() override;
};
