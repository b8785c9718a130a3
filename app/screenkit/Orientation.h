// The phone's orientation on a desktop: turning the device is a resize of
// the main window between 320 x 568 (portrait) and 568 x 320 (landscape)
// points. Before turning, the topmost screen (Presenter::topmost()) is asked
// whether it may turn: a screen that implements RotationPolicy answers for
// itself; any other stays in portrait (the phone's screens are portrait-only
// unless they say otherwise: the live views), so that no screen is ever laid
// out for a size it was not made for. The main window posts the will-change
// notice while it resizes (so open menus close) and tells the shared views
// the new size; after the turn "UIApplicationDidChangeStatusBarOrientation-
// Notification" is posted. Ctrl+R in the main window turns it. Main thread
// only.
#pragma once

class QWidget;

enum class InterfaceOrientation { Portrait, Landscape };

// Implemented by screens that decide about turning (e.g. portrait-only
// forms, or live views that turn only in full screen).
class RotationPolicy {
public:
    virtual ~RotationPolicy() = default;
    virtual bool mayRotateTo(InterfaceOrientation orientation) const = 0;
};

namespace Orientation {

inline constexpr const char *kDidChange = "UIApplicationDidChangeStatusBarOrientationNotification";

// The orientation of the main window's current size.
InterfaceOrientation current();
// Turns the main window when the topmost screen allows; true when the window
// now has that orientation.
bool rotateTo(InterfaceOrientation orientation);
// Turns to the other orientation (Ctrl+R).
bool toggle();

} // namespace Orientation
