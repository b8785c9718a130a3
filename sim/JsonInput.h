// The one way the simulated peers read JSON that comes from outside them: a
// client's request, the fleet file, the fleet's state file. Text nested
// deeper than wire::kMaxJsonNesting is refused before a value is built, as
// text that is no JSON is: copying a deep value would end the thread's
// stack (the peers keep copies of what they were sent). Stateless;
// any thread.
#pragma once

#include "platform/JsonNesting.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace sim {

// The parsed value, or a discarded one (is_discarded()) with the reason in
// *why (where the text stops being JSON, or that it nests too deep) when it
// is none; never throws.
nlohmann::json parseJsonInput(std::string_view text, std::string *why = nullptr);

} // namespace sim
