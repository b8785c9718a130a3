// Lenient reading of cloud record values; see CloudValues.h.
#include "app/cloud/CloudValues.h"

#include <cctype>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace cloudvalue {

namespace {

// Folds three cases into one null pointer: dict is not an object, the key is absent, or its value
// is null. The pointer leads into dict, so it holds only while dict lives unchanged.
const nlohmann::json *valueOf(const nlohmann::json &dict, const char *key)
{
    if (!dict.is_object())
        return nullptr;
    const auto it = dict.find(key);
    if (it == dict.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Text without a digit after the spaces and one optional sign gives 0, not the caller's fallback:
// "", "abc" and "+-5" read as 0.
int64_t leadingInteger(const std::string &text)
{
    size_t i = 0;
    // The cast is needed because isspace and isdigit are undefined for a negative char.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
        return 0;
    uint64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        if (value > (UINT64_MAX - 9) / 10)
            break; // clamp rather than wrap on absurdly long numbers
        value = value * 10 + uint64_t(text[i] - '0');
    }
    // Capped before the sign is applied, so neither the cast nor the negation overflows:
    // "-9223372036854775808" gives -INT64_MAX, one above INT64_MIN.
    if (value > uint64_t(INT64_MAX))
        value = uint64_t(INT64_MAX);
    return negative ? -int64_t(value) : int64_t(value);
}

} // namespace

bool has(const nlohmann::json &dict, const char *key)
{
    return valueOf(dict, key) != nullptr;
}

int64_t integer(const nlohmann::json &dict, const char *key, int64_t fallback)
{
    const nlohmann::json *value = valueOf(dict, key);
    if (!value)
        return fallback;
    if (value->is_number_integer())
        return value->is_number_unsigned() ? int64_t(std::min<uint64_t>(value->get<uint64_t>(), INT64_MAX))
                                           : value->get<int64_t>();
    if (value->is_number_float()) {
        const double d = value->get<double>();
        // Converting a double outside the int64 range is undefined, hence the bound just under
        // 2^63. Values past it give 0, not fallback; 2.9 gives 2 and -2.9 gives -2.
        return std::isfinite(d) && std::fabs(d) < 9.2e18 ? int64_t(d) : 0;
    }
    if (value->is_boolean())
        return value->get<bool>() ? 1 : 0;
    if (value->is_string())
        return leadingInteger(value->get<std::string>());
    return fallback;
}

std::string text(const nlohmann::json &dict, const char *key, const std::string &fallback)
{
    const nlohmann::json *value = valueOf(dict, key);
    if (!value)
        return fallback;
    if (value->is_string())
        return value->get<std::string>();
    if (value->is_number_integer())
        return value->dump();
    if (value->is_number_float()) {
        const double d = value->get<double>();
        // A whole float is written without its fraction: 5.0 gives "5", where dump would write
        // "5.0".
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
            return std::to_string(int64_t(d));
        return value->dump();
    }
    return fallback;
}

} // namespace cloudvalue
