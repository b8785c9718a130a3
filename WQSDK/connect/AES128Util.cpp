// AES-128 and triple-DES of texts and byte blocks; see AES128Util.h.
#include "WQSDK/connect/AES128Util.h"

#include "WQSDK/connect/Base64.h"
#include "WQSDK/connect/EvpCipher.h"
#include "WQSDK/connect/SdkSettings.h"

#include <cctype>
#include <cstring>

namespace {

// The key text sits NUL-terminated in a 17-byte buffer.
constexpr size_t kKeyBuffer = 17;

// The one AES path that takes PKCS#7 padding, in both directions. ECB has no IV, hence the null
// pointer. Padding is added even to full blocks: 5 bytes encrypt to 16, and 16 bytes encrypt to
// 32.
std::optional<wire::Bytes> aesEcb(
    evp::Direction dir, const uint8_t *data, size_t length, const std::string &key)
{
    const wire::Bytes k = evp::aesKeyFromText(key, kKeyBuffer);
    return evp::run(EVP_aes_128_ecb(), k.data(), nullptr, dir, true, data, length);
}

// The last step of each decryption to text: a wrong key can still yield bytes, and this check
// keeps those that are not UTF-8 from being returned as text.
std::optional<std::string> utf8Text(const wire::Bytes &bytes)
{
    if (!evp::isValidUtf8(bytes.data(), bytes.size()))
        return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

std::optional<wire::Bytes> tripleDes(
    evp::Direction dir, const wire::Bytes &data, const std::string &key, const std::string &ivText)
{
    // EDE3 runs three DES keys of 8 bytes each, so the cipher reads 24 key bytes; the IV is one
    // DES block, 8 bytes.
    const wire::Bytes k = evp::fixedKey(key, 24);
    const wire::Bytes iv = evp::fixedKey(ivText, 8);
    return evp::run(EVP_des_ede3_cbc(), k.data(), iv.data(), dir, true, data.data(), data.size());
}

std::optional<std::string> tripleDesText(const std::string &text, uint32_t operation, const std::string &key)
{
    // The IV is read from the settings at each call, so text must be decrypted under the same IV
    // setting it was encrypted with. In CBC a different IV garbles the first 8 plain bytes.
    const std::string iv = SdkSettings::current().tripleDesIV;
    if (operation == 0) {
        const wire::Bytes plain(text.begin(), text.end());
        const auto cipher = tripleDes(evp::Direction::Encrypt, plain, key, iv);
        if (!cipher)
            return std::nullopt;
        // Five bytes of text are padded to one 8-byte block, which becomes 12 Base64 characters
        // ending in "=".
        return base64::encode(*cipher, true);
    }
    if (operation == 1) {
        const auto cipher = base64::decode(text);
        if (!cipher)
            return std::nullopt;
        const auto plain = tripleDes(evp::Direction::Decrypt, *cipher, key, iv);
        if (!plain)
            return std::nullopt;
        return utf8Text(*plain);
    }
    return std::nullopt;
}

int hexValue(char c) // c already lower-cased; anything else counts as 0
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // 'c' gives 12. An upper-case 'C' would fall through to 0, which is why both hex readers
    // lower-case their text first.
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

} // namespace

std::optional<std::string> AES128Util::AES128Encrypt(const std::string &text, const std::string &key)
{
    const auto cipher
        = aesEcb(evp::Direction::Encrypt, reinterpret_cast<const uint8_t *>(text.data()), text.size(), key);
    if (!cipher)
        return std::nullopt;
    return hexStringFromData(*cipher);
}

// Undoes AES128Encrypt step by step: hex to bytes, bytes through the cipher, plain bytes to text.
// Hex that does not make up whole 16-byte blocks is turned down by the cipher, not by the hex
// reader.
std::optional<std::string> AES128Util::AES128Decrypt(const std::string &hex, const std::string &key)
{
    const auto cipher = dataForHexString(hex);
    if (!cipher)
        return std::nullopt;
    const auto plain = aesEcb(evp::Direction::Decrypt, cipher->data(), cipher->size(), key);
    if (!plain)
        return std::nullopt;
    return utf8Text(*plain);
}

std::optional<wire::Bytes> AES128Util::AES128EncryptFromData(const wire::Bytes &data, const std::string &key)
{
    return aesEcb(evp::Direction::Encrypt, data.data(), data.size(), key);
}

std::optional<wire::Bytes> AES128Util::AES128DecryptFromData(const wire::Bytes &data, const std::string &key)
{
    return aesEcb(evp::Direction::Decrypt, data.data(), data.size(), key);
}

std::optional<wire::Bytes> AES128Util::AES128EncryptFromDataNopadding(
    const wire::Bytes &data, const std::string &key)
{
    // Without padding the cipher can't finish a partial block, so the length is checked before any
    // work: 48 bytes give 48 bytes of ciphertext, 40 give nothing.
    if (data.size() % 16 != 0)
        return std::nullopt;
    const wire::Bytes k = evp::aesKeyFromText(key, kKeyBuffer);
    const uint8_t zeroIV[16] = {};
    return evp::run(
        EVP_aes_128_cbc(), k.data(), zeroIV, evp::Direction::Encrypt, false, data.data(), data.size());
}

std::string AES128Util::hexStringFromData(const wire::Bytes &data)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(data.size() * 2);
    for (uint8_t b : data) {
        // The high half goes first: 0xAF appends 'A', then 'F'.
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::optional<wire::Bytes> AES128Util::dataForHexString(const std::optional<std::string> &hex)
{
    if (!hex)
        return std::nullopt;
    // The text ends at its first NUL, as a C string would.
    std::string text(hex->c_str());
    // The cast matters: std::tolower is undefined for negative values, which a plain char above
    // 127 can be.
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    wire::Bytes out;
    size_t i = 0;
    while (i < text.size()) {
        // Blanks are skipped only where a byte would start. "1a 2" gives 0x1A and 0x20, while in
        // "1 2" the blank stands in for the second digit and counts as 0, giving 0x10 and 0x20.
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        int byte = hexValue(text[i]) << 4;
        ++i;
        if (i < text.size()) {
            byte |= hexValue(text[i]);
            ++i;
        }
        out.push_back(uint8_t(byte));
    }
    return out;
}

// Stricter about layout than dataForHexString: blanks are not skipped, and a final digit without a
// partner is dropped instead of becoming a byte.
std::optional<std::string> AES128Util::stringFromHexString(const std::string &hex)
{
    std::string lower(hex);
    for (char &c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    wire::Bytes bytes;
    for (size_t i = 0; i + 1 < lower.size(); i += 2) {
        const uint8_t b = uint8_t(hexValue(lower[i]) << 4 | hexValue(lower[i + 1]));
        // "486900FF" therefore ends after "Hi". A pair of non-digits also counts as 0 and ends the
        // text in the same way.
        if (b == 0)
            break;
        bytes.push_back(b);
    }
    return utf8Text(bytes);
}

std::optional<std::string> AES128Util::encrypt(const std::string &text)
{
    return tripleDesText(text, 0, SdkSettings::current().tripleDesKey);
}

std::optional<std::string> AES128Util::decrypt(const std::string &base64Text)
{
    return tripleDesText(base64Text, 1, SdkSettings::current().tripleDesKey);
}

std::optional<std::string> AES128Util::TripleDES(
    const std::string &text, uint32_t operation, const std::string &key)
{
    return tripleDesText(text, operation, key);
}
