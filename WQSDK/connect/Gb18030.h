// Conversion between the SDK's UTF-8 texts and GB 18030 bytes, the encoding
// of the Wi-Fi names and passwords that devices read (the smart-link payload,
// the network settings). Through ICU's converters; strict in both directions:
// a text that is not valid UTF-8, or bytes that are not valid GB 18030, give
// nothing instead of silently substituted characters.
// Stateless; callable from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gb18030 {

// The GB 18030 bytes of a UTF-8 text (no terminating NUL); nothing when the
// text is not valid UTF-8.
std::optional<std::vector<uint8_t>> fromUtf8(const std::string &utf8);

// The UTF-8 text of GB 18030 bytes; nothing when they are not valid GB 18030.
std::optional<std::string> toUtf8(const uint8_t *data, size_t size);

} // namespace gb18030
