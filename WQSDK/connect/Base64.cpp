// Standard-alphabet Base64; see Base64.h.
#include "WQSDK/connect/Base64.h"

namespace base64 {

namespace {

// A character's position is its 6-bit value, so encode can index with any value masked to 0..63.
// valueOf computes the inverse from character ranges, so the two must change together.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives -1 for "=" as well, which is how decode rejects padding in a wrong place.
int valueOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

std::string encode(const uint8_t *data, size_t length, bool padded)
{
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    // Whole groups only: the bytes 4D 61 6E split into 19, 22, 5, 46 and give "TWFu".
    for (; i + 3 <= length; i += 3) {
        const uint32_t group = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += kAlphabet[(group >> 6) & 63];
        out += kAlphabet[group & 63];
    }
    const size_t rest = length - i;
    // Eight bits fill one character and a quarter of the next, whose low four bits stay zero: 4D
    // gives 19 and 16, "TQ".
    if (rest == 1) {
        const uint32_t group = uint32_t(data[i]) << 16;
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        if (padded)
            out += "==";
    } else if (rest == 2) {
        const uint32_t group = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8;
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += kAlphabet[(group >> 6) & 63];
        if (padded)
            out += '=';
    }
    return out;
}

std::optional<wire::Bytes> decode(const std::string &text)
{
    // Empty text passes this test and decodes to an empty result, not to a failure.
    if (text.size() % 4 != 0)
        return std::nullopt;
    wire::Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int pads = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + size_t(k)];
            // A pad counts as six zero bits, so the group can still be assembled from four values.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pads;
                continue;
            }
            if (pads > 0) // a character after "="
                return std::nullopt;
            v[k] = valueOf(c);
            if (v[k] < 0)
                return std::nullopt;
        }
        const uint32_t group
            = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
        out.push_back(uint8_t(group >> 16));
        // Each pad drops one byte from the end: "TWE=" gives two bytes, "TQ==" one.
        if (pads < 2)
            out.push_back(uint8_t(group >> 8));
        if (pads < 1)
            out.push_back(uint8_t(group));
    }
    return out;
}

} // namespace base64
