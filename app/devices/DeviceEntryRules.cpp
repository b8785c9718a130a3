/*
 * Turns the typed texts of a device entry into values or into the key of a notice. The first
 * failed test decides the notice, and the ID is handed over only when all tests pass.
 */
#include "app/devices/DeviceEntryRules.h"

#include "WQSDK/connect/FunctionTools.h"

#include <limits>

namespace DeviceEntryRules {

std::optional<int32_t> deviceIDOf(const QString &digits)
{
    if (digits.isEmpty() || !FunctionTools::isNumber(digits.toStdString()))
        return std::nullopt;
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok); // leading zeros are fine
    // Reading 64 bits lets 2147483648 be seen as too large and refused before the cast could
    // change it.
    if (!ok || value == 0 || value > qulonglong(std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    return int32_t(value);
}

Checked check(const QString &devIDText, const QString &username)
{
    Checked result;
    if (devIDText.isEmpty()) {
        result.noticeKey = QStringLiteral("noticeMsgDevIDIsNull");
        return result;
    }
    const std::optional<int32_t> devID = deviceIDOf(devIDText);
    if (!devID) {
        result.noticeKey = QStringLiteral("noticeDeviceIDNotRight");
        return result;
    }
    if (username.isEmpty()) {
        result.noticeKey = QStringLiteral("noticeMsgUsernameIsNull");
        return result;
    }
    // On every earlier return devID is still 0, which is no valid ID.
    result.devID = *devID;
    return result;
}

QString serverOrDefault(const QString &server)
{
    return server.isEmpty() ? defaultServer() : server;
}

int32_t portOrDefault(const QString &portText)
{
    if (portText.isEmpty())
        return kDefaultPort;
    bool ok = false;
    const int value = portText.toInt(&ok);
    // Unreadable text gives 0, not the default, so a typing error is not mistaken for an empty
    // field.
    return ok ? value : 0;
}

} // namespace DeviceEntryRules
