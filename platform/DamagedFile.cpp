// Setting a damaged file aside; see DamagedFile.h.
#include "platform/DamagedFile.h"

#include <cstdio>
#include <ctime>
#include <sys/stat.h>

namespace platform::damagedfile {

std::optional<std::string> setAside(const std::string &path)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    const std::string base = path + kMarker + stamp;
    std::string aside = base;
    struct stat st {};
    // rename() silently replaces an existing target, so names are tried until lstat finds nothing;
    // lstat counts even a dangling symlink as taken. A second file set aside within the same
    // second gets "-2".
    for (int n = 2; lstat(aside.c_str(), &st) == 0; ++n)
        aside = base + "-" + std::to_string(n);
    if (std::rename(path.c_str(), aside.c_str()) != 0)
        return std::nullopt;
    // The rename carries the old mode along, which may have been wider.
    chmod(aside.c_str(), 0600);
    return aside;
}

} // namespace platform::damagedfile
