// The install identifier: one per installation, kept in the keychain as a
// one-entry dictionary. It becomes the dispatch user name when no account is
// logged in. The identifier is never logged.
#include "WQSDK/connect/FunctionTools.h"

#include "WQSDK/connect/GSKeyChain.h"

namespace {

const char *const kKeychainKey = "SEND_TO_DISPA_KEYCHAIN_KEY_UUID";
const char *const kDictionaryKey = "SEND_TO_DISPA_KEY_UUID";

} // namespace

void FunctionTools::saveUUID(const std::string &uuid)
{
    // A failed save leaves no identifier; the next launch makes one again.
    GSKeyChain::save(kKeychainKey, nlohmann::json { { kDictionaryKey, uuid } });
}

std::optional<std::string> FunctionTools::readUUID()
{
    const std::optional<nlohmann::json> stored = GSKeyChain::load(kKeychainKey);
    if (!stored || !stored->is_object())
        return std::nullopt;
    const auto it = stored->find(kDictionaryKey);
    if (it == stored->end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

void FunctionTools::deleteUUID()
{
    GSKeyChain::remove(kKeychainKey);
}
