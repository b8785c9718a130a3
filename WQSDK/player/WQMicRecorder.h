// The microphone recorder of talk-back: captures 8000 Hz mono signed 16-bit
// PCM in blocks of 1010 bytes (63.125 ms, one IMA-ADPCM block's worth) and
// hands each block, as audio type 21, to its user: a live player (user kind
// 0) or a panorama player (user kind 1). A user of the other kind gets
// nothing.
//
// Owned by its player; StartRecord/StopRecord/IsRunning on the main thread.
// Blocks are delivered on the platform audio input queue's thread. The user
// is not kept alive by the recorder (held weakly).
#pragma once

#include "platform/Audio.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class TalkAudioUser;

class WQMicRecorder {
public:
    static constexpr int kSampleRate = 8000;
    static constexpr float kBufferSeconds = 0.063125f; // 505 samples
    static constexpr int32_t kAudioTypePcm = 21;

    // The capture format as the platform reports it back.
    struct RecordFormat {
        double sampleRate = kSampleRate;
        uint32_t bytesPerFrame = 2;
        uint32_t framesPerPacket = 1;
        uint32_t bytesPerPacket = 2;
        uint32_t channels = 1;
    };

    WQMicRecorder() = default; // not running, no user, counters 0
    ~WQMicRecorder();
    WQMicRecorder(const WQMicRecorder &) = delete;
    WQMicRecorder &operator=(const WQMicRecorder &) = delete;

    // Starts capturing (stopping a running capture first). False when no
    // microphone could be opened.
    bool StartRecord();
    // Stops at once; no block is delivered after it returns.
    void StopRecord();
    bool IsRunning() const { return isRunning_.load(); }

    // Bytes of a buffer that holds `seconds` of the format: frames =
    // ceiling(seconds x rate); frames x bytes per frame, or packets x the
    // packet size when the format has no bytes per frame (maxPacketSize when
    // it has no bytes per packet either).
    static int ComputeRecordBufferSize(const RecordFormat &format, float seconds, uint32_t maxPacketSize = 0);

    void setUser(std::weak_ptr<TalkAudioUser> user);
    std::shared_ptr<TalkAudioUser> user() const;
    void setnUserType(int32_t kind) { nUserType_.store(kind); }
    int32_t nUserType() const { return nUserType_.load(); }
    int32_t nID() const { return nID_.load(); }               // blocks handed over, never reset
    int64_t mRecordPacket() const { return mRecordPacket_.load(); } // packets captured since the start
    const RecordFormat &mRecordFormat() const { return format_; }

private:
    void onBuffer(const uint8_t *data, size_t size);

    RecordFormat format_;
    std::unique_ptr<platform::audio::AudioInputQueue> mQueue_; // main thread (StartRecord/StopRecord)
    std::atomic<bool> isRunning_{false};
    std::atomic<int64_t> mRecordPacket_{0};
    std::atomic<int32_t> nID_{0};
    std::atomic<int32_t> nUserType_{0};
    mutable std::mutex userMutex_;
    std::weak_ptr<TalkAudioUser> user_; // guarded by userMutex_
};
