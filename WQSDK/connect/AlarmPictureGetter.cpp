// The alarm-picture exchange over TCP (see AlarmPictureGetter.h).
#include "WQSDK/connect/AlarmPictureGetter.h"

#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/OperationIds.h"
#include "WQSDK/connect/SdkSettings.h"
#include "platform/ByteOrder.h"
#include "platform/Log.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

using namespace std::chrono_literals;
namespace net = platform::net;

namespace {

// Fetches one alarm picture over a TCP connection and joins it from numbered chunks. getAlarmImage
// takes a new operation number, and getImageFromServer then sends the request, reads the reply,
// sends the start message and passes whole packets to AlarmPicturePackets until the picture is
// complete or the exchange fails. The waits are given a check that the number is still current,
// which is how a newer call or cancel() ends a running exchange. The operation counter and the
// failure code are shared by all exchanges in the process; the packet state belongs to one
// exchange alone.
const char *const kLog = "alarm-picture";

// The exchange's waits: writability for each request and the whole 8005
// reply get 5 s; the packet loop waits 3 s at a time for as long as it
// stays current.
constexpr net::Millis kRequestWait = 5s;
constexpr net::Millis kPacketWait = 3s;

OperationCounter &counter()
{
    // A function-local static is constructed on first use, and the language makes that
    // construction thread-safe.
    static OperationCounter c;
    return c;
}

// What an exchange that ends at a check reports: -256 when a cancel came
// last, else -257.
std::atomic<int32_t> &failureCode()
{
    static std::atomic<int32_t> code { AlarmPictureGetter::kFailed };
    return code;
}

// The corners may come in any order: (100, 80) and (40, 120) give x 40, y 80, width 60 and height
// 40.
AlarmRect rectFromCorners(int16_t x1, int16_t y1, int16_t x2, int16_t y2)
{
    AlarmRect r;
    r.x = std::min(x1, x2);
    r.y = std::min(y1, y2);
    // Two 16-bit coordinates can lie up to 65535 apart, more than int16_t holds, so the
    // subtraction is done in 32 bits.
    r.width = std::abs(int32_t(x2) - int32_t(x1));
    r.height = std::abs(int32_t(y2) - int32_t(y1));
    return r;
}

} // namespace

// ---- packets -------------------------------------------------------------------

AlarmPicturePackets::Step AlarmPicturePackets::handle(const uint8_t *packet)
{
    const uint8_t flag = packet[0];
    if (flag != kChunkFlag && flag != kRectFlag)
        return Step::More;
    // The fields are read as signed, so a value with its top bit set comes out negative and fails
    // the checks below.
    const int16_t count = wire::getLE16s(packet, kPacketSize, 2);
    const int16_t index = wire::getLE16s(packet, kPacketSize, 4);
    const int16_t length = wire::getLE16s(packet, kPacketSize, 6);
    // These checks come before any conversion to size_t, where a negative value would turn huge.
    // The limit of 504 is the 512-byte packet less its 8-byte header, so the payload can't run
    // past the packet. The index is left to handleChunk, since rectangle packets don't use it.
    if (count < 1 || length < 1 || size_t(length) > kMaxPayload)
        return Step::Failed;
    const uint8_t *payload = packet + 8;
    if (flag == kRectFlag) {
        handleRects(count, payload, size_t(length));
        return Step::More;
    }
    return handleChunk(count, index, payload, size_t(length));
}

AlarmPicturePackets::Step AlarmPicturePackets::handleChunk(int16_t count, int16_t index, const uint8_t *payload,
                                                           size_t length)
{
    if (chunkCount_ == 0) {
        chunkCount_ = count;
        // An empty entry means "not yet in". That works because handle() has already refused
        // payloads shorter than 1 byte.
        chunks_.assign(size_t(count), {});
    }
    // Every chunk of one picture names the same count, and each index of it
    // once; the bytes are placed by index, so order on the wire is free.
    if (count != chunkCount_ || index < 0 || index >= count || !chunks_[size_t(index)].empty())
        return Step::Failed;
    // Checked before the bytes are stored. After 520 full chunks (262,080 bytes), a chunk of 64
    // bytes still fits exactly and one of 65 fails.
    if (bytesIn_ + length > kMaxPicture)
        return Step::Failed;
    chunks_[size_t(index)].assign(payload, payload + length);
    bytesIn_ += length;
    ++chunksIn_;
    // Counting is enough because a repeated index has already failed: with a count of 3, indexes
    // 2, 0, 1 complete the picture on the third chunk.
    return chunksIn_ == size_t(chunkCount_) ? Step::Complete : Step::More;
}

void AlarmPicturePackets::handleRects(int16_t count, const uint8_t *payload, size_t length)
{
    // Three rectangles need exactly 24 bytes. At any other length the rectangles of an earlier
    // packet stay as they were. A payload of 504 bytes holds at most 63.
    if (length != size_t(count) * 8)
        return; // skipped; the exchange goes on
    std::vector<AlarmRect> rects;
    rects.reserve(size_t(count));
    for (size_t i = 0; i < size_t(count); ++i) {
        const size_t at = i * 8;
        rects.push_back(rectFromCorners(wire::getLE16s(payload, length, at), wire::getLE16s(payload, length, at + 2),
                                        wire::getLE16s(payload, length, at + 4),
                                        wire::getLE16s(payload, length, at + 6)));
    }
    // The list is replaced as a whole, so the last well-formed rectangle packet wins. One that
    // follows the final chunk is not read, because the exchange returns at Complete.
    rects_ = std::move(rects);
    rectCount_ = count;
}

std::vector<uint8_t> AlarmPicturePackets::picture() const
{
    std::vector<uint8_t> out;
    out.reserve(bytesIn_);
    for (const std::vector<uint8_t> &chunk : chunks_)
        out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

// ---- the exchange ----------------------------------------------------------------

std::vector<uint8_t> AlarmPictureGetter::buildRequest(int32_t devID, int32_t aid, int64_t time,
                                                      const std::optional<std::string> &usr,
                                                      const std::optional<std::string> &pwd)
{
    // Starting from zeros fills the unused ends of the text slots, the byte at 70 and everything
    // from 83 to 127.
    std::vector<uint8_t> b(kRequestSize, 0);
    wire::putLE16(b.data(), b.size(), 0, kRequestCode);
    wire::putLE32(b.data(), b.size(), 2, uint32_t(devID));
    // Each text fills its slot to the last byte when it is that long: the
    // next field follows at once, and the zero at 70 ends the password.
    wire::putText(b.data(), b.size(), 6, kTextSlot, usr.value_or(std::string()), false);
    wire::putText(b.data(), b.size(), 38, kTextSlot, pwd.value_or(std::string()), false);
    wire::putLE64(b.data(), b.size(), 71, uint64_t(time));
    wire::putLE32(b.data(), b.size(), 79, uint32_t(aid));
    return b;
}

// begin() makes this call's number the current one, which ends an exchange still running under an
// older number at its next check.
AlarmImageResult AlarmPictureGetter::getAlarmImage(int32_t devID, int32_t aid, int64_t time,
                                                   const std::optional<std::string> &ip,
                                                   const std::optional<std::string> &usr,
                                                   const std::optional<std::string> &pwd)
{
    return getImageFromServer(devID, aid, time, ip, usr, pwd, counter().begin());
}

// Neither waits for the running exchange nor touches its socket; the exchange finds out by itself
// at its next check.
void AlarmPictureGetter::cancel()
{
    // The code first: an exchange that sees the new counter value reads -256.
    failureCode().store(kCancelled, std::memory_order_release);
    counter().cancel();
}

AlarmImageResult AlarmPictureGetter::getImageFromServer(int32_t devID, int32_t aid, int64_t time,
                                                        const std::optional<std::string> &ip,
                                                        const std::optional<std::string> &usr,
                                                        const std::optional<std::string> &pwd, uint32_t opID)
{
    AlarmImageResult result;
    // Clears a -256 left by an earlier cancel(), which would otherwise be reported by this
    // exchange.
    failureCode().store(kFailed, std::memory_order_release);
    const auto stillCurrent = [opID] { return counter().isCurrent(opID); };
    // Used where an exchange may have stopped being current: it reads the shared code at that
    // moment. The plain "return result" paths keep the default -257.
    const auto fail = [&result] {
        result.nResult = failureCode().load(std::memory_order_acquire);
        return result;
    };

    if (!ip || !net::parseIPv4(*ip)) {
        platform::log::debug(kLog, "no dotted IPv4 picture server");
        return result;
    }
    // Comes before the connection is opened, so a refused host receives neither a connection nor
    // the user name and password.
    if (!pictureHostAllowed(*ip, "picture server"))
        return result;
    const net::Socket socket = FunctionTools::connectToServer(ip, int32_t(SdkSettings::current().alarmPicturePort));
    if (!socket)
        return result;

    const std::vector<uint8_t> request = buildRequest(devID, aid, time, usr, pwd);
    net::NetError e = net::sendAll(socket.fd(), request.data(), request.size(), kRequestWait, stillCurrent);
    if (e == net::NetError::Cancelled)
        return fail();
    if (e != net::NetError::Ok) {
        platform::log::debug(kLog, std::string("request not sent: ") + net::errorText(e));
        return result;
    }

    std::array<uint8_t, kReplySize> reply {};
    size_t received = 0;
    e = net::recvExact(socket.fd(), reply.data(), reply.size(), received, kRequestWait, stillCurrent);
    if (e == net::NetError::Cancelled)
        return fail();
    if (e != net::NetError::Ok) {
        platform::log::debug(kLog, std::string("no whole reply: ") + net::errorText(e));
        return result;
    }
    // Only the code in the first two bytes is examined, but all 8 had to be read so that the
    // packet stream begins on a packet boundary.
    if (wire::getLE16s(reply.data(), reply.size(), 0) != int16_t(kReplyCode) || !stillCurrent()) {
        platform::log::debug(kLog, "reply refused the request");
        return fail();
    }

    std::array<uint8_t, kStartSize> start {};
    wire::putLE16(start.data(), start.size(), 0, kStartCode);
    e = net::sendAll(socket.fd(), start.data(), start.size(), kRequestWait, stillCurrent);
    if (e == net::NetError::Cancelled)
        return fail();
    if (e != net::NetError::Ok)
        return result;

    AlarmPicturePackets packets;
    std::array<uint8_t, AlarmPicturePackets::kPacketSize> packet {};
    // Counts the bytes of the current packet received so far. TCP may split a packet, for example
    // into 300 and 212 bytes; handle() runs only once all 512 are in.
    size_t fill = 0;
    for (;;) {
        if (!stillCurrent())
            return fail();
        e = net::waitReadable(socket.fd(), kPacketWait, stillCurrent);
        if (e == net::NetError::Timeout)
            continue; // no overall limit while the exchange stays current
        if (e != net::NetError::Ok)
            return fail();
        size_t got = 0;
        // Asks for no more than the rest of this packet, so bytes of the next one stay in the
        // socket. The wait is 0 because waitReadable has done the waiting.
        e = net::recvSome(socket.fd(), packet.data() + fill, packet.size() - fill, got, 0ms);
        if (e == net::NetError::Timeout)
            continue;
        if (e != net::NetError::Ok) {
            // A peer that closed mid-stream sends nothing more: end now.
            platform::log::debug(kLog, std::string("stream ended: ") + net::errorText(e));
            result.nResult = kFailed;
            return result;
        }
        fill += got;
        if (fill < packet.size())
            continue;
        // The buffer is reused for the next packet, which is possible because handle() copies what
        // it keeps.
        fill = 0;
        switch (packets.handle(packet.data())) {
        case AlarmPicturePackets::Step::More:
            break;
        case AlarmPicturePackets::Step::Failed:
            platform::log::debug(kLog, "malformed packet");
            return fail();
        case AlarmPicturePackets::Step::Complete:
            result.nResult = kComplete;
            result.nPCount = packets.rectCount();
            result.pArray = packets.rects();
            result.imageData = packets.picture();
            return result;
        }
    }
}

// Compares the host as exact text, without resolving names, so another spelling of a listed host
// does not match.
bool AlarmPictureGetter::pictureHostAllowed(const std::string &host, const char *what)
{
    const SdkSettings s = SdkSettings::current();
    const auto &listed = s.alarmPictureHosts;
    if (host == s.alarmServer || host == s.alarmRecServer1 || host == s.alarmRecServer2
        || std::find(listed.begin(), listed.end(), host) != listed.end())
        return true;
    // Only the exact value "refuse" blocks a host; with any other policy value the warning is
    // logged and the host is let through.
    const bool refuse = s.alarmPictureHostPolicy == "refuse";
    platform::log::warning(kLog, std::string(what) + " " + host + " is not among the alarm picture hosts"
                                     + (refuse ? ": refused" : ""));
    return !refuse;
}
