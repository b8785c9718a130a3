// Frame and picture cache; see ImageDataCache.h.
#include "WQSDK/player/ImageDataCache.h"

// Holds encoded blocks and decoded pictures in two separate deques, adding at the back and handing
// out from the front. Pictures are wrapped in a record with their identifier, type and rate, while
// encoded blocks are stored bare. Both put paths share nImageType, which takes the type of the
// first accepted put and stays until Clear. A null input is turned away before it can touch either
// list.
std::shared_ptr<NSImageData> NSImageData::initFrame(std::shared_ptr<NSYUVData> frame, int32_t iid, int32_t itype,
                                                    int32_t iFrameRate)
{
    auto record = std::make_shared<NSImageData>();
    if (frame) {
        record->nId = iid;
        record->nFrameType = itype;
        record->nFrameRate = iFrameRate;
        record->imageFrame = std::move(frame);
    }
    return record;
}

std::shared_ptr<NSImageData> NSImageData::initData(ByteBlock data, int32_t iid, int32_t itype, int32_t iFrameRate)
{
    auto record = std::make_shared<NSImageData>();
    if (data) {
        record->nId = iid;
        record->nFrameType = itype;
        record->nFrameRate = iFrameRate;
        record->imageData = std::move(data);
    }
    return record;
}

bool ImageDataCache::SetImageParamWidth(int32_t width, int32_t height)
{
    nWidth = width;
    nHeight = height;
    return true;
}

int32_t ImageDataCache::PutFrame(std::shared_ptr<NSYUVData> picture, int32_t iid, int32_t iFrameRate,
                                 int32_t itype)
{
    if (!picture)
        return -1;
    if (nImageType == 0)
        nImageType = itype;
    imageArray.push_back(NSImageData::initFrame(std::move(picture), iid, itype, iFrameRate));
    return int32_t(imageArray.size());
}

std::shared_ptr<NSImageData> ImageDataCache::GetOneFrame()
{
    if (imageArray.empty())
        return nullptr;
    auto oldest = std::move(imageArray.front());
    imageArray.pop_front();
    return oldest;
}

int32_t ImageDataCache::PutImageData(ByteBlock data, int32_t iid, int32_t iFrameRate, int32_t itype)
{
    // With 28 blocks held, the put goes through and returns 29; with 29 held, it returns -1 and
    // the list is unchanged.
    if (!data || int32_t(array.size()) > kMaxHeldBeforeRefusal)
        return -1;
    if (nImageType == 0)
        nImageType = itype;
    array.push_back(std::move(data));
    return int32_t(array.size());
}

int32_t ImageDataCache::PutImageData2(ByteBlock data, int32_t iid, int32_t iFrameRate, int32_t itype)
{
    if (!data)
        return -1;
    // One drop is enough: 29 held become 28, so the shared put below cannot refuse, and the result
    // is 29 again.
    if (int32_t(array.size()) > kMaxHeldBeforeRefusal)
        array.pop_front();
    return PutImageData(std::move(data), iid, iFrameRate, itype);
}

ByteBlock ImageDataCache::GetData()
{
    if (array.empty())
        return nullptr;
    auto oldest = std::move(array.front());
    array.pop_front();
    return oldest;
}

void ImageDataCache::Clear()
{
    // Both lists go together with the type, so the next put sets the type afresh; width and height
    // survive.
    array.clear();
    imageArray.clear();
    nImageType = 0;
}
