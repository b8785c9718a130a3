/*
 * Derives the client's folder paths from environment variables and strips group and other rights
 * from what lies in them. The three path getters share one helper, and the argumentless
 * makePrivate() feeds their results, plus the album's folder, to the overload that walks each
 * tree. The runtime folder is separate: its maker returns a path only if it created one, so
 * removeFolder() gets nothing that belongs to the session.
 */
#include "platform/AppFolders.h"

#include "platform/PhotoAlbum.h"

#include <cstdlib>
#include <filesystem>
#include <ftw.h>
#include <sys/stat.h>

namespace platform::AppFolders {

namespace {

std::string folder(const char *variable, const char *underHome)
{
    std::string base;
    // A relative value counts as unset; with HOME=/home/a, configFolder() then gives
    // /home/a/.config/wqclient.
    if (const char *xdg = std::getenv(variable); xdg && *xdg == '/')
        base = xdg;
    else if (const char *home = std::getenv("HOME"); home && *home)
        base = std::string(home) + underHome;
    else
        base = "/tmp";
    return base + "/wqclient";
}

int tighten(const char *path, const struct stat *st, int type, FTW *)
{
    // Mode 0644 becomes 0600 and 0755 becomes 0700; entries already private skip the chmod.
    if ((type == FTW_F || type == FTW_D || type == FTW_DP) && (st->st_mode & 077) != 0
        && (S_ISREG(st->st_mode) || S_ISDIR(st->st_mode)))
        chmod(path, st->st_mode & 07700);
    return 0; // on through the rest
}

} // namespace

void makePrivate(const std::vector<std::string> &folders)
{
    // Set before the walk, so files created meanwhile start private.
    umask(077);
    for (const std::string &folder : folders)
        if (!folder.empty())
            nftw(folder.c_str(), tighten, 16, FTW_PHYS);
}

void makePrivate()
{
    makePrivate({configFolder(), dataFolder(), cacheFolder(), PhotoAlbum::folder().toStdString()});
}

std::string makeRuntimeFolderIfNone()
{
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        return {};
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/wqclient-runtime-XXXXXX";
    // mkdtemp makes the folder 0700, under a name no other user can have
    // made beforehand.
    if (!mkdtemp(pattern.data()))
        return {};
    // mkdtemp has replaced the X's in place; the 1 overwrites a relative value.
    setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
    return pattern;
}

void removeFolder(const std::string &folder)
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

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
