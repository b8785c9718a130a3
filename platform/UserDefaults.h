// Stand-in for the phone's user defaults: a key/value store over QSettings
// (<XDG_CONFIG_HOME>/wqclient/wqclient.conf), keys as the screens name them
// ("zone_index", "UserLoginStatus", "sound_enable", ...). Values written are
// visible to every later read in the process at once; sync() flushes to disk.
// Thread-safe.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

class UserDefaults {
public:
    static UserDefaults &standard();

    bool contains(const std::string &key) const;
    void remove(const std::string &key);

    // Missing keys read as 0, false, 0.0 and the empty text, as on the phone.
    long long integerForKey(const std::string &key) const;
    bool boolForKey(const std::string &key) const;
    double doubleForKey(const std::string &key) const;
    std::string stringForKey(const std::string &key) const;
    std::vector<std::string> stringListForKey(const std::string &key) const;
    // Raw bytes (archived records).
    std::optional<std::string> dataForKey(const std::string &key) const;

    void setInteger(const std::string &key, long long value);
    void setBool(const std::string &key, bool value);
    void setDouble(const std::string &key, double value);
    void setString(const std::string &key, const std::string &value);
    void setStringList(const std::string &key, const std::vector<std::string> &value);
    void setData(const std::string &key, const std::string &bytes);

    void sync();

private:
    UserDefaults();
};

} // namespace platform
