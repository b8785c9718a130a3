/*
 * The orientation is not stored here: it is read back from the main window's phone size on each
 * call, so a turn is just a new size followed by a notice.
 */
#include "app/screenkit/Orientation.h"

#include "app/screenkit/MainWindow.h"
#include "app/screenkit/Presenter.h"
#include "platform/NotificationCenter.h"

#include <QWidget>

namespace Orientation {

InterfaceOrientation current()
{
    MainWindow *window = MainWindow::instance();
    if (window && window->phoneSize().width() > window->phoneSize().height())
        return InterfaceOrientation::Landscape;
    return InterfaceOrientation::Portrait;
}

bool rotateTo(InterfaceOrientation orientation)
{
    MainWindow *window = MainWindow::instance();
    // Tested before the orientation is compared: with no window even a request for portrait gives
    // false, although current() then answers Portrait.
    if (!window)
        return false;
    if (current() == orientation)
        return true;
    const auto *policy = dynamic_cast<const RotationPolicy *>(Presenter::topmost());
    // The cast gives null when there is no topmost screen or it has no policy; then just portrait
    // passes.
    if (policy ? !policy->mayRotateTo(orientation) : orientation != InterfaceOrientation::Portrait)
        return false;
    window->setPhoneSize(
        orientation == InterfaceOrientation::Landscape ? MainWindow::kLandscape : MainWindow::kPortrait);
    // Posted after the resize, so an observer that calls current() gets the new orientation.
    platform::NotificationCenter::defaultCenter().post(kDidChange);
    return true;
}

bool toggle()
{
    return rotateTo(current() == InterfaceOrientation::Portrait ? InterfaceOrientation::Landscape
                                                                : InterfaceOrientation::Portrait);
}

} // namespace Orientation
