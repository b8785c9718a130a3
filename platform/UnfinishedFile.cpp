// Files written under an unfinished name; see UnfinishedFile.h.
#include "platform/UnfinishedFile.h"

#include "platform/Log.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr const char *kLog = "files";
constexpr const char *kSuffix = ".part";

// Whether the path still names the very file behind the descriptor. lstat does not follow links,
// so a symbolic link at that name never matches.
bool sameFile(int fd, const std::string &path)
{
    struct stat open {}, named {};
    return fstat(fd, &open) == 0 && lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev
        && open.st_ino == named.st_ino;
}

} // namespace

UnfinishedFile::UnfinishedFile(std::string finalPath)
    : finalPath_(std::move(finalPath)), path_(unfinishedPath(finalPath_))
{
    // A start that cleans up may remove the file between its making and its
    // lock: then a new one is made.
    for (int attempt = 0; attempt < 3 && fd_ < 0; ++attempt) {
        // No O_TRUNC here: until the lock is ours, the bytes may belong to another writer.
        // ftruncate empties the file afterwards.
        const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            log::warning(kLog, "cannot make " + path_);
            return;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            log::warning(kLog, "another writer holds " + path_);
            return;
        }
        // The lock may have landed on a file removeLeftBehind had just unlinked; writing there
        // would lose everything on close, so the loop makes another.
        if (sameFile(fd, path_) && ftruncate(fd, 0) == 0) {
            // open applies its mode only to a file it creates; a leftover one keeps its old mode.
            fchmod(fd, 0600);
            fd_ = fd;
        } else {
            ::close(fd);
        }
    }
}

UnfinishedFile::~UnfinishedFile()
{
    discard();
}

std::string UnfinishedFile::unfinishedPath(const std::string &finalPath)
{
    return finalPath + kSuffix;
}

std::string UnfinishedFile::partialPath(const std::string &finalPath)
{
    const size_t slash = finalPath.rfind('/');
    const size_t dot = finalPath.rfind('.');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A dot counts only after the name's first character: "/v/clip.mp4" gives
    // "/v/clip-partial.mp4", while "/a.b/clip" (dot at 2, name from 5) gives "/a.b/clip-partial".
    if (dot == std::string::npos || dot <= nameStart)
        return finalPath + "-partial";
    return finalPath.substr(0, dot) + "-partial" + finalPath.substr(dot);
}

bool UnfinishedFile::renameTo(const std::string &target)
{
    if (fd_ < 0)
        return false;
    if (std::rename(path_.c_str(), target.c_str()) != 0) {
        log::warning(kLog, "cannot name " + path_ + " " + target);
        return false;
    }
    // The lock is held until the new name stands, so a clean-up cannot take the file midway. With
    // fd_ at -1 the destructor then leaves it alone.
    release();
    return true;
}

bool UnfinishedFile::finish()
{
    if (renameTo(finalPath_))
        return true;
    // Whatever kept the whole name from it, the recording is the user's:
    // kept as partial rather than removed with the object.
    keptPartial_ = renameTo(partialPath(finalPath_));
    return false;
}

bool UnfinishedFile::finishPartial()
{
    return keptPartial_ || renameTo(partialPath(finalPath_));
}

void UnfinishedFile::discard()
{
    // After a rename or an earlier discard, path_ may already be another writer's file and must
    // not be unlinked.
    if (fd_ < 0)
        return;
    ::unlink(path_.c_str());
    release();
}

void UnfinishedFile::release()
{
    ::close(fd_); // the lock goes with it
    fd_ = -1;
}

int UnfinishedFile::removeLeftBehind(const std::string &folder)
{
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return 0;
    const std::string suffix = kSuffix;
    int removed = 0;
    while (const dirent *e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string path = folder + "/" + name;
        // O_NONBLOCK keeps a FIFO of that name from blocking the open; O_NOFOLLOW makes a symbolic
        // link fail.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        // sameFile comes after the lock: a writer may have renamed its file and let go since the
        // open, and the path may now name a newer one.
        struct stat st {};
        // Held by a writer that runs: left alone.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 && sameFile(fd, path)
            && ::unlink(path.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    closedir(dir);
    if (removed > 0)
        log::info(kLog, "removed " + std::to_string(removed) + " unfinished files an earlier run left in " + folder);
    return removed;
}

} // namespace platform
