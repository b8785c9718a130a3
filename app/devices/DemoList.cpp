/*
 * Gets the demo device list in two separate steps. The fetch blocks on up to two servers and hands
 * back raw text, with an empty string standing for every kind of failure. The parse turns that
 * text into device records without touching the network, so it can run on its own with any text.
 * No state is kept between calls.
 */
#include "app/devices/DemoList.h"

#include "app/alarms/AlarmJson.h"
#include "app/http/WebClient.h"

#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/SdkSettings.h"
#include "platform/Log.h"
#include "platform/OutsideJson.h"

#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <limits>

namespace DemoList {

namespace {

const char *const kLog = "demolist";
const char *const kOperation = "PreviewSelectServletDeviceInfo";
const char *const kParameter = "get_priview_device";

// An unusable address and a transport error both come back as an empty string, so the caller needs
// just one test to decide whether to ask the next server.
std::string fetchFrom(const std::string &host, uint32_t port, const char *folder, std::chrono::milliseconds timeout)
{
    if (host.empty() || port == 0 || port > 65535)
        return {};
    webclient::Request request;
    request.url = "http://" + host + ":" + std::to_string(port) + "/" + folder + "/" + kOperation
        + "?param=" + webclient::escapeQueryComponent(kParameter);
    // Neither a local nor an intermediate cache may answer.
    request.headers = { "Cache-Control: no-cache", "Pragma: no-cache" };
    request.timeout = timeout;
    webclient::Reply reply = webclient::perform(request);
    if (reply.transportError) {
        platform::log::debug(kLog, std::string(folder) + ": " + reply.error);
        return {};
    }
    return std::move(reply.body);
}

std::string textValue(const nlohmann::json &entry, const char *key)
{
    return alarmjson::text(entry, key).value_or(std::string());
}

// A number sent as text or as a number, clamped to 32 bits; the fallback
// when the key is missing.
int32_t integerValue(const nlohmann::json &entry, const char *key, int32_t fallback)
{
    // The key is tested first so that a missing number keeps the caller's fallback. A value that
    // is present is clamped before the cast, so 5000000000 becomes 2147483647 instead of wrapping.
    if (!entry.contains(key))
        return fallback;
    return static_cast<int32_t>(std::clamp<int64_t>(alarmjson::integer(entry, key),
        std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

std::string fetchDemoReply(std::chrono::milliseconds timeout)
{
    const SdkSettings s = SdkSettings::current();
    std::string body = fetchFrom(s.previewServer, s.previewPort, "GetPreviewServer", timeout);
    // Only an empty body leads to the second server; a reply that has text but does not parse is
    // returned as it is. With both servers silent the call can last twice the time-out.
    if (body.empty())
        body = fetchFrom(FunctionTools::getAlarmServer(0), FunctionTools::getAlarmPort(0), "GetAlarmMsg", timeout);
    return body;
}

std::optional<Devices> demoDevicesFromReply(const std::string &body, bool chinese,
    const std::function<bool()> &current)
{
    const nlohmann::json doc = platform::parseOutsideJson(body);
    if (!doc.is_object() || !doc.contains("result"))
        return std::nullopt;
    const auto list = doc.find("devices");
    if (list == doc.end() || !list->is_array() || list->empty())
        return std::nullopt;
    Devices devices;
    devices.reserve(list->size());
    for (const nlohmann::json &entry : *list) {
        // Stopping here drops the records built so far, so a caller never gets a partial list. An
        // empty function means the parse cannot be cancelled.
        if (current && !current())
            return std::nullopt;
        // If every entry is skipped the result is an empty list, not nullopt.
        if (!entry.is_object())
            continue;
        auto d = std::make_shared<WQDevice>();
        d->setDevID(integerValue(entry, "dev_id", 0));
        // Reached through its relay domain, which is also its address.
        d->strServer = d->strDomain;
        d->strName = textValue(entry, chinese ? "name" : "name_en");
        // The record's own value is passed as the fallback, which keeps its default port when the
        // key is missing.
        d->nPort = integerValue(entry, "port", d->nPort);
        d->strUsername = textValue(entry, "username");
        d->strPassword = textValue(entry, "password");
        d->strMRServer = textValue(entry, "mrserver");
        d->nMRPort = integerValue(entry, "mrport", d->nMRPort);
        d->nAddType = AddType::RelayOnly;
        if (const auto image = entry.find("image"); image != entry.end() && image->is_string()) {
            // Characters outside the Base64 alphabet (line breaks) are skipped.
            const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(image->get<std::string>()));
            QImage picture;
            // The face is set only after a successful decode; otherwise it is left alone and the
            // entry is still listed.
            if (!bytes.isEmpty() && picture.loadFromData(bytes))
                d->imageFace = std::make_shared<const QImage>(std::move(picture));
        }
        devices.push_back(std::move(d));
    }
    return devices;
}

} // namespace DemoList
