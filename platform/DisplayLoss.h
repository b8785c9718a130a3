// What the process does when its X display goes away under it (the server
// ends, the session is torn down): it ends at once, with status 1.
//
// Qt's xcb platform then calls exit(1) from inside the event loop, and
// Xlib's default I/O error handler (Qt's GLX integration and Mesa draw
// through Xlib) calls exit(1) too. exit() runs the destructors of every
// static object while the program's threads still run and use them: the
// sound output's thread crashed inside Qt Multimedia's torn-down state, and
// a second exit() reached from the first one's destructors ran them twice
// ("double free or corruption"). Nothing of ours needs those destructors
// (the stores commit as they go, the display is gone), so such an exit ends
// the process without them.
#pragma once

namespace platform::display {

// From the main thread, once the application object exists (Qt puts an
// Xlib handler of its own in place when it connects): from here on, exit()
// called on the main thread, and Xlib's I/O error on any thread, end the
// process at once (_exit(1)) with one line on standard error.
void endOnceWhenTheDisplayBreaks();
// The orderly end: main() is about to return; its exit runs as usual.
void endingInOrder();

} // namespace platform::display
