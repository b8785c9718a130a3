/*
 * Reads and sets nice values by thread ID, which Linux accepts where POSIX speaks of processes.
 */
#include "platform/ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

int thisThreadNice()
{
    // -1 is a valid nice value, so only errno tells a failure.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, id_t(gettid()));
    return errno == 0 ? nice : 0;
}

int processNice()
{
    // The process's ID is its main thread's ID.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, id_t(getpid()));
    return errno == 0 ? nice : 0;
}

bool setThisThreadNice(int nice)
{
    return setpriority(PRIO_PROCESS, id_t(gettid()), std::clamp(nice, -20, 19)) == 0;
}

} // namespace platform
