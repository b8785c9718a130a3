// The keychain's two roads (see Keychain.h). The file: read-modify-write
// under an advisory lock on "<file>.lock", so two processes cannot lose each
// other's items, and each new version is written to a 0600 temporary file
// beside the old one, flushed and renamed over it, so a reader sees either
// the old or the new file whole. A file that does not parse whole is renamed
// aside under the lock and never replaced in place. Nothing of an item's
// content is ever logged.
#include "platform/Keychain.h"

#include "platform/AppFolders.h"
#include "platform/DamagedFile.h"
#include "platform/KeychainFile.h"
#include "platform/Log.h"
#include "platform/SecretStore.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

using keychainfile::Item;
using Found = Keychain::Lookup::Found;
namespace ss = secretstore;

constexpr const char *kLog = "keychain";
constexpr auto kLockWait = std::chrono::milliseconds(3000); // bound on waiting for another process

struct State {
    std::mutex mutex; // held through every call
    std::string overridePath;
    bool secretServiceAllowed = true;
    std::optional<Keychain::Road> road;
    std::vector<std::string> setAside;
};

State &state()
{
    static auto *s = new State;
    return *s;
}

std::string currentPath() // state().mutex held
{
    return state().overridePath.empty() ? AppFolders::dataFolder() + "/keychain" : state().overridePath;
}

std::string dirOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

bool makeDirs(const std::string &dir)
{
    if (dir.empty() || dir == "/" || dir == ".")
        return true;
    struct stat st {};
    if (stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (!makeDirs(dirOf(dir)))
        return false;
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

bool exists(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

Keychain::Road decideRoad() // state().mutex held
{
    State &s = state();
    if (!s.road) {
        s.road = s.secretServiceAllowed && ss::answers() ? Keychain::Road::SecretService : Keychain::Road::File;
        if (*s.road == Keychain::Road::File && s.secretServiceAllowed)
            log::warning(kLog, "no Secret Service answers on the session bus: keychain items are kept in the file "
                                   + currentPath() + " (readable by this user only)");
        else if (*s.road == Keychain::Road::SecretService)
            log::info(kLog, "keychain items are kept in the desktop's Secret Service");
    }
    return *s.road;
}

enum class FileState { Whole, Missing, Damaged, Unreadable };

FileState readFile(const std::string &path, std::vector<Item> &items)
{
    items.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? FileState::Missing : FileState::Unreadable;
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return FileState::Unreadable;
        }
        if (n == 0)
            break;
        text.append(buf, size_t(n));
        if (text.size() > keychainfile::kMaxFileBytes)
            break; // parse refuses it
    }
    close(fd);
    return keychainfile::parse(text, items) ? FileState::Whole : FileState::Damaged;
}

// Sets a damaged file aside; the lock is held.
bool setAside(const std::string &path)
{
    const std::optional<std::string> aside = damagedfile::setAside(path);
    if (!aside) {
        log::warning(kLog, "the keychain file cannot be read whole nor set aside; it is left as it is");
        return false;
    }
    log::warning(kLog, "the keychain file could not be read whole; kept as " + *aside + ", the store starts empty");
    state().setAside.push_back(*aside);
    return true;
}

// Reads the file under its lock; a damaged file is set aside and reads as
// empty. False when the items cannot be known.
bool readWhole(const std::string &path, std::vector<Item> &items)
{
    switch (readFile(path, items)) {
    case FileState::Whole:
    case FileState::Missing:
        return true;
    case FileState::Damaged:
        items.clear();
        return setAside(path);
    case FileState::Unreadable:
        break;
    }
    return false;
}

bool writeAll(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool writeItems(const std::string &path, const std::vector<Item> &items)
{
    const std::string text = keychainfile::serialize(items);
    std::string tmp = path + ".XXXXXX";
    const int fd = mkstemp(tmp.data()); // created 0600
    if (fd < 0)
        return false;
    const bool ok = fchmod(fd, 0600) == 0 && writeAll(fd, text) && fsync(fd) == 0;
    if (close(fd) != 0 || !ok || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    const int dfd = open(dirOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

// Holds the cross-process lock of one store while it lives.
class FileLock {
public:
    explicit FileLock(const std::string &path)
    {
        fd_ = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0)
            return;
        fchmod(fd_, 0600);
        const auto deadline = std::chrono::steady_clock::now() + kLockWait;
        while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
                close(fd_);
                fd_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~FileLock()
    {
        if (fd_ >= 0)
            close(fd_); // releases the lock
    }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Read-modify-write of the file; change returns false when nothing changed.
// An empty result removes the file when removeEmpty is set.
template <typename Change>
bool updateFile(const std::string &path, Change change, bool removeEmpty = false)
{
    if (!makeDirs(dirOf(path)))
        return false;
    FileLock lock(path);
    if (!lock.held()) {
        log::warning(kLog, "the keychain file is locked by another process");
        return false;
    }
    std::vector<Item> items;
    if (!readWhole(path, items))
        return false;
    if (!change(items))
        return true;
    if (removeEmpty && items.empty())
        return unlink(path.c_str()) == 0 || errno == ENOENT;
    if (!writeItems(path, items)) {
        log::warning(kLog, "the keychain file could not be written");
        return false;
    }
    return true;
}

Keychain::Lookup findInFile(const std::string &path, const std::string &service, const std::string &account)
{
    if (!exists(path))
        return {Found::No, {}};
    FileLock lock(path);
    std::vector<Item> items;
    if (!lock.held() || !readWhole(path, items))
        return {};
    for (Item &it : items)
        if (it.service == service && it.account == account)
            return {Found::Yes, std::move(it.data)};
    return {Found::No, {}};
}

bool removeFromFile(const std::string &path, const std::string &service, const std::string &account,
                    bool removeEmpty)
{
    if (!exists(path))
        return true;
    return updateFile(
        path,
        [&](std::vector<Item> &items) {
            const size_t before = items.size();
            std::erase_if(items, [&](const Item &it) { return it.service == service && it.account == account; });
            return items.size() != before;
        },
        removeEmpty);
}

// The name an item of the file is set aside under in the Secret Service
// when it holds a different value for the item: "<account>#2", "#3"...
std::string asideAccount(const std::string &account, int n)
{
    return account + "#" + std::to_string(n);
}

constexpr int kMaxAside = 64; // more than any number of runs could set aside

enum class Move { Held, SetAside, Kept };

// Puts one item of the file into the Secret Service, never over a different
// value already there: that one stays, and the file's goes beside it under
// the first free aside name (or is found there already). Held and SetAside
// mean the Secret Service gave the value back as written.
Move moveItem(const std::string &path, const Item &it)
{
    const auto writtenAt = [&](const std::string &account) {
        if (ss::write(path, it.service, account, it.data) != ss::Outcome::Ok)
            return false;
        const ss::Read back = ss::read(path, it.service, account);
        return back.outcome == ss::Outcome::Ok && back.data == it.data;
    };
    for (int n = 1; n <= kMaxAside; ++n) {
        const std::string account = n == 1 ? it.account : asideAccount(it.account, n);
        const ss::Read there = ss::read(path, it.service, account);
        if (there.outcome == ss::Outcome::Failed || there.outcome == ss::Outcome::Locked)
            return Move::Kept; // nothing known: the file keeps it
        if (there.outcome == ss::Outcome::Ok && there.data == it.data)
            return n == 1 ? Move::Held : Move::SetAside;
        if (there.outcome == ss::Outcome::NotFound)
            return writtenAt(account) ? (n == 1 ? Move::Held : Move::SetAside) : Move::Kept;
    }
    return Move::Kept;
}

// Moves the items of the file into the Secret Service. An item leaves the
// file only when the Secret Service holds its value (under its own name, or
// set aside beside a different one); the file goes when it holds nothing
// more.
void moveFileItems(const std::string &path)
{
    if (!exists(path))
        return;
    size_t moved = 0, aside = 0, kept = 0;
    updateFile(
        path,
        [&](std::vector<Item> &items) {
            const bool wasEmpty = items.empty();
            std::vector<Item> left;
            for (Item &it : items) {
                switch (moveItem(path, it)) {
                case Move::SetAside:
                    ++aside;
                    [[fallthrough]];
                case Move::Held:
                    ++moved;
                    break;
                case Move::Kept:
                    left.push_back(std::move(it));
                    break;
                }
            }
            kept = left.size();
            items = std::move(left);
            return moved > 0 || wasEmpty; // an empty file goes too
        },
        true);
    if (moved > 0)
        log::info(kLog, "moved " + std::to_string(moved) + " keychain items from the file to the Secret Service");
    if (aside > 0)
        log::warning(kLog, std::to_string(aside) + " of them differ from the Secret Service's own value; both are kept");
    if (kept > 0)
        log::warning(kLog, std::to_string(kept) + " keychain items stay in the file: the Secret Service did not take them");
}

// The look-up of one item on the road of this run; state().mutex held and
// the file's items moved already.
Keychain::Lookup findOn(Keychain::Road road, const std::string &path, const std::string &service,
                        const std::string &account)
{
    if (road == Keychain::Road::SecretService) {
        ss::Read r = ss::read(path, service, account);
        if (r.outcome == ss::Outcome::Ok)
            return {Found::Yes, std::move(r.data)};
        if (r.outcome != ss::Outcome::NotFound)
            return {}; // locked, or no answer: nothing known
        return findInFile(path, service, account); // one the Secret Service did not take
    }
    return findInFile(path, service, account);
}

} // namespace

bool Keychain::save(const std::string &service, const std::string &account, const std::string &data)
{
    std::lock_guard guard(state().mutex);
    const std::string path = currentPath();
    if (decideRoad() == Road::SecretService) {
        moveFileItems(path);
        if (ss::write(path, service, account, data) != ss::Outcome::Ok) {
            log::warning(kLog, "the Secret Service did not take a keychain item");
            return false;
        }
        // A copy the file still holds must not come back over this value.
        return removeFromFile(path, service, account, true);
    }
    return updateFile(path, [&](std::vector<Item> &items) {
        for (Item &it : items) {
            if (it.service == service && it.account == account) {
                it.data = data;
                return true;
            }
        }
        items.push_back({service, account, data});
        return true;
    });
}

Keychain::Lookup Keychain::find(const std::string &service, const std::string &account)
{
    std::lock_guard guard(state().mutex);
    const std::string path = currentPath();
    const Road road = decideRoad();
    if (road == Road::SecretService)
        moveFileItems(path);
    return findOn(road, path, service, account);
}

Keychain::Lookups Keychain::findWithSetAside(const std::string &service, const std::string &account)
{
    std::lock_guard guard(state().mutex);
    const std::string path = currentPath();
    const Road road = decideRoad();
    if (road == Road::SecretService)
        moveFileItems(path);
    Lookups all;
    all.item = findOn(road, path, service, account);
    for (int n = 2; n <= kMaxAside; ++n) {
        Lookup aside = findOn(road, path, service, asideAccount(account, n));
        if (aside.found != Found::Yes)
            break;
        all.setAside.push_back(std::move(aside.data));
    }
    return all;
}

std::optional<std::string> Keychain::load(const std::string &service, const std::string &account)
{
    Lookup r = find(service, account);
    if (r.found != Lookup::Found::Yes)
        return std::nullopt;
    return std::move(r.data);
}

bool Keychain::remove(const std::string &service, const std::string &account)
{
    std::lock_guard guard(state().mutex);
    const std::string path = currentPath();
    if (decideRoad() == Road::SecretService) {
        moveFileItems(path);
        return ss::erase(path, service, account) == ss::Outcome::Ok && removeFromFile(path, service, account, true);
    }
    return removeFromFile(path, service, account, false);
}

Keychain::Road Keychain::road()
{
    std::lock_guard guard(state().mutex);
    return decideRoad();
}

std::vector<std::string> Keychain::takeSetAsideFiles()
{
    std::lock_guard guard(state().mutex);
    return std::exchange(state().setAside, {});
}

std::vector<std::string> Keychain::damagedFilesKept()
{
    const std::string path = storePath();
    const std::string prefix = path.substr(path.rfind('/') + 1) + damagedfile::kMarker;
    std::vector<std::string> kept;
    if (DIR *dir = opendir(dirOf(path).c_str())) {
        while (const dirent *e = readdir(dir))
            if (std::string(e->d_name).rfind(prefix, 0) == 0)
                kept.push_back(dirOf(path) + "/" + e->d_name);
        closedir(dir);
    }
    // The names end in their UTC date and time.
    std::sort(kept.begin(), kept.end());
    return kept;
}

std::string Keychain::storePath()
{
    std::lock_guard guard(state().mutex);
    return currentPath();
}

void Keychain::setStorePath(const std::string &path)
{
    std::lock_guard guard(state().mutex);
    state().overridePath = path;
}

void Keychain::setSecretServiceAllowed(bool allowed)
{
    std::lock_guard guard(state().mutex);
    state().secretServiceAllowed = allowed;
    state().road.reset();
}

} // namespace platform
