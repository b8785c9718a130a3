// Stand-in for the phone's keychain: generic-password items keyed by service
// and account, kept in one file under the application's data folder
// (<XDG_DATA_HOME>/wqclient/keychain), mode 0600, written atomically.
// Thread-safe; every call reads or writes the file, so other processes see
// each change at once.
#pragma once

#include <optional>
#include <string>

namespace platform {

class Keychain {
public:
    // Adds or replaces the item; false when the store could not be written.
    static bool save(const std::string &service, const std::string &account, const std::string &data);
    // The item's bytes, or nothing when there is no such item or the store is
    // unreadable.
    static std::optional<std::string> load(const std::string &service, const std::string &account);
    // True when the item is gone afterwards (also when it never existed).
    static bool remove(const std::string &service, const std::string &account);

    // The file in use; tests may point it elsewhere (empty restores the default).
    static std::string storePath();
    static void setStorePath(const std::string &path);
};

} // namespace platform
