// The simulated alarm server's full pictures: AlarmGetPictureByID, its
// redirect to AlarmGetPictureByPath, and the demo's pictures (see
// AlarmServer.h).
#include "sim/AlarmPictureServer.h"
#include "sim/AlarmServer.h"
#include "sim/Base64Text.h"

#include <stdexcept>

namespace sim {

using nlohmann::json;

namespace {

// The alarm version whose full picture lies on a TCP picture server.
constexpr int32_t kTcpPictureVersion = 20;

// A missing key, a param that is no object or a value of another type counts as false, so neither
// at() nor get() can throw; the number 1 and the text "true" are false too.
bool truth(const json &param, const char *key)
{
    return param.is_object() && param.contains(key) && param.at(key).is_boolean() && param.at(key).get<bool>();
}

// Anything but a JSON integer reads as 0, including "5" and 5.0, so a malformed id becomes the key
// 0 rather than an exception.
int64_t integer(const json &param, const char *key)
{
    return param.is_object() && param.contains(key) && param.at(key).is_number_integer() ? param.at(key).get<int64_t>()
                                                                                         : 0;
}

json resultOnly(int result)
{
    return json{{"result", result}};
}

} // namespace

void AlarmServer::setPicture(int32_t devId, int32_t alarmId, AlarmPicture picture)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pictures_[{devId, alarmId}] = std::move(picture);
}

void AlarmServer::addPathPicture(const std::string &path, AlarmPicture picture)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pathPictures_[path] = std::move(picture);
}

void AlarmServer::setRaisedPicture(std::optional<AlarmPicture> picture)
{
    std::lock_guard<std::mutex> lock(mutex_);
    raisedPicture_ = std::move(picture);
}

// Looks the picture up first, by path or by device and alarm id, then builds the reply from it.
// The pointer refers into the maps, so the lock must be held until the reply is complete.
json AlarmServer::answerPicture(const std::string &op, const json &param) const
{
    const int32_t devId = int32_t(integer(param, "dev_id"));
    const AlarmPicture *picture = nullptr;
    if (op == "AlarmGetPictureByPath") {
        // contains() is false for a param that is no object, so at() is reached only when the key
        // exists.
        if (!param.contains("path") || !param.at("path").is_string())
            return resultOnly(0);
        const auto it = pathPictures_.find(param.at("path").get<std::string>());
        picture = it == pathPictures_.end() ? nullptr : &it->second;
    } else {
        const auto it = pictures_.find({devId, int32_t(integer(param, "alarm_id"))});
        picture = it == pictures_.end() ? nullptr : &it->second;
    }
    if (!picture)
        return resultOnly(0);
    json reply = json::object();
    // Rectangles only for a phone that asked for them with the alarm's time.
    if (truth(param, "has_position") && param.contains("alarm_time") && picture->pSet) {
        reply["p_set"] = *picture->pSet;
        // An explicit pCount wins even when it contradicts the list; otherwise two rectangles give
        // 2, and a p_set that is no array gives 0.
        reply["p_count"] = picture->pCount.value_or(int64_t(picture->pSet->is_array() ? picture->pSet->size() : 0));
    }
    // Only a lookup by id can redirect. A lookup by path answers with the image entry whatever
    // else the picture holds, so a redirected phone is not sent on again. Rectangles are already
    // in the reply here, so a redirect carries them too.
    const bool elsewhere = op == "AlarmGetPictureByID" && (picture->server || picture->path || picture->rawParam);
    if (elsewhere) {
        reply["result"] = 0;
        if (picture->server)
            reply["server"] = *picture->server;
        // rawParam takes precedence over path; with neither set, "param" is left out.
        if (picture->rawParam)
            reply["param"] = *picture->rawParam;
        else if (picture->path)
            reply["param"] = toBase64(*picture->path);
        return reply;
    }
    reply["result"] = 1;
    if (picture->image)
        reply["alarm_image"] = *picture->image;
    return reply;
}

AlarmServer::DemoPictures AlarmServer::demoPictures(const PeerContext &ctx)
{
    DemoPictures out;
    const json &options = ctx.spec.options;
    if (options.contains("pictureServer")) {
        if (!options.at("pictureServer").is_string())
            throw std::invalid_argument("\"pictureServer\" must be an address");
        out.pictureServer = options.at("pictureServer").get<std::string>();
    }
    // The last extra address, or the server's own when it has no extras, so a redirect then leads
    // back to the same address.
    out.pathHost = ctx.spec.moreAddresses.empty() ? ctx.spec.address : ctx.spec.moreAddresses.back();
    const Bytes bytes = AlarmPictureServer::demoPicture();
    AlarmPicture picture;
    picture.image = toBase64(std::string(bytes.begin(), bytes.end()));
    json rects = json::array();
    for (const PictureRect &r : AlarmPictureServer::demoRects())
        rects.push_back({{"tx", r.x1}, {"ty", r.y1}, {"bx", r.x2}, {"by", r.y2}});
    picture.pSet = rects;
    out.byId = picture;
    return out;
}

void AlarmServer::seedPicture(AlarmServer &server, const DemoPictures &pictures, int64_t index, AlarmRecord record)
{
    record.hasPosition = true;
    // Index 1 gets no setPicture entry: its picture is announced by version and ip alone. Without
    // a picture server it falls through and is answered by id, like 2, 4 and 5; 3 and 6 are
    // redirected.
    if (index == 1 && !pictures.pictureServer.empty()) {
        record.versionNum = kTcpPictureVersion;
        record.ip = pictures.pictureServer;
        server.addMessage(record);
        return;
    }
    // The message is added before its picture because the returned id is part of the picture's key
    // and of the path: device 7 and id 12 give "/pictures/7/12.jpg".
    record.id = server.addMessage(record);
    if (index % 3 == 0) {
        // Kept on the server's last address, found there by its path.
        const std::string path = "/pictures/" + std::to_string(record.devId) + "/" + std::to_string(record.id) + ".jpg";
        AlarmPicture redirect;
        redirect.pSet = pictures.byId.pSet;
        redirect.server = pictures.pathHost;
        redirect.path = path;
        server.setPicture(record.devId, record.id, redirect);
        // Must use the same path string as the redirect, since the phone sends it back as the
        // lookup key; the image is stored only here.
        server.addPathPicture(path, pictures.byId);
    } else {
        server.setPicture(record.devId, record.id, pictures.byId);
    }
}

} // namespace sim
