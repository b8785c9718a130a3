// The frames of the device command family: the 412-byte request in its
// direct form and in the two relay forms (the plain form, whose body sits 58
// bytes further, and the 880/881 envelope, which carries the device ID and
// the real command and whose body sits 62 bytes further), and a bounded view
// of the 412-byte reply.
//
// A service writes its body fields once, at their direct offsets; the request
// places each on the road's form. A field that would land over the header or
// outside the bytes the road sends (412 direct, 256 relay) is refused by name
// and the request is marked refused, so that the exchange sends nothing
// instead of a request with a field silently lost.
//
// Plain values; made and used on the thread of one exchange.
#pragma once

#include "WQSDK/connect/WQDevice.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Which way an exchange goes; the values are the route memory's (AppVars).
enum class CommandRoad : int32_t { Direct = 1, Relay = 2 };

// How a command travels through the relay.
enum class RelayForm {
    Plain, // the request code at 0, the body at its direct offset + 58
    Envelope, // 880/881 at 0, device ID at 126, the real code at 130, the rest of the body + 62
};

namespace commandframe {
constexpr size_t kFrameSize = 412; // request buffer and reply
constexpr size_t kRelaySent = 256; // bytes of a relay request that are sent
constexpr size_t kBodyOffset = 68; // first body byte of the direct form
constexpr size_t kPlainShift = 58; // plain relay form: body offset + 58
constexpr size_t kEnvelopeShift = 62; // envelope: body after the device ID + 62
constexpr size_t kUserSlot = 32;
constexpr size_t kPasswordSlot = 32;
constexpr size_t kDomainSlot = 50;
constexpr int32_t kRelayMarker = 1001; // word at 4 of every relay request
constexpr int32_t kEnvelopeRead = 880; // envelope of the IP read
constexpr int32_t kEnvelopeWrite = 881; // envelope of the writes and commands
constexpr int32_t kReplyOffset = 100; // a reply's code is the request's plus this
constexpr int32_t kStatusDone = 1001; // status word of an accepted command
static_assert(kBodyOffset + kPlainShift == 126 && kBodyOffset + 4 + kEnvelopeShift == 134);
} // namespace commandframe

class CommandRequest {
public:
    // The header of the road's form: direct [0] code, [4] user, [36]
    // password; relay [0] code (or envelopeCode for the envelope form), [4]
    // 1001, [8] relay domain, [58] port, [62] user, [94] password, and for the
    // envelope [130] the real code. Header texts are UTF-8, cut to their slot
    // (a text that fills its slot has no NUL).
    CommandRequest(
        CommandRoad road, RelayForm form, int32_t code, int32_t envelopeCode, const WQDevice &device);

    CommandRoad road() const { return road_; }
    RelayForm form() const { return form_; }

    // Body fields at their direct offsets (68 on). False, and the request is
    // refused, when the field has no place in this form or would reach past
    // the bytes sent. `field` names it for the refusal note.
    bool putInt32(std::string_view field, size_t offset, int32_t value);
    bool putInt16(std::string_view field, size_t offset, int16_t value);
    bool putByte(std::string_view field, size_t offset, uint8_t value);
    // Raw bytes of an already encoded text, cut to the slot (no NUL kept
    // when they fill it). An empty text leaves the slot zero.
    bool putText(std::string_view field, size_t offset, size_t slot, std::string_view bytes);
    bool putBytes(std::string_view field, size_t offset, const uint8_t *data, size_t size);

    bool refused() const { return !refusedField_.empty(); }
    // The first field that was refused, with where it would have landed.
    const std::string &refusedField() const { return refusedField_; }

    // Where a body field at this direct offset lands in this form; nothing
    // (kFrameSize) when it has no place.
    size_t placeOf(size_t directOffset) const;

    const uint8_t *data() const { return buf_.data(); }
    // Bytes that go out: 412 direct, 256 relay.
    size_t sendSize() const;

private:
    bool place(std::string_view field, size_t offset, size_t size, size_t &at);

    CommandRoad road_;
    RelayForm form_;
    std::array<uint8_t, commandframe::kFrameSize> buf_ {}; // zero-filled before the header
    std::string refusedField_;
};

// The 412-byte reply buffer as it arrived: bytes that never came read as zero.
class CommandReply {
public:
    CommandReply(const uint8_t *data, size_t received)
        : data_(data)
        , received_(received)
    {
    }

    int32_t code() const { return int32At(0); }
    int32_t status() const { return int32At(4); }
    int32_t reason() const { return int32At(8); } // on a refusal

    int32_t int32At(size_t offset) const;
    int16_t int16At(size_t offset) const;
    uint8_t byteAt(size_t offset) const;
    // The slot's bytes up to its first NUL or its end.
    std::string textAt(size_t offset, size_t slot) const;

    size_t received() const { return received_; }
    const uint8_t *data() const { return data_; }

private:
    const uint8_t *data_; // kFrameSize bytes, zero past received_
    size_t received_;
};
