// Explicit little-endian packing of wire messages into byte buffers, and
// bounded reading of a peer's bytes. Header only: the simulated peers share
// these and nothing else of the client.
//
// Writers put a value at an offset of a fixed-size buffer; a write that would
// not fit is dropped and reported (false), never an overflow. Readers return 0
// (or the empty text) for bytes outside the buffer, as the device protocols
// read missing bytes as zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace wire {

using Bytes = std::vector<uint8_t>;

inline bool putLE16(uint8_t *buf, size_t size, size_t off, uint16_t v)
{
    if (off > size || size - off < 2)
        return false;
    buf[off] = uint8_t(v);
    buf[off + 1] = uint8_t(v >> 8);
    return true;
}

inline bool putLE32(uint8_t *buf, size_t size, size_t off, uint32_t v)
{
    if (off > size || size - off < 4)
        return false;
    for (int i = 0; i < 4; ++i)
        buf[off + size_t(i)] = uint8_t(v >> (8 * i));
    return true;
}

inline bool putLE64(uint8_t *buf, size_t size, size_t off, uint64_t v)
{
    if (off > size || size - off < 8)
        return false;
    for (int i = 0; i < 8; ++i)
        buf[off + size_t(i)] = uint8_t(v >> (8 * i));
    return true;
}

inline bool putBE16(uint8_t *buf, size_t size, size_t off, uint16_t v)
{
    if (off > size || size - off < 2)
        return false;
    buf[off] = uint8_t(v >> 8);
    buf[off + 1] = uint8_t(v);
    return true;
}

inline bool putBE32(uint8_t *buf, size_t size, size_t off, uint32_t v)
{
    if (off > size || size - off < 4)
        return false;
    for (int i = 0; i < 4; ++i)
        buf[off + size_t(i)] = uint8_t(v >> (8 * (3 - i)));
    return true;
}

// Copies text into a NUL-padded slot of slotSize bytes, cut to the slot (the
// last byte stays NUL when keepNul is set, as C strings on the device expect).
inline void putText(uint8_t *buf, size_t size, size_t off, size_t slotSize, std::string_view text,
                    bool keepNul = true)
{
    if (off >= size)
        return;
    if (slotSize > size - off)
        slotSize = size - off;
    std::memset(buf + off, 0, slotSize);
    size_t n = text.size();
    const size_t room = keepNul && slotSize > 0 ? slotSize - 1 : slotSize;
    if (n > room)
        n = room;
    std::memcpy(buf + off, text.data(), n);
}

inline void putBytes(uint8_t *buf, size_t size, size_t off, const void *src, size_t n)
{
    if (off >= size)
        return;
    if (n > size - off)
        n = size - off;
    std::memcpy(buf + off, src, n);
}

inline uint16_t getLE16(const uint8_t *buf, size_t size, size_t off)
{
    uint16_t v = 0;
    for (size_t i = 0; i < 2; ++i)
        if (off + i < size && off + i >= off)
            v |= uint16_t(buf[off + i]) << (8 * i);
    return v;
}

inline uint32_t getLE32(const uint8_t *buf, size_t size, size_t off)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        if (off + i < size && off + i >= off)
            v |= uint32_t(buf[off + i]) << (8 * i);
    return v;
}

inline uint64_t getLE64(const uint8_t *buf, size_t size, size_t off)
{
    uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i)
        if (off + i < size && off + i >= off)
            v |= uint64_t(buf[off + i]) << (8 * i);
    return v;
}

inline int32_t getLE32s(const uint8_t *buf, size_t size, size_t off)
{
    return int32_t(getLE32(buf, size, off));
}

inline int16_t getLE16s(const uint8_t *buf, size_t size, size_t off)
{
    return int16_t(getLE16(buf, size, off));
}

inline uint16_t getBE16(const uint8_t *buf, size_t size, size_t off)
{
    return uint16_t((off < size ? buf[off] << 8 : 0) | (off + 1 < size ? buf[off + 1] : 0));
}

inline uint32_t getBE32(const uint8_t *buf, size_t size, size_t off)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = (v << 8) | (off + i < size ? buf[off + i] : 0);
    return v;
}

// The text in a NUL-padded slot: up to the first NUL, never past the slot or
// the buffer.
inline std::string getText(const uint8_t *buf, size_t size, size_t off, size_t slotSize)
{
    if (off >= size)
        return {};
    if (slotSize > size - off)
        slotSize = size - off;
    const auto *start = reinterpret_cast<const char *>(buf + off);
    const void *nul = std::memchr(start, 0, slotSize);
    return std::string(start, nul ? static_cast<const char *>(nul) - start : slotSize);
}

// Convenience forms over a vector.
inline bool putLE32(Bytes &b, size_t off, uint32_t v) { return putLE32(b.data(), b.size(), off, v); }
inline bool putLE16(Bytes &b, size_t off, uint16_t v) { return putLE16(b.data(), b.size(), off, v); }
inline void putText(Bytes &b, size_t off, size_t slot, std::string_view t, bool keepNul = true)
{
    putText(b.data(), b.size(), off, slot, t, keepNul);
}
inline uint32_t getLE32(const Bytes &b, size_t off) { return getLE32(b.data(), b.size(), off); }
inline int32_t getLE32s(const Bytes &b, size_t off) { return getLE32s(b.data(), b.size(), off); }
inline uint16_t getLE16(const Bytes &b, size_t off) { return getLE16(b.data(), b.size(), off); }
inline std::string getText(const Bytes &b, size_t off, size_t slot) { return getText(b.data(), b.size(), off, slot); }

} // namespace wire
