// Requests, reply judging and timings of the cloud TCP exchanges; see
// CloudExchanges.h.
#include "app/cloud/CloudExchanges.h"

#include "WQSDK/connect/SharedSettings.h"
#include "platform/ByteOrder.h"

#include <cinttypes>

using namespace cloudexchange;

// Builds the request bytes of the cloud exchanges and turns reply bytes into results, without
// touching a socket. The network code reads the timings, builds a request in a zero-filled fixed
// buffer, sends it, then hands the received bytes and their count to the matching judge function.
// File lists differ: their headers are read by the network code, and only the fisheye one is
// unpacked here. The timings are shared settings, handed out by value.
CloudExchangeTimings CloudExchangeTimings::current()
{
    return SharedSettings<CloudExchangeTimings>::get();
}

// An exchange already running keeps the copy it took; new values count from the next call of
// current().
void CloudExchangeTimings::set(const CloudExchangeTimings &timings)
{
    SharedSettings<CloudExchangeTimings>::put(timings);
}

void CloudExchangeTimings::reset()
{
    set(CloudExchangeTimings {});
}

namespace CloudExchanges {

// Strictly shorter than the slot, so at least one zero byte is left to end the text.
bool tokenFits(const std::string &accessToken)
{
    return accessToken.size() < kTokenSlot;
}

// The request is always built at full buffer size; for the token command only its first
// kTokenRequestSent bytes go out.
size_t deviceCommandSentSize(int32_t command)
{
    return command == kDeviceToken ? kTokenRequestSent : kCommandBuffer;
}

std::optional<std::array<uint8_t, kCommandBuffer>> deviceCommandRequest(
    Road road, int32_t command, const WQDevice &device, const CLDService &service, const CLDUser &user)
{
    if (!tokenFits(user.accessToken))
        return std::nullopt;
    std::array<uint8_t, kCommandBuffer> buffer {};
    uint8_t *b = buffer.data();
    const size_t n = buffer.size();
    // Everything after the credentials sits 62 bytes further in the relay's
    // form, which carries the device ID at 126 and the command at 130.
    size_t tail = 72;
    if (road == Road::Direct) {
        wire::putLE32(b, n, 0, uint32_t(command));
        wire::putLE32(b, n, 4, uint32_t(device.nDevID));
        wire::putText(b, n, 8, kUserSlot, textOf(device.strUsername));
        wire::putText(b, n, 40, kPasswordSlot, textOf(device.strPassword));
    } else {
        wire::putLE32(b, n, 0, uint32_t(kRelayCommand));
        wire::putLE32(b, n, 4, uint32_t(kRelayMarker));
        wire::putText(b, n, 8, kDomainSlot, textOf(device.strDomain));
        wire::putLE32(b, n, 58, uint32_t(device.nPort));
        wire::putText(b, n, 62, kUserSlot, textOf(device.strUsername));
        wire::putText(b, n, 94, kPasswordSlot, textOf(device.strPassword));
        wire::putLE32(b, n, 126, uint32_t(device.nDevID));
        wire::putLE32(b, n, 130, uint32_t(command));
        tail = 134;
    }
    // With tail 72 the token starts at 72, the user ID at 136 and the service ID at 140; in the
    // relay's form, with tail 134, they sit at 134, 198 and 202.
    wire::putText(b, n, tail, kTokenSlot, user.accessToken);
    // The IDs are 64-bit in the records but 32-bit in the request, so only their low 32 bits are
    // sent.
    wire::putLE32(b, n, tail + 64, uint32_t(int32_t(user.userID)));
    wire::putLE32(b, n, tail + 68, uint32_t(int32_t(service.serviceID)));
    return buffer;
}

TokenReply judgeTokenReply(const uint8_t *buffer, size_t received)
{
    TokenReply out;
    // The length must match exactly: one byte more or less leaves the reply at its defaults.
    if (received != kTokenReplySize)
        return out;
    const int32_t c = wire::getLE32s(buffer, kCommandBuffer, 0);
    const int32_t r = wire::getLE32s(buffer, kCommandBuffer, 4);
    const int32_t v = wire::getLE32s(buffer, kCommandBuffer, 8);
    // Set whatever the result, so the text is a token only when the result is Success; after a
    // refusal it may be the error code.
    out.token = std::to_string(v);
    // The order matters: an unknown command outranks the result word, and the third word is read
    // as an error only once success is ruled out, since a real token could equal one of those
    // codes.
    if (c == DeviceCommandResult::UnknownCommand)
        out.result = DeviceCommandResult::UnknownCommand;
    else if (r == DeviceCommandResult::Success)
        out.result = DeviceCommandResult::Success;
    else if (v == DeviceCommandResult::BadUser || v == DeviceCommandResult::BadPassword)
        out.result = v;
    else
        out.result = r;
    return out;
}

ActivationReply judgeActivationReply(const uint8_t *buffer, size_t received)
{
    ActivationReply out;
    if (received < kActivationReplyMin)
        return out;
    // The result is passed on unchanged, so informDevice sees the device's own code and turns to
    // the relay only for NoAnswer.
    out.result = wire::getLE32s(buffer, kCommandBuffer, 4);
    out.listTimestamp = int64_t(wire::getLE64(buffer, kCommandBuffer, 8));
    return out;
}

std::optional<std::array<uint8_t, kFileListRequestSize>> fileListRequest(const CloudFileListInfo &info)
{
    if (!tokenFits(info.user.accessToken) || !info.date.isValid() || !info.start_time.isValid()
        || !info.end_time.isValid())
        return std::nullopt;
    std::array<uint8_t, kFileListRequestSize> buffer {};
    uint8_t *b = buffer.data();
    const size_t n = buffer.size();
    wire::putLE32(b, n, 0, uint32_t(kFileList));
    wire::putLE32(b, n, 4, uint32_t(int32_t(info.user.userID)));
    wire::putText(b, n, 8, kTokenSlot, info.user.accessToken);
    wire::putLE32(b, n, 72, uint32_t(info.device.NDevID()));
    b[76] = 0;
    b[77] = uint8_t(info.record_type & 0xFF);
    // Start and end share the searched day; only their times of day differ.
    const QDate day = info.date.toLocalTime().date();
    // Six 16-bit values fill 12 bytes: the start takes 78 to 89 and the end 98 to 109, while the
    // bytes after each span stay zero. Times are in this machine's local zone.
    const auto putSpan = [&](size_t at, const QDateTime &when) {
        const QTime time = when.toLocalTime().time();
        const int parts[6] = { day.year(), day.month(), day.day(), time.hour(), time.minute(), time.second() };
        for (size_t i = 0; i < 6; ++i)
            wire::putLE16(b, n, at + 2 * i, uint16_t(int16_t(parts[i])));
    };
    putSpan(78, info.start_time);
    putSpan(98, info.end_time);
    wire::putLE32(b, n, 118, 0);
    wire::putLE32(b, n, 122, 0);
    b[126] = 1;
    return buffer;
}

void takeFisheyeHeader(const uint8_t *header, LoginHandle &handle)
{
    // The fields are packed without alignment: the type is byte 4 and the three 16-bit values
    // start at the odd offsets 5, 7 and 9.
    handle.nCamType = header[4];
    handle.nPanoX = wire::getLE16(header, kFileListHeaderSize, 5);
    handle.nPanoY = wire::getLE16(header, kFileListHeaderSize, 7);
    handle.nPanoRad = wire::getLE16(header, kFileListHeaderSize, 9);
}

} // namespace CloudExchanges
