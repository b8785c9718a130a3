// The simulated alarm server: the HTTP API under "/GetAlarmMsg/" that phones
// use to register for alarm pushes, register their devices, poll unread
// counts and fetch alarm messages and pictures. One server state answers on
// every listener of its HttpServer (the product runs three hosts on one
// port: the two alarm-record servers and the main server).
//
// What it reads: the query component "param", percent-decoded as a servlet
// container does ("+" is a space); for the message lists then Base64 (padding
// added back before decoding); then JSON. It checks each device's user name
// and password against the accounts it knows, keeps the messages of each
// device with their times, and answers:
//   XGPhoneClientRegistered          result 1 when client_id is present; the
//                                    registration is kept
//   ClientWithDeivceArrayRegistered  result 1 when client_id and dev_list are
//                                    present; the list is kept
//   AlarmSelectServletMsg            per known device: the number of messages
//                                    after its last_fresh_time and the newest
//                                    time (its own when none is newer)
//   AlarmSelectServletPicture,
//   AlarmGetMessageList              the max_count newest messages after
//                                    last_fresh_time, newest first
//   AlarmGetMessageListWithCondition the max_count newest messages with
//                                    from_time <= time < to_time
//   PreviewSelectServletDeviceInfo   the demo device list of the PreviewServer
//                                    given to it (404 without one)
//   AlarmGetPictureByID              the full picture of one message (setPicture):
//                                    result 1 with "alarm_image" and, when
//                                    has_position is true, "p_count" and
//                                    "p_set"; or, for a picture kept on another
//                                    server, result 0 with "server" and the
//                                    Base64 of its path as "param"
//   AlarmGetPictureByPath            the picture kept under "path"
//                                    (addPathPicture), for the same account
// A wrong account or an unreadable parameter gives result 0. Besides the
// generic faults of HttpServer, a listener can be told to answer result 0.
//
// Pushes, as the push service behind the real server would deliver them: a
// phone registration names the loopback endpoint of the client's push
// stand-in ("push_endpoint"); a new alarm of a device (raiseAlarm) is kept
// with the sample picture and POSTed there as {"cont": pushPayload(1, ...)}
// for every phone whose latest device registration lists the device with
// its account and alarm messages wanted ("recv_msg_pri" 1 on both). Only
// loopback endpoints are pushed to. New alarms come on demand (raiseAlarm,
// or an HTTP POST "/wqsim/alarm" with an optional "dev" query on any
// listener, which `wqsim alarm` sends) and, when asked, at a steady pace.
//
// Shared by the HttpServer's handler (worker threads) and the test or fleet
// that set it up; every member is safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/Fleet.h"
#include "sim/HttpServer.h"

namespace sim {

class PreviewServer;

struct AlarmAccount {
    int32_t devId = 0;
    std::string username;
    std::string password;
    // When set, the camera's user and password as they are when a request
    // comes count instead (a password the camera took since included).
    std::shared_ptr<const CameraModel> camera {};
};

// One message as the server keeps and sends it.
struct AlarmRecord {
    int32_t id = 0; // 0: the server numbers it
    int32_t alarmId = 0;
    int32_t devId = 0;
    int32_t alarmType = 200; // 100 smoke, 200 motion, 300 PIR
    int32_t versionNum = 1; // 20: full picture on a TCP picture server
    int64_t lastFreshTime = 0; // the alarm's time as the server counts it
    std::string alarmTime; // display text
    std::string alarmMsg;
    std::optional<nlohmann::json> alarmImage; // sent as it stands; nullopt leaves the key out
    bool hasPosition = false;
    std::string ip;
};

// The full picture of a message as AlarmGetPictureByID answers it, or of a
// path as AlarmGetPictureByPath does. Each optional is left out of the reply
// when absent, so that tests can send the faulty forms too.
struct AlarmPicture {
    std::optional<nlohmann::json> image; // "alarm_image", sent as it stands
    // "p_set" (objects with tx, ty, bx, by), sent when has_position is true;
    // "p_count" is its length unless pCount says otherwise.
    std::optional<nlohmann::json> pSet;
    std::optional<int64_t> pCount;
    // A picture on another server: ByID answers result 0 with "server" and
    // the Base64 of path as "param".
    std::optional<std::string> server;
    std::optional<std::string> path;
    // param sent as it stands instead of the Base64 of path.
    std::optional<std::string> rawParam;
};

// One request as the server understood it.
struct AlarmServerRequest {
    std::string operation;
    size_t listener = 0;
    std::string target; // raw, as it arrived
    nlohmann::json param; // discarded when it could not be read
};

// One push as the server sent it.
struct AlarmPush {
    std::string endpoint;
    int32_t devId = 0;
    int status = 0; // the endpoint's HTTP status; 0: no answer
};

class AlarmServer : public std::enable_shared_from_this<AlarmServer> {
public:
    AlarmServer() = default;
    ~AlarmServer();
    AlarmServer(const AlarmServer &) = delete;
    AlarmServer &operator=(const AlarmServer &) = delete;

    // A small PNG picture as Base64, for messages that carry one.
    static const char *const kSamplePictureBase64;

    void addAccount(const AlarmAccount &account);
    // Keeps a message; returns its id.
    int32_t addMessage(AlarmRecord record);
    void setResultZero(size_t listener, bool on);
    // The picture that AlarmGetPictureByID answers for a device's message
    // (alarmId: the message's id as the list sends it).
    void setPicture(int32_t devId, int32_t alarmId, AlarmPicture picture);
    // The picture that AlarmGetPictureByPath answers for a path.
    void addPathPicture(const std::string &path, AlarmPicture picture);
    // The full picture given to every alarm raised from now on (raiseAlarm),
    // none by default.
    void setRaisedPicture(std::optional<AlarmPicture> picture);
    // The small picture (Base64 of a picture file) of each alarm raised from
    // now on, by device; the sample PNG without one.
    void setSmallPictures(std::function<std::string(int32_t devId)> pictureOf);
    // The demo list this server also answers (the phones' fallback).
    void setPreviewList(std::shared_ptr<PreviewServer> list);

    std::vector<AlarmServerRequest> requests() const;
    std::vector<nlohmann::json> phoneRegistrations() const;
    std::vector<nlohmann::json> deviceRegistrations() const;

    // Keeps a new motion alarm of the device, dated now, with its small
    // picture (setSmallPictures), and pushes it (see above); returns the
    // pushes made for it.
    std::vector<AlarmPush> raiseAlarm(int32_t devId);
    // The next device of the rotation (setRotation) raises an alarm; none
    // without a rotation.
    std::vector<AlarmPush> raiseNextAlarm();
    // The devices whose alarms come in turn from raiseNextAlarm().
    void setRotation(std::vector<int32_t> devIds);
    // From now on raiseNextAlarm() every interval, on a thread of the
    // server's own that ends with it.
    void pushEvery(std::chrono::milliseconds interval);
    std::vector<AlarmPush> pushes() const;
    // A hostile push service: the deliveries of raiseAlarm and pushAlarm
    // from now on nested `levels` deep (deepenJson in HttpServer.h), the
    // delivery's JSON itself or the payload in its "cont"; 0: as they are.
    enum class PushNesting { Delivery, Payload };
    void setPushNesting(size_t levels, PushNesting where = PushNesting::Delivery);

    // The handler to give an HttpServer; it keeps this server alive.
    HttpServer::Handler handler();

    // The Base64 text of a push's "cont": {"T": type, "B": body}.
    static std::string pushPayload(int type, const nlohmann::json &body);

    // Pushes an alarm to the newest registered phone as its push service
    // does: POSTs {"cont": pushPayload(type, body)} as JSON to
    // "http://<host>:<port>/push", with the client id the phone registered
    // (its per-run token) as "Authorization: Bearer <client id>". The HTTP
    // status of the answer; 0 when no phone has registered or none answered.
    int pushAlarm(const std::string &host, uint16_t port, int type, const nlohmann::json &body) const;
    // One delivery of a user-info object with the client id given (empty:
    // no Authorization header); the HTTP status or 0.
    static int deliverPush(const std::string &host, uint16_t port, const std::string &clientId,
                           const nlohmann::json &userInfo);

    // Role "alarm" (transport http): a server whose accounts are the fleet's
    // cameras. Options: "messagesPerDevice" (default 3) seeds each camera
    // with that many motion alarms; every message's small picture is a JPEG
    // of what its camera sees (LiveScene.h; of a raised alarm, at the time);
    // "pushEverySeconds" (default 0, none) raises an alarm of the fleet's
    // listed cameras in turn at that pace. The seeded and raised messages
    // have full pictures (the sample JPEG of the media folder, with target
    // rectangles): the first seeded message of each camera on the picture
    // server "pictureServer" names (alarm version 20; none without the
    // option), the second from AlarmGetPictureByID, the third redirected to
    // AlarmGetPictureByPath on the server's last address.
    static void registerRole(RoleRegistry &roles);

private:
    HttpReply answer(const HttpRequest &request);
    nlohmann::json answerOperation(const std::string &operation, const nlohmann::json &param);
    // AlarmGetPictureByID and AlarmGetPictureByPath; callers hold mutex_.
    nlohmann::json answerPicture(const std::string &operation, const nlohmann::json &param) const;
    bool accountMatches(const nlohmann::json &obj) const; // callers hold mutex_
    nlohmann::json messagesJson(int32_t devId, int64_t after, int64_t from, int64_t to, int64_t maxCount) const;

    // Where the pushes for a new alarm go, each with the client id its phone
    // registered (the bearer of its deliveries); callers hold mutex_.
    std::vector<std::pair<std::string, std::string>> pushEndpointsFor(int32_t devId) const;
    // The text of a delivery of the push payload, nested as told
    // (setPushNesting).
    std::string deliveryText(int type, const nlohmann::json &body) const;

    // The demo's full pictures (AlarmServer_Pictures.cpp).
    struct DemoPictures {
        AlarmPicture byId; // the sample picture with rectangles
        std::string pictureServer; // the TCP picture server; empty: none
        std::string pathHost; // where the redirected pictures are
    };
    static DemoPictures demoPictures(const PeerContext &ctx);
    // Keeps the index-th seeded message of a camera with its full picture.
    static void seedPicture(AlarmServer &server, const DemoPictures &pictures, int64_t index, AlarmRecord record);

    struct PushClock;
    std::shared_ptr<PushClock> clock_;
    std::thread pusher_;

    mutable std::mutex mutex_;
    // guarded by mutex_
    std::vector<AlarmAccount> accounts_;
    std::vector<AlarmRecord> messages_;
    int32_t nextId_ = 1;
    std::set<size_t> resultZero_;
    std::vector<AlarmServerRequest> requests_;
    std::vector<nlohmann::json> phones_;
    std::vector<nlohmann::json> deviceLists_;
    std::shared_ptr<PreviewServer> previewList_;
    std::vector<int32_t> rotation_;
    size_t nextInRotation_ = 0;
    std::vector<AlarmPush> pushes_;
    size_t pushNesting_ = 0;
    PushNesting pushNestingWhere_ = PushNesting::Delivery;
    std::map<std::pair<int32_t, int32_t>, AlarmPicture> pictures_; // by device and alarm id
    std::map<std::string, AlarmPicture> pathPictures_;
    std::optional<AlarmPicture> raisedPicture_;
    std::function<std::string(int32_t)> smallPictureOf_;
    // end guarded by mutex_
};

} // namespace sim
