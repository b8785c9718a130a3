// Checks of MP4 files by tools outside our writer: ffprobe for the track and
// its samples, ffmpeg for a full decode, libavformat's demuxer for the bytes
// of each sample. Shared by the MP4 writer and recording tests.
#pragma once

#include "sim/CameraStream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mp4test {

struct Probe {
    bool ok = false;              // ffprobe read the file and found a video stream
    std::string codec;            // codec_name
    int width = 0;
    int height = 0;
    std::string timeBase;         // "1/90000"
    std::string frameRate;        // r_frame_rate, "25/1"
    int64_t frames = 0;           // packets (samples) of the video stream
    int64_t keyFrames = 0;        // of which flagged as key (sync) samples
    std::vector<int> keyIndexes;  // their positions
    std::vector<int64_t> durations; // duration of each packet in time-base ticks
    double duration = 0;          // stream duration in seconds
};

// ffprobe's view of the file's first video stream.
Probe probe(const std::string &path);

// ffprobe's view of the file's first audio stream.
struct AudioProbe {
    bool ok = false;     // ffprobe found an audio stream
    std::string codec;   // codec_name
    std::string profile; // "LC", "Main"...
    int sampleRate = 0;
    int channels = 0;
    int64_t packets = 0;
};
AudioProbe audioProbe(const std::string &path);

// The raw AAC frames (ADTS headers taken off) of a clip under resources/media.
std::vector<std::vector<uint8_t>> rawAacFrames(const std::string &name);

// What `ffmpeg -v error -i path -f null -` prints (empty for a clean decode).
std::string decodeErrors(const std::string &path);

// Pictures ffmpeg decodes from the file.
int64_t decodedFrames(const std::string &path);

// The bytes of each video sample as libavformat's demuxer reads them.
std::vector<std::vector<uint8_t>> samples(const std::string &path);

// The frames of a sample clip under resources/media, as the simulated camera
// sends them (parameter sets travel with the key frame).
std::vector<sim::StreamFrame> clipFrames(const std::string &name, int32_t frameRate = 25);

// The NAL unit types of an Annex B frame, in order.
std::vector<int> nalTypes(const sim::Bytes &frame);

// A fresh path under the test's temporary home.
std::string tempPath(const std::string &name);

bool fileExists(const std::string &path);

} // namespace mp4test
