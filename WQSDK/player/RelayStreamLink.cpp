// One live stream link through a relay server; see RelayStreamLink.h.
#include "WQSDK/player/RelayStreamLink.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/FunctionTools.h"
#include "platform/ByteOrder.h"
#include "platform/Log.h"

#include <cerrno>
#include <thread>

#include <sys/socket.h>

namespace net = platform::net;
using namespace livestream;
using std::chrono::milliseconds;

namespace relaystream {

// Opens a live stream through a relay server and turns its marked packets or fragments into whole
// frames. run() resolves and connects, hands the socket to the receiver, then exchanges login,
// reply and start request in that order; the header mode in the reply picks readPackets or
// readFragments. Both feed a FrameAssembler working in the caller's buffer and pass completed
// frames to the receiver. The link object holds only settings and callbacks, so the socket and the
// generation belong to the receiver, whose stillCurrent() ends the loops.
std::array<uint8_t, kLoginBuffer> buildLogin(const LoginFields &f)
{
    std::array<uint8_t, kLoginBuffer> b{};
    uint8_t *p = b.data();
    const size_t n = b.size();
    wire::putLE32(p, n, 0, uint32_t(kLoginCommand));
    wire::putLE32(p, n, 4, uint32_t(kRelayMarker));
    wire::putText(p, n, 8, 50, f.domain, false);
    wire::putLE32(p, n, 58, uint32_t(f.port));
    wire::putText(p, n, 62, 50, f.user, false);
    wire::putText(p, n, 112, 50, f.password, false);
    wire::putLE32(p, n, 162, uint32_t(f.channel));
    p[166] = 13;
    wire::putLE32(p, n, 167, f.audio ? 4097u : 4096u);
    wire::putLE32(p, n, 171, uint32_t(f.streamType));
    p[175] = f.ptzAllowed ? 0 : 1;
    return b;
}

std::array<uint8_t, kRequestSent> buildStart()
{
    std::array<uint8_t, kRequestSent> b{};
    wire::putLE32(b.data(), b.size(), 0, uint32_t(kStartCommand));
    wire::putLE32(b.data(), b.size(), 4, uint32_t(kStartArgument));
    return b;
}

bool parseLoginReply(const uint8_t *data, size_t size, LoginReply &out)
{
    // A reply cut short fails here before any field is read, so out keeps its defaults.
    if (!data || size < kLoginReplySize)
        return false;
    out.code = wire::getLE32s(data, size, 0);
    out.result = wire::getLE32s(data, size, 4);
    // The byte is taken as signed: 0xFF gives -1, not 255, and framingFor() sees that value.
    out.headerMode = int32_t(int8_t(data[12]));
    return true;
}

int32_t adjustedChannel(int32_t channel, int32_t streamType)
{
    // Applying this twice changes nothing (0 becomes 1, 1 stays 1), which matters because run()
    // stores the result back as the playing channel.
    return channel == 0 && streamType == 1 ? 1 : channel;
}

} // namespace relaystream

using namespace relaystream;

RelayStreamLink::RelayStreamLink(RelayStreamTimings timings, std::function<bool()> audioWanted)
    : timings_(timings), audioWanted_(std::move(audioWanted))
{
}

LiveStreamReceiver::RelayLink RelayStreamLink::link() const
{
    // The lambda owns a copy, so it may outlive this object; an observer set after link() was
    // called does not reach it.
    const RelayStreamLink self = *this;
    return [self](LiveStreamReceiver &r, uint8_t *buffer, size_t length) { return self.run(r, buffer, length); };
}

// Sleeps in slices of at most 10 ms so that a 400 ms pause notices a generation change early. True
// means the whole time passed, false that the worker is no longer current and its loop must end.
bool RelayStreamLink::pause(const LiveStreamReceiver &self, milliseconds d) const
{
    const auto end = std::chrono::steady_clock::now() + d;
    while (self.stillCurrent()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, milliseconds(10)));
    }
    return false;
}

int32_t RelayStreamLink::run(LiveStreamReceiver &self, uint8_t *buffer, size_t length) const
{
    // Without this, writing to a connection the relay has closed could raise SIGPIPE, which by
    // default ends the process.
    net::ignoreSigpipe();
    const LoginHandle &login = self.params().login;
    const net::StillCurrent current = [&self] { return self.stillCurrent(); };
    if (!buffer || length < kFrameHeaderSize)
        return ResultCode::StreamNotOpened;

    const std::optional<std::string> address = FunctionTools::getIpAddressForHost(login.strMRServer);
    // The port is checked before the cast to uint16_t below, which would otherwise wrap: 65537
    // would become port 1.
    if (!address || address->empty() || *address == "127.0.0.1" || login.nMRPort <= 0 || login.nMRPort > 65535) {
        platform::log::info("relay stream", "address err");
        return ResultCode::StreamNotOpened;
    }
    if (linkState_ && self.stillCurrent())
        linkState_(kLinkConnecting);
    net::Socket s;
    if (net::connectTcp(*address, uint16_t(login.nMRPort), timings_.loginWriteWait, s, current) != net::NetError::Ok)
        return ResultCode::StreamNotOpened;
    const int rcvbuf = 32768;
    ::setsockopt(s.fd(), SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    // Ownership of the socket passes to the receiver here, so fd is only borrowed and each later
    // exit has to call closeStreamSocket().
    self.setStreamSocket(std::move(s));
    const int fd = self.streamFd();

    const int32_t streamType = self.params().streamType;
    const int32_t channel = adjustedChannel(self.playingChannel(), streamType);
    self.setPlayingChannel(channel); // the player keeps the adjusted channel

    LoginFields f;
    f.domain = textOf(login.strDomain);
    f.port = login.nPort;
    f.user = login.strUsername;
    f.password = login.strPassword;
    f.channel = channel;
    f.audio = audioWanted_ && audioWanted_();
    f.streamType = streamType;
    f.ptzAllowed = login.bPTZ_PRI;
    const auto request = buildLogin(f);
    // The last field sits at byte 175, so the first 256 bytes carry the whole login and the rest
    // is zero padding.
    if (net::sendAll(fd, request.data(), kRequestSent, timings_.loginWriteWait, current) != net::NetError::Ok) {
        self.closeStreamSocket();
        return ResultCode::StreamNotOpened;
    }

    // All 32 bytes within the bound, however the network splits them.
    uint8_t reply[kLoginReplySize] = {};
    size_t got = 0;
    // The result is not needed: got tells how much came, and with 20 of 32 bytes parseLoginReply()
    // fails and the link counts as not opened.
    net::recvExact(fd, reply, sizeof reply, got, timings_.replyWait, current);
    relaystream::LoginReply r;
    if (!parseLoginReply(reply, got, r)) {
        self.closeStreamSocket();
        return ResultCode::StreamNotOpened;
    }
    if (r.code != kLoginReplyCode || r.result == kRelayRefuses) {
        self.closeStreamSocket();
        return ResultCode::StreamEnded;
    }
    if (net::waitWritable(fd, timings_.startWriteWait, current) != net::NetError::Ok) {
        self.closeStreamSocket();
        return ResultCode::StreamEnded;
    }
    const auto start = buildStart();
    net::sendAll(fd, start.data(), start.size(), timings_.startWriteWait, current);
    // A header mode this client cannot read (3 to 12) ends the link only
    // after the start request, as on the direct road.
    const Framing framing = framingFor(r.headerMode);
    if (framing == Framing::None) {
        self.closeStreamSocket();
        return ResultCode::StreamEnded;
    }

    self.markStreamStarted();
    self.noteLinkOpened();
    // Comes before either reader runs, so the dispatcher has begun the new link when the first
    // picture size or frame reaches it.
    self.dispatcher().startLink();
    if (framing == Framing::FixedPackets)
        readPackets(self, buffer, length);
    else
        readFragments(self, r.headerMode, buffer, length);
    // The readers return with the socket still open, whatever ended them; this is their one
    // closing point.
    self.closeStreamSocket();
    return ResultCode::StreamEnded;
}

void RelayStreamLink::readPackets(LiveStreamReceiver &self, uint8_t *buffer, size_t length) const
{
    const int fd = self.streamFd();
    FrameAssembler assembler(buffer, length, kShortChunk);
    uint8_t packet[kPacketSize];
    int idle = 0;
    while (self.stillCurrent()) {
        // One whole 412-byte packet; empty waits count towards the limit.
        size_t got = 0;
        bool ended = false;
        while (got < sizeof packet && !ended) {
            switch (net::waitReadable(fd, timings_.packetWait, [&self] { return self.stillCurrent(); })) {
            case net::NetError::Ok: {
                // TCP may split a packet, say 300 bytes and then 112, so reads append at got.
                // MSG_DONTWAIT keeps a false readiness report from blocking past the bounded wait;
                // EAGAIN and EINTR just wait again, while 0 means the relay closed the connection.
                const ssize_t n = ::recv(fd, packet + got, sizeof packet - got, MSG_DONTWAIT);
                if (n > 0)
                    got += size_t(n);
                else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                    ended = true;
                break;
            }
            case net::NetError::Timeout:
                // The count runs across partial packets. With the defaults, 20 timeouts of 3.5 s,
                // about 70 s of waiting without a completed packet, end the link.
                ended = ++idle >= timings_.idleLimit;
                break;
            default:
                ended = true;
            }
        }
        if (ended)
            break;
        // Cleared only by a whole packet, so a few trickling bytes do not extend the limit.
        idle = 0;
        const uint8_t marker = packet[0];
        if (marker == kMarkData) {
            const FragmentHeader h = parseFragmentHeader(packet, sizeof packet, Framing::FixedPackets);
            if (!assembler.headerAcceptable(h))
                break; // a lying header ends the link
            if (assembler.add(h, packet + kShortHeaderSize, h.length) == FrameAssembler::Step::Complete)
                self.deliverFrame(assembler.frame(), assembler.frameSize());
            continue;
        }
        // These markers do not continue; they fall through to the index test below. In a size
        // packet bytes 3 and 4 are the upper half of the width, so for 1920 both are 0, 0 < -1 is
        // false, and the frame in progress is dropped.
        if (marker == kMarkSizeLong)
            self.dispatcher().setPictureSize(wire::getLE32s(packet, sizeof packet, 1),
                                             wire::getLE32s(packet, sizeof packet, 5));
        else if (marker == kMarkIdle && !pause(self, timings_.packetIdleSleep))
            break;
        // Bytes 3 and 4 are index and count whatever the marker: one that
        // does not say "more of this frame follows" ends the frame's reading,
        // so a frame in progress starts afresh (dropped, not handed on with
        // the holes the marker left).
        if (!(int(packet[3]) < int(packet[4]) - 1))
            assembler.abandon();
    }
    // The loop can end in the middle of a frame; what was gathered is discarded, not delivered.
    assembler.abandon();
}

void RelayStreamLink::readFragments(LiveStreamReceiver &self, int32_t headerMode, uint8_t *buffer,
                                    size_t length) const
{
    const int fd = self.streamFd();
    const Framing framing = framingFor(headerMode);
    const size_t headerSize = headerSizeFor(framing);
    FrameAssembler assembler(buffer, length, chunkSizeFor(framing));
    uint8_t header[kLongHeaderSize];
    uint8_t payload[512];
    const net::StillCurrent current = [&self] { return self.stillCurrent(); };
    // Empty waits and stray markers since the last good data header: a relay
    // that stays silent, or sends only markers, ends the link in the end.
    int idle = 0;
    while (self.stillCurrent()) {
        // Waits only for the first byte of a header, so silence between fragments is counted as
        // idle and does not end the link at once.
        const net::NetError w = net::waitReadable(fd, timings_.fragmentWait, current);
        if (w == net::NetError::Timeout) {
            if (++idle >= timings_.idleLimit)
                break;
            continue;
        }
        if (w != net::NetError::Ok)
            break;
        size_t got = 0;
        // A header that stops halfway ends the link, since the next read would start in the middle
        // of it and take the wrong byte for the marker.
        if (net::recvExact(fd, header, headerSize, got, timings_.headerRestWait, current) != net::NetError::Ok)
            break;
        const uint8_t marker = header[0];
        if (marker == kMarkData) {
            const FragmentHeader h = parseFragmentHeader(header, headerSize, framing);
            // A lying fragment's payload cannot be skipped without its true
            // length: the link either ends or, when some are tolerated, takes
            // it as a header without payload and reads the next header.
            if (!assembler.headerAcceptable(h) || h.length > sizeof payload) {
                // The count is shared with timeouts and stray markers. With a limit of 2 and a
                // count of 0, two bad headers pass and the third ends the link; after two timeouts
                // the first one already does.
                if (++idle > timings_.badHeaderLimit)
                    break;
                continue;
            }
            // Only an acceptable data header clears the count; size and idle markers leave it as
            // it is.
            idle = 0;
            const net::NetError pe = h.length == 0
                ? net::NetError::Ok
                : net::recvExact(fd, payload, h.length, got, timings_.fragmentWait * 10, current);
            // For an empty fragment got still holds the header's size from the read above, so 0 is
            // passed explicitly. After a failed read the assembler gets just the bytes that came,
            // and the check below leaves before a frame could be delivered.
            const FrameAssembler::Step step = assembler.add(h, payload, h.length == 0 ? 0 : got);
            if (pe != net::NetError::Ok)
                break;
            if (step == FrameAssembler::Step::Complete)
                self.deliverFrame(assembler.frame(), assembler.frameSize());
        } else if (marker == kMarkSizeShort) {
            self.dispatcher().setPictureSize(wire::getLE16(header, headerSize, 1), wire::getLE16(header, headerSize, 3));
        } else if (marker == kMarkIdle) {
            if (!pause(self, timings_.fragmentIdleSleep))
                break;
        } else if (++idle > timings_.strayMarkerLimit) {
            // From a count of 0 the sixth stray marker gets here with the default limit of 5;
            // earlier timeouts bring it sooner.
            break;
        }
    }
    assembler.abandon();
}
