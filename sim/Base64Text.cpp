/*
 * Wraps OpenSSL's block codec, which works in whole groups, with the length arithmetic that trims
 * its output to the real size.
 */
#include "sim/Base64Text.h"

#include <algorithm>

#include <openssl/evp.h>

namespace sim {

std::optional<std::string> fromBase64(std::string text)
{
    // One leftover character carries 6 bits, too few for a byte.
    if (text.size() % 4 == 1)
        return std::nullopt;
    size_t padding = 0;
    while (text.size() % 4 != 0) {
        text.push_back('=');
        ++padding;
    }
    // The decoder counts padding as zero bytes: "TQ==" yields 3, and dropping 2 leaves "M".
    if (!text.empty() && padding == 0)
        padding = size_t(std::count(text.end() - std::min<size_t>(2, text.size()), text.end(), '='));
    std::string out(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                                  reinterpret_cast<const unsigned char *>(text.data()), int(text.size()));
    if (n < 0 || size_t(n) < padding)
        return std::nullopt;
    out.resize(size_t(n) - padding);
    return out;
}

std::string toBase64(const std::string &bytes)
{
    // The extra byte holds the encoder's terminating NUL, cut off below.
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                                  reinterpret_cast<const unsigned char *>(bytes.data()), int(bytes.size()));
    out.resize(size_t(n));
    return out;
}

} // namespace sim
