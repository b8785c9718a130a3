// Names the calling thread, so that /proc/PID/task/*/comm, top, perf and the
// benchmark's wake-up count tell the client's threads apart. Linux keeps 15
// characters; a longer name is cut. A block on a global queue that runs for
// long (a worker loop) names its thread at its start; the queue's thread
// takes its own name back when the block ends.
#pragma once

namespace platform {

void nameThisThread(const char *name);

} // namespace platform
