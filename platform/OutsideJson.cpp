/*
 * Checks the nesting depth on the raw bytes first, so too deep a text never reaches the recursive
 * value building.
 */
#include "platform/OutsideJson.h"

namespace platform {

nlohmann::json parseOutsideJson(std::string_view bytes)
{
    if (!wire::jsonNestingWithin(bytes))
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
}

} // namespace platform
