// The client of the alarm server's HTTP API: phone and device registration,
// unread counts, a device's latest picture, and the message lists with their
// failover over the three alarm-record servers.
//
// Every operation is one blocking HTTP GET through libcurl: call it from a
// worker thread, never from the main thread; hand what it yields to the main
// thread yourself. The parameter travels as the query component "param",
// either as pretty-printed JSON text or as unpadded Base64 of that text, and
// is percent-encoded as a query component, so that "&", "+", "=", "/" and "?"
// in a password or in Base64 text arrive as they were sent.
//
// Hosts and port come from SdkSettings (FunctionTools::getAlarmServer,
// getAlarmRecServer, getAlarmPort); time-outs and the push service keys from
// AlarmServerSettings. No URL, parameter, password or key is ever logged.
// Stateless apart from the settings; any worker thread.
#pragma once

#include "WQSDK/connect/WQDevice.h"
#include "app/alarms/AlarmMessage.h"

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Time-outs of the alarm server's operations and the keys of the push
// service that the phone registration sends. Defaults are the product's; the
// keys are placeholders of the right shape until a deployment sets its own,
// and are never logged. Thread-safe like SdkSettings: current() is a copy.
struct AlarmServerSettings {
    std::chrono::milliseconds countTimeout{3000}; // unread counts
    std::chrono::milliseconds listTimeout{10000}; // message lists, per server tried
    std::chrono::milliseconds longTimeout{30000}; // registrations, pictures
    std::string pushAccessKey = "WQPUSH4K7M2Q"; // 12 upper-case letters and digits
    std::string pushSecretKey = "3f9a1c7e5b2d4f608a1b3c5d7e9f0a2b"; // 32 lower-case hex digits
    int64_t pushAccessId = 2100123456; // the application's id at the push service

    static AlarmServerSettings current();
    static void set(const AlarmServerSettings &settings);
    static void reset();
};

// The outcome of one GET: a transport error (no connection, no complete reply
// within the time-out) or the status and body of an answer, whatever status.
struct AlarmHttpReply {
    bool transportError = true;
    long httpStatus = 0;
    std::string body;
};

// How an answer reads. Everything but Accepted is a failure of some kind;
// which one matters to the callers' retry rules.
enum class AlarmReplyKind {
    NoServer, // transport error
    EmptyBody,
    NotJson, // an HTML error page among others
    Refused, // "result" below 1 (or absent)
    Accepted, // "result" 1 or more
};

struct AlarmReply {
    AlarmReplyKind kind = AlarmReplyKind::NoServer;
    int64_t result = 0;
    nlohmann::json document; // the parsed body when it was JSON
};

// Reads a reply's body as the API's JSON envelope.
AlarmReply readAlarmReply(const AlarmHttpReply &reply);

// What the phone registration sends. Absent texts are left out of the
// parameter (before the push token arrived there is no client id and no keys).
struct PhoneRegistration {
    std::string sysLan; // interface language code ("lanName")
    std::optional<std::string> clientId; // push token as lower-case hex
    std::string phoneNum = "unknow";
    std::optional<std::string> apiKey; // push access key; also sent as user_id
    std::optional<std::string> secretKey; // alarm-push key
    int64_t channelId = 0; // push access id; 0 before the token arrived
    bool recvMsg = true;
    bool vibrate = true;
    bool sound = true;
    // Where the push stand-in takes deliveries (platform::Push::endpoint()),
    // sent as "push_endpoint": the alarm server pushes there.
    std::optional<std::string> pushEndpoint;
};

// One element of an unread-count reply.
struct AlarmUnreadCount {
    int32_t devId = 0;
    std::string username;
    std::string password;
    int32_t msgCount = 0;
    int64_t lastFreshTime = 0;
};

// The outcome of a message list fetch.
enum class AlarmFetch {
    Messages,
    NoMessages, // refused, empty, not JSON, or an empty list
    NoServer, // none of the servers tried answered
};

struct AlarmMessageList {
    AlarmFetch outcome = AlarmFetch::NoServer;
    std::vector<std::shared_ptr<AlarmMessage>> messages; // in reply order
    int32_t serverIndex = -1; // the server that answered; -1 when none did
    // The reply's "result" when it was a JSON object that carried one: the
    // list screen tells a refusal (below 1) from a reply that said nothing.
    std::optional<int64_t> result;
};

// The records of a message reply; empty unless "result" is 1 or more and
// "value" lists at least one object.
std::vector<std::shared_ptr<AlarmMessage>> alarmMessagesFromReply(const AlarmReply &reply);
// The elements of an unread-count reply; nullopt unless "result" is 1 or more.
std::optional<std::vector<AlarmUnreadCount>> alarmUnreadCountsFromReply(const AlarmReply &reply);
// The picture bytes of the first element whose "alarm_image" decodes to a
// picture; nullopt when none does or "result" is below 1.
std::optional<QByteArray> alarmPictureFromReply(const AlarmReply &reply);

class AlarmServerClient {
public:
    AlarmServerClient() = delete;

    // --- operations (each blocks its worker) --------------------------------
    static AlarmReplyKind XGPhoneClientRegistered(const PhoneRegistration &registration);
    // Sends the devices whose ID is above 0, in list order.
    static AlarmReplyKind ClientWithDeivceArrayRegistered(const std::string &clientId,
                                                          const std::vector<std::shared_ptr<WQDevice>> &devices);
    // nullopt on any failure.
    static std::optional<std::vector<AlarmUnreadCount>>
    AlarmSelectServletMsg(const std::vector<std::shared_ptr<WQDevice>> &devices);
    static std::optional<QByteArray> AlarmSelectServletPicture(const WQDevice &device);
    // The newest messages after lastFreshTime, from the record server at
    // currentIndex, failing over on a transport error (fetchFromRecordServers).
    static AlarmMessageList AlarmGetMessageList(const WQDevice &device, int64_t lastFreshTime,
                                                std::atomic<int32_t> &currentIndex);
    // Older messages between fromTime and toTime; the same failover.
    static AlarmMessageList AlarmGetMessageListWithCondition(const WQDevice &device, int64_t fromTime,
                                                             int64_t toTime, std::atomic<int32_t> &currentIndex);

    // Applies unread counts to the listed devices: each element adds its count
    // to, and sets its time on, every device with the same ID, user name and
    // password (an absent text matches ""). Returns the number of updates.
    static int applyUnreadCounts(const std::vector<AlarmUnreadCount> &counts,
                                 const std::vector<std::shared_ptr<WQDevice>> &devices);

    // --- the shared road, also for the picture operations -------------------
    // Pretty-printed JSON text of a parameter.
    static std::string jsonParameter(const nlohmann::json &param);
    // Unpadded Base64 of the parameter's pretty-printed JSON text.
    static std::string base64Parameter(const nlohmann::json &param);
    // One GET of "http://host:port/GetAlarmMsg/<operation>?param=<escaped>".
    static AlarmHttpReply get(const std::string &host, const std::string &operation,
                              const std::string &param, std::chrono::milliseconds timeout);
    // Sends param to the record server at currentIndex; on a transport error
    // to the servers 0, 1 and 2 in turn, each with the full time-out. The
    // first that answers becomes the current index. *answeredIndex is the
    // server whose reply this is, -1 when none answered (the index is kept).
    static AlarmHttpReply fetchFromRecordServers(const std::string &operation, const std::string &param,
                                                 std::chrono::milliseconds timeout,
                                                 std::atomic<int32_t> &currentIndex, int32_t *answeredIndex);
};
