// Growable caches of encoded audio and PCM blocks held as objects, kept beside
// the fixed audio ring queue that the players actually use (nothing in the
// client creates one today). NSAudioData is the record one block travels in.
//
// Capacity rules: the encoded list refuses a block once it holds 100; the PCM
// list keeps at most 99, a put into a full list replacing the newest block.
// Both lists hand out the newest block first.
//
// Not thread-safe: a user on several threads serialises its calls.
#pragma once

#include "WQSDK/player/ImageDataCache.h"

#include <cstdint>
#include <vector>

// One audio block.
struct NSAudioData {
    int32_t nId = -1;       // identifier
    int32_t nAudioType = 0; // audio format code
    int32_t nAudioSize = 0; // bytes
    ByteBlock audioData;    // the samples, or null

    NSAudioData() = default;
    static std::shared_ptr<NSAudioData> initData(ByteBlock data, int32_t size, int32_t type);
};

class AudioDataCache {
public:
    static constexpr int32_t kEncodedCapacity = 100; // encoded blocks held at most
    static constexpr int32_t kPCMCapacity = 99;      // PCM blocks held at most

    // -1 for a null block or a full list, else the new count.
    int32_t PutAudioData(ByteBlock data, int32_t size, int32_t type);
    // The newest encoded block, or null.
    ByteBlock GetData();
    // -1 for a null block; a full list loses its newest block first; else the new count.
    int32_t PutPCMData(ByteBlock data);
    // The newest PCM block, or null.
    ByteBlock GetPCMData();
    // Takes up to three of the newest PCM blocks, newest first.
    std::vector<ByteBlock> GetDataArray();
    bool hasAudio() const { return !arrayPCMData.empty(); }
    bool isEmpty() const { return array.empty(); }
    void Clear();

private:
    std::vector<ByteBlock> array;        // encoded blocks, oldest first
    std::vector<ByteBlock> arrayPCMData; // PCM blocks, oldest first
};
