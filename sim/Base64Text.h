// Standard Base64 (RFC 4648 alphabet) for the simulated HTTP servers, over
// OpenSSL. Stateless; any thread.
#pragma once

#include <optional>
#include <string>

namespace sim {

// Decodes Base64 whose "=" padding may be left out (it is added back);
// nothing for text that is no Base64.
std::optional<std::string> fromBase64(std::string text);
// Padded Base64 of the bytes.
std::string toBase64(const std::string &bytes);

} // namespace sim
