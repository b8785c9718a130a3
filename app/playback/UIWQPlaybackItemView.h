// One row of the recording search form: a grey caption at the left and, right
// of it, a go-button whose black title shows the row's value (the type, the
// day, the start or the end time). The device row's strip and layout (the
// caption min(height, 40) high, 35 % of the width held between 60 and 160;
// the button from 20 right of it to the edge) with a light-grey border 1 pt
// wide. The screen connects btnAction() to its own picker. Owned by its Qt
// parent; main thread only.
#pragma once

#include "app/widgets/UIWQDeviceSelectView.h"

class UIWQPlaybackItemView : public UIWQDeviceSelectView {
    Q_OBJECT

public:
    explicit UIWQPlaybackItemView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
