// Lenient reading of the alarm server's JSON values, shared by the record and
// the client: the server is outside our control, so a key that is absent,
// null or of another type than expected reads as 0, false or no text instead
// of failing the whole reply. Stateless; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace alarmjson {

// The integer a text starts with (after blanks, with an optional sign);
// 0 when it starts with none, clamped to the 64-bit range.
int64_t leadingInteger(std::string_view text);

// obj[key] as an integer: numbers through their integer part, texts through
// their leading integer, true as 1; 0 for anything else or when obj is no
// object.
int64_t integer(const nlohmann::json &obj, const char *key);
// 32-bit fields keep the low 32 bits, as an integer read of a wider value does.
inline int32_t integer32(const nlohmann::json &obj, const char *key)
{
    return static_cast<int32_t>(integer(obj, key));
}
// obj[key] as a truth value: true, a non-zero number or a text starting with
// a non-zero integer or "true"/"yes" (any case).
bool truth(const nlohmann::json &obj, const char *key);
// obj[key] as text: a text as it stands, a number as its decimal text; no
// text for anything else.
std::optional<std::string> text(const nlohmann::json &obj, const char *key);

} // namespace alarmjson
