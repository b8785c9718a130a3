// The calling thread's scheduling weight: its nice value, which Linux keeps
// per thread. Work that a queue buffers (decoding pictures ahead of their
// time) can give way to the threads that must meet each picture's time (the
// main thread, the pacing), so that a burst of decoding on every stream at
// once does not keep the main thread off the cores for a frame's interval.
#pragma once

namespace platform {

// The calling thread's nice value (-20 to 19; higher gives way).
int thisThreadNice();
// The main thread's: the priority the process was started at.
int processNice();
// Sets it; false when the system refuses: an unprivileged thread cannot take
// back a priority it gave up.
bool setThisThreadNice(int nice);

} // namespace platform
