// Fuzzes the device text of a QR code: any bytes a code may hold, read as
// UTF-8 (as the decoder hands them over), tested as the picture path tests
// them and after the camera path's blank removal. A device ID that comes out
// must name a device and be the number the third field spells.
#include "app/devices/QRDeviceText.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The prefix test is a library call the fuzzer cannot see into: an odd
    // first byte puts the prefix in front, so the fields behind it are
    // explored as well.
    QString text = (data[0] & 1) ? QStringLiteral("QRRESULT^111") : QString();
    text += QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    for (const QString &t : { text, QRDeviceText::removeSpaceAndNewline(text) }) {
        const std::optional<int32_t> id = QRDeviceText::deviceID(t);
        if (!id)
            continue;
        const QStringList parts = t.split(QLatin1Char('^'));
        if (*id <= 0 || parts.size() < 3 || parts[2].toLongLong() != *id)
            std::abort();
    }
    return 0;
}
