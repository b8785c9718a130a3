// Base64 in the standard alphabet (A-Z, a-z, 0-9, "+", "/"), with or without
// "=" padding, and a strict decoder. Stateless; any thread.
#pragma once

#include "platform/ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace base64 {

// Padded form: every group of three bytes gives four characters, a short
// final group is filled with "=". Unpadded: a final group of one byte gives
// two characters, of two bytes three, and no "=".
std::string encode(const uint8_t *data, size_t length, bool padded = true);
inline std::string encode(const wire::Bytes &data, bool padded = true)
{
    return encode(data.data(), data.size(), padded);
}

// Decodes padded Base64; nothing for a length that is not a multiple of 4, a
// character outside the alphabet, or "=" anywhere but the last two places.
std::optional<wire::Bytes> decode(const std::string &text);

} // namespace base64
