// Lenient JSON reading for the alarm server's replies (see AlarmJson.h).
#include "app/alarms/AlarmJson.h"

#include <cctype>
#include <cmath>
#include <limits>

namespace alarmjson {

namespace {

// Gives a pointer into obj, valid only while obj lives unchanged. A JSON null is found like any
// other value; the readers below then match none of their types and return their default.
const nlohmann::json *member(const nlohmann::json &obj, const char *key)
{
    if (!obj.is_object())
        return nullptr;
    const auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

// The fraction is cut towards zero, so -3.9 gives -3. The test is written as a negated "inside"
// because comparisons with NaN are false, which sends NaN to the 0 as well.
int64_t fromDouble(double d)
{
    // Out of range (and NaN) would be undefined behaviour in a plain cast.
    if (!(d > -9.2e18 && d < 9.2e18))
        return 0;
    return static_cast<int64_t>(d);
}

} // namespace

int64_t leadingInteger(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const int digit = text[i] - '0';
        if (!negative) {
            // Tests before multiplying, as signed overflow is undefined. With value
            // 922337203685477580, a next digit 7 passes and gives exactly kMax, while 8 lowers the
            // limit to ...579 and returns kMax at once.
            if (value > (kMax - digit) / 10)
                return kMax;
            value = value * 10 + digit;
        } else {
            // Negative numbers are built downwards, because kMin has no positive counterpart in 64
            // bits.
            if (value < (kMin + digit) / 10)
                return kMin;
            value = value * 10 - digit;
        }
    }
    return value;
}

int64_t integer(const nlohmann::json &obj, const char *key)
{
    const nlohmann::json *v = member(obj, key);
    if (!v)
        return 0;
    if (v->is_number_integer()) {
        // is_number_integer also holds for unsigned values. Those above the signed maximum are
        // clamped here; a plain read would wrap to a negative number.
        if (v->is_number_unsigned()) {
            const uint64_t u = v->get<uint64_t>();
            return u > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                     : int64_t(u);
        }
        return v->get<int64_t>();
    }
    if (v->is_number_float())
        return fromDouble(v->get<double>());
    if (v->is_string())
        return leadingInteger(v->get_ref<const std::string &>());
    if (v->is_boolean())
        return v->get<bool>() ? 1 : 0;
    return 0;
}

bool truth(const nlohmann::json &obj, const char *key)
{
    const nlohmann::json *v = member(obj, key);
    if (!v)
        return false;
    if (v->is_boolean())
        return v->get<bool>();
    // Fractions are tested before the integer fallback, which would cut 0.5 to 0 and read it as
    // false.
    if (v->is_number_float())
        return v->get<double>() != 0.0;
    if (v->is_string()) {
        std::string s = v->get<std::string>();
        for (char &c : s)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        const size_t start = s.find_first_not_of(" \t\r\n");
        // Compares just the first characters, so " TRUE" and "yes, please" both count. Other texts
        // go on to their leading integer: "2x" is true, "0" false.
        if (start != std::string::npos && (s.compare(start, 4, "true") == 0 || s.compare(start, 3, "yes") == 0))
            return true;
    }
    return integer(obj, key) != 0;
}

std::optional<std::string> text(const nlohmann::json &obj, const char *key)
{
    const nlohmann::json *v = member(obj, key);
    if (!v)
        return std::nullopt;
    if (v->is_string())
        return v->get<std::string>();
    if (v->is_number())
        return v->dump();
    return std::nullopt;
}

} // namespace alarmjson
