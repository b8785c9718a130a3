// Fuzzes what the advertising server sends: a reply body read as the reply
// to the launch advertisement's request, and the picture's address it may
// carry turned into the name of the cached file (which must stay a plain
// name inside the caches folder).
#include "app/shell/LaunchAdvert.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const launchad::Reply reply = launchad::parseReply(bytes);
    for (const std::string &address : { reply.image, bytes }) {
        const std::string name = launchad::cacheFileName(address);
        if (!launchad::isPlainFileName(name) || name.size() > 3 + 32 + 6)
            std::abort();
    }
    return 0;
}
