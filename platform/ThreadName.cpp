/*
 * Cuts a name to 15 bytes first, since pthread_setname_np rejects longer ones outright.
 */
#include "platform/ThreadName.h"

#include <pthread.h>

#include <cstring>

namespace platform {

void nameThisThread(const char *name)
{
    char cut[16] = {};
    std::strncpy(cut, name ? name : "", sizeof cut - 1);
    pthread_setname_np(pthread_self(), cut);
}

} // namespace platform
