// Encodings of the settings payload texts; see SettingsText.h.
#include "WQSDK/settings/SettingsText.h"

#include "WQSDK/connect/Gb18030.h"
#include "platform/ByteOrder.h"

namespace settingstext {

namespace {

// Length of the GB 18030 character that starts at p (1, 2 or 4 bytes).
size_t gbCharLength(const uint8_t *p, size_t left)
{
    // A lead byte with nothing after it counts as one byte, so p[1] is never read past the end.
    if (p[0] < 0x80 || left < 2)
        return 1;
    // A second byte from 0x30 to 0x39 occurs only in four-byte characters; two-byte ones continue
    // from 0x40 upwards.
    return p[1] >= 0x30 && p[1] <= 0x39 ? 4 : 2;
}

bool validUtf8(const std::string &text)
{
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t n = 0;
        // Lead bytes 0xC0 and 0xC1 could only start overlong forms, and those above 0xF4 lie
        // beyond Unicode, so both are refused.
        if (c < 0x80)
            n = 1;
        else if ((c & 0xE0) == 0xC0 && c >= 0xC2)
            n = 2;
        else if ((c & 0xF0) == 0xE0)
            n = 3;
        else if ((c & 0xF8) == 0xF0 && c <= 0xF4)
            n = 4;
        else
            return false;
        // This must come before the continuation loop, which would otherwise index past the end of
        // a cut character.
        if (i + n > text.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

} // namespace

std::optional<std::string> gb18030ForSlot(const std::string &utf8, size_t slot)
{
    const auto bytes = gb18030::fromUtf8(utf8);
    if (!bytes)
        return std::nullopt;
    size_t keep = 0;
    while (keep < bytes->size()) {
        const size_t n = gbCharLength(bytes->data() + keep, bytes->size() - keep);
        // With a slot of 5 and three two-byte characters, keep goes 2, 4 and stops, since 6 would
        // not fit.
        if (keep + n > slot)
            break;
        keep += n;
    }
    return std::string(bytes->begin(), bytes->begin() + std::ptrdiff_t(keep));
}

OptText gb18030Text(const uint8_t *data, size_t size, size_t offset, size_t slot)
{
    const std::string raw = wire::getText(data, size, offset, slot);
    return gb18030::toUtf8(reinterpret_cast<const uint8_t *>(raw.data()), raw.size());
}

OptText gb18030Text(const CommandReply &reply, size_t offset, size_t slot)
{
    return gb18030Text(reply.data(), commandframe::kFrameSize, offset, slot);
}

std::string utf8ForSlot(const std::string &utf8, size_t slot)
{
    if (utf8.size() <= slot)
        return utf8;
    // The text is longer than slot here, so utf8[keep] exists. With slot 4 and two three-byte
    // characters, byte 4 is a continuation and byte 3 a lead, so 3 bytes remain.
    size_t keep = slot;
    // Step back over continuation bytes to the start of the cut character.
    while (keep > 0 && (static_cast<unsigned char>(utf8[keep]) & 0xC0) == 0x80)
        --keep;
    return utf8.substr(0, keep);
}

OptText utf8Text(const uint8_t *data, size_t size, size_t offset, size_t slot)
{
    // A character cut off by the slot's end makes the whole text invalid, not just its tail.
    std::string text = wire::getText(data, size, offset, slot);
    if (!validUtf8(text))
        return std::nullopt;
    return text;
}

} // namespace settingstext
