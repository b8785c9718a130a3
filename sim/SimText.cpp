// GB 18030 conversion of the simulated devices (see SimText.h).
#include "sim/SimText.h"

#include <cerrno>
#include <iconv.h>

namespace sim {

namespace {

// Converts text between UTF-8 and GB 18030 in one shared routine, which the two public functions
// call with the encodings swapped. It gathers iconv's output in pieces of up to 256 bytes and
// gives up on the first error, so a caller gets the whole text or nothing.
std::optional<std::string> convert(const char *to, const char *from, const char *data, size_t size)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return std::nullopt;
    std::string out;
    char *in = const_cast<char *>(data);
    size_t inLeft = size;
    char chunk[256];
    bool ok = true;
    while (inLeft > 0) {
        char *o = chunk;
        size_t oLeft = sizeof chunk;
        const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(chunk, sizeof chunk - oLeft);
        // E2BIG only means the chunk is full: 300 ASCII bytes take two rounds, 256 and then 44.
        // Other errors, such as a character cut off at the end, fail the whole text.
        if (r == size_t(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    if (ok) {
        char *o = chunk;
        size_t oLeft = sizeof chunk;
        // Null input makes iconv flush what it still holds.
        ok = iconv(cd, nullptr, nullptr, &o, &oLeft) != size_t(-1);
        out.append(chunk, sizeof chunk - oLeft);
    }
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    return out;
}

} // namespace

std::optional<Bytes> toGb18030(const std::string &utf8)
{
    const auto s = convert("GB18030", "UTF-8", utf8.data(), utf8.size());
    if (!s)
        return std::nullopt;
    return Bytes(s->begin(), s->end());
}

std::optional<std::string> fromGb18030(const Bytes &gb)
{
    return convert("UTF-8", "GB18030", reinterpret_cast<const char *>(gb.data()), gb.size());
}

Bytes slotBytes(const Bytes &buffer, size_t offset, size_t slot)
{
    Bytes out;
    for (size_t i = offset; i < buffer.size() && i < offset + slot && buffer[i] != 0; ++i)
        out.push_back(buffer[i]);
    return out;
}

} // namespace sim
