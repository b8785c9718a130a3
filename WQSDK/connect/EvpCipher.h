// One-shot symmetric cipher runs over OpenSSL 3's EVP interface, owning the
// EVP_CIPHER_CTX for the length of one call. Used by AES128Util and
// NSDataEncryption; stateless and safe from any thread.
#pragma once

#include "platform/ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <openssl/evp.h>

namespace evp {

enum class Direction { Encrypt, Decrypt };

// Runs the cipher over the input. key and iv must be as long as the cipher
// wants (iv may be null for ECB). With padding the PKCS#7 rules apply; without
// it the input must be a whole number of blocks. Nothing on any cipher error
// (bad padding, wrong length, a context that could not be made).
std::optional<wire::Bytes> run(const EVP_CIPHER *cipher, const uint8_t *key, const uint8_t *iv,
    Direction direction, bool padding, const uint8_t *in, size_t inLength);

// The first `length` bytes of text, zero-padded when it is shorter.
wire::Bytes fixedKey(const std::string &text, size_t length);

// AES-128 key from a key text kept as a NUL-terminated string in a zero-filled
// buffer of bufferSize bytes: the text up to its first NUL, cut to
// bufferSize - 1 bytes, zero-padded; the first 16 bytes of that buffer.
wire::Bytes aesKeyFromText(const std::string &text, size_t bufferSize);

// Whether the bytes are well-formed UTF-8.
bool isValidUtf8(const uint8_t *data, size_t length);

} // namespace evp
