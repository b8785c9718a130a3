// MP4 file writer for H.264 video received as Annex B units: one video track
// at a time scale of 90000, whose decoder configuration (avcC) is built from
// the first sequence and picture parameter sets it is given, and one sample
// per picture with a fixed duration taken from the frame rate. It writes
// through libavformat's MP4 muxer; no frame is decoded or re-encoded.
//
// Used by the live player's recording worker and by the recording
// downloader's writer worker. Both create it at the first key frame, hand it
// frames (whole, or cut into pieces at their start codes) and finish() it.
//
// What a unit may hold: one or more NAL units, each after a 3- or 4-byte
// start code. Sequence (7) and picture (8) parameter sets go into the track's
// configuration (the first ones) and are dropped from the samples; every
// other NAL unit of the unit is written, each with a 4-byte big-endian length
// in place of its start code, as one sample. A sample is a sync sample only
// when it holds an IDR slice (5). The track opens with its first IDR picture:
// pictures before it are refused, since nothing could decode them.
//
// Parameter sets that change after the track's configuration was written
// (a new picture size, say) cannot change the configuration; from then on
// every parameter set is kept inside the samples, before the picture that
// follows it, so that a decoder follows the change.
//
// The file holds no playable MP4 until finish() has returned true: the index
// (moov) is written last. Not thread-safe: one worker uses it at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVPacket;

inline constexpr int32_t MP4_VIDEO_TIME_SCALE = 90000;  // ticks a second of the file and its video track
inline constexpr int32_t MP4_DEFAULT_FRAME_RATE = 25;   // frames a second when the stream gives none

class MP4Converter {
public:
    // Creates the file at `path` (replacing one that exists) for a picture of
    // width x height at frameRate frames a second. nullptr, after logging why,
    // for an empty path or a file that cannot be created.
    static std::unique_ptr<MP4Converter> CreateWithMP4File(const std::string &path, int32_t width, int32_t height,
                                                           int32_t frameRate);

    // Finishes the file when the owner has not.
    ~MP4Converter();
    MP4Converter(const MP4Converter &) = delete;
    MP4Converter &operator=(const MP4Converter &) = delete;

    // Takes one Annex B unit of `size` bytes (see the top of this file). The
    // three trailing arguments are not used. True when a sample was written
    // or a parameter set entered the track's configuration; false for a unit
    // that is not Annex B H.264, a parameter set already taken (or one that
    // could no longer enter the configuration), a picture before the track's
    // first IDR picture or before both parameter sets, a file already
    // finished, or a write that failed. Size 0 is WriteEmptyVideoData().
    bool WriteVideoData(const uint8_t *data, int32_t size, int32_t iid = 0, int32_t iFrameRate = 0,
                        int32_t itype = 0);

    // Leaves one sample duration without a picture: the previous sample lasts
    // that much longer (the MP4 muxer writes no empty samples). False when the
    // file is finished or no sample has been written yet.
    bool WriteEmptyVideoData();

    // One AAC audio track beside the video, made by the first of these two
    // calls (the muxer fixes its tracks when the first picture is written,
    // so audio must begin before it; samples given earlier wait for that
    // picture). WriteAudioData makes the track at a time scale of 48000 with
    // the configuration 0x0D 0x88; writeAACData at 8000 with 0x15 0x88. Each
    // sample (one raw AAC frame) lasts 2048 ticks. False for a finished file,
    // no bytes, audio that begins after the first picture, or a failed write.
    bool WriteAudioData(const uint8_t *data, int32_t size);
    bool writeAACData(const std::vector<uint8_t> &data);
    int64_t audioSamplesWritten() const { return audioSamplesWritten_; }
    uint32_t audioId() const { return audioId_; } // 2 once the audio track exists, else 0

    // Writes the index and closes the file. True when the file is a complete
    // MP4 with at least one sample; when nothing was written, the empty file
    // is removed and the result is false. A second call returns false.
    bool finish();

    // Stored for the owner; nothing else reads it.
    int32_t fr() const { return fr_; }
    void setFr(int32_t value) { fr_ = value; }

    bool isOpen() const { return isOpen_; }
    uint32_t videoId() const { return videoId_; } // 1 once the track exists, else 0
    int32_t videoWidth() const { return videoWidth_; }
    int32_t videoHeight() const { return videoHeight_; }
    int32_t videoFrameRate() const { return videoFrameRate_; }
    int32_t videoTimeScale() const { return videoTimeScale_; }
    int32_t sampleDuration() const { return sampleDuration_; } // ticks of every sample
    bool hasSPS() const { return hasSPS_; }
    bool hasPPS() const { return hasPPS_; }
    int64_t samplesWritten() const { return samplesWritten_; }
    int64_t syncSamplesWritten() const { return syncSamplesWritten_; }
    const std::string &path() const { return path_; }

    // Sample duration in ticks of MP4_VIDEO_TIME_SCALE for a frame rate; the
    // default frame rate stands in for 0 or less, and a sample lasts at least
    // one tick.
    static int32_t durationForFrameRate(int32_t frameRate);

private:
    struct FormatDeleter {
        void operator()(AVFormatContext *ctx) const;
    };
    struct PacketDeleter {
        void operator()(AVPacket *pkt) const;
    };

    MP4Converter(std::string path, int32_t width, int32_t height, int32_t frameRate);
    bool open();
    bool writeHeader();
    bool writeSample(bool sync);
    // One packet of a stream, its time and duration in ticks of timeScale;
    // the muxer's result.
    int writePacket(int stream, const uint8_t *data, size_t size, int64_t time, int64_t duration, int32_t timeScale,
                    bool sync);
    bool writeAudio(const uint8_t *data, size_t size, int32_t timeScale, const std::array<uint8_t, 2> &config);
    bool writeAudioSample(const std::vector<uint8_t> &sample);
    // Parameter set handling; true when it entered the configuration.
    bool takeParameterSet(const uint8_t *nal, size_t size, int nalType);
    void appendNal(std::vector<uint8_t> &out, const uint8_t *nal, size_t size);

    const std::string path_;
    std::unique_ptr<AVFormatContext, FormatDeleter> ctx_; // the muxer and its open file; none after finish()
    std::unique_ptr<AVPacket, PacketDeleter> packet_;     // reused for every sample; never owns its data

    bool isOpen_ = false;
    bool headerWritten_ = false;   // the configuration is fixed and samples may follow
    uint32_t videoId_ = 0;
    int32_t videoWidth_ = 0;       // pixels
    int32_t videoHeight_ = 0;      // pixels
    int32_t videoFrameRate_ = 0;   // frames a second as given (0 allowed)
    int32_t videoTimeScale_ = MP4_VIDEO_TIME_SCALE;
    int32_t sampleDuration_ = 0;   // ticks
    int32_t fr_ = 0;
    bool hasSPS_ = false;
    bool hasPPS_ = false;
    bool parameterSetsInBand_ = false; // the stream's parameter sets left the configuration's

    std::vector<uint8_t> sps_;     // the configuration's sequence parameter set (NAL unit, no start code)
    std::vector<uint8_t> pps_;     // the configuration's picture parameter set
    std::vector<uint8_t> pendingInBand_; // length-prefixed parameter sets for the next sample
    std::vector<uint8_t> sample_;  // the sample being built, length-prefixed NAL units

    // The audio track: fixed by its first sample, added with the header.
    uint32_t audioId_ = 0;
    int32_t audioTimeScale_ = 0;
    std::array<uint8_t, 2> audioConfig_{};
    int audioStream_ = -1;         // the muxer's stream index once the header is written
    std::vector<std::vector<uint8_t>> pendingAudio_; // samples given before the header
    int64_t nextAudioTime_ = 0;    // ticks of audioTimeScale_
    int64_t audioSamplesWritten_ = 0;

    int64_t nextTime_ = 0;         // decoding time of the next sample, ticks
    int64_t samplesWritten_ = 0;
    int64_t syncSamplesWritten_ = 0;
};
