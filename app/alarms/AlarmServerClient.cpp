// The alarm server's HTTP API over the web client (see AlarmServerClient.h).
#include "app/alarms/AlarmServerClient.h"

#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/NSDataEncryption.h"
#include "WQSDK/connect/SharedSettings.h"
#include "app/alarms/AlarmJson.h"
#include "app/http/WebClient.h"
#include "platform/Log.h"
#include "platform/OutsideJson.h"

#include <algorithm>
#include <climits>

using nlohmann::json;

AlarmServerSettings AlarmServerSettings::current()
{
    return SharedSettings<AlarmServerSettings>::get();
}

void AlarmServerSettings::set(const AlarmServerSettings &settings)
{
    SharedSettings<AlarmServerSettings>::put(settings);
}

void AlarmServerSettings::reset()
{
    set(AlarmServerSettings {});
}

namespace {

const char *const kLog = "alarm";

std::string account(const OptText &text)
{
    return textOf(text);
}

const char *kindName(AlarmReplyKind kind)
{
    switch (kind) {
    case AlarmReplyKind::NoServer:
        return "no answer";
    case AlarmReplyKind::EmptyBody:
        return "empty body";
    case AlarmReplyKind::NotJson:
        return "body not JSON";
    case AlarmReplyKind::Refused:
        return "refused";
    case AlarmReplyKind::Accepted:
        return "accepted";
    }
    return "?";
}

// Sends a JSON-text operation to the main alarm server and reads its reply.
AlarmReply mainServerCall(const char *operation, const json &param, std::chrono::milliseconds timeout)
{
    const AlarmHttpReply http = AlarmServerClient::get(FunctionTools::getAlarmServer(0), operation,
                                                       AlarmServerClient::jsonParameter(param), timeout);
    const AlarmReply reply = readAlarmReply(http);
    platform::log::debug(kLog, std::string(operation) + ": " + kindName(reply.kind));
    return reply;
}

AlarmMessageList fetchMessages(const char *operation, const json &param, std::atomic<int32_t> &currentIndex)
{
    AlarmMessageList list;
    const AlarmHttpReply http = AlarmServerClient::fetchFromRecordServers(
        operation, AlarmServerClient::base64Parameter(param), AlarmServerSettings::current().listTimeout,
        currentIndex, &list.serverIndex);
    if (http.transportError) {
        list.outcome = AlarmFetch::NoServer;
        platform::log::debug(kLog, std::string(operation) + ": no server answered");
        return list;
    }
    const AlarmReply reply = readAlarmReply(http);
    if (reply.document.is_object() && reply.document.contains("result"))
        list.result = reply.result;
    list.messages = alarmMessagesFromReply(reply);
    list.outcome = list.messages.empty() ? AlarmFetch::NoMessages : AlarmFetch::Messages;
    platform::log::debug(kLog, std::string(operation) + ": server " + std::to_string(list.serverIndex) + ", HTTP " +
                                   std::to_string(http.httpStatus) + ", " + std::to_string(list.messages.size()) +
                                   " messages");
    return list;
}

} // namespace

AlarmReply readAlarmReply(const AlarmHttpReply &http)
{
    AlarmReply reply;
    if (http.transportError)
        return reply;
    if (http.body.empty()) {
        reply.kind = AlarmReplyKind::EmptyBody;
        return reply;
    }
    reply.document = platform::parseOutsideJson(http.body);
    if (reply.document.is_discarded()) {
        reply.kind = AlarmReplyKind::NotJson;
        reply.document = nullptr;
        return reply;
    }
    reply.result = alarmjson::integer(reply.document, "result");
    reply.kind = reply.result >= 1 ? AlarmReplyKind::Accepted : AlarmReplyKind::Refused;
    return reply;
}

namespace {

// The "value" list of an accepted reply; nullptr otherwise.
const json *acceptedValue(const AlarmReply &reply)
{
    if (reply.kind != AlarmReplyKind::Accepted || !reply.document.is_object())
        return nullptr;
    const auto it = reply.document.find("value");
    return it != reply.document.end() && it->is_array() ? &*it : nullptr;
}

} // namespace

std::vector<std::shared_ptr<AlarmMessage>> alarmMessagesFromReply(const AlarmReply &reply)
{
    std::vector<std::shared_ptr<AlarmMessage>> out;
    if (const json *value = acceptedValue(reply))
        for (const json &element : *value)
            if (auto m = AlarmMessage::fromReplyElement(element))
                out.push_back(std::move(m));
    return out;
}

std::optional<std::vector<AlarmUnreadCount>> alarmUnreadCountsFromReply(const AlarmReply &reply)
{
    if (reply.kind != AlarmReplyKind::Accepted)
        return std::nullopt;
    std::vector<AlarmUnreadCount> out;
    if (const json *value = acceptedValue(reply)) {
        for (const json &e : *value) {
            if (!e.is_object())
                continue;
            AlarmUnreadCount c;
            c.devId = alarmjson::integer32(e, "dev_id");
            c.username = alarmjson::text(e, "username").value_or("");
            c.password = alarmjson::text(e, "password").value_or("");
            c.msgCount = alarmjson::integer32(e, "msg_count");
            c.lastFreshTime = alarmjson::integer(e, "last_fresh_time");
            out.push_back(std::move(c));
        }
    }
    return out;
}

std::optional<QByteArray> alarmPictureFromReply(const AlarmReply &reply)
{
    const json *value = acceptedValue(reply);
    if (!value)
        return std::nullopt;
    for (const json &e : *value) {
        if (!e.is_object())
            continue;
        const auto image = e.find("alarm_image");
        if (image == e.end() || !image->is_string() || image->get_ref<const std::string &>().empty())
            continue;
        // The bytes go on as the server sent them (the device list stores
        // them), but only when they are a picture at all.
        const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(image->get<std::string>()));
        if (!bytes.isEmpty() && !QImage::fromData(bytes).isNull())
            return bytes;
    }
    return std::nullopt;
}

std::string AlarmServerClient::jsonParameter(const json &param)
{
    // Texts that are not valid UTF-8 (a password typed in another encoding)
    // are sent with replacement characters instead of failing the request.
    return param.dump(2, ' ', false, json::error_handler_t::replace);
}

std::string AlarmServerClient::base64Parameter(const json &param)
{
    const std::string text = jsonParameter(param);
    return NSDataEncryption::newStringInBase64FromData(wire::Bytes(text.begin(), text.end()));
}

AlarmHttpReply AlarmServerClient::get(const std::string &host, const std::string &operation,
                                      const std::string &param, std::chrono::milliseconds timeout)
{
    AlarmHttpReply reply;
    const uint32_t port = FunctionTools::getAlarmPort(0);
    if (port == 0 || port > 65535) {
        platform::log::debug(kLog, operation + ": no alarm server port");
        return reply;
    }
    webclient::Request request;
    request.url = "http://" + host + ":" + std::to_string(port) + "/GetAlarmMsg/" + operation
        + "?param=" + webclient::escapeQueryComponent(param);
    // Neither a local nor an intermediate cache may answer.
    request.headers = {"Cache-Control: no-cache", "Pragma: no-cache"};
    request.timeout = timeout;
    webclient::Reply answer = webclient::perform(request);
    if (answer.transportError) {
        platform::log::debug(kLog, operation + ": " + answer.error);
        return reply;
    }
    reply.transportError = false;
    reply.httpStatus = answer.httpStatus;
    reply.body = std::move(answer.body);
    return reply;
}

AlarmHttpReply AlarmServerClient::fetchFromRecordServers(const std::string &operation, const std::string &param,
                                                         std::chrono::milliseconds timeout,
                                                         std::atomic<int32_t> &currentIndex, int32_t *answeredIndex)
{
    const int32_t first = currentIndex.load();
    AlarmHttpReply reply = get(FunctionTools::getAlarmRecServer(first), operation, param, timeout);
    if (!reply.transportError) {
        *answeredIndex = first;
        return reply;
    }
    for (int32_t index = 0; index < 3; ++index) {
        reply = get(FunctionTools::getAlarmRecServer(index), operation, param, timeout);
        if (!reply.transportError) {
            currentIndex.store(index);
            *answeredIndex = index;
            platform::log::debug(kLog, operation + ": record server " + std::to_string(index) + " is now current");
            return reply;
        }
    }
    *answeredIndex = -1;
    return reply;
}

AlarmReplyKind AlarmServerClient::XGPhoneClientRegistered(const PhoneRegistration &r)
{
    json param = json::object();
    param["sys_lan"] = r.sysLan;
    if (r.clientId)
        param["client_id"] = *r.clientId;
    param["phone_type"] = 1001;
    param["phone_num"] = r.phoneNum;
    if (r.apiKey) {
        param["apikey"] = *r.apiKey;
        param["user_id"] = *r.apiKey;
    }
    if (r.secretKey)
        param["secretkey"] = *r.secretKey;
    param["channel_id"] = r.channelId;
    param["recv_msg_pri"] = r.recvMsg ? 1 : 0;
    param["vibrate"] = r.vibrate ? 1 : 0;
    param["sound"] = r.sound ? 1 : 0;
    param["sound_file"] = "alarm_1.wav";
    if (r.pushEndpoint)
        param["push_endpoint"] = *r.pushEndpoint;
    return mainServerCall("XGPhoneClientRegistered", param, AlarmServerSettings::current().longTimeout).kind;
}

AlarmReplyKind AlarmServerClient::ClientWithDeivceArrayRegistered(const std::string &clientId,
                                                                  const std::vector<std::shared_ptr<WQDevice>> &devices)
{
    json list = json::array();
    for (const auto &d : devices) {
        if (!d || d->NDevID() <= 0)
            continue;
        list.push_back({{"dev_id", d->NDevID()},
                        {"recv_msg_pri", d->isRecvAlarmMsg ? 1 : 0},
                        {"username", account(d->strUsername)},
                        {"password", account(d->strPassword)}});
    }
    const json param = {{"client_id", clientId}, {"dev_list", list}};
    return mainServerCall("ClientWithDeivceArrayRegistered", param, AlarmServerSettings::current().longTimeout).kind;
}

std::optional<std::vector<AlarmUnreadCount>>
AlarmServerClient::AlarmSelectServletMsg(const std::vector<std::shared_ptr<WQDevice>> &devices)
{
    json param = json::array();
    for (const auto &d : devices) {
        if (!d)
            continue;
        param.push_back({{"dev_id", d->NDevID()},
                         {"last_fresh_time", d->lLastFreshTime},
                         {"username", account(d->strUsername)},
                         {"password", account(d->strPassword)}});
    }
    return alarmUnreadCountsFromReply(
        mainServerCall("AlarmSelectServletMsg", param, AlarmServerSettings::current().countTimeout));
}

std::optional<QByteArray> AlarmServerClient::AlarmSelectServletPicture(const WQDevice &device)
{
    const json param = {{"dev_id", device.NDevID()},
                        {"max_count", 1},
                        {"last_fresh_time", 0},
                        {"username", account(device.strUsername)},
                        {"password", account(device.strPassword)}};
    return alarmPictureFromReply(
        mainServerCall("AlarmSelectServletPicture", param, AlarmServerSettings::current().longTimeout));
}

AlarmMessageList AlarmServerClient::AlarmGetMessageList(const WQDevice &device, int64_t lastFreshTime,
                                                        std::atomic<int32_t> &currentIndex)
{
    const json param = {{"dev_id", device.NDevID()},
                        {"max_count", 10},
                        {"last_fresh_time", lastFreshTime},
                        {"username", account(device.strUsername)},
                        {"password", account(device.strPassword)}};
    return fetchMessages("AlarmGetMessageList", param, currentIndex);
}

AlarmMessageList AlarmServerClient::AlarmGetMessageListWithCondition(const WQDevice &device, int64_t fromTime,
                                                                     int64_t toTime,
                                                                     std::atomic<int32_t> &currentIndex)
{
    const json param = {{"dev_id", device.NDevID()},
                        {"max_count", 10},
                        {"from_time", fromTime},
                        {"to_time", toTime},
                        {"username", account(device.strUsername)},
                        {"password", account(device.strPassword)}};
    return fetchMessages("AlarmGetMessageListWithCondition", param, currentIndex);
}

int AlarmServerClient::applyUnreadCounts(const std::vector<AlarmUnreadCount> &counts,
                                         const std::vector<std::shared_ptr<WQDevice>> &devices)
{
    int updates = 0;
    for (const AlarmUnreadCount &c : counts) {
        for (const auto &d : devices) {
            if (!d || !d->isMatch(c.devId, c.username, c.password))
                continue;
            // A server's count cannot make the sum wrap.
            d->nAlarmMsgCount = int32_t(std::clamp<int64_t>(int64_t(d->nAlarmMsgCount) + c.msgCount, INT32_MIN, INT32_MAX));
            d->lLastFreshTime = c.lastFreshTime;
            ++updates;
        }
    }
    return updates;
}
