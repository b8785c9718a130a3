// Audio ring queue; see AudioQueue.h for the contract.
#include "WQSDK/player/AudioQueue.h"

#include "WQSDK/player/RingIndex.h"
#include "WQSDK/player/RingSlots.h"

#include <cstring>

// Audio blocks are copied into preallocated slots on put and copied out on get, so no caller ever
// holds a pointer into the ring. The ringqueue helpers do the index arithmetic, while the
// functions here check arguments and fill or read the slot before moving an index.
_tagAudioQueueManager *InitAudioQueue(int32_t nQueueSize)
{
    return ringqueue::makeRing(nQueueSize, &_tagAudioQueueManager::pAudioList, AUDIO_DATA_CAPACITY,
                               ringqueue::CreationMessages{"InitAudioQueue", true});
}

int32_t DestroyAudioQueue(_tagAudioQueueManager *queue)
{
    if (queue)
        ringqueue::freeRing(queue, &_tagAudioQueueManager::pAudioList, queue->nQueueSize);
    return 1;
}

int32_t ResetAudioQueueManager(_tagAudioQueueManager *queue)
{
    if (!queue)
        return 0;
    queue->nAudioKind = 0;
    ringqueue::clear(queue);
    return 1;
}

int32_t PutAudioToQueue(_tagAudioQueueManager *queue, const uint8_t *data, int32_t size, int32_t timeStamp,
                        int32_t audioType)
{
    if (!queue)
        return -2;
    // The first PCM or IMA-ADPCM put fixes the kind until a reset, even if that block is then
    // dropped below; AAC leaves it at 0.
    if (queue->nAudioKind == 0 && (audioType == AUDIO_TYPE_PCM || audioType == AUDIO_TYPE_IMA_ADPCM))
        queue->nAudioKind = audioType;
    if (ringqueue::isFull(queue))
        return 0;
    _tagAudioData *slot = queue->pAudioList[ringqueue::writeSlot(queue)];
    // A size of 2048 still fits and 2049 is refused; size 0 is stored even with null data.
    if (!slot->pData || size > AUDIO_DATA_CAPACITY || size < 0 || (size > 0 && !data))
        return 0;
    std::memset(slot->pData, 0, AUDIO_DATA_CAPACITY);
    if (size > 0)
        std::memcpy(slot->pData, data, size_t(size));
    slot->nTimeStamp = timeStamp;
    slot->nAudioType = audioType;
    slot->nDataSize = size;
    // Advancing last means a refused block leaves the write index untouched.
    ringqueue::advanceWrite(queue);
    return 1;
}

int32_t GetAudioFromQueue(_tagAudioQueueManager *queue, uint8_t *dest, int32_t destSize, int32_t pair[2])
{
    if (!queue)
        return -1;
    if (ringqueue::isEmpty(queue))
        return 0;
    const _tagAudioData *slot = queue->pAudioList[ringqueue::readSlot(queue)];
    if (!slot->pData || slot->nDataSize > destSize || (slot->nDataSize > 0 && !dest))
        return -2; // never truncate: the block waits for a large enough buffer
    if (slot->nDataSize > 0)
        std::memcpy(dest, slot->pData, size_t(slot->nDataSize));
    // A stored zero-length block also returns 0, like an empty queue, but it fills pair and is
    // consumed.
    if (pair) {
        pair[0] = slot->nAudioType;
        pair[1] = slot->nTimeStamp;
    }
    // Read the size before advancing, since the slot may be reused afterwards.
    const int32_t size = slot->nDataSize;
    ringqueue::advanceRead(queue);
    return size;
}

int32_t IsAudioQueueEmpty(const _tagAudioQueueManager *queue)
{
    return (!queue || ringqueue::isEmpty(queue)) ? 1 : 0;
}

int32_t GetAudioQueueCount(const _tagAudioQueueManager *queue)
{
    return queue ? ringqueue::count(queue) : -1;
}
