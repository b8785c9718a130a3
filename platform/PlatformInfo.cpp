#include "platform/PlatformInfo.h"

#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

std::mutex versionMutex;
std::string version = "8.0"; // guarded by versionMutex

} // namespace

std::string PlatformInfo::systemVersion()
{
    std::lock_guard<std::mutex> lock(versionMutex);
    return version;
}

void PlatformInfo::setSystemVersion(const std::string &v)
{
    std::lock_guard<std::mutex> lock(versionMutex);
    version = v;
}

bool PlatformInfo::isSystemVersionAtLeast(double major)
{
    return std::strtod(systemVersion().c_str(), nullptr) >= major;
}

} // namespace platform
