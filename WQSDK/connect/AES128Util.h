// AES-128 of texts (hexadecimal ciphertext) and of byte blocks, hexadecimal
// conversions, and triple-DES of texts (Base64 ciphertext). Keys are texts:
// AES takes the text up to its first NUL, at most 16 bytes, zero-padded to
// 16; triple-DES the first 24 bytes, zero-padded, with the IV setting.
// Failures give nothing, never an empty text that looks like a result.
// Class operations only, no state; any thread.
#pragma once

#include "platform/ByteOrder.h"

#include <cstdint>
#include <optional>
#include <string>

class AES128Util {
public:
    AES128Util() = delete;

    // AES-128 ECB, PKCS#7, of the text's UTF-8 bytes, as upper-case hex.
    static std::optional<std::string> AES128Encrypt(const std::string &text, const std::string &key);
    // The inverse: hex (dataForHexString) to a UTF-8 text; nothing when the
    // cipher fails or the plain bytes are not UTF-8.
    static std::optional<std::string> AES128Decrypt(const std::string &hex, const std::string &key);
    // AES-128 ECB with PKCS#7 padding of a byte block, and its inverse.
    static std::optional<wire::Bytes> AES128EncryptFromData(const wire::Bytes &data, const std::string &key);
    static std::optional<wire::Bytes> AES128DecryptFromData(const wire::Bytes &data, const std::string &key);
    // AES-128 CBC, all-zero IV, no padding; the length must be a multiple of 16.
    static std::optional<wire::Bytes> AES128EncryptFromDataNopadding(
        const wire::Bytes &data, const std::string &key);

    // Two upper-case hex digits per byte, no separators.
    static std::string hexStringFromData(const wire::Bytes &data);
    // Hex digits to bytes, case-insensitive, up to the first NUL; blanks
    // between bytes are skipped, any other non-digit counts as 0, and an odd
    // final digit gives a byte whose low half is 0. Nothing for nothing.
    static std::optional<wire::Bytes> dataForHexString(const std::optional<std::string> &hex);
    // Pairs of hex digits from the start become bytes; the bytes up to the
    // first zero byte are the UTF-8 text (nothing when they are not UTF-8).
    static std::optional<std::string> stringFromHexString(const std::string &hex);

    // Triple-DES CBC, PKCS#7, under the built-in key and IV settings, Base64 padded.
    static std::optional<std::string> encrypt(const std::string &text);
    // Base64 to triple-DES decryption under the built-in key and IV, UTF-8 text.
    static std::optional<std::string> decrypt(const std::string &base64Text);
    // operation 0: encrypt as encrypt() under the given key; 1: decrypt as
    // decrypt() under the given key; the IV is the built-in one. Nothing for
    // another operation, text that is not Base64, or a failing cipher.
    static std::optional<std::string> TripleDES(
        const std::string &text, uint32_t operation, const std::string &key);
};
