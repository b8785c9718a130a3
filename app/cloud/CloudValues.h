// Reading the values of the cloud's JSON records the way the records expect
// them: a key that is absent or null gives the default; an integer may come
// as a number or as decimal text; a text may come as a number. Nothing here
// throws on a value of an unexpected type. Stateless; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace cloudvalue {

// The integer value of dict[key]: a number (truncated), a decimal text (its
// leading integer, as "20" or " -3x"), a boolean (1 or 0); anything else,
// an absent key or null gives fallback.
int64_t integer(const nlohmann::json &dict, const char *key, int64_t fallback = 0);
// The text of dict[key]: a text as it is, a number as its decimal text;
// absent, null or any other kind gives fallback.
std::string text(const nlohmann::json &dict, const char *key, const std::string &fallback = std::string());
// Whether dict has key with a value that is not null.
bool has(const nlohmann::json &dict, const char *key);

} // namespace cloudvalue
