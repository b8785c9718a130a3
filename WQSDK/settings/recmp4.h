// A small recorder that makes a movie file from raw pictures and raw sound:
// 640 x 480 BGRA pictures are encoded as H.264 (131,072 bits a second) and
// 8 kHz mono 16-bit PCM as AAC (44,100 Hz mono, 64,000 bits a second), both
// through libavcodec's encoders, into an MP4 file at the path given; the
// finished file is saved into the photo album. It stands beside MP4Converter,
// which takes pictures that are already encoded.
//
// Time: pictures are 1/15 s apart however fast they come (picture n at
// n/15 s). Sound starts at the time of the next picture when its first block
// comes and then runs by its own sample count, so that it neither drifts nor
// stalls against the pictures.
//
// Calling order: construct (the file is made and writing starts), any number
// of picture and PCM writes, finishe() once; later writes do nothing. No
// threads of its own: the caller serialises the calls.
#pragma once

#include "platform/PhotoAlbum.h"

#include <cstdint>
#include <memory>
#include <string>

class recmp4 {
public:
    static constexpr int32_t kWidth = 640;
    static constexpr int32_t kHeight = 480;
    static constexpr int32_t kPictureBytes = kWidth * kHeight * 4;
    static constexpr int32_t kPicturesPerSecond = 15;
    static constexpr int32_t kVideoBitRate = 131072;
    static constexpr int32_t kAudioSampleRate = 44100;
    static constexpr int32_t kAudioBitRate = 64000;
    static constexpr int32_t kPcmSampleRate = 8000; // what the PCM writes take

    // "Movie2.mp4" in the documents folder.
    static std::string defaultPath();

    // Removes a file at path and starts writing there; isWriting() says
    // whether that worked (the reason is logged when not).
    explicit recmp4(std::string path = defaultPath());
    ~recmp4();
    recmp4(const recmp4 &) = delete;
    recmp4 &operator=(const recmp4 &) = delete;

    bool isWriting() const;
    // One 640 x 480 BGRA picture (rows of 2,560 bytes); a shorter buffer
    // fills the picture's top, a longer one is cut. False when not writing
    // or the encoder refused it.
    bool writeVideoWithchar(const uint8_t *bytes, int32_t size);
    // One block of 8 kHz mono signed 16-bit PCM (an odd last byte is
    // ignored). False when not writing or the encoder refused it.
    bool writeAudioBytesWithDataBuffer(const uint8_t *bytes, uint32_t length);
    // Flushes both encoders, closes the file and saves it into the album
    // (done, when given, says on the main thread whether it was saved and
    // where). False when the file could not be finished; nothing is saved.
    bool finishe(platform::PhotoAlbum::SaveDone done = {});

    int32_t framecount() const { return framecount_; } // pictures written so far
    const std::string &path() const { return path_; }

private:
    struct Impl;
    const std::string path_;
    std::unique_ptr<Impl> impl_;
    int32_t framecount_ = 0;
};
