// Fuzzes the keychain file as the platform keychain reads it (the header
// line, one line per item of three Base64 fields) and the items stored in it:
// the archived values of GSKeyChain (JSON) with the install identifier read
// from one. The input is the whole file; every reader runs on it, then a
// save reads it again and writes it back in the keychain's own form.
#include "FuzzSupport.h"

#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/GSKeyChain.h"
#include "platform/Keychain.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::privateHome();
    fuzzsupport::initialise();
    platform::Keychain::setStorePath(fuzzsupport::privateHome() + "/keychain");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = platform::Keychain::storePath();
    fuzzsupport::writeFile(path, data, size);
    // The install identifier's item, the gesture pattern's, and any other.
    (void)FunctionTools::readUUID();
    (void)GSKeyChain::load("SEND_TO_DISPA_KEYCHAIN_KEY_UUID");
    (void)platform::Keychain::load("wqclient", "gesture");
    (void)platform::Keychain::load("", "");
    platform::Keychain::save("fuzz", "item", std::string("\0value\n", 7));
    (void)platform::Keychain::load("fuzz", "item");
    platform::Keychain::remove("fuzz", "item");
    return 0;
}
