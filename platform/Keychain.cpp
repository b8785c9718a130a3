// The keychain file (see Keychain.h). One line per item, three Base64 fields
// (service, account, data), under a first line naming the format. Changes are
// read-modify-write under an advisory lock on "<file>.lock", so two processes
// cannot lose each other's items, and each new version is written to a 0600
// temporary file beside the old one, flushed and renamed over it, so a reader
// sees either the old or the new file whole. The file holds secrets: nothing
// of its content is logged.
#include "platform/Keychain.h"
#include "platform/AppFolders.h"

#include "platform/Log.h"

#include <QByteArray>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr const char *kHeader = "wqkeychain 1";
constexpr size_t kMaxFileBytes = 1 << 20;                // a larger file is not ours
constexpr auto kLockWait = std::chrono::milliseconds(3000); // bound on waiting for another process

struct Item {
    std::string service, account, data;
};

std::mutex &processMutex()
{
    static auto *m = new std::mutex;
    return *m;
}

std::string &overridePath() // guarded by processMutex()
{
    static auto *p = new std::string;
    return *p;
}

std::string defaultPath()
{
    return AppFolders::dataFolder() + "/keychain";
}

std::string currentPath() // processMutex() held
{
    return overridePath().empty() ? defaultPath() : overridePath();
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

std::string enc(const std::string &s)
{
    return QByteArray(s.data(), qsizetype(s.size())).toBase64().toStdString();
}

bool dec(const std::string &field, std::string &out)
{
    auto r = QByteArray::fromBase64Encoding(QByteArray(field.data(), qsizetype(field.size())),
                                            QByteArray::AbortOnBase64DecodingErrors);
    if (!r)
        return false;
    out.assign(r.decoded.constData(), size_t(r.decoded.size()));
    return true;
}

// Reads every item; false when the file exists but cannot be read. A missing
// file is an empty store; a damaged or foreign file counts as empty too (with
// a warning), so that the next save replaces it instead of failing forever.
bool readItems(const std::string &path, std::vector<Item> &items)
{
    items.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    std::string text;
    char buf[4096];
    bool tooLarge = false;
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        if (text.size() + size_t(n) > kMaxFileBytes) {
            tooLarge = true;
            break;
        }
        text.append(buf, size_t(n));
    }
    close(fd);
    if (tooLarge || text.compare(0, std::strlen(kHeader) + 1, std::string(kHeader) + "\n") != 0) {
        log::warning("keychain", "store is damaged or not ours; it counts as empty");
        return true;
    }

    size_t pos = std::strlen(kHeader) + 1;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty())
            continue;
        const size_t a = line.find(' ');
        const size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
        Item item;
        if (b == std::string::npos || !dec(line.substr(0, a), item.service) ||
            !dec(line.substr(a + 1, b - a - 1), item.account) || !dec(line.substr(b + 1), item.data)) {
            log::warning("keychain", "skipped a damaged line of the store");
            continue;
        }
        items.push_back(std::move(item));
    }
    return true;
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
    std::string text = std::string(kHeader) + "\n";
    for (const Item &it : items)
        text += enc(it.service) + ' ' + enc(it.account) + ' ' + enc(it.data) + '\n';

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

// Read-modify-write of the store; change returns false when nothing changed.
template <typename Change>
bool update(Change change)
{
    std::lock_guard<std::mutex> guard(processMutex());
    const std::string path = currentPath();
    if (!makeDirs(dirOf(path)))
        return false;
    FileLock lock(path);
    if (!lock.held()) {
        log::warning("keychain", "store is locked by another process");
        return false;
    }
    std::vector<Item> items;
    if (!readItems(path, items))
        return false;
    if (!change(items))
        return true;
    if (!writeItems(path, items)) {
        log::warning("keychain", "store could not be written");
        return false;
    }
    return true;
}

} // namespace

bool Keychain::save(const std::string &service, const std::string &account, const std::string &data)
{
    return update([&](std::vector<Item> &items) {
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

std::optional<std::string> Keychain::load(const std::string &service, const std::string &account)
{
    std::lock_guard<std::mutex> guard(processMutex());
    std::vector<Item> items;
    if (!readItems(currentPath(), items))
        return std::nullopt;
    for (Item &it : items)
        if (it.service == service && it.account == account)
            return std::move(it.data);
    return std::nullopt;
}

bool Keychain::remove(const std::string &service, const std::string &account)
{
    return update([&](std::vector<Item> &items) {
        const size_t before = items.size();
        std::erase_if(items, [&](const Item &it) { return it.service == service && it.account == account; });
        return items.size() != before;
    });
}

std::string Keychain::storePath()
{
    std::lock_guard<std::mutex> guard(processMutex());
    return currentPath();
}

void Keychain::setStorePath(const std::string &path)
{
    std::lock_guard<std::mutex> guard(processMutex());
    overridePath() = path;
}

} // namespace platform
