// Audio block cache; see AudioDataCache.h.
#include "WQSDK/player/AudioDataCache.h"

// Wraps a block in a record, and keeps encoded and PCM blocks in two separate stacks. Puts append
// at the back and gets move blocks out from the back, so an older block surfaces only after the
// newer ones are taken. The two lists share no state; only Clear touches both.
std::shared_ptr<NSAudioData> NSAudioData::initData(ByteBlock data, int32_t size, int32_t type)
{
    auto record = std::make_shared<NSAudioData>();
    record->audioData = std::move(data);
    record->nAudioSize = size;
    record->nAudioType = type;
    return record;
}

int32_t AudioDataCache::PutAudioData(ByteBlock data, int32_t size, int32_t type)
{
    if (!data || int32_t(array.size()) >= kEncodedCapacity)
        return -1;
    array.push_back(std::move(data));
    return int32_t(array.size());
}

ByteBlock AudioDataCache::GetData()
{
    if (array.empty())
        return nullptr;
    auto newest = std::move(array.back());
    array.pop_back();
    return newest;
}

int32_t AudioDataCache::PutPCMData(ByteBlock data)
{
    if (!data)
        return -1;
    // With 99 blocks held, the newest goes, the 98 older ones stay and the call returns 99 again.
    if (int32_t(arrayPCMData.size()) >= kPCMCapacity)
        arrayPCMData.pop_back();
    arrayPCMData.push_back(std::move(data));
    return int32_t(arrayPCMData.size());
}

ByteBlock AudioDataCache::GetPCMData()
{
    if (arrayPCMData.empty())
        return nullptr;
    auto newest = std::move(arrayPCMData.back());
    arrayPCMData.pop_back();
    return newest;
}

std::vector<ByteBlock> AudioDataCache::GetDataArray()
{
    std::vector<ByteBlock> out;
    // Same order as repeated GetPCMData calls; fewer than three blocks give a shorter vector, none
    // an empty one.
    while (out.size() < 3 && !arrayPCMData.empty()) {
        out.push_back(std::move(arrayPCMData.back()));
        arrayPCMData.pop_back();
    }
    return out;
}

void AudioDataCache::Clear()
{
    array.clear();
    arrayPCMData.clear();
}
