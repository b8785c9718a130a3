// Byte-block encryption and Base64 helpers used by the logins (password
// protection), the alarm-message client and the cloud code. The "256" in two
// names is historical: the cipher is AES-128 ECB with PKCS#7 padding, keyed by
// the key text up to its first NUL, at most 32 bytes, of which the first 16
// are used (zero-padded when shorter). Stateless; any thread.
#pragma once

#include "platform/ByteOrder.h"

#include <optional>
#include <string>

class NSDataEncryption {
public:
    NSDataEncryption() = delete;

    static std::optional<wire::Bytes> AES256EncryptWithKey(const wire::Bytes &data, const std::string &key);
    static std::optional<wire::Bytes> AES256DecryptWithKey(const wire::Bytes &data, const std::string &key);
    // Base64 of the bytes without "=" padding.
    static std::string newStringInBase64FromData(const wire::Bytes &data);
    // Padded Base64 of the text's UTF-8 bytes up to its first NUL.
    static std::string base64encode(const std::string &text);
};
