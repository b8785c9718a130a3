// Archived values in the platform keychain; see GSKeyChain.h.
#include "WQSDK/connect/GSKeyChain.h"

#include "platform/Keychain.h"
#include "platform/Log.h"
#include "platform/OutsideJson.h"

std::map<std::string, std::string> GSKeyChain::getKeychainQuery(const std::string &key)
{
    return {
        { "class", "genericPassword" },
        { "service", key },
        { "account", key },
        { "accessible", "afterFirstUnlock" },
    };
}

bool GSKeyChain::save(const std::string &key, const nlohmann::json &value)
{
    // platform::Keychain::save replaces an existing item whole, which is the
    // delete-then-add of the phone's keychain in one step.
    return platform::Keychain::save(key, key, value.dump());
}

std::optional<nlohmann::json> GSKeyChain::load(const std::string &key)
{
    const std::optional<std::string> data = platform::Keychain::load(key, key);
    if (!data)
        return std::nullopt;
    nlohmann::json value = platform::parseOutsideJson(*data);
    if (value.is_discarded()) {
        // The parser's message may quote the item's bytes: name the key only.
        platform::log::warning("keychain", "Unarchive of " + key + " failed: not a keyed archive");
        return std::nullopt;
    }
    return value;
}

bool GSKeyChain::remove(const std::string &key)
{
    return platform::Keychain::remove(key, key);
}
