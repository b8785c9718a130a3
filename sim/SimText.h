// GB 18030 texts for the simulated devices, through the C library's iconv
// (the client uses ICU, so the two sides check each other). Strict both
// ways: invalid input gives nothing. Stateless; any thread.
#pragma once

#include <optional>
#include <string>

#include "sim/ReceivedLog.h"

namespace sim {

std::optional<Bytes> toGb18030(const std::string &utf8);
std::optional<std::string> fromGb18030(const Bytes &gb);

// The bytes of a NUL-padded slot up to its first NUL (never past the slot
// or the buffer).
Bytes slotBytes(const Bytes &buffer, size_t offset, size_t slot);

} // namespace sim
