#include "sim/JsonInput.h"

namespace sim {

nlohmann::json parseJsonInput(std::string_view text, std::string *why)
{
    using nlohmann::json;
    if (!wire::jsonNestingWithin(text)) {
        if (why)
            *why = "nested deeper than " + std::to_string(wire::kMaxJsonNesting) + " levels";
        return json(json::value_t::discarded);
    }
    try {
        return json::parse(text.begin(), text.end());
    } catch (const json::parse_error &e) {
        // Where, not what: the parser's message quotes the bytes it read last,
        // and a state file holds passwords.
        if (why)
            *why = "a parse error at byte " + std::to_string(e.byte);
        return json(json::value_t::discarded);
    }
}

} // namespace sim
