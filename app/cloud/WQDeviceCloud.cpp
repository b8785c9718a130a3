// Cloud additions of the device entry; see WQDeviceCloud.h.
#include "app/cloud/WQDeviceCloud.h"

#include "app/cloud/CloudValues.h"
#include "app/stores/StorePictures.h"

#include "WQSDK/connect/EvpCipher.h"

#include <QByteArray>

namespace WQDeviceCloud {

namespace {

// Strict, unlike the decoding of the picture: one stray character, even a line break, or bytes
// that are not UTF-8 give an empty password instead of a partly decoded one. "YWJj" gives "abc",
// "YW Jj" gives nothing. The caller cannot tell a failure from an empty password.
std::string passwordFromBase64(const std::string &text)
{
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        QByteArray::fromStdString(text), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    const QByteArray &bytes = *decoded;
    if (!evp::isValidUtf8(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())))
        return {};
    return bytes.toStdString();
}

} // namespace

// Reads each value through cloudvalue, so a value of the wrong kind falls back or reads as 0
// instead of throwing. A dict that is not an object gives an entry with the defaults below.
std::shared_ptr<WQDevice> deviceWithInfoDict(const nlohmann::json &dict)
{
    using namespace cloudvalue;
    auto device = std::make_shared<WQDevice>();
    device->setDevID(static_cast<int32_t>(integer(dict, "device_id")));
    // An absent key stores 0 here, not an empty optional; readers must treat both as no service.
    setServiceID(device, integer(dict, "service_id"));
    device->strUsername = text(dict, "device_account");
    device->strPassword = passwordFromBase64(text(dict, "device_password"));
    device->nID = static_cast<int32_t>(integer(dict, "id"));
    device->nOnlineStat = static_cast<int32_t>(integer(dict, "online_status"));
    device->llOnlineTime = integer(dict, "online_check_time");
    device->isAlarmOn = static_cast<int32_t>(integer(dict, "is_alarm_on"));
    // On unless the record says otherwise. true, 1 and "1" keep it on, but the text "true" has no
    // leading digit, reads as 0 and turns it off.
    device->isRecvAlarmMsg = integer(dict, "is_receive_alarm_message", 1) != 0;
    device->isMRMode = integer(dict, "is_mr_mode") != 0;
    device->nAlarmMsgCount = static_cast<int32_t>(integer(dict, "alarm_message_count"));
    device->lLastFreshTime = integer(dict, "last_fresh_time");
    device->lLastGetTime = integer(dict, "last_get_time");
    device->nAddType = static_cast<int32_t>(integer(dict, "add_type", AddType::Manual));
    device->strName = text(dict, "name");
    device->strServer = text(dict, "server", "192.168.1.1");
    device->nPort = static_cast<int32_t>(integer(dict, "port", 8800));
    // Qt's default Base64 decoding skips characters outside the alphabet.
    device->imageFace = StorePictures::decode(QByteArray::fromBase64(QByteArray::fromStdString(text(dict, "face"))));
    device->strMRServer = text(dict, "mr_server");
    device->nMRPort = static_cast<int32_t>(integer(dict, "mr_port", 8800));
    // Assigned only when present, so that without the key the record keeps its own initial domain
    // instead of getting an empty text.
    if (has(dict, "domain"))
        device->strDomain = text(dict, "domain");
    device->isSelect = integer(dict, "is_select") != 0;
    device->isInList = integer(dict, "is_in_list") != 0;
    device->nConfigID = static_cast<int32_t>(integer(dict, "config_id"));
    device->ServerStatu = static_cast<int32_t>(integer(dict, "on_server_statu"));
    return device;
}

// Not the inverse of deviceWithInfoDict: the password leaves as plain text, while that function
// expects Base64, and keys such as "id", "port" and "face" are left out. Feeding this result back
// would not restore the device.
nlohmann::json parameterDictionary(const WQDevice &device)
{
    // The JSON library builds an object here because each inner list is a pair that starts with a
    // string; one entry of another shape would turn the whole result into an array.
    return {
        { "device_id", device.NDevID() },
        { "service_id", serviceID(device).value_or(0) },
        { "device_account", textOf(device.strUsername) },
        { "device_password", textOf(device.strPassword) },
        { "is_alarm_on", device.isAlarmOn },
        { "is_receive_alarm_message", device.isRecvAlarmMsg },
        { "is_mr_mode", static_cast<bool>(device.isMRMode) },
        { "alarm_message_count", device.nAlarmMsgCount },
        { "last_fresh_time", device.lLastFreshTime },
        { "last_get_time", device.lLastGetTime },
        { "add_type", device.nAddType },
        { "name", textOf(device.strName) },
        { "server", textOf(device.strServer) },
        { "config_id", device.nConfigID },
    };
}

// Hands out the stored value unchanged, so a caller can get 0 as well as nothing.
std::optional<int64_t> serviceID(const WQDevice &device)
{
    return device.cloudServiceID;
}

// A null device is ignored.
void setServiceID(const std::shared_ptr<WQDevice> &device, std::optional<int64_t> serviceID)
{
    if (device)
        device->cloudServiceID = serviceID;
}

} // namespace WQDeviceCloud
