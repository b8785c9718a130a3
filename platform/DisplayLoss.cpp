#include "platform/DisplayLoss.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <atomic>
#include <unistd.h>

namespace platform::display {

namespace {

std::atomic<bool> inOrder{false};

[[noreturn]] void endNow()
{
    // Only what is safe wherever this runs: inside exit() included.
    static const char message[] = "wqclient: ended while running (the display's connection broke?)\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
    _exit(1);
}

int displayBroke(Display *)
{
    endNow();
}

// exit() runs the calling thread's thread_local destructors before any
// atexit handler or static object's destructor: this one, on the main
// thread, is the first thing an exit() from the event loop does.
struct MainThreadExitWatch {
    bool armed = false;
    ~MainThreadExitWatch()
    {
        if (armed && !inOrder.load())
            endNow();
    }
};

thread_local MainThreadExitWatch exitWatch;

} // namespace

void endOnceWhenTheDisplayBreaks()
{
    exitWatch.armed = true;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        XSetIOErrorHandler(displayBroke);
}

void endingInOrder()
{
    inOrder = true;
}

} // namespace platform::display
