// Preset button looks; see ButtonLooks.h.
#include "app/widgets/ButtonLooks.h"

#include "app/widgets/ImageCategories.h"
#include "app/widgets/UIButton.h"

namespace ButtonLooks {

Colors colorsOf(Look look)
{
    switch (look) {
    case Look::Default:
        return { QColor(255, 255, 255), QColor(230, 230, 230), QColor(51, 51, 51), QColor(204, 204, 204) };
    case Look::Success:
        return { QColor(92, 184, 92), QColor(68, 157, 68), QColor(Qt::white), QColor(76, 174, 76) };
    case Look::Cancel:
        return { QColor(170, 170, 170), QColor(140, 140, 140), QColor(Qt::white), QColor(150, 150, 150) };
    case Look::Danger:
        return { QColor(217, 83, 79), QColor(201, 48, 44), QColor(Qt::white), QColor(212, 63, 58) };
    }
    // Reached only with a value that is none of the four enumerators, since each case returns; the
    // caller then gets four invalid QColors.
    return {};
}

void apply(UIButton *button, Look look)
{
    if (!button)
        return;
    const Colors c = colorsOf(look);
    button->setBackgroundColor(c.fill);
    // The fill colour is set without a state, so the pressed look has to come from an image given
    // to Highlighted alone. Success, for instance, shows 92, 184, 92 at rest and 68, 157, 68 while
    // pressed.
    button->setBackgroundImage(QImage(), UIButton::State::Normal);
    button->setBackgroundImage(ImageCategories::imageWithColor(c.pressedFill), UIButton::State::Highlighted);
    button->setTitleColor(c.title, UIButton::State::Normal);
    button->setTitleColor(c.title, UIButton::State::Highlighted);
    button->setBorder(1, c.border);
    button->setCornerRadius(4);
}

} // namespace ButtonLooks
