// The simulated alarm server (see AlarmServer.h).
#include "sim/AlarmServer.h"
#include "sim/Base64Text.h"

#include "sim/PreviewServer.h"

#include <httplib.h>

#include <algorithm>
#include <stdexcept>

namespace sim {

using nlohmann::json;

const char *const AlarmServer::kSamplePictureBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGO4YGAARwzEcQD4QxMBrujpGwAAAABJRU5ErkJggg==";

namespace {

const std::string kPrefix = "/GetAlarmMsg/";

bool isBase64Operation(const std::string &op)
{
    return op == "AlarmGetMessageList" || op == "AlarmGetMessageListWithCondition";
}

bool isKnownOperation(const std::string &op)
{
    return isBase64Operation(op) || op == "XGPhoneClientRegistered" || op == "ClientWithDeivceArrayRegistered" ||
           op == "AlarmSelectServletMsg" || op == "AlarmSelectServletPicture";
}

int64_t number(const json &obj, const char *key, int64_t fallback = 0)
{
    if (!obj.is_object() || !obj.contains(key) || !obj.at(key).is_number_integer())
        return fallback;
    return obj.at(key).get<int64_t>();
}

std::string textOf(const json &obj, const char *key)
{
    if (!obj.is_object() || !obj.contains(key) || !obj.at(key).is_string())
        return {};
    return obj.at(key).get<std::string>();
}

json resultOnly(int result)
{
    return json{{"result", result}};
}

} // namespace

void AlarmServer::addAccount(const AlarmAccount &account)
{
    std::lock_guard<std::mutex> lock(mutex_);
    accounts_.push_back(account);
}

int32_t AlarmServer::addMessage(AlarmRecord record)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (record.id == 0)
        record.id = nextId_;
    nextId_ = std::max(nextId_, record.id + 1);
    if (record.alarmId == 0)
        record.alarmId = record.id;
    messages_.push_back(record);
    return record.id;
}

void AlarmServer::setResultZero(size_t listener, bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (on)
        resultZero_.insert(listener);
    else
        resultZero_.erase(listener);
}

void AlarmServer::setPreviewList(std::shared_ptr<PreviewServer> list)
{
    std::lock_guard<std::mutex> lock(mutex_);
    previewList_ = std::move(list);
}

std::vector<AlarmServerRequest> AlarmServer::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<json> AlarmServer::phoneRegistrations() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return phones_;
}

std::vector<json> AlarmServer::deviceRegistrations() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return deviceLists_;
}

HttpServer::Handler AlarmServer::handler()
{
    std::shared_ptr<AlarmServer> self = shared_from_this();
    return [self](const HttpRequest &request) { return self->answer(request); };
}

std::string AlarmServer::pushPayload(int type, const json &body)
{
    return toBase64(json{{"T", type}, {"B", body}}.dump());
}

int AlarmServer::pushAlarm(const std::string &host, uint16_t port, int type, const json &body) const
{
    std::string clientId;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (phones_.empty())
            return 0;
        clientId = textOf(phones_.back(), "client_id");
    }
    return deliverPush(host, port, clientId, json{{"cont", pushPayload(type, body)}});
}

int AlarmServer::deliverPush(const std::string &host, uint16_t port, const std::string &clientId,
                             const json &userInfo)
{
    httplib::Client client(host, port);
    client.set_connection_timeout(3);
    client.set_read_timeout(3);
    httplib::Headers headers;
    if (!clientId.empty())
        headers.emplace("Authorization", "Bearer " + clientId);
    const auto reply = client.Post("/push", headers, userInfo.dump(), "application/json");
    return reply ? reply->status : 0;
}

HttpReply AlarmServer::answer(const HttpRequest &request)
{
    if (request.path.compare(0, kPrefix.size(), kPrefix) != 0)
        return {404, "text/plain", "not found"};
    const std::string operation = request.path.substr(kPrefix.size());
    if (operation == PreviewServer::kOperation) {
        std::shared_ptr<PreviewServer> list;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            list = previewList_;
        }
        return list ? list->answer(request) : HttpReply{404, "text/plain", "not found"};
    }
    if (!isKnownOperation(operation))
        return {404, "text/plain", "not found"};

    AlarmServerRequest seen;
    seen.operation = operation;
    seen.listener = request.listener;
    seen.target = request.target;
    seen.param = json::value_t::discarded;
    const size_t q = request.target.find('?');
    const auto query = decodeQuery(q == std::string::npos ? std::string() : request.target.substr(q + 1));
    if (const auto it = query.find("param"); it != query.end()) {
        std::optional<std::string> text = it->second;
        if (isBase64Operation(operation))
            text = fromBase64(*text);
        if (text)
            seen.param = json::parse(*text, nullptr, false);
    }

    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(seen);
    if (resultZero_.count(request.listener) || seen.param.is_discarded())
        return HttpReply::json(resultOnly(0).dump());
    return HttpReply::json(answerOperation(operation, seen.param).dump());
}

bool AlarmServer::accountMatches(const json &obj) const
{
    const int64_t devId = number(obj, "dev_id");
    const std::string user = textOf(obj, "username");
    const std::string password = textOf(obj, "password");
    for (const AlarmAccount &a : accounts_)
        if (a.devId == devId && a.username == user && a.password == password)
            return true;
    return false;
}

json AlarmServer::messagesJson(int32_t devId, int64_t after, int64_t from, int64_t to, int64_t maxCount) const
{
    std::vector<const AlarmRecord *> picked;
    for (const AlarmRecord &m : messages_)
        if (m.devId == devId && m.lastFreshTime > after && m.lastFreshTime >= from && m.lastFreshTime < to)
            picked.push_back(&m);
    std::stable_sort(picked.begin(), picked.end(),
                     [](const AlarmRecord *a, const AlarmRecord *b) { return a->lastFreshTime > b->lastFreshTime; });
    if (int64_t(picked.size()) > std::max<int64_t>(maxCount, 0))
        picked.resize(size_t(std::max<int64_t>(maxCount, 0)));
    json value = json::array();
    for (const AlarmRecord *m : picked) {
        json e = {{"id", m->id},
                  {"alarm_id", m->alarmId},
                  {"dev_id", m->devId},
                  {"alarm_type", m->alarmType},
                  {"version_num", m->versionNum},
                  {"last_fresh_time", m->lastFreshTime},
                  {"alarm_time", m->alarmTime},
                  {"alarm_msg", m->alarmMsg},
                  {"has_position", m->hasPosition},
                  {"ip", m->ip}};
        if (m->alarmImage)
            e["alarm_image"] = *m->alarmImage;
        value.push_back(std::move(e));
    }
    return value;
}

json AlarmServer::answerOperation(const std::string &op, const json &param)
{
    constexpr int64_t kAll = INT64_MIN;
    constexpr int64_t kNone = INT64_MAX;
    if (op == "XGPhoneClientRegistered") {
        if (textOf(param, "client_id").empty())
            return resultOnly(0);
        phones_.push_back(param);
        return resultOnly(1);
    }
    if (op == "ClientWithDeivceArrayRegistered") {
        if (textOf(param, "client_id").empty() || !param.contains("dev_list") || !param.at("dev_list").is_array())
            return resultOnly(0);
        deviceLists_.push_back(param);
        return resultOnly(1);
    }
    if (op == "AlarmSelectServletMsg") {
        if (!param.is_array())
            return resultOnly(0);
        json value = json::array();
        for (const json &d : param) {
            if (!accountMatches(d))
                continue;
            const int32_t devId = int32_t(number(d, "dev_id"));
            const int64_t since = number(d, "last_fresh_time");
            int64_t newest = since;
            int count = 0;
            for (const AlarmRecord &m : messages_) {
                if (m.devId != devId || m.lastFreshTime <= since)
                    continue;
                ++count;
                newest = std::max(newest, m.lastFreshTime);
            }
            value.push_back({{"dev_id", devId},
                             {"username", textOf(d, "username")},
                             {"password", textOf(d, "password")},
                             {"msg_count", count},
                             {"last_fresh_time", newest}});
        }
        return {{"result", 1}, {"value", value}};
    }
    // The remaining operations ask for the messages of one device.
    if (!accountMatches(param))
        return resultOnly(0);
    const int32_t devId = int32_t(number(param, "dev_id"));
    const int64_t maxCount = std::min<int64_t>(number(param, "max_count", 10), 100);
    json value;
    if (op == "AlarmGetMessageListWithCondition")
        value = messagesJson(devId, kAll, number(param, "from_time"), number(param, "to_time"), maxCount);
    else
        value = messagesJson(devId, number(param, "last_fresh_time"), kAll, kNone, maxCount);
    return {{"result", 1}, {"value", value}};
}

void AlarmServer::registerRole(RoleRegistry &roles)
{
    roles.addHttp("alarm", [](const PeerContext &ctx) -> HttpServer::Handler {
        const json &options = ctx.spec.options;
        int64_t perDevice = 3;
        if (options.contains("messagesPerDevice")) {
            if (!options.at("messagesPerDevice").is_number_integer())
                throw std::invalid_argument("\"messagesPerDevice\" must be an integer");
            perDevice = options.at("messagesPerDevice").get<int64_t>();
        }
        auto server = std::make_shared<AlarmServer>();
        for (const auto &camera : ctx.fleet.cameras()) {
            const CameraData data = camera->snapshot();
            server->addAccount({data.deviceId, data.user, data.password});
            for (int64_t i = 1; i <= perDevice; ++i) {
                AlarmRecord r;
                r.devId = data.deviceId;
                r.lastFreshTime = 1700000000000 + i * 60000;
                r.alarmTime = "2023-11-14 22:" + std::to_string(13 + i) + ":20";
                r.alarmMsg = "Motion detected";
                r.alarmImage = kSamplePictureBase64;
                r.ip = ctx.spec.address;
                server->addMessage(r);
            }
        }
        return server->handler();
    });
}

} // namespace sim
