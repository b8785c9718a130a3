// Modal screens over the main window, as the phone presents one screen over
// another: present() lays a screen over the whole window (sliding it up from
// the bottom when animated), dismiss() takes it away again, topmost() is the
// screen on top, where overlays that must cover everything (lock screen,
// alerts) attach.
//
// Ownership: while presented, a screen is a child of the main window. On
// dismissal it goes back to the Qt parent it had before; a screen that had
// no parent is deleted later (nothing else holds it). A screen that should
// survive its dismissal gets a parent before it is presented.
//
// Dismissing a screen also dismisses every screen presented after it.
// Animations (0.3 s) are off when setAnimationsEnabled(false) was called
// (tests do) or WQ_ANIMATIONS=0 is in the environment; completions then run
// before the call returns. Main thread only.
#pragma once

#include <functional>
#include <vector>

class QWidget;

namespace Presenter {

void present(QWidget *screen, bool animated = true, std::function<void()> completion = {});
void dismiss(QWidget *screen, bool animated = true, std::function<void()> completion = {});

// The last presented screen still up, else the root screen of the main
// window, else null.
QWidget *topmost();
// The presented screens, first presented first.
std::vector<QWidget *> presented();
bool isPresented(const QWidget *screen);

void setAnimationsEnabled(bool enabled);
bool animationsEnabled();

} // namespace Presenter
