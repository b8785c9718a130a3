// Video decoder object over libavcodec: opens one decoder for a codec and a
// stream size, decodes one encoded frame at a time into a tightly packed I420
// picture (Y plane, then U, then V, rows back to back; U and V of
// (W + 1) / 2 x (H + 1) / 2), and turns the last picture into an RGB image for
// snapshots. Live view, file and cloud playback and the panorama player each
// own one per stream, made and released by their video decode worker.
//
// Not thread-safe: the owner uses it only while holding its decoder lock (the
// player's _decodeCondition), for decoding and for snapshots alike.
//
// Pictures that leave this object own their pixels (a copy into the
// caller's buffer, an NSYUVData record, a QImage), except those of a decoder
// given a PictureMemory: it lays its I420 pictures out in that memory's
// blocks (libavcodec's get_buffer2, with the row lengths and padding
// libavcodec asks for), and decodeInPlace hands such a picture on as
// LentPlanes, a reference that keeps the block until every holder let go.
// Pictures of other layouts, and any picture when the memory has none to
// give, lie in libavcodec's own memory and are copied out as before.
#pragma once

#include "WQSDK/player/AlignedPicture.h"
#include "WQSDK/player/LentPicture.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

struct SwsContext;

// A decoded picture with its planes in separate blocks, rows back to back
// (U and V of (nWidth + 1) / 2 x (nHeight + 1) / 2 bytes).
struct NSYUVData {
    int32_t nWidth = 0;  // pixels
    int32_t nHeight = 0; // pixels
    std::vector<uint8_t> yData;
    std::vector<uint8_t> uData;
    std::vector<uint8_t> vData;
};

// Results of decodeInData besides a picture's byte count (> 0).
inline constexpr int32_t DECODE_NO_PICTURE = 0;       // frame taken, no picture came out yet
inline constexpr int32_t DECODE_ERR_ARGUMENTS = -1;   // decoder not open, or input/output missing
inline constexpr int32_t DECODE_ERR_STREAM = -2;      // the decoder rejected the bytes
inline constexpr int32_t DECODE_ERR_TOO_LARGE = -3;   // picture above the size limit or the output buffer
inline constexpr int32_t DECODE_ERR_CONVERT = -4;     // the picture could not be brought to I420

// Largest picture the decoder hands on.
inline constexpr int32_t DECODER_MAX_WIDTH = 2048;
inline constexpr int32_t DECODER_MAX_HEIGHT = 1536;

// Byte count of a packed I420 picture of width x height.
constexpr int64_t I420PictureBytes(int64_t width, int64_t height)
{
    return width * height + 2 * ((width + 1) / 2) * ((height + 1) / 2);
}

class FFMPEGDecoder {
public:
    // Codec id (AVCodecID) of a codec name: "H264", "HEVC" (or "H265"),
    // "MPEG4", "MJPEG"; AV_CODEC_ID_NONE for any other.
    static int codecIDForName(std::string_view name);
    // The numeric ids older libavcodec releases gave H.264 (28), MPEG-4 (13)
    // and MJPEG (8), as some callers still carry them; AV_CODEC_ID_NONE else.
    static int codecIDForLegacyID(int legacyID);
    // Codec id for a frame queue's codec kind (1001, 1002, 1003).
    static int codecIDForCodecKind(int32_t codecKind);

    // Process start-up: FFmpeg registers its codecs by itself; this only
    // quiets its logging to errors.
    static void staticInitialize();

    // Opens a decoder for `codecID` (an AVCodecID). colorSpace and privateData
    // are accepted for callers that pass them and are not used.
    // With `memory`, I420 pictures are decoded into its blocks (see above).
    FFMPEGDecoder(int codecID, int colorSpace, int width, int height,
                  const std::vector<uint8_t> &privateData = {}, std::shared_ptr<PictureMemory> memory = nullptr);
    ~FFMPEGDecoder();
    FFMPEGDecoder(const FFMPEGDecoder &) = delete;
    FFMPEGDecoder &operator=(const FFMPEGDecoder &) = delete;

    bool isDecoderInit() const { return isDecoderInit_; }

    // Decodes one encoded frame. When a picture comes out and fits (at most
    // DECODER_MAX_WIDTH x DECODER_MAX_HEIGHT and at most `outCapacity` bytes),
    // writes it packed I420 into `out` and returns its byte count, which is the
    // decoded picture's own I420 size (see getDecodedFrameWidth/Height).
    // Otherwise returns one of the DECODE_* results and leaves `out` as it was.
    int32_t decodeInData(const uint8_t *in, int32_t inSize, uint8_t *out, int32_t outCapacity);
    // Decodes one encoded frame without copying: when a picture comes out and
    // fits (as above, its I420 size within `capacity`), returns that size and,
    // when it lies in a block of the decoder's PictureMemory, hands it in
    // `lent`; otherwise `lent` stays empty and writeLastPicture copies it out.
    // Any other result is one of the DECODE_* results.
    int32_t decodeInPlace(const uint8_t *in, int32_t inSize, int32_t capacity, LentPlanes &lent);
    // Writes the last decoded picture packed I420 into `out`, as decodeInData
    // does; its byte count or a DECODE_* result.
    int32_t writeLastPicture(uint8_t *out, int32_t outCapacity);

    // The last decoded picture as an RGB888 image owning its pixels; a null
    // image when no picture was decoded since the last clear().
    QImage getCurrentImage();

    // Size of the last decoded picture (the stream's size before the first).
    uint64_t getDecodedFrameWidth() const;
    uint64_t getDecodedFrameHeight() const;

    bool isFrameReady() const { return frameReady_; }
    // Marks no frame ready; always true.
    bool clear();

    // Decodes one frame and returns its planes as a new record; nullptr when
    // no picture came out or it was refused.
    std::shared_ptr<NSYUVData> decodeFrameData(const std::vector<uint8_t> &frame);
    // Decodes one frame; true when a picture came out.
    bool decodeFrame(const std::vector<uint8_t> &frame);

    // Copies `rows` rows of a plane stored with `linesize` bytes a row into a
    // block of width x rows bytes (min(linesize, width) bytes of each row;
    // the rest stays 0).
    static std::vector<uint8_t> copYUVData(const uint8_t *plane, int linesize, int width, int rows);

    // --- audio, size, image and log helpers -----------------------------------------
    // Opens an audio decoder of `codecID` (an AVCodecID) for 8000 Hz mono
    // signed 16-bit sound at 8000 bit/s, beside the video decoder; false when
    // there is none for the id or it does not open.
    bool initAudioCodec(int codecID);
    // Decodes one audio packet and copies the samples of its first plane (the
    // sound itself, not the plane's padding) to out. Their byte count; 0 when
    // no sound came out; -1 when the audio decoder is not open or an argument
    // is missing; DECODE_ERR_TOO_LARGE when they would not fit in outCapacity.
    int32_t decodeAudioInData(const uint8_t *in, int32_t inSize, uint8_t *out, int32_t outCapacity);
    // A requested output size; the decoder's context takes its whole pixels
    // until a picture gives the real size.
    void setFrameHeigtht(float height, float width);
    float outWidth() const { return outWidth_; }
    float outHeight() const { return outHeight_; }
    // An RGB24 picture (rows of `linesize` bytes) as an image owning a copy
    // of its pixels; a null image for missing pixels or a size out of range.
    static QImage imageFromAVPicture(const uint8_t *rgb, int linesize, int width, int height);
    // FFmpeg's log messages go to callback (level, the logging item's name or
    // "unknown", the formatted text); nullptr gives them back to FFmpeg's own
    // log. Process-wide; the callback runs on the thread that logs.
    using LogCallback = void (*)(int level, const char *item, const char *message);
    static void registerLogCallback(LogCallback callback);

private:
    struct CodecContextDeleter {
        void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
    };
    struct FrameDeleter {
        void operator()(AVFrame *f) const { av_frame_free(&f); }
    };
    struct PacketDeleter {
        void operator()(AVPacket *p) const { av_packet_free(&p); }
    };
    struct ScalerDeleter {
        void operator()(SwsContext *s) const;
    };

    // libavcodec's get_buffer2: a block of memory_ for an I420 picture that
    // fits in one, else libavcodec's own allocation.
    static int lendBuffer(AVCodecContext *ctx, AVFrame *frame, int flags);
    // Checks the last picture's size against the limits and `capacity`: its
    // I420 byte count or DECODE_ERR_TOO_LARGE.
    int32_t lastPictureBytes(int32_t capacity) const;
    // Feeds one frame and keeps the newest picture that came out in
    // pVideoSrcFrame. DECODE_NO_PICTURE, DECODE_ERR_* or 1 for a picture.
    int32_t receivePicture(const uint8_t *in, int32_t inSize);
    // Writes pVideoSrcFrame as I420 into the three planes (each with rows back
    // to back); false when the conversion failed.
    bool writeI420(uint8_t *y, uint8_t *u, uint8_t *v);

    const AVCodec *pVideoCodec = nullptr;                             // the decoder found for the codec id
    std::shared_ptr<PictureMemory> memory_; // where I420 pictures are laid out; null: libavcodec's memory
    std::unique_ptr<AVCodecContext, CodecContextDeleter> pVideoCodecCtx; // the open decoder
    std::unique_ptr<AVFrame, FrameDeleter> pVideoSrcFrame;  // the last picture that came out
    std::unique_ptr<AVFrame, FrameDeleter> receiveFrame_;   // where the decoder writes before it is kept
    std::unique_ptr<AVPacket, PacketDeleter> packet;       // reused; points at the caller's bytes during a call
    std::unique_ptr<SwsContext, ScalerDeleter> pVideoConvertCtx; // to RGB24 for snapshots, made on demand
    std::unique_ptr<SwsContext, ScalerDeleter> i420ConvertCtx_;  // other YUV layouts to I420, made on demand
    AlignedPicture i420Scratch_; // what i420ConvertCtx_ writes into, before the caller's tight rows
    bool isDecoderInit_ = false; // the decoder opened
    bool frameReady_ = false;    // a decode call completed since the last clear()
    bool hasPicture_ = false;    // pVideoSrcFrame holds a picture
    float outWidth_ = 0, outHeight_ = 0; // requested by setFrameHeigtht
    const AVCodec *pAudioCodec = nullptr;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> pAudioCodecCtx; // initAudioCodec's decoder
    std::unique_ptr<AVPacket, PacketDeleter> audioPacket_;
    std::unique_ptr<AVFrame, FrameDeleter> audioFrame_;
};
