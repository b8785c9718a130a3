#include "app/devices/DeviceEntryRules.h"

#include "WQSDK/connect/FunctionTools.h"

#include <limits>

namespace DeviceEntryRules {

Checked check(const QString &devIDText, const QString &username)
{
    Checked result;
    if (devIDText.isEmpty()) {
        result.noticeKey = QStringLiteral("noticeMsgDevIDIsNull");
        return result;
    }
    if (!FunctionTools::isNumber(devIDText.toStdString())) {
        result.noticeKey = QStringLiteral("noticeDeviceIDNotRight");
        return result;
    }
    bool ok = false;
    const qulonglong value = devIDText.toULongLong(&ok); // leading zeros are fine
    if (!ok || value == 0 || value > qulonglong(std::numeric_limits<int32_t>::max())) {
        result.noticeKey = QStringLiteral("noticeDeviceIDNotRight");
        return result;
    }
    if (username.isEmpty()) {
        result.noticeKey = QStringLiteral("noticeMsgUsernameIsNull");
        return result;
    }
    result.devID = int32_t(value);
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
    return ok ? value : 0;
}

} // namespace DeviceEntryRules
