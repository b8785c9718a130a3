// What both live-view screens (the plain and the panorama one) do alike when
// they close: the "stop and go back?" question and the leaving itself.
// Main thread only.
#pragma once

#include <QPointer>

#include <functional>

class PlayDelegate;
class QWidget;
class TwoButtonAlertView;

namespace LiveScreen {

// Asks "noticeMsgStopAndback" over screen. A question still up (the one of
// the other orientation) goes first without acting. Returns the new one.
TwoButtonAlertView *askStopAndBack(QWidget *screen, TwoButtonAlertView *previous, std::function<void()> yes,
                                   std::function<void()> no);

// The application no longer plays; the screen goes without animation and
// then the delegate (may be null) hears that it stopped.
void close(QWidget *screen, PlayDelegate *delegate);

// The application delegate's playing flag.
void setAppPlaying(bool playing);

} // namespace LiveScreen
