#include "platform/AppFolders.h"

#include <cstdlib>

namespace platform::AppFolders {

namespace {

std::string folder(const char *variable, const char *underHome)
{
    std::string base;
    if (const char *xdg = std::getenv(variable); xdg && *xdg == '/')
        base = xdg;
    else if (const char *home = std::getenv("HOME"); home && *home)
        base = std::string(home) + underHome;
    else
        base = "/tmp";
    return base + "/wqclient";
}

} // namespace

std::string configFolder()
{
    return folder("XDG_CONFIG_HOME", "/.config");
}

std::string dataFolder()
{
    return folder("XDG_DATA_HOME", "/.local/share");
}

std::string cacheFolder()
{
    return folder("XDG_CACHE_HOME", "/.cache");
}

} // namespace platform::AppFolders
