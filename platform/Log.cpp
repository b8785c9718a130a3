// Categories of the debug log (see Log.h). QLoggingCategory keeps only a
// pointer to its name, so names live in the map's nodes beside their category
// for the whole run; the map is never destroyed, as worker threads may still
// log while static objects are torn down at exit.
#include "platform/Log.h"

#include <map>
#include <memory>
#include <mutex>

namespace platform::log {

namespace {

struct Entry {
    std::string name; // "wq.<area>"; must outlive category
    std::unique_ptr<QLoggingCategory> category;
};

std::mutex &registryMutex()
{
    static auto *m = new std::mutex;
    return *m;
}

std::map<std::string, Entry> &registry() // guarded by registryMutex()
{
    static auto *r = new std::map<std::string, Entry>;
    return *r;
}

} // namespace

const QLoggingCategory &category(const std::string &area)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    auto &map = registry();
    auto it = map.find(area);
    if (it == map.end()) {
        it = map.emplace(area, Entry{}).first;
        it->second.name = "wq." + area;
        it->second.category = std::make_unique<QLoggingCategory>(it->second.name.c_str());
    }
    return *it->second.category;
}

void debug(const std::string &area, const std::string &text)
{
    const QLoggingCategory &cat = category(area);
    if (cat.isDebugEnabled())
        QMessageLogger(nullptr, 0, nullptr, cat.categoryName()).debug("%s", text.c_str());
}

void info(const std::string &area, const std::string &text)
{
    const QLoggingCategory &cat = category(area);
    if (cat.isInfoEnabled())
        QMessageLogger(nullptr, 0, nullptr, cat.categoryName()).info("%s", text.c_str());
}

void warning(const std::string &area, const std::string &text)
{
    const QLoggingCategory &cat = category(area);
    if (cat.isWarningEnabled())
        QMessageLogger(nullptr, 0, nullptr, cat.categoryName()).warning("%s", text.c_str());
}

} // namespace platform::log
