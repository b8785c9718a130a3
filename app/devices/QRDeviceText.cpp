/*
 * Recognises a device's QR text by its fixed prefix, then splits it and leaves the number check to
 * DeviceEntryRules.
 */
#include "app/devices/QRDeviceText.h"

#include "app/devices/DeviceEntryRules.h"

#include <QStringList>

namespace QRDeviceText {

std::optional<int32_t> deviceID(const QString &text)
{
    if (!text.startsWith(QLatin1String("QRRESULT^111")))
        return std::nullopt;
    // split keeps empty parts: "QRRESULT^111^42" gives "42" as the third part, "QRRESULT^111^" an
    // empty one.
    const QStringList parts = text.split(QLatin1Char('^'));
    if (parts.size() < 3)
        return std::nullopt;
    return DeviceEntryRules::deviceIDOf(parts[2]);
}

QString removeSpaceAndNewline(const QString &text)
{
    QString out = text;
    out.remove(QLatin1Char(' '));
    out.remove(QLatin1Char('\r'));
    out.remove(QLatin1Char('\n'));
    return out;
}

} // namespace QRDeviceText
