// AES-128 of byte blocks and Base64 of texts; see NSDataEncryption.h.
#include "WQSDK/connect/NSDataEncryption.h"

#include "WQSDK/connect/Base64.h"
#include "WQSDK/connect/EvpCipher.h"

#include <cstring>

namespace {

// The key text sits NUL-terminated in a 33-byte buffer.
constexpr size_t kKeyBuffer = 33;

// Encrypts and decrypts byte blocks with AES-128 in ECB mode, and turns bytes or text into Base64.
// Both cipher directions run through this helper and differ only in the direction passed; the null
// argument is the IV, which ECB does not use.
std::optional<wire::Bytes> aesEcb(evp::Direction dir, const wire::Bytes &data, const std::string &key)
{
    const wire::Bytes k = evp::aesKeyFromText(key, kKeyBuffer);
    return evp::run(EVP_aes_128_ecb(), k.data(), nullptr, dir, true, data.data(), data.size());
}

} // namespace

std::optional<wire::Bytes> NSDataEncryption::AES256EncryptWithKey(
    const wire::Bytes &data, const std::string &key)
{
    return aesEcb(evp::Direction::Encrypt, data, key);
}

std::optional<wire::Bytes> NSDataEncryption::AES256DecryptWithKey(
    const wire::Bytes &data, const std::string &key)
{
    return aesEcb(evp::Direction::Decrypt, data, key);
}

std::string NSDataEncryption::newStringInBase64FromData(const wire::Bytes &data)
{
    return base64::encode(data, false);
}

std::string NSDataEncryption::base64encode(const std::string &text)
{
    // Measuring to the first NUL drops whatever the string holds behind it: "ab", a NUL and "cd"
    // encode as "YWI=".
    const size_t length = std::strlen(text.c_str());
    return base64::encode(reinterpret_cast<const uint8_t *>(text.data()), length, true);
}
