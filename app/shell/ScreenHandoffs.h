// Installs the hand-offs between the screen rooms (app/screenkit/Handoffs.h):
// each room's implementation, and the tab screen's own. main() calls it
// before the delegate starts; the test programs of the screens too. Main
// thread only; calling it again changes nothing.
#pragma once

void installScreenHandoffs();

// The same for the shared test main, which finds it only in the programs
// that link the application.
extern "C" void wq_install_screen_handoffs();
