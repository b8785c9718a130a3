// GB 18030 conversion through ICU; see Gb18030.h.
#include "WQSDK/connect/Gb18030.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>

namespace gb18030 {

namespace {

struct ConverterCloser {
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A converter that fails on unmappable or illegal input instead of
// substituting; null when ICU has no converter of that name.
Converter strictConverter(const char *name)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open(name, &status));
    if (U_FAILURE(status))
        return nullptr;
    ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return nullptr;
    return c;
}

// Converts size bytes from one encoding to another; nothing on any error.
std::optional<std::string> convert(const char *to, const char *from, const char *data, size_t size)
{
    if (size == 0)
        return std::string();
    Converter source = strictConverter(from);
    Converter target = strictConverter(to);
    if (!source || !target)
        return std::nullopt;
    // GB 18030 needs at most 4 bytes per code point and UTF-8 at most 4, while
    // every code point takes at least one input byte: 4 * size + 16 suffices.
    std::string out(4 * size + 16, '\0');
    char *outPtr = out.data();
    const char *inPtr = data;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_convertEx(target.get(), source.get(), &outPtr, out.data() + out.size(), &inPtr, data + size, nullptr,
        nullptr, nullptr, nullptr, true, true, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    out.resize(size_t(outPtr - out.data()));
    return out;
}

} // namespace

std::optional<std::vector<uint8_t>> fromUtf8(const std::string &utf8)
{
    const auto converted = convert("GB18030", "UTF-8", utf8.data(), utf8.size());
    if (!converted)
        return std::nullopt;
    return std::vector<uint8_t>(converted->begin(), converted->end());
}

std::optional<std::string> toUtf8(const uint8_t *data, size_t size)
{
    if (!data && size > 0)
        return std::nullopt;
    return convert("UTF-8", "GB18030", reinterpret_cast<const char *>(data), size);
}

} // namespace gb18030
