// Stand-in for the phone's audio queues: an output queue that plays buffers of
// signed 16-bit little-endian PCM and hands each buffer back once it has been
// played, and an input queue that records the microphone in buffers of a fixed
// size and delivers each one.
//
// Backends, chosen when a queue is made (AudioSettings):
// - the sound server's device through QtMultimedia (QAudioSink/QAudioSource),
//   each queue with a thread of its own ("wq-audio-out"/"wq-audio-in") that owns
//   the Qt object and its event loop;
// - a WAV file for output (tests, headless runs): written at the real rate,
//   sample rate x channels x 2 bytes a second, so that callers are paced as by
//   a device; a later queue with the same format appends to the file;
// - a raw PCM (or WAV) file for input, read at the real rate;
// - with no sound device at all, an output that discards at the real rate.
//
// Buffer hand-back (the AudioQueue contract the SDK relies on): every buffer
// given to enqueue() comes back through the BufferDone callback exactly once:
// when it has been played, or at once when stop() drops it. So a caller that
// waits for free buffers never waits for one that was dropped.
//
// Threads: every member may be called from any thread; the callbacks run on
// the queue's own thread (or on the thread calling stop() for dropped
// buffers), never while the queue holds its lock. A callback must not call
// back into the same queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::audio {

// Signed 16-bit little-endian interleaved PCM.
struct AudioFormat {
    int sampleRate = 8000; // frames a second
    int channels = 1;
    int bytesPerSecond() const { return sampleRate * channels * 2; }
    bool operator==(const AudioFormat &o) const { return sampleRate == o.sampleRate && channels == o.channels; }
};

// Where queues made from now on play and record. Defaults: the sound
// server's default devices.
struct AudioSettings {
    std::string outputWavPath;  // non-empty: output goes to this WAV file
    std::string inputFilePath;  // non-empty: the microphone reads this file (raw PCM, or WAV)
    std::string outputDeviceId; // non-empty: the output device with this id, else the default
    std::string inputDeviceId;  // non-empty: the input device with this id, else the default

    static AudioSettings current();
    static void set(const AudioSettings &settings);
    static void reset();
};

class AudioOutputQueue {
public:
    // tag: the caller's name of the buffer given to enqueue().
    using BufferDone = std::function<void(uint64_t tag)>;

    // A new, stopped queue in the format; never null (falls back to the
    // discarding output when no device can be opened).
    static std::unique_ptr<AudioOutputQueue> create(const AudioFormat &format, BufferDone done);

    virtual ~AudioOutputQueue() = default;

    // Copies the bytes and queues them behind the buffers already queued.
    // False (and the buffer handed back at once) for an empty buffer.
    virtual bool enqueue(uint64_t tag, const uint8_t *data, size_t size) = 0;
    // Plays queued and later buffers.
    virtual void start() = 0;
    // Stops at once: drops every queued buffer (handing each back); a device
    // output plays out what the sound server already holds (its short
    // buffer) and keeps its stream for the next start(), which plays again.
    virtual void stop() = 0;
    // 0.0 to 1.0.
    virtual void setVolume(double volume) = 0;

    virtual AudioFormat format() const = 0;
    // Buffers queued and not yet handed back.
    virtual size_t pendingBuffers() const = 0;
    // Bytes played (or written) since the queue was made.
    virtual uint64_t bytesPlayed() const = 0;
    // "device", "wav" or "discard".
    virtual const char *backendName() const = 0;
};

class AudioInputQueue {
public:
    // One recorded buffer of the queue's buffer size.
    using BufferFilled = std::function<void(const uint8_t *data, size_t size)>;

    // A stopped queue delivering buffers of bufferBytes; null when there is
    // no input device (and no input file set) or the arguments are unusable.
    static std::unique_ptr<AudioInputQueue> create(const AudioFormat &format, size_t bufferBytes,
                                                   BufferFilled filled);

    virtual ~AudioInputQueue() = default;
    virtual void start() = 0;
    // Stops at once; no callback runs after stop() returns.
    virtual void stop() = 0;
    virtual bool running() const = 0;
    virtual AudioFormat format() const = 0;
    virtual const char *backendName() const = 0; // "device" or "file"
};

// True when the sound server offers an output (input) device.
bool hasOutputDevice();
bool hasInputDevice();

// How often device outputs asked the main thread which device to open (each
// stream they open asks: an output's first, and one after a failure; a stop
// keeps the stream). The question is posted: an output's thread never waits
// for the answer.
uint64_t outputDeviceLookupsAsked();

} // namespace platform::audio
