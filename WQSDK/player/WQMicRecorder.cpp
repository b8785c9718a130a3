// The talk-back microphone recorder; see WQMicRecorder.h.
#include "WQSDK/player/WQMicRecorder.h"

#include "WQSDK/player/TalkBackSession.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>

// Each start builds a fresh input queue whose callback runs onBuffer on the queue's thread, while
// starting and stopping happen on the main thread. The two sides share only atomics, the
// mutex-guarded user and a format written before the queue exists. Destruction goes through
// StopRecord, because the callback holds a raw this.
WQMicRecorder::~WQMicRecorder()
{
    StopRecord();
}

int WQMicRecorder::ComputeRecordBufferSize(const RecordFormat &format, float seconds, uint32_t maxPacketSize)
{
    // The product of a decimal time and the rate is a whole number of frames
    // more often than binary floats show it: ignore a last-bit excess.
    const double exact = double(seconds) * format.sampleRate;
    // A product of 505.00003 stays 505 frames here instead of becoming 506.
    const int frames = int(std::ceil(exact - 1e-4));
    if (format.bytesPerFrame > 0)
        return frames * int(format.bytesPerFrame);
    // Whole packets only: 505 frames at 160 per packet give 3, and the remainder is dropped.
    int packets = format.framesPerPacket > 0 ? frames / int(format.framesPerPacket) : frames;
    packets = std::max(packets, 1);
    const uint32_t packetSize = format.bytesPerPacket > 0 ? format.bytesPerPacket : maxPacketSize;
    return packets * int(packetSize);
}

bool WQMicRecorder::StartRecord()
{
    if (isRunning_.load())
        StopRecord();
    format_ = RecordFormat{};
    platform::audio::AudioFormat f;
    f.sampleRate = kSampleRate;
    f.channels = 1;
    mRecordPacket_.store(0);
    const int bytes = ComputeRecordBufferSize(format_, kBufferSeconds);
    mQueue_ = platform::audio::AudioInputQueue::create(f, size_t(bytes),
                                                       [this](const uint8_t *d, size_t n) { onBuffer(d, n); });
    if (!mQueue_) {
        platform::log::info("player", "no microphone: talk-back records nothing");
        return false;
    }
    // Set before start, since onBuffer drops blocks while the flag is false.
    isRunning_.store(true);
    mQueue_->start();
    return true;
}

void WQMicRecorder::StopRecord()
{
    // Cleared first, so a block arriving while the queue stops is dropped.
    isRunning_.store(false);
    if (mQueue_) {
        mQueue_->stop();
        mQueue_.reset();
    }
}

void WQMicRecorder::setUser(std::weak_ptr<TalkAudioUser> user)
{
    std::lock_guard<std::mutex> lock(userMutex_);
    user_ = std::move(user);
}

std::shared_ptr<TalkAudioUser> WQMicRecorder::user() const
{
    // The returned shared_ptr keeps the user alive through the handover, even if its owner lets go
    // meanwhile.
    std::lock_guard<std::mutex> lock(userMutex_);
    return user_.lock();
}

void WQMicRecorder::onBuffer(const uint8_t *data, size_t size)
{
    if (!data || size < 2 || !isRunning_.load())
        return;
    // Counted before the user is checked, so unclaimed blocks count too: 1010 bytes add 505.
    mRecordPacket_.fetch_add(int64_t(size / format_.bytesPerPacket));
    const std::shared_ptr<TalkAudioUser> u = user();
    if (!u || u->talkUserKind() != nUserType_.load())
        return;
    // fetch_add returns the old value, so the first id is 1.
    const int32_t id = nID_.fetch_add(1) + 1;
    u->putAudioDataToQueue(data, int32_t(size), id, kAudioTypePcm);
}
