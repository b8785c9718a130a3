// The recording record and its two 48-byte wire forms.
#include "WQSDK/settings/RecFileInfo.h"

#include "platform/ByteOrder.h"

#include <gtest/gtest.h>

namespace {

// Builds the 48 bytes in the device's layout: file ID at 0, size at 4, name in bytes 8 to 39, then
// four 16-bit values from 40 on. A name under 32 bytes leaves zeros behind it; a longer one is cut
// so that it can't run into the hour.
wire::Bytes deviceRecord(const std::string &name, uint16_t h, uint16_t m, uint16_t s, uint16_t len)
{
    wire::Bytes b(48, 0);
    wire::putLE32(b, 0, 42);
    wire::putLE32(b, 4, uint32_t(-5)); // sizes are signed
    wire::putBytes(b.data(), b.size(), 8, name.data(), std::min<size_t>(name.size(), 32));
    wire::putLE16(b, 40, h);
    wire::putLE16(b, 42, m);
    wire::putLE16(b, 44, s);
    wire::putLE16(b, 46, len);
    return b;
}

} // namespace

TEST(RecFileInfo, NewRecordHasItsDefaults)
{
    const RecFileInfo r;
    EXPECT_EQ(r.nFileID, -1);
    EXPECT_EQ(r.nFileSize, 0);
    EXPECT_EQ(r.strFileName, "");
    EXPECT_EQ(r.nStartHour + r.nStartMin + r.nStartSec + r.nFileTimeLen + r.nDownloadStat, 0);
    EXPECT_EQ(r.nDownloadProcess, 0.0f);
}

TEST(RecFileInfo, DeviceRecordFieldsAndNames)
{
    struct Case {
        const char *what;
        // A std::string with an explicit length, because one case has a NUL in the middle that a
        // plain C string would end at.
        std::string nameBytes;
        std::string expected;
    };
    // Fills the slot and leaves no NUL. The next byte is the low byte of the hour, 23, so a reader
    // looking for a terminator beyond the slot would return a longer name.
    const std::string full32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    const Case cases[] = {
        { "short name", "clip_0001.h264", "clip_0001.h264" },
        { "name of exactly 32 bytes is taken whole", full32, full32 },
        { "bytes after the first NUL are ignored", std::string("abc\0junk", 8), "abc" },
        { "empty name", "", "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The record sits in a larger buffer: nothing past the 48 bytes is read.
        wire::Bytes buf = deviceRecord(c.nameBytes, 23, 59, 58, 600);
        buf.insert(buf.end(), 16, 'Z');
        const auto r = RecFileInfo::fromDeviceRecord(buf.data(), 48);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->strFileName, c.expected);
        EXPECT_EQ(r->nFileID, 42);
        EXPECT_EQ(r->nFileSize, -5);
        EXPECT_EQ(r->nStartHour, 23);
        EXPECT_EQ(r->nStartMin, 59);
        EXPECT_EQ(r->nStartSec, 58);
        EXPECT_EQ(r->nFileTimeLen, 600);
        EXPECT_EQ(r->nDownloadStat, 0);
    }
}

TEST(RecFileInfo, DeviceTimesAreUnsigned16Bit)
{
    // Both values have the top bit set: read as signed 16-bit numbers, 0xffff would become -1 and
    // 0x8000 would become -32768.
    const wire::Bytes b = deviceRecord("x", 0xffff, 0x8000, 1, 0xffff);
    const auto r = RecFileInfo::fromDeviceRecord(b.data(), b.size());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->nStartHour, 65535);
    EXPECT_EQ(r->nStartMin, 32768);
    EXPECT_EQ(r->nFileTimeLen, 65535);
}

TEST(RecFileInfo, CloudRecordReadsSingleByteTimes)
{
    // The length keeps its 16-bit place at byte 46 in the cloud form too, so the helper can set
    // it; just the three times are overwritten below.
    wire::Bytes b = deviceRecord("cloud", 0, 0, 0, 90);
    b[40] = 13;
    b[41] = 14;
    b[42] = 15;
    b[43] = b[44] = b[45] = 0xee; // never reach the record
    const auto r = RecFileInfo::fromCloudRecord(b.data(), b.size());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->nStartHour, 13);
    EXPECT_EQ(r->nStartMin, 14);
    EXPECT_EQ(r->nStartSec, 15);
    EXPECT_EQ(r->nFileTimeLen, 90);
    // The device form reads the same bytes as 16-bit values.
    const auto d = RecFileInfo::fromDeviceRecord(b.data(), b.size());
    // Bytes 13 and 14, low byte first, give 14 * 256 + 13 = 3597. The two forms can't stand in for
    // each other.
    EXPECT_EQ(d->nStartHour, 14 * 256 + 13);
}

TEST(RecFileInfo, ShortRecordGivesNothing)
{
    const wire::Bytes b = deviceRecord("x", 1, 2, 3, 4);
    // One byte too few gives no record at all, not a partly filled one. A null pointer is refused
    // even with a full length.
    EXPECT_FALSE(RecFileInfo::fromDeviceRecord(b.data(), 47));
    EXPECT_FALSE(RecFileInfo::fromCloudRecord(b.data(), 0));
    EXPECT_FALSE(RecFileInfo::fromDeviceRecord(nullptr, 48));
}
