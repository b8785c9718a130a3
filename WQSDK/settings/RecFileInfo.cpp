// Parsing of the two 48-byte recording records; see RecFileInfo.h.
#include "WQSDK/settings/RecFileInfo.h"

#include "platform/ByteOrder.h"

namespace {

// Fills what both record layouts keep in the same place: id at 0, size at 4, name in 8 to 39,
// length at 46. The start time in between is left to the caller, because only its encoding
// differs.
std::shared_ptr<RecFileInfo> common(const uint8_t *r, size_t size)
{
    // Both callers test for this null before they index the record themselves.
    if (!r || size < RecFileInfo::kRecordSize)
        return nullptr;
    const size_t n = RecFileInfo::kRecordSize;
    auto info = std::make_shared<RecFileInfo>();
    info->nFileID = wire::getLE32s(r, n, 0);
    info->nFileSize = wire::getLE32s(r, n, 4);
    info->strFileName = wire::getText(r, n, 8, RecFileInfo::kNameSlot);
    info->nFileTimeLen = wire::getLE16(r, n, 46);
    return info;
}

} // namespace

std::shared_ptr<RecFileInfo> RecFileInfo::fromDeviceRecord(const uint8_t *record, size_t size)
{
    auto info = common(record, size);
    if (info) {
        info->nStartHour = wire::getLE16(record, kRecordSize, 40);
        info->nStartMin = wire::getLE16(record, kRecordSize, 42);
        info->nStartSec = wire::getLE16(record, kRecordSize, 44);
    }
    return info;
}

std::shared_ptr<RecFileInfo> RecFileInfo::fromCloudRecord(const uint8_t *record, size_t size)
{
    auto info = common(record, size);
    if (info) {
        // common() has already made sure of 48 bytes, so plain indexing stays in range.
        info->nStartHour = record[40];
        info->nStartMin = record[41];
        info->nStartSec = record[42];
    }
    return info;
}
