// Archived values in the platform keychain under a key text: one
// generic-password item whose service and account both equal the key, its
// data the value archived as JSON. Holds the install identifier (see
// FunctionTools::saveUUID). Class operations only; any thread (the platform
// keychain serialises its file). Item contents are never logged.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>

class GSKeyChain {
public:
    GSKeyChain() = delete;

    // The item's description: class, service, account and accessibility.
    static std::map<std::string, std::string> getKeychainQuery(const std::string &key);
    // Replaces any item of that key with the archived value; false when the
    // store could not be written.
    static bool save(const std::string &key, const nlohmann::json &value);
    // The unarchived value; nothing when there is no item or it cannot be
    // unarchived (then "Unarchive of <key> failed: ..." goes to the log).
    static std::optional<nlohmann::json> load(const std::string &key);
    // Deletes the item of that key.
    static bool remove(const std::string &key);
};
