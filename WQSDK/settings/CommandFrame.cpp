// Request building and reply reading of the command family; see CommandFrame.h.
#include "WQSDK/settings/CommandFrame.h"

#include "platform/ByteOrder.h"

using namespace commandframe;

// Builds a command request in a zeroed buffer and reads numbers and texts out of a reply. The
// constructor writes the header for the chosen road. After that, each put method hands its field's
// direct offset to place, which translates it through placeOf and checks the bounds before a byte
// is written. The first refusal leaves a note in refusedField_ that nothing here clears, so one
// misplaced field marks the whole request.
CommandRequest::CommandRequest(
    CommandRoad road, RelayForm form, int32_t code, int32_t envelopeCode, const WQDevice &device)
    : road_(road)
    , form_(form)
{
    uint8_t *b = buf_.data();
    const size_t n = buf_.size();
    // This road returns before form is looked at. Its header ends at 36 + 32 = 68, exactly where
    // the body starts.
    if (road == CommandRoad::Direct) {
        wire::putLE32(b, n, 0, uint32_t(code));
        wire::putText(b, n, 4, kUserSlot, textOf(device.strUsername), false);
        wire::putText(b, n, 36, kPasswordSlot, textOf(device.strPassword), false);
        return;
    }
    const bool envelope = form == RelayForm::Envelope;
    wire::putLE32(b, n, 0, uint32_t(envelope ? envelopeCode : code));
    wire::putLE32(b, n, 4, uint32_t(kRelayMarker));
    wire::putText(b, n, 8, kDomainSlot, textOf(device.strDomain), false);
    wire::putLE32(b, n, 58, uint32_t(device.nPort));
    wire::putText(b, n, 62, kUserSlot, textOf(device.strUsername), false);
    // The password slot ends at 94 + 32 = 126, which is where direct offset 68 lands with the
    // plain shift of 58.
    wire::putText(b, n, 94, kPasswordSlot, textOf(device.strPassword), false);
    if (envelope)
        wire::putLE32(b, n, 130, uint32_t(code));
}

size_t CommandRequest::sendSize() const
{
    return road_ == CommandRoad::Direct ? kFrameSize : kRelaySent;
}

size_t CommandRequest::placeOf(size_t offset) const
{
    // A shifted result can itself pass kFrameSize, for example 400 + 58 = 458, so place tests for
    // less than kFrameSize and not for equality.
    if (offset < kBodyOffset || offset >= kFrameSize)
        return kFrameSize;
    if (road_ == CommandRoad::Direct)
        return offset;
    if (form_ == RelayForm::Plain)
        return offset + kPlainShift;
    // The envelope keeps the device ID (direct 68..71) at 126 and the real
    // code at 130; the body after the device ID follows from 134.
    if (offset == kBodyOffset)
        return offset + kPlainShift;
    // No field may start inside the device ID: with the envelope shift, offset 69 would land at
    // 131, in the middle of the real code.
    if (offset < kBodyOffset + 4)
        return kFrameSize;
    return offset + kEnvelopeShift;
}

bool CommandRequest::place(std::string_view field, size_t offset, size_t size, size_t &at)
{
    at = placeOf(offset);
    // An envelope field at 68 is the 4-byte device ID and nothing longer.
    const bool overIdSlot
        = road_ == CommandRoad::Relay && form_ == RelayForm::Envelope && offset == kBodyOffset && size > 4;
    // The size test must come before the subtraction, which is unsigned and would wrap for a field
    // larger than the send size. On the plain relay form a 32-byte field at 166 lands at 224 and
    // just fits in 256; at 167 it is refused.
    if (at < kFrameSize && !overIdSlot && size <= sendSize() && at <= sendSize() - size)
        return true;
    if (refusedField_.empty()) {
        refusedField_ = std::string(field) + " (" + std::to_string(size) + " bytes at direct offset "
            + std::to_string(offset) + ", "
            + (at < kFrameSize ? "offset " + std::to_string(at) : std::string("no place")) + " of the "
            + std::to_string(sendSize()) + " bytes sent)";
    }
    return false;
}

bool CommandRequest::putInt32(std::string_view field, size_t offset, int32_t value)
{
    size_t at = 0;
    return place(field, offset, 4, at) && wire::putLE32(buf_.data(), buf_.size(), at, uint32_t(value));
}

bool CommandRequest::putInt16(std::string_view field, size_t offset, int16_t value)
{
    size_t at = 0;
    return place(field, offset, 2, at) && wire::putLE16(buf_.data(), buf_.size(), at, uint16_t(value));
}

bool CommandRequest::putByte(std::string_view field, size_t offset, uint8_t value)
{
    size_t at = 0;
    if (!place(field, offset, 1, at))
        return false;
    // The plain index is within bounds because place has already kept it below sendSize(), which
    // is at most 412.
    buf_[at] = value;
    return true;
}

bool CommandRequest::putText(std::string_view field, size_t offset, size_t slot, std::string_view bytes)
{
    // The cut counts bytes, so it can split a multi-byte character.
    const size_t n = bytes.size() < slot ? bytes.size() : slot;
    if (n == 0)
        return true; // an absent or empty text leaves its slot zero
    return putBytes(field, offset, reinterpret_cast<const uint8_t *>(bytes.data()), n);
}

bool CommandRequest::putBytes(std::string_view field, size_t offset, const uint8_t *data, size_t size)
{
    // Tested before the pointer, so a null pointer with size zero counts as success.
    if (size == 0)
        return true;
    size_t at = 0;
    if (!data || !place(field, offset, size, at))
        return false;
    wire::putBytes(buf_.data(), buf_.size(), at, data, size);
    return true;
}

int32_t CommandReply::int32At(size_t offset) const
{
    // The bound is the whole frame and not received_, so data_ must point to 412 readable bytes
    // even after a short reply.
    return wire::getLE32s(data_, kFrameSize, offset);
}

int16_t CommandReply::int16At(size_t offset) const
{
    return wire::getLE16s(data_, kFrameSize, offset);
}

uint8_t CommandReply::byteAt(size_t offset) const
{
    // A caller cannot tell an offset past the end from a real zero byte.
    return offset < kFrameSize ? data_[offset] : 0;
}

std::string CommandReply::textAt(size_t offset, size_t slot) const
{
    return wire::getText(data_, kFrameSize, offset, slot);
}
