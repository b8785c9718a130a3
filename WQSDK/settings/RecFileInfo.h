// One recording on a device's memory card or in cloud storage: which file it
// is, its size, name, start time and length, and (kept by the recording
// screen) how far its download has come. Made by the device recording search
// from its 48-byte records and by the cloud file list from theirs; shared by
// std::shared_ptr between the search's deliveries and the screens, which may
// write only the two download fields, on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct RecFileInfo {
    int32_t nFileID = -1; // the file's id on the device or cloud server
    int32_t nFileSize = 0; // bytes
    std::string strFileName; // the file's name on the device (UTF-8)
    int32_t nStartHour = 0; // start time of day
    int32_t nStartMin = 0;
    int32_t nStartSec = 0;
    int32_t nFileTimeLen = 0; // length, seconds
    int32_t nDownloadStat = 0; // download state, written by the recording screen only
    float nDownloadProcess = 0.0f; // download progress 0.0 to 1.0, recording screen only

    static constexpr size_t kRecordSize = 48; // both wire records
    static constexpr size_t kNameSlot = 32;

    // A record from a device search record (16-bit time fields), or none
    // when fewer than 48 bytes are given. The name ends at its first NUL or
    // after all 32 bytes; nothing past the record is read.
    static std::shared_ptr<RecFileInfo> fromDeviceRecord(const uint8_t *record, size_t size);
    // The same from a cloud file-list record: hour, minute and second are
    // the single bytes at 40, 41 and 42; bytes 43 to 45 are not read.
    static std::shared_ptr<RecFileInfo> fromCloudRecord(const uint8_t *record, size_t size);
};
