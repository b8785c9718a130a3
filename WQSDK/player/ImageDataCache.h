// Growable caches of encoded frames and decoded pictures held as objects,
// kept beside the fixed ring queues that the players actually use (nothing in
// the client creates one today). NSImageData is the record one picture or one
// encoded frame travels in.
//
// Capacity rules: the encoded-frame list takes a 29th block and refuses the
// 30th (PutImageData), or makes room by dropping the oldest (PutImageData2);
// the picture list has no bound. Both hand out the oldest entry first.
//
// Not thread-safe: a user on several threads serialises its calls.
#pragma once

#include "WQSDK/player/FFMPEGDecoder.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

using ByteBlock = std::shared_ptr<const std::vector<uint8_t>>;

// One picture or one encoded frame.
struct NSImageData {
    int32_t nId = -1;       // identifier given by the producer
    int32_t nFrameRate = 0; // frames per second
    int32_t nFrameType = 0; // frame type
    ByteBlock imageData;    // an encoded frame, or null
    std::shared_ptr<NSYUVData> imageFrame; // a decoded picture, or null

    NSImageData() = default;
    // Leave the record at its initial values when the object given is null.
    static std::shared_ptr<NSImageData> initFrame(std::shared_ptr<NSYUVData> frame, int32_t iid, int32_t itype,
                                                  int32_t iFrameRate);
    static std::shared_ptr<NSImageData> initData(ByteBlock data, int32_t iid, int32_t itype, int32_t iFrameRate);
};

class ImageDataCache {
public:
    // The encoded-frame list refuses (or drops the oldest) once it holds more
    // than this many blocks.
    static constexpr int32_t kMaxHeldBeforeRefusal = 28;

    bool SetImageParamWidth(int32_t width, int32_t height);
    // -1 for a null picture, else the new count of the picture list.
    int32_t PutFrame(std::shared_ptr<NSYUVData> picture, int32_t iid, int32_t iFrameRate, int32_t itype);
    // The oldest picture record, or null.
    std::shared_ptr<NSImageData> GetOneFrame();
    // -1 for a null block or when more than 28 blocks are held; else the new count.
    int32_t PutImageData(ByteBlock data, int32_t iid, int32_t iFrameRate, int32_t itype);
    // Drops the oldest block first when more than 28 are held; -1 for a null block.
    int32_t PutImageData2(ByteBlock data, int32_t iid, int32_t iFrameRate, int32_t itype);
    // The oldest block, or null.
    ByteBlock GetData();
    int32_t CacheSize() const { return int32_t(imageArray.size()); }
    bool HasData() const { return !array.empty(); }
    bool isEmpty() const { return imageArray.empty(); }
    void Clear();

    int32_t nImageType = 0; // frame type of the stream, from the first put while 0
    int32_t nWidth = 0;     // picture size in pixels
    int32_t nHeight = 0;

private:
    std::deque<ByteBlock> array;                         // encoded frames, oldest first
    std::deque<std::shared_ptr<NSImageData>> imageArray; // picture records, oldest first
};
