// Recording playback data worker (see the header).
#include "WQSDK/player/FilePlaybackReceiver.h"

#include "WQSDK/connect/LoginHandle.h"
#include "WQSDK/player/RelayStreamLink.h"
#include "platform/ByteOrder.h"
#include "platform/Log.h"
#include "platform/Net.h"

#include <sys/socket.h>

#include <algorithm>
#include <thread>

namespace net = platform::net;
using namespace fileplayback;
using std::chrono::milliseconds;

std::optional<FilePlaybackPosition::Seek> FilePlaybackPosition::beginSeek(int percent)
{
    if (percent <= 0 || percent >= 100)
        return std::nullopt;
    const int32_t index = std::max(0, seekPosition(percent, fileTime.load()));
    Seek seek;
    seek.id = index;
    seek.number = seeksBegun.fetch_add(1) + 1;
    timeID = index;
    return seek;
}

void FilePlaybackPosition::publishSeek(const Seek &seek)
{
    if (seeksBegun.load() != seek.number)
        return; // a newer seek has begun; it publishes itself
    if (seek.id <= 0)
        videoFrameIndex = 0;
    fileTimeIndex = seek.id;
    seeksPublished = seek.number;
    playIndexChange = true; // last: the worker reads the position after the flag
}

int32_t FilePlaybackPosition::setPlayIndex(int percent)
{
    const std::optional<Seek> seek = beginSeek(percent);
    if (!seek)
        return timeID.load();
    publishSeek(*seek);
    return seek->id;
}

bool FilePlaybackPosition::isStale(int32_t seekId) const
{
    const int32_t current = timeID.load();
    // The wire carries 16 bits of the seek id.
    return current != 0 && (seekId & 0xffff) != (current & 0xffff);
}

FilePlaybackTarget deviceFileTarget(const LoginHandle &handle, int32_t fileId, const std::string &fileName)
{
    FilePlaybackTarget t;
    t.route = handle.isMRMode ? FileRoute::Relay : FileRoute::Direct;
    if (handle.isMRMode) {
        t.host = handle.strMRServer;
        t.port = uint16_t(handle.nMRPort);
        t.domain = handle.strDomain.value_or("");
        t.relayPort = handle.nMRPort;
    } else {
        t.host = handle.isSameLan ? handle.strLanIP.value_or("") : handle.strIP.value_or("");
        t.port = uint16_t(handle.nPort);
    }
    t.handle = handle.lHandle;
    t.fileId = fileId;
    t.fileName = fileName;
    return t;
}

FilePlaybackTarget cloudFileTarget(int32_t accountId, int32_t deviceId, const std::string &serverToken,
                                   const std::string &ecsip, int32_t ecsport, int32_t fileId,
                                   const std::string &fileName)
{
    FilePlaybackTarget t;
    t.route = FileRoute::Cloud;
    t.host = platform::net::parseIPv4(ecsip) ? ecsip : std::string();
    t.port = ecsport > 0 && ecsport < 65536 ? uint16_t(ecsport) : 0;
    t.accountId = accountId;
    t.deviceId = deviceId;
    t.serverToken = serverToken;
    t.fileId = fileId;
    t.fileName = fileName;
    return t;
}

struct FilePlaybackReceiver::Link {
    net::Socket socket;
    bool relay = false;        // relay markers and seek ids in control messages
    bool creditMode = false;
    int lastVersion = -1;      // version of the last frame with a version of 1 or more
    int framesSinceCredit = 0;
    int32_t indexAtCredit = 0;
    int32_t seekSent = 0;      // the seek id of the position last sent: the one a credit may end
    int32_t frameRate = 0;
    bool gotFrames = false;
    int fd() const { return socket.fd(); }
};

FilePlaybackReceiver::FilePlaybackReceiver(FilePlaybackTarget target, std::shared_ptr<FilePlaybackPosition> position,
                                           FileFrameSink &sink, FilePlaybackTimings timings)
    : target_(std::move(target)), position_(std::move(position)), sink_(sink), timings_(timings),
      frame_(kFrameBufferSize)
{
}

void FilePlaybackReceiver::run(const StillCurrent &stillCurrent)
{
    milliseconds pause = timings_.reconnectFirst;
    auto lastOpen = std::chrono::steady_clock::now();
    while (stillCurrent()) {
        // A short bounded pause; the generation is checked at every step.
        const auto until = std::chrono::steady_clock::now() + pause;
        while (std::chrono::steady_clock::now() < until && stillCurrent())
            std::this_thread::sleep_for(std::min(pause, milliseconds(10)));
        if (!stillCurrent())
            break;
        const uint64_t before = framesAccepted_.load();
        const uint64_t opensBefore = opens_.load();
        runConnection(stillCurrent);
        if (opens_.load() > opensBefore) {
            lastOpen = std::chrono::steady_clock::now();
        } else if (unreachable_ && std::chrono::steady_clock::now() - lastOpen >= timings_.giveUpAfter
                   && stillCurrent()) {
            // Spinning on for ever would tell the user nothing.
            platform::log::warning("player", "no connection opened the recording for "
                                                 + std::to_string(timings_.giveUpAfter.count())
                                                 + " ms: the playback gives up");
            unreachable_();
            return;
        }
        // Connections that bring nothing back off, so a refusing or absent
        // peer is not hammered; one that brought frames starts over quickly.
        if (framesAccepted_.load() > before)
            pause = timings_.reconnectFirst;
        else
            pause = std::max(timings_.reconnectFirst, std::min(pause * 2, timings_.reconnectMax));
    }
}

int32_t FilePlaybackReceiver::runConnection(const StillCurrent &stillCurrent)
{
    ++connections_;
    Link link;
    link.relay = target_.route == FileRoute::Relay;
    const int32_t opened = open(link, stillCurrent);
    if (opened != 0)
        return opened;
    return receive(link, stillCurrent);
}

int32_t FilePlaybackReceiver::open(Link &link, const StillCurrent &current)
{
    if (target_.host.empty() || target_.port == 0)
        return kFileLinkEnded;
    if (link.relay && target_.host == "127.0.0.1")
        return kFileLinkEnded; // never a relay on this machine's own address
    if (link.relay && linkState_ && current())
        linkState_(relaystream::kLinkConnecting);
    if (net::connectTcp(target_.host, target_.port, timings_.connectWait, link.socket, current) != net::NetError::Ok)
        return kFileLinkEnded;

    const int64_t handle = target_.currentHandle ? target_.currentHandle->load() : target_.handle;
    std::vector<uint8_t> request;
    switch (target_.route) {
    case FileRoute::Direct: {
        const auto r = buildOpenRequest(handle, target_.fileId, target_.fileName);
        request.assign(r.begin(), r.end());
        break;
    }
    case FileRoute::Relay: {
        const auto r = buildRelayOpenRequest(target_.domain, target_.relayPort, handle, target_.fileId,
                                             target_.fileName);
        request.assign(r.begin(), r.end());
        break;
    }
    case FileRoute::Cloud: {
        const auto r = buildCloudOpenRequest(target_.accountId, target_.serverToken, target_.deviceId,
                                             target_.fileId, target_.fileName);
        request.assign(r.begin(), r.end());
        break;
    }
    }
    if (net::sendAll(link.fd(), request.data(), request.size(), timings_.connectWait, current) != net::NetError::Ok)
        return kFileLinkEnded;

    uint8_t reply[kOpenReplySize] = {};
    size_t got = 0;
    if (!link.relay) {
        if (net::waitReadable(link.fd(), timings_.connectWait, current) != net::NetError::Ok)
            return kFileLinkEnded;
        // One reply of 64 bytes, gathered within the same bound.
        if (net::recvExact(link.fd(), reply, sizeof reply, got, timings_.connectWait, current) != net::NetError::Ok)
            return kFileLinkEnded;
    } else {
        // Any number of 16-byte waits may precede the reply, for as long as
        // the relay takes to reach the device: the playback or download goes
        // on waiting until the user stops it.
        for (;;) {
            if (!current())
                return kFileOpenRefused;
            const net::NetError w = net::waitReadable(link.fd(), timings_.relayReplyWait, current);
            if (w == net::NetError::Timeout)
                continue;
            if (w == net::NetError::Cancelled)
                return kFileOpenRefused;
            if (w != net::NetError::Ok)
                return kFileLinkEnded;
            if (net::recvExact(link.fd(), reply, kRelayReplyHead, got, timings_.relayRestWait, current)
                != net::NetError::Ok)
                return kFileLinkEnded;
            if (int32_t(wire::getLE32s(reply, sizeof reply, 0)) == kRelayWaitCode)
                continue;
            break;
        }
        if (wire::getLE32s(reply, sizeof reply, 0) != kOpenReplyCode) {
            ::shutdown(link.fd(), SHUT_RDWR);
            return kFileOpenRefused;
        }
        // The rest of the reply in one receive: what came is read, the bytes
        // that did not come read as zero.
        if (net::waitReadable(link.fd(), timings_.relayRestWait, current) != net::NetError::Ok)
            return kFileLinkEnded;
        const net::NetError rest = net::recvSome(link.fd(), reply + kRelayReplyHead, kOpenReplySize - kRelayReplyHead,
                                                 got, milliseconds(0), current);
        if (rest != net::NetError::Ok && rest != net::NetError::Closed && rest != net::NetError::Timeout)
            return kFileLinkEnded;
    }
    OpenReply r;
    parseOpenReply(reply, sizeof reply, r);
    if (r.code != kOpenReplyCode) {
        ::shutdown(link.fd(), SHUT_RDWR);
        return kFileOpenRefused;
    }
    int32_t width = r.width, height = r.height;
    normalisePictureSize(width, height);
    position_->frameTotalCount = r.frameCount;
    position_->fileTime = r.fileTime;
    position_->frameRate = r.frameRate;
    position_->width = width;
    position_->height = height;
    link.frameRate = r.frameRate;
    link.creditMode = r.version >= 2;
    ++opens_;
    sink_.opened(r);

    const bool seekWaits = position_->playIndexChange.exchange(false);
    if (!seekWaits)
        position_->fileTimeIndex = 0;
    position_->recvFrameCount = link.creditMode ? kCredit : 0;
    const milliseconds bound = link.relay ? timings_.relayRestWait : timings_.connectWait;
    // The first message carries the start position; a waiting seek is sent
    // by it. The id that goes with it is the sent seek's, or the one in
    // force; a seek made but not handed over yet sends the file's start with
    // id 0, whose frames are stale until that seek is sent.
    const int32_t start = position_->fileTimeIndex.load();
    link.seekSent = seekWaits ? start : position_->seekPending() ? 0 : position_->timeID.load();
    if (!sendControl(link, start, uint16_t(link.seekSent), current, bound))
        return kFileLinkEnded;
    link.indexAtCredit = position_->videoFrameIndex.load();
    return 0;
}

bool FilePlaybackReceiver::sendControl(Link &link, int32_t pos, uint16_t seekId, const StillCurrent &current,
                                       milliseconds bound)
{
    if (net::waitWritable(link.fd(), bound, current) != net::NetError::Ok)
        return false;
    const auto m = buildControl(pos, position_->videoFrameIndex.load(), uint16_t(position_->recvFrameCount.load()),
                                link.relay ? seekId : uint16_t(0));
    return net::sendAll(link.fd(), m.data(), m.size(), bound, current) == net::NetError::Ok;
}

void FilePlaybackReceiver::waitForRoom(const StillCurrent &current, milliseconds step)
{
    for (int i = 0; i < timings_.queueWaitSteps && sink_.queuedVideoFrames() > 20 && current(); ++i)
        std::this_thread::sleep_for(step);
}

int32_t FilePlaybackReceiver::receive(Link &link, const StillCurrent &current)
{
    while (current()) {
        size_t offset = 0;
        bool haveHeader = false;
        PacketHeader last;
        int emptyWaits = 0;
        for (;;) {
            if (!current())
                return kFileLinkEnded;
            if (position_->playIndexChange.exchange(false)) {
                // Read after the flag: the seek's position (its id too) is
                // written before it, so this is that seek or a newer one
                // (whose flag, set again, sends it next turn).
                link.seekSent = position_->fileTimeIndex.load();
                if (!sendControl(link, link.seekSent, uint16_t(link.seekSent), current, timings_.packetWait))
                    return kFileLinkEnded;
                link.framesSinceCredit = 0;
                link.indexAtCredit = position_->videoFrameIndex.load();
            }
            if (link.creditMode
                && (link.framesSinceCredit >= kCredit
                    || (position_->timeID.load() == 0
                        && position_->videoFrameIndex.load() >= link.indexAtCredit + kCredit))) {
                // A credit ends only the seek it follows: the one last sent.
                // A seek made but not sent yet keeps its id, so the frames
                // of the old position still in flight stay stale (its id
                // read at the turn's start, before the flag, could be a seek
                // whose flag was not set yet: ended unsent, those frames
                // passed as current).
                int32_t endedSeek = link.seekSent;
                waitForRoom(current, timings_.queueWaitStep);
                if (link.lastVersion == 1)
                    link.creditMode = false; // this credit is still sent
                if (!sendControl(link, 0, 0, current, timings_.packetWait))
                    return kFileLinkEnded;
                position_->timeID.compare_exchange_strong(endedSeek, 0);
                link.framesSinceCredit = 0;
                link.indexAtCredit = position_->videoFrameIndex.load();
            }
            const net::NetError w = net::waitReadable(link.fd(), timings_.packetWait, current);
            if (w == net::NetError::Cancelled)
                return kFileLinkEnded;
            if (w == net::NetError::Timeout) {
                // Silence inside a frame is limited; between frames the link
                // stays open and seeks and credits are still sent.
                if (haveHeader && last.index + 1 < last.count && ++emptyWaits >= timings_.maxEmptyWaits)
                    return kFileLinkEnded;
                continue;
            }
            if (w != net::NetError::Ok)
                return kFileLinkEnded;
            uint8_t header[kPacketHeaderSize];
            size_t got = 0;
            net::NetError r = net::recvSome(link.fd(), header, sizeof header, got, timings_.packetWait, current);
            if (r != net::NetError::Ok || got == 0)
                return kFileLinkEnded;
            if (got < sizeof header) {
                size_t more = 0;
                r = net::recvSome(link.fd(), header + got, sizeof header - got, more, timings_.partialWait, current);
                if (r != net::NetError::Ok || got + more < sizeof header)
                    return kFileLinkEnded;
            }
            const PacketHeader h = parsePacketHeader(header, sizeof header);
            if (!packetHeaderValid(h))
                return kFileLinkEnded;
            if (link.relay && h.marker != kMarkerData && h.marker != kMarkerKeepAlive)
                return kFileLinkEnded;
            emptyWaits = 0;
            if (link.relay && h.marker == kMarkerKeepAlive) {
                if (offset == 0)
                    continue; // between frames: nothing to follow
                haveHeader = true;
                last = h;
                if (h.index + 1 >= h.count)
                    break;
                continue;
            }
            // A frame that would not fit the assembly buffer ends the link
            // rather than overflow it.
            if (offset + h.length > frame_.size())
                return kFileLinkEnded;
            if (h.length > 0 && !receivePayload(link.fd(), frame_.data() + offset, h.length, offset, current))
                return kFileLinkEnded;
            haveHeader = true;
            last = h;
            if (h.index + 1 >= h.count)
                break;
        }
        if (haveHeader && offset >= kFrameHeaderSize)
            applyFrame(link, frame_.data(), offset, current);
    }
    return kFileLinkEnded;
}

bool FilePlaybackReceiver::receivePayload(int fd, uint8_t *dst, size_t length, size_t &offset,
                                          const StillCurrent &current)
{
    // Each wait has its own bound and only a run of silent waits ends the
    // link: a device that sends a payload slowly keeps its connection.
    int emptyWaits = 0;
    size_t received = 0;
    while (received < length) {
        if (current && !current())
            return false;
        const net::NetError w = net::waitReadable(fd, timings_.packetWait, current);
        if (w == net::NetError::Timeout) {
            if (++emptyWaits >= timings_.payloadEmptyWaits)
                return false;
            continue;
        }
        if (w != net::NetError::Ok)
            return false;
        size_t got = 0;
        if (net::recvSome(fd, dst + received, length - received, got, timings_.packetWait, current)
                != net::NetError::Ok
            || got == 0)
            return false;
        received += got;
        offset += got;
        emptyWaits = 0;
    }
    return true;
}

void FilePlaybackReceiver::applyFrame(Link &link, const uint8_t *frame, size_t size, const StillCurrent &current)
{
    FrameHeader f;
    if (!parseFrameHeader(frame, size, f))
        return;
    int32_t seekId = f.seekId;
    if (f.version == 0) {
        seekId = position_->timeID.load();
        link.creditMode = false;
        position_->recvFrameCount = 0;
    } else if (f.version == 1) {
        position_->recvFrameCount = 0;
        link.lastVersion = 1;
    } else {
        position_->recvFrameCount = kCredit;
        link.creditMode = true;
        link.lastVersion = 2;
    }
    if (position_->isStale(seekId))
        return;
    position_->videoFrameIndex = f.index;
    ++link.framesSinceCredit;
    ++framesAccepted_;
    if (!link.creditMode)
        waitForRoom(current, link.relay ? milliseconds(20) : timings_.queueWaitStep);

    const uint8_t *payload = frame + kFrameHeaderSize;
    size_t payloadSize = size - kFrameHeaderSize;
    if (isAudioType(f.type)) {
        sink_.putAudio(payload, payloadSize, f.index, f.type, seekId);
        return;
    }
    int32_t type = f.type;
    const bool recordedType = type == kTypeVideo0 || type == kTypeVideo1;
    int64_t recordedTime = 0;
    if (recordedType && target_.takeRecordedTime) {
        type -= kTypeVideo0;
        if (payloadSize > kRecordedTimeSize) {
            recordedTime = int64_t(wire::getLE32(payload, kRecordedTimeSize, 0));
            payload += kRecordedTimeSize;
            payloadSize -= kRecordedTimeSize;
        }
    } else if (recordedType && target_.route != FileRoute::Cloud) {
        type = type == kTypeVideo0 ? 0 : 1;
    }
    // A recording is not live: nothing is gained by skipping ahead, so a
    // full queue makes video wait for room on every road instead of dropping
    // frames until a key frame (a peer that sends a whole credit at once
    // would otherwise lose most of it).
    while (current() && !sink_.putVideo(payload, payloadSize, f.index, link.frameRate, type, seekId, recordedTime))
        std::this_thread::sleep_for(milliseconds(10));
}
