// The preset button looks that the bottom pop-up selector picks by name:
// default (white with a grey border and dark title), success (green),
// cancel (grey) and danger (red), each with a darker fill while pressed and
// corner radius 4. Stateless; main thread only (it changes the button).
#pragma once

#include <QColor>
#include <QString>

#include <optional>

class UIButton;

namespace ButtonLooks {

enum class Look { Default, Success, Cancel, Danger };

// The fill, pressed fill, title and border colours of a look.
struct Colors {
    QColor fill;
    QColor pressedFill;
    QColor title;
    QColor border;
};
Colors colorsOf(Look look);

// Gives the button the look.
void apply(UIButton *button, Look look);

} // namespace ButtonLooks
