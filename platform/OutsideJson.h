// The one way the client reads JSON that comes from outside the program: a
// server's reply, a pushed delivery, the settings file, a keychain item, a
// stored record. Text nested deeper than wire::kMaxJsonNesting is refused
// before a value is built, as text that is no JSON is. Stateless; any thread.
#pragma once

#include "platform/JsonNesting.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace platform {

// The parsed value, or a discarded one (is_discarded()) when the bytes are no
// JSON or nest too deep; never throws.
nlohmann::json parseOutsideJson(std::string_view bytes);

} // namespace platform
