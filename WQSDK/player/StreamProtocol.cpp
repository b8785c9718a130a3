// The live stream's wire format and frame layer; see StreamProtocol.h.
#include "WQSDK/player/StreamProtocol.h"

#include "platform/ByteOrder.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace livestream {

static_assert(kShortHeaderSize + kShortChunk == kPacketSize, "a fixed packet is header plus one chunk");
static_assert(kRequestSize == 256);
static_assert(kFrameBufferSize == size_t(FRAME_DATA_CAPACITY), "one frame buffer holds one queue slot");

Request buildLoginRequest(int32_t channel, const std::string &user, const std::string &password,
                          int32_t streamType)
{
    Request r{};
    wire::putLE32(r.data(), r.size(), 0, uint32_t(kLoginCommand));
    wire::putLE32(r.data(), r.size(), 4, uint32_t(channel));
    r[8] = 13;
    // The device reads fixed slots, not C strings: a 32-character name fills
    // its slot.
    wire::putText(r.data(), r.size(), 9, kCredentialSlot, user, false);
    wire::putText(r.data(), r.size(), 41, kCredentialSlot, password, false);
    wire::putLE32(r.data(), r.size(), 73, 1);
    wire::putLE32(r.data(), r.size(), 77, uint32_t(streamType));
    return r;
}

Request buildStartRequest()
{
    Request r{};
    wire::putLE32(r.data(), r.size(), 0, uint32_t(kStartCommand));
    wire::putLE32(r.data(), r.size(), 4, uint32_t(kStartArgument));
    return r;
}

bool parseLoginReply(const uint8_t *data, size_t size, LoginReply &out)
{
    if (!data || size < kLoginReplyMin)
        return false;
    out.code = wire::getLE32s(data, size, 0);
    out.width = wire::getLE32s(data, size, 8);
    out.height = wire::getLE32s(data, size, 12);
    out.headerMode = wire::getLE32s(data, size, 16); // missing bytes read as 0
    return true;
}

Framing framingFor(int32_t headerMode)
{
    if (headerMode == 0 || headerMode == 1)
        return Framing::FixedPackets;
    if (headerMode == 2)
        return Framing::ShortHeader;
    if (headerMode >= 13)
        return Framing::LongHeader;
    return Framing::None;
}

size_t headerSizeFor(Framing framing)
{
    switch (framing) {
    case Framing::FixedPackets:
    case Framing::ShortHeader:
        return kShortHeaderSize;
    case Framing::LongHeader:
        return kLongHeaderSize;
    case Framing::None:
        break;
    }
    return 0;
}

size_t chunkSizeFor(Framing framing)
{
    switch (framing) {
    case Framing::FixedPackets:
    case Framing::ShortHeader:
        return kShortChunk;
    case Framing::LongHeader:
        return kLongChunk;
    case Framing::None:
        break;
    }
    return 0;
}

FragmentHeader parseFragmentHeader(const uint8_t *data, size_t size, Framing framing)
{
    FragmentHeader h;
    if (!data)
        return h;
    if (framing == Framing::LongHeader) {
        h.count = wire::getLE16(data, size, 3);
        h.index = wire::getLE16(data, size, 5);
        h.length = wire::getLE16(data, size, 7);
    } else {
        h.index = size > 3 ? data[3] : 0;
        h.count = size > 4 ? data[4] : 0;
        h.length = wire::getLE16(data, size, 5);
    }
    return h;
}

FrameHeader parseFrameHeader(const uint8_t *frame, size_t size)
{
    FrameHeader h;
    h.timeStamp = wire::getLE32s(frame, size, 0);
    h.frameRate = wire::getLE32s(frame, size, 4);
    h.frameType = wire::getLE32s(frame, size, 8);
    return h;
}

// ---- FrameAssembler -------------------------------------------------------------

FrameAssembler::FrameAssembler(uint8_t *buffer, size_t capacity, size_t chunk)
    : buffer_(buffer), capacity_(capacity), chunk_(chunk)
{
}

bool FrameAssembler::headerAcceptable(const FragmentHeader &h) const
{
    if (h.length > chunk_ || h.index > h.count)
        return false;
    // Where the fragment would end; 64-bit so that a lying 16-bit index
    // cannot wrap the product.
    const uint64_t end = uint64_t(h.index) * chunk_ + h.length;
    return end <= capacity_;
}

FrameAssembler::Step FrameAssembler::add(const FragmentHeader &h, const uint8_t *payload, size_t received)
{
    if (!headerAcceptable(h)) {
        abandon();
        return Step::Dropped;
    }
    bool dropped = false;
    if (h.index == 0) {
        dropped = abandon(); // a new frame began before the last one ended
        skipping_ = false;
        inFrame_ = true;
        count_ = h.count;
        nextIndex_ = 0;
    } else if (!inFrame_ || h.index != nextIndex_ || h.count != count_) {
        // A fragment out of its place: the frame in progress has a hole, and
        // this fragment belongs to no frame whose start we have.
        if (!abandon() && !skipping_)
            ++dropped_;
        skipping_ = true;
        return Step::Dropped;
    }

    const bool last = h.count > 0 && h.index == h.count - 1;
    // Only a whole fragment counts, and every fragment but the last must fill
    // its chunk, or the frame would have a hole before the next one.
    if (received < h.length || (!last && h.length != chunk_) || h.index >= h.count) {
        abandon();
        skipping_ = true;
        return Step::Dropped;
    }
    if (h.length > 0)
        std::memcpy(buffer_ + size_t(h.index) * chunk_, payload, h.length);
    ++nextIndex_;
    if (last) {
        inFrame_ = false;
        frameSize_ = size_t(h.index) * chunk_ + h.length;
        return Step::Complete;
    }
    return dropped ? Step::Dropped : Step::Incomplete;
}

bool FrameAssembler::abandon()
{
    const bool was = inFrame_;
    if (was)
        ++dropped_;
    inFrame_ = false;
    count_ = 0;
    nextIndex_ = 0;
    return was;
}

// ---- StreamFrameDispatcher -------------------------------------------------------

StreamFrameDispatcher::StreamFrameDispatcher(const LiveStreamQueues &queues, std::function<bool()> isRecording)
    : queues_(queues), isRecording_(std::move(isRecording))
{
}

void StreamFrameDispatcher::startLink()
{
    waitingForKeyFrame_ = true;
    // A recording that had begun goes on at the new link's first key frame.
    recordingResumes_ = recordingResumes_ || recordingStarted_;
    recordingStarted_ = false;
}

void StreamFrameDispatcher::setPictureSize(int32_t width, int32_t height)
{
    if (!queues_.frames || !queues_.framesLock)
        return;
    std::lock_guard<QueueCondition> lock(*queues_.framesLock);
    SetQueueManagerParam(queues_.frames, width, height);
    SetQueueManagerParam(queues_.recording, width, height);
}

void StreamFrameDispatcher::dispatch(const uint8_t *frame, size_t size)
{
    if (!frame || size < kFrameHeaderSize || size > kFrameBufferSize)
        return;
    FrameHeader h = parseFrameHeader(frame, size);
    const uint8_t *payload = frame + kFrameHeaderSize;
    auto payloadSize = int32_t(size - kFrameHeaderSize);
    int64_t frameTime = 0;
    if (frameTimeAhead_ && (h.frameType == FRAME_TYPE_H264_KEY_ALT || h.frameType == FRAME_TYPE_H264_OTHER_ALT)) {
        // Too short to hold the time: an empty payload, refused by the put.
        const int32_t ahead = std::min(payloadSize, int32_t(4));
        if (ahead == 4)
            frameTime = wire::getLE32s(payload, 4, 0);
        payload += ahead;
        payloadSize -= ahead;
    }

    if (h.frameType == kAudioPcm || h.frameType == kAudioAdpcm || h.frameType == kAudioAac) {
        putAudio(h, payload, payloadSize);
        return;
    }
    if (!queues_.framesLock)
        return;
    // The frame's last bytes came in just now: from here on its picture's
    // way to the screen is timed.
    const double arrivedAt = platform::Clock::now();
    int32_t stored;
    {
        std::lock_guard<QueueCondition> lock(*queues_.framesLock);
        // Rewrites 50/51 as 0/1 and keeps the wait for a key frame.
        stored = PutLiveVideoFrame(queues_.frames, waitingForKeyFrame_, payload, payloadSize, h.timeStamp,
                                   h.frameRate, h.frameType, frameTime, arrivedAt);
    }
    if (stored > 0)
        queues_.framesLock->broadcast();
    if (h.frameType == FRAME_TYPE_H264_KEY_ALT)
        h.frameType = FRAME_TYPE_H264_KEY;
    else if (h.frameType == FRAME_TYPE_H264_OTHER_ALT)
        h.frameType = FRAME_TYPE_H264_OTHER;
    // MJPEG pictures are never recorded. The decoder's wait for a key frame
    // does not hold the recording back: the frames it passes over, and the key
    // frame that ends it, still belong in the file, which would otherwise miss
    // the link's first GOP or hold pictures whose reference frames are gone.
    if (h.frameType != FRAME_TYPE_MJPEG)
        putRecording(h, payload, payloadSize);
}

void StreamFrameDispatcher::putAudio(const FrameHeader &h, const uint8_t *payload, int32_t size)
{
    if (!queues_.audio || !queues_.audioLock)
        return;
    int32_t r;
    {
        std::lock_guard<QueueCondition> lock(*queues_.audioLock);
        r = PutAudioToQueue(queues_.audio, payload, size, h.timeStamp, h.frameType);
    }
    if (r == 1)
        queues_.audioLock->broadcast();
}

void StreamFrameDispatcher::putRecording(const FrameHeader &h, const uint8_t *payload, int32_t size)
{
    if (!isRecording_ || !isRecording_()) {
        recordingStarted_ = false;
        recordingResumes_ = false;
        return;
    }
    if (!recordingStarted_ && h.frameType != FRAME_TYPE_H264_KEY) {
        // A recording opens with an H.264 key frame. One that had begun
        // loses the frames up to it: they count as dropped.
        if (recordingResumes_) {
            std::lock_guard<QueueCondition> lock(*queues_.framesLock);
            CountDroppedFrame(queues_.recording);
        }
        return;
    }
    int32_t stored;
    {
        std::lock_guard<QueueCondition> lock(*queues_.framesLock);
        stored = PutFrameToQueue(queues_.recording, payload, size, h.timeStamp, h.frameRate, h.frameType, 0);
        if (stored == 0)
            CountDroppedFrame(queues_.recording);
    }
    if (stored == 0) {
        // The recorder fell behind: a frame missing from the file would break
        // every picture up to the next key frame, so the recording goes on
        // from there instead.
        recordingStarted_ = false;
        recordingResumes_ = true;
        return;
    }
    recordingStarted_ = true;
    recordingResumes_ = false;
    queues_.framesLock->broadcast();
}

} // namespace livestream
