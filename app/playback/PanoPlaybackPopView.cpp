/*
 * Makes a button for each of six display modes once and afterwards just places them: a change of
 * camera type centres the modes on offer in their slots and shrinks the others to nothing.
 * layoutSubviews works from the current size of the pop-up, so the frames are useful once the
 * owner has sized it.
 */
#include "app/playback/PanoPlaybackPopView.h"

#include "app/widgets/UIButton.h"

#include <algorithm>

PanoPlaybackPopView::PanoPlaybackPopView(QWidget *parent) : PanoPickerStrip(parent)
{
    setObjectName(QStringLiteral("PanoPlaybackPopView"));
    for (int mode : {0, 3, 4, 6, 7, 11})
        buttonWithTitle(QString::number(mode), mode);
}

UIButton *PanoPlaybackPopView::buttonWithTitle(const QString &, int tag)
{
    return buttonWithTag("fisheye", tag, true);
}

PanoPlaybackPopView *PanoPlaybackPopView::panoModeViewWithType(int type, QWidget *parent)
{
    auto *view = new PanoPlaybackPopView(parent);
    view->setFixType(type);
    view->selecteItemAtIndex(0);
    return view;
}

std::vector<int> PanoPlaybackPopView::itemsFor(int fixType)
{
    if (fixType == 1)
        return {0, 4};
    if (fixType == 2)
        return {0, 3, 11, 7, 6};
    return {};
}

void PanoPlaybackPopView::setFixType(int type)
{
    if (type == fixType_)
        return;
    fixType_ = type;
    // The size need not change with the type, so the layout is run directly.
    layoutSubviews();
    update();
}

void PanoPlaybackPopView::layoutSubviews()
{
    const double w = width(), h = height();
    const double slot = fixType_ == 2 ? w / 5 : w / 2;
    const std::vector<int> placed = itemsFor(fixType_);
    for (auto &[tag, button] : modes_) {
        const auto at = std::find(placed.begin(), placed.end(), tag);
        if (at == placed.end()) {
            button->setGeometry(0, 0, 0, 0);
            continue;
        }
        // For type 2 at 250 by 50, mode 11 has k = 2 and a slot of 50, so it lands at x = 105, y =
        // 5.
        const double k = double(at - placed.begin());
        button->setGeometry(QRectF(k * slot + (slot - kSide) / 2, (h - kSide) / 2, kSide, kSide).toRect());
    }
    // Type 1 offers mode 4 where the others offer mode 3.
    item(3)->setVisible(fixType_ != 1);
    item(4)->setVisible(fixType_ == 1);
}
