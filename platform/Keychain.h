// Stand-in for the phone's keychain: generic-password items keyed by service
// and account.
//
// Where the desktop's Secret Service answers on the session bus (GNOME
// Keyring, KWallet; SecretStore.h) the items live there, apart from the
// application's files. Only where none answers do they fall back to one file
// under the application's data folder (<XDG_DATA_HOME>/wqclient/keychain),
// 0600 in a 0700 folder, written atomically; that is said once in the log.
// Which of the two roads is taken is decided at the first call of the run.
// On the Secret Service's road, items found in the file (written by a run
// that had no Secret Service) move over, and leave the file only once the
// Secret Service holds them. A move never replaces a different value the
// Secret Service holds for the item: that stays the item's value, and the
// file's is set aside beside it ("<account>#2", "#3"...; findWithSetAside).
//
// A file that cannot be read whole (damaged, cut short, empty) is never
// written over: it is set aside as "<file>.damaged-<UTC date and time>" and
// the store starts empty; takeSetAsideFiles() tells the application, which
// must tell the user that the secrets it held are gone.
//
// Thread-safe; every call reads or writes the store, so other processes see
// each change at once.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

class Keychain {
public:
    enum class Road { SecretService, File };

    // What a look-up found: the item, certainly no item, or nothing known
    // (the store could not be read: the caller must not take the item as
    // missing and replace it).
    struct Lookup {
        enum class Found { Yes, No, Unknown } found = Found::Unknown;
        std::string data;
    };

    // Adds or replaces the item; false when the store could not be written.
    static bool save(const std::string &service, const std::string &account, const std::string &data);
    static Lookup find(const std::string &service, const std::string &account);
    // The item and the values set aside beside it when the file's items
    // moved to a Secret Service that held different ones, oldest first.
    struct Lookups {
        Lookup item;
        std::vector<std::string> setAside;
    };
    static Lookups findWithSetAside(const std::string &service, const std::string &account);
    // The item's bytes, or nothing when there is no such item or the store is
    // unreadable.
    static std::optional<std::string> load(const std::string &service, const std::string &account);
    // True when the item is gone afterwards (also when it never existed).
    static bool remove(const std::string &service, const std::string &account);

    // The road of this run (decided now when no call has decided it yet).
    static Road road();

    // The damaged files set aside since the last call, oldest first.
    static std::vector<std::string> takeSetAsideFiles();
    // Every damaged file kept beside the file in use (of this run or an
    // earlier one), oldest first.
    static std::vector<std::string> damagedFilesKept();

    // The file in use; tests may point it elsewhere (empty restores the
    // default). It also names the store's items in the Secret Service.
    static std::string storePath();
    static void setStorePath(const std::string &path);
    // Tests: false keeps to the file as if no Secret Service answered; true
    // asks the bus again at the next call.
    static void setSecretServiceAllowed(bool allowed);
};

} // namespace platform
