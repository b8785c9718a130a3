// How the application ends itself (the lock screen's cancel, More's exit,
// Ctrl+Q): every player in the main window stops and its picture goes (no
// picture is drawn into a window on its way to nothing), then the window
// fades out and shrinks to nothing over one second, then the handler runs. The default handler leaves the application loop with the status,
// so main() returns it after an orderly teardown; tests install their own
// handler and survive. Without animations (Presenter::animationsEnabled())
// the handler runs at once. Main thread only.
#pragma once

#include <functional>

namespace AppExit {

using Handler = std::function<void(int status)>;

// Animates the window away, then calls the handler with the status.
void exitApplication(int status = 0);
// Replaces the handler; an empty one restores the default.
void setHandler(Handler handler);
// Whether exitApplication() ran its handler in this run (main() then skips
// the ordinary end's work, as a process that ended itself does).
bool wasRequested();
void resetRequested();

} // namespace AppExit
