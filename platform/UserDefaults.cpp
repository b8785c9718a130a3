// User defaults over one QSettings file in INI form (see UserDefaults.h). The
// file path is made here from XDG_CONFIG_HOME (else ~/.config), not from the
// application's name, so the store works the same with or without a
// QCoreApplication and in every program of the client. QSettings objects are
// not safe to share between threads; one mutex guards the only one.
#include "platform/UserDefaults.h"
#include "platform/AppFolders.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace platform {

namespace {

std::string settingsPath()
{
    return AppFolders::configFolder() + "/wqclient.conf";
}

struct Store {
    std::mutex mutex;
    std::unique_ptr<QSettings> settings; // guarded by mutex

    Store() : settings(std::make_unique<QSettings>(QString::fromStdString(settingsPath()), QSettings::IniFormat)) {}
};

Store &store();
std::atomic<bool> storeMade{false};

void syncAtExit()
{
    Store &s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.settings->sync();
}

Store &store()
{
    // Never destroyed: worker threads may read a setting during teardown. The
    // last writes reach the disk at exit (or earlier through sync()).
    static Store *s = [] {
        auto *made = new Store;
        std::atexit(syncAtExit);
        storeMade = true;
        return made;
    }();
    return *s;
}

QString key(const std::string &k) { return QString::fromStdString(k); }

QVariant read(const std::string &k)
{
    Store &s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.settings->value(key(k));
}

void write(const std::string &k, const QVariant &v)
{
    Store &s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.settings->setValue(key(k), v);
}

} // namespace

UserDefaults::UserDefaults() = default;

UserDefaults &UserDefaults::standard()
{
    static auto *defaults = new UserDefaults;
    return *defaults;
}

bool UserDefaults::contains(const std::string &k) const
{
    Store &s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.settings->contains(key(k));
}

void UserDefaults::remove(const std::string &k)
{
    Store &s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.settings->remove(key(k));
}

long long UserDefaults::integerForKey(const std::string &k) const { return read(k).toLongLong(); }

bool UserDefaults::boolForKey(const std::string &k) const
{
    const QVariant v = read(k);
    // Written numbers ("1") count as true like written booleans.
    bool isNumber = false;
    const long long n = v.toLongLong(&isNumber);
    return isNumber ? n != 0 : v.toBool();
}

double UserDefaults::doubleForKey(const std::string &k) const { return read(k).toDouble(); }

std::string UserDefaults::stringForKey(const std::string &k) const
{
    const QVariant v = read(k);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray().toStdString();
    return v.toString().toStdString();
}

std::vector<std::string> UserDefaults::stringListForKey(const std::string &k) const
{
    std::vector<std::string> out;
    const QVariant v = read(k);
    if (!v.isValid())
        return out;
    for (const QString &s : v.toStringList())
        out.push_back(s.toStdString());
    return out;
}

std::optional<std::string> UserDefaults::dataForKey(const std::string &k) const
{
    const QVariant v = read(k);
    if (!v.isValid())
        return std::nullopt;
    const QByteArray bytes = v.toByteArray();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

void UserDefaults::setInteger(const std::string &k, long long value) { write(k, QVariant(value)); }
void UserDefaults::setBool(const std::string &k, bool value) { write(k, QVariant(value)); }
void UserDefaults::setDouble(const std::string &k, double value) { write(k, QVariant(value)); }
void UserDefaults::setString(const std::string &k, const std::string &value)
{
    write(k, QVariant(QString::fromStdString(value)));
}

void UserDefaults::setStringList(const std::string &k, const std::vector<std::string> &value)
{
    QStringList list;
    for (const auto &s : value)
        list << QString::fromStdString(s);
    write(k, QVariant(list));
}

void UserDefaults::setData(const std::string &k, const std::string &bytes)
{
    write(k, QVariant(QByteArray(bytes.data(), qsizetype(bytes.size()))));
}

void UserDefaults::sync()
{
    Store &s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.settings->sync();
}

} // namespace platform

// For the shared test main, which ends its program without exit()'s
// handlers: the last writes reach the disk (nothing when no setting was
// touched).
extern "C" void wq_user_defaults_sync()
{
    if (platform::storeMade)
        platform::syncAtExit();
}
