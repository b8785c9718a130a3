// The simulated alarm server (see AlarmServer.h).
#include "sim/AlarmServer.h"
#include "sim/Base64Text.h"

#include "sim/JsonInput.h"
#include "sim/LiveScene.h"
#include "sim/PreviewServer.h"

#include <httplib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <condition_variable>
#include <ctime>
#include <stdexcept>

namespace sim {

using nlohmann::json;

// Stands in where no camera picture is to be had: in raiseAlarm() without a picture function, in
// the role when a thumbnail is empty, and in the alarm-picture server when its JPEG cannot be
// read.
const char *const AlarmServer::kSamplePictureBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGO4YGAARwzEcQD4QxMBrujpGwAAAABJRU5ErkJggg==";

namespace {

const std::string kPrefix = "/GetAlarmMsg/";
// Where `wqsim alarm` asks for an alarm now.
const std::string kRaisePath = "/wqsim/alarm";

// These operations carry "param" as Base64 of the JSON text; the other known ones carry the JSON
// itself. answer() decodes accordingly.
bool isBase64Operation(const std::string &op)
{
    return op == "AlarmGetMessageList" || op == "AlarmGetMessageListWithCondition" || op == "AlarmGetPictureByID"
           || op == "AlarmGetPictureByPath";
}

// The names are matched letter by letter as they stand in the path. The preview list's operation
// is not among them because answer() deals with it before asking here.
bool isKnownOperation(const std::string &op)
{
    return isBase64Operation(op) || op == "XGPhoneClientRegistered" || op == "ClientWithDeivceArrayRegistered" ||
           op == "AlarmSelectServletMsg" || op == "AlarmSelectServletPicture";
}

// Gives the fallback for a missing member, a value of another type and an obj that is no object,
// so callers need not check first. A number written as 5.0 is no integer here and gives the
// fallback as well.
int64_t number(const json &obj, const char *key, int64_t fallback = 0)
{
    if (!obj.is_object() || !obj.contains(key) || !obj.at(key).is_number_integer())
        return fallback;
    return obj.at(key).get<int64_t>();
}

// A missing member and an empty text look the same to the caller, and both count as "not given"
// where a client_id is asked for.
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

// "2026-12-16 17:20:05", in UTC.
std::string alarmTimeText(std::chrono::system_clock::time_point t)
{
    // Whole seconds only; the milliseconds live on in lastFreshTime. gmtime_r fills the local
    // struct, where gmtime would share one buffer between threads.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// Splits "http://127.0.0.1:4000/push" into its host and port and path; false
// for anything but plain HTTP to a dotted loopback address.
bool loopbackEndpoint(const std::string &url, std::string *host, int *port, std::string *path)
{
    const std::string scheme = "http://";
    if (url.compare(0, scheme.size(), scheme) != 0)
        return false;
    const size_t slash = url.find('/', scheme.size());
    const std::string authority = url.substr(scheme.size(), slash == std::string::npos ? std::string::npos
                                                                                       : slash - scheme.size());
    *path = slash == std::string::npos ? "/" : url.substr(slash);
    const size_t colon = authority.rfind(':');
    if (colon == std::string::npos || colon + 1 == authority.size()
        || authority.find_first_not_of("0123456789", colon + 1) != std::string::npos || colon + 6 < authority.size())
        return false;
    *host = authority.substr(0, colon);
    *port = std::stoi(authority.substr(colon + 1));
    // inet_pton takes dotted addresses only, so "localhost" is refused. The top byte must be 127,
    // which admits the whole 127.x.x.x range. The outputs count only when the result is true.
    in_addr a{};
    return *port >= 1 && *port <= 65535 && inet_pton(AF_INET, host->c_str(), &a) == 1
        && (ntohl(a.s_addr) >> 24) == 127;
}

// One POST of a push to a registered endpoint URL, carrying the client id
// the phone registered as its bearer; the endpoint's status, 0 when it did
// not answer.
int postPush(const std::string &endpoint, const std::string &clientId, const std::string &body)
{
    std::string host, path;
    int port = 0;
    // An endpoint that is not loopback gives 0 without a connection being tried, the same value as
    // an endpoint that does not answer.
    if (!loopbackEndpoint(endpoint, &host, &port, &path))
        return 0;
    // The call blocks until there is a reply or a timeout, 2 seconds to connect and 5 to read, so
    // it is made without holding mutex_.
    httplib::Client client(host, port);
    client.set_connection_timeout(2);
    client.set_read_timeout(5);
    httplib::Headers headers;
    if (!clientId.empty())
        headers.emplace("Authorization", "Bearer " + clientId);
    const httplib::Result reply = client.Post(path, headers, body, "application/json");
    return reply ? reply->status : 0;
}

} // namespace

// What the pushing thread and the server share, so that the thread can end
// after the server (it holds the server only weakly).
struct AlarmServer::PushClock {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false; // guarded by mutex
};

AlarmServer::~AlarmServer()
{
    // Without pushEvery() there is neither a clock nor a thread to end.
    if (!clock_)
        return;
    {
        // Set under the clock's mutex, so the thread cannot test the flag, miss the change and
        // then go to sleep on it.
        std::lock_guard<std::mutex> lock(clock_->mutex);
        clock_->stop = true;
    }
    // Waking the thread first keeps the join below from lasting a whole interval. If the
    // destructor runs on the pushing thread itself, joining would mean waiting for itself;
    // detached, that thread goes on with its own reference to the clock, sees stop at its next
    // wait and returns.
    clock_->wake.notify_all();
    // The pushing thread itself may hold the last reference for a moment.
    if (pusher_.get_id() == std::this_thread::get_id())
        pusher_.detach();
    else if (pusher_.joinable())
        pusher_.join();
}

void AlarmServer::addAccount(const AlarmAccount &account)
{
    std::lock_guard<std::mutex> lock(mutex_);
    accounts_.push_back(account);
}

int32_t AlarmServer::addMessage(AlarmRecord record)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // An id of 0 asks for the next free one, and an id that is given is kept. Either way nextId_
    // moves past it: after a record with id 50, the next automatic id is at least 51. An alarmId
    // of 0 takes the value of id.
    if (record.id == 0)
        record.id = nextId_;
    nextId_ = std::max(nextId_, record.id + 1);
    if (record.alarmId == 0)
        record.alarmId = record.id;
    messages_.push_back(record);
    return record.id;
}

void AlarmServer::setSmallPictures(std::function<std::string(int32_t)> pictureOf)
{
    std::lock_guard<std::mutex> lock(mutex_);
    smallPictureOf_ = std::move(pictureOf);
}

// A listener switched on here gets result 0 for the operations answerOperation() would handle. Its
// requests are still recorded; raising alarms and the preview list are not affected.
void AlarmServer::setResultZero(size_t listener, bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (on)
        resultZero_.insert(listener);
    else
        resultZero_.erase(listener);
}

// A null pointer takes the list away again, and its operation then answers 404.
void AlarmServer::setPreviewList(std::shared_ptr<PreviewServer> list)
{
    std::lock_guard<std::mutex> lock(mutex_);
    previewList_ = std::move(list);
}

// This getter and the ones below return copies, so a caller can look through them while requests
// go on arriving.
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

// The caller holds mutex_. The result has pairs of endpoint and client id, at most one for a
// client.
std::vector<std::pair<std::string, std::string>> AlarmServer::pushEndpointsFor(int32_t devId) const
{
    // The latest registrations of each phone count.
    std::map<std::string, json> phones, devices;
    // Registrations are kept in order of arrival, so a later one overwrites the earlier one of the
    // same client. A phone that registers anew with an empty endpoint therefore gets no more
    // pushes.
    for (const json &p : phones_)
        phones[textOf(p, "client_id")] = p;
    for (const json &d : deviceLists_)
        devices[textOf(d, "client_id")] = d;
    std::vector<std::pair<std::string, std::string>> endpoints;
    for (const auto &[client, phone] : phones) {
        const std::string endpoint = textOf(phone, "push_endpoint");
        const auto list = devices.find(client);
        // A phone needs both registrations, an endpoint, and recv_msg_pri equal to 1, which is
        // also assumed when the member is missing.
        if (endpoint.empty() || number(phone, "recv_msg_pri", 1) != 1 || list == devices.end())
            continue;
        // at() cannot fail here because answerOperation() stores a device registration only when
        // it has a dev_list array. The entry must also carry the right user and password, so a
        // password changed on the camera stops the pushes until the phone registers again.
        for (const json &d : list->second.at("dev_list"))
            if (number(d, "dev_id") == devId && number(d, "recv_msg_pri", 1) == 1 && accountMatches(d)) {
                endpoints.emplace_back(endpoint, client);
                // One push for a client is enough, even if its list names the device twice.
                break;
            }
    }
    return endpoints;
}

// Records the alarm, then posts it to the phones registered for the device, one after another, and
// returns once the last has answered or timed out. mutex_ must not be held by the caller: it is
// taken here in short stretches, and again inside addMessage() and deliveryText().
std::vector<AlarmPush> AlarmServer::raiseAlarm(int32_t devId)
{
    const auto now = std::chrono::system_clock::now();
    AlarmRecord r;
    r.devId = devId;
    r.lastFreshTime = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    r.alarmTime = alarmTimeText(now);
    r.alarmMsg = "Motion detected";
    std::optional<AlarmPicture> picture;
    std::function<std::string(int32_t)> smallPictureOf;
    {
        // The picture function is copied out so that it can run without the lock; making a picture
        // may take time, and requests should not wait for it.
        std::lock_guard<std::mutex> lock(mutex_);
        picture = raisedPicture_;
        smallPictureOf = smallPictureOf_;
    }
    r.alarmImage = smallPictureOf ? smallPictureOf(devId) : std::string(kSamplePictureBase64);
    r.hasPosition = picture && picture->pSet;
    // addMessage() takes a copy and sets the id there, so the id has to be brought back for the
    // picture's key below.
    r.id = addMessage(r);
    std::vector<std::pair<std::string, std::string>> endpoints;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (picture)
            pictures_[{devId, r.id}] = *picture;
        // The endpoints are gathered under the lock and the posts made after it, so a phone that
        // fetches its messages on receiving the push is not blocked by this call.
        endpoints = pushEndpointsFor(devId);
    }
    // "att" is the time in milliseconds written as text, not as a number.
    const json body = {{"did", devId}, {"aty", r.alarmType}, {"att", std::to_string(r.lastFreshTime)},
                       {"ac", r.alarmMsg}};
    const std::string delivery = deliveryText(1, body);
    std::vector<AlarmPush> made;
    for (const auto &[endpoint, clientId] : endpoints)
        made.push_back({endpoint, devId, postPush(endpoint, clientId, delivery)});
    std::lock_guard<std::mutex> lock(mutex_);
    pushes_.insert(pushes_.end(), made.begin(), made.end());
    return made;
}

std::vector<AlarmPush> AlarmServer::raiseNextAlarm()
{
    int32_t devId = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An empty rotation raises nothing, which also keeps the remainder below from dividing by
        // zero.
        if (rotation_.empty())
            return {};
        // With three devices the counter 0, 1, 2, 3, 4 picks places 0, 1, 2, 0, 1. The lock ends
        // with this block because raiseAlarm() takes it again.
        devId = rotation_[nextInRotation_++ % rotation_.size()];
    }
    return raiseAlarm(devId);
}

void AlarmServer::setRotation(std::vector<int32_t> devIds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    rotation_ = std::move(devIds);
    nextInRotation_ = 0;
}

// The server must already be owned by a shared_ptr; otherwise the weak pointer is empty and the
// thread ends at its first tick. The first alarm comes after one interval, not at once, and the
// time spent posting adds to the gap between alarms.
void AlarmServer::pushEvery(std::chrono::milliseconds interval)
{
    if (clock_)
        return; // one pace for the server's life
    clock_ = std::make_shared<PushClock>();
    std::weak_ptr<AlarmServer> weak = weak_from_this();
    pusher_ = std::thread([clock = clock_, weak, interval] {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(clock->mutex);
                // True means stop was set; false means the interval passed and an alarm is due.
                // The predicate also sends the thread back to waiting after a spurious wake-up.
                if (clock->wake.wait_for(lock, interval, [&] { return clock->stop; }))
                    return;
            }
            // The strong reference lasts for one alarm only, so this thread does not keep a server
            // alive that nobody else uses.
            if (const std::shared_ptr<AlarmServer> self = weak.lock())
                self->raiseNextAlarm();
            else
                return;
        }
    });
}

std::vector<AlarmPush> AlarmServer::pushes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pushes_;
}

HttpServer::Handler AlarmServer::handler()
{
    // shared_from_this() throws unless a shared_ptr owns the server. The handler's reference then
    // keeps the server alive as long as the handler exists.
    std::shared_ptr<AlarmServer> self = shared_from_this();
    return [self](const HttpRequest &request) { return self->answer(request); };
}

std::string AlarmServer::pushPayload(int type, const json &body)
{
    // The envelope is a JSON object of type and body, turned into Base64 so that it travels as one
    // text.
    return toBase64(json{{"T", type}, {"B", body}}.dump());
}

void AlarmServer::setPushNesting(size_t levels, PushNesting where)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pushNesting_ = levels;
    pushNestingWhere_ = where;
}

// Takes mutex_ itself, so callers let go of it first.
std::string AlarmServer::deliveryText(int type, const json &body) const
{
    size_t levels = 0;
    PushNesting where = PushNesting::Delivery;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        levels = pushNesting_;
        where = pushNestingWhere_;
    }
    // The levels go either to the outer delivery, around a payload that is already encoded, or to
    // the inner object before encoding. In the second case a phone meets them only after undoing
    // the Base64.
    if (where == PushNesting::Delivery)
        return deepenJson(json{{"cont", pushPayload(type, body)}}.dump(), levels);
    const std::string payload = deepenJson(json{{"T", type}, {"B", body}}.dump(), levels);
    return json{{"cont", toBase64(payload)}}.dump();
}

// Posts to the given port in the name of the phone that registered last, whatever push_endpoint it
// gave. Returns 0 if no phone has registered. The host must be a dotted loopback address, as
// postPush() asks.
int AlarmServer::pushAlarm(const std::string &host, uint16_t port, int type, const json &body) const
{
    std::string clientId;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (phones_.empty())
            return 0;
        clientId = textOf(phones_.back(), "client_id");
    }
    return postPush("http://" + host + ":" + std::to_string(port) + "/push", clientId, deliveryText(type, body));
}

// Sends userInfo exactly as given, without the envelope and the nesting of deliveryText(), and
// with a client id of the caller's choice. This allows deliveries that a well-behaved server would
// not make.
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
    if (request.path == kRaisePath) {
        if (request.method != "POST")
            return {405, "text/plain", "POST only"};
        const size_t q = request.target.find('?');
        const auto query = decodeQuery(q == std::string::npos ? std::string() : request.target.substr(q + 1));
        const auto dev = query.find("dev");
        int32_t devId = 0;
        if (dev != query.end()) {
            // Nine digits are at most 999999999, which fits an int32_t, so stoi below cannot
            // overflow. A sign or a blank is refused as well.
            if (dev->second.empty() || dev->second.size() > 9
                || dev->second.find_first_not_of("0123456789") != std::string::npos)
                return {400, "text/plain", "dev must be a device ID"};
            devId = std::stoi(dev->second);
        }
        // A "dev" that is missing or 0 means the next device of the rotation. The pushes are
        // finished when this returns, so the reply can give the status of each.
        const std::vector<AlarmPush> made = devId ? raiseAlarm(devId) : raiseNextAlarm();
        json delivered = json::array();
        for (const AlarmPush &p : made)
            delivered.push_back({{"dev_id", p.devId}, {"endpoint", p.endpoint}, {"status", p.status}});
        return HttpReply::json(json{{"result", 1}, {"pushes", delivered}}.dump());
    }
    if (request.path.compare(0, kPrefix.size(), kPrefix) != 0)
        return {404, "text/plain", "not found"};
    const std::string operation = request.path.substr(kPrefix.size());
    if (operation == PreviewServer::kOperation) {
        std::shared_ptr<PreviewServer> list;
        {
            // The pointer is copied out and the list answers without this server's lock; the copy
            // keeps it alive if setPreviewList() replaces it meanwhile.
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
    // Discarded is the mark for a parameter that is missing, is not valid Base64 where that is
    // required, or is not readable JSON.
    seen.param = json::value_t::discarded;
    const size_t q = request.target.find('?');
    const auto query = decodeQuery(q == std::string::npos ? std::string() : request.target.substr(q + 1));
    if (const auto it = query.find("param"); it != query.end()) {
        std::optional<std::string> text = it->second;
        if (isBase64Operation(operation))
            text = fromBase64(*text);
        if (text)
            seen.param = parseJsonInput(*text);
    }

    // One lock covers the record and the answer, because answerOperation() and the functions it
    // calls read and change the lists without locking.
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(seen);
    // The request has been recorded by now, so a test sees it even when the answer is result 0.
    if (resultZero_.count(request.listener) || seen.param.is_discarded())
        return HttpReply::json(resultOnly(0).dump());
    return HttpReply::json(answerOperation(operation, seen.param).dump());
}

// The caller holds mutex_. Members missing from obj read as 0 or empty text, and all three must
// equal those of one account.
bool AlarmServer::accountMatches(const json &obj) const
{
    const int64_t devId = number(obj, "dev_id");
    const std::string user = textOf(obj, "username");
    const std::string password = textOf(obj, "password");
    for (const AlarmAccount &a : accounts_) {
        // A camera's snapshot is taken anew at each call, so its present user and password decide
        // and not those from set-up.
        const CameraData now = a.camera ? a.camera->snapshot() : CameraData{};
        if (a.devId == devId && (a.camera ? now.user : a.username) == user
            && (a.camera ? now.password : a.password) == password)
            return true;
    }
    return false;
}

json AlarmServer::messagesJson(int32_t devId, int64_t after, int64_t from, int64_t to, int64_t maxCount) const
{
    std::vector<const AlarmRecord *> picked;
    // "after" and "to" are exclusive, "from" is inclusive. With messages at 1000, 2000 and 3000,
    // after = 1000 gives the last two, while from = 1000 and to = 3000 give the first two. The
    // pointers hold as long as the caller's lock keeps messages_ unchanged.
    for (const AlarmRecord &m : messages_)
        if (m.devId == devId && m.lastFreshTime > after && m.lastFreshTime >= from && m.lastFreshTime < to)
            picked.push_back(&m);
    // Newest first, so the cut below drops the oldest. Messages of the same time keep the order in
    // which they were added.
    std::stable_sort(picked.begin(), picked.end(),
                     [](const AlarmRecord *a, const AlarmRecord *b) { return a->lastFreshTime > b->lastFreshTime; });
    // A negative maxCount counts as 0 and gives an empty list.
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
        // A record without a picture leaves the member out altogether instead of sending null or
        // an empty text.
        if (m->alarmImage)
            e["alarm_image"] = *m->alarmImage;
        value.push_back(std::move(e));
    }
    return value;
}

// Called with mutex_ held. The param has been parsed but may be of any JSON type, so each branch
// checks the shape it needs and answers result 0 when it does not fit.
json AlarmServer::answerOperation(const std::string &op, const json &param)
{
    // The open ends of the time range: kAll as a lower bound and kNone as the upper one shut out
    // no real time.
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
            // An entry with a wrong account is left out of the answer; the result stays 1 and the
            // other entries are served.
            if (!accountMatches(d))
                continue;
            const int32_t devId = int32_t(number(d, "dev_id"));
            const int64_t since = number(d, "last_fresh_time");
            // Starting at the phone's own time means that a device with nothing new gives that
            // time back. For since = 1700000060000 and messages at that time and one and two
            // minutes later, the count is 2 and the newest 1700000180000.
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
    if (op == "AlarmGetPictureByID" || op == "AlarmGetPictureByPath")
        return answerPicture(op, param);
    const int32_t devId = int32_t(number(param, "dev_id"));
    // Ten messages when the phone names no number, and never more than 100.
    const int64_t maxCount = std::min<int64_t>(number(param, "max_count", 10), 100);
    json value;
    // The condition takes a time range; a to_time left out reads as 0, which picks nothing from
    // messages with positive times. The plain list takes what is newer than last_fresh_time, where
    // 0 brings every such message up to the limit.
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
        // Stricter than number(): a missing option gives the fallback, but one of the wrong type
        // throws, so a mistake in the fleet's options shows at set-up.
        auto integer = [&options](const char *key, int64_t fallback) {
            if (!options.contains(key))
                return fallback;
            if (!options.at(key).is_number_integer())
                throw std::invalid_argument(std::string("\"") + key + "\" must be an integer");
            return options.at(key).get<int64_t>();
        };
        const int64_t perDevice = integer("messagesPerDevice", 3);
        const int64_t pushEverySeconds = integer("pushEverySeconds", 0);
        // 0 leaves the timed alarms off, and 86400 is one day.
        if (pushEverySeconds < 0 || pushEverySeconds > 86400)
            throw std::invalid_argument("\"pushEverySeconds\" must be 0 to 86400");
        auto server = std::make_shared<AlarmServer>();
        const DemoPictures pictures = demoPictures(ctx);
        server->setRaisedPicture(pictures.byId);
        // What the camera sees as the alarm comes, small.
        const auto smallPictureOf = [cameras = ctx.fleet.cameras()](int32_t devId) {
            // The lambda owns its copy of the camera list, since the server calls it for later
            // alarms when ctx may be gone. An unknown device or an empty thumbnail falls through
            // to the sample picture.
            for (const auto &camera : cameras)
                if (camera->deviceId() == devId)
                    if (const Bytes jpeg = cameraThumbnail(*camera); !jpeg.empty())
                        return toBase64(std::string(jpeg.begin(), jpeg.end()));
            return std::string(kSamplePictureBase64);
        };
        server->setSmallPictures(smallPictureOf);
        std::vector<int32_t> rotation;
        for (const auto &camera : ctx.fleet.cameras()) {
            const CameraData data = camera->snapshot();
            // Made once for each camera and shared by its seeded messages; alarms raised later get
            // a new one.
            const std::string smallPicture = smallPictureOf(data.deviceId);
            server->addAccount({data.deviceId, {}, {}, camera});
            // A camera that is not listed still has an account and seeded messages, but the
            // rotation passes it by.
            if (data.listed)
                rotation.push_back(data.deviceId);
            for (int64_t i = 1; i <= perDevice; ++i) {
                AlarmRecord r;
                r.devId = data.deviceId;
                // One minute apart, with the text below saying the same moment in UTC: i = 1 gives
                // 1700000060000, which is 22:14:20.
                r.lastFreshTime = 1700000000000 + i * 60000;
                r.alarmTime = "2023-11-14 22:" + std::to_string(13 + i) + ":20";
                r.alarmMsg = "Motion detected";
                r.alarmImage = smallPicture;
                r.ip = ctx.spec.address;
                seedPicture(*server, pictures, i, r);
            }
        }
        server->setRotation(std::move(rotation));
        // Started last, so the rotation is in place before the first tick.
        if (pushEverySeconds > 0)
            server->pushEvery(std::chrono::seconds(pushEverySeconds));
        // The local pointer ends here and the handler's reference takes over; when the handler
        // goes, the server's destructor stops the pushing thread.
        return server->handler();
    });
}

} // namespace sim
