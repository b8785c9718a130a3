// Fetching an alarm's full picture for the alarm message list, drawing its
// target rectangles and preparing it for the local store.
//
// Two roads: a message of alarm version 20 has its picture on a picture
// server reached over TCP (AlarmPictureGetter); every other message asks the
// alarm server with AlarmGetPictureByID, which either answers the picture or
// names the server and path that hold it, asked once with
// AlarmGetPictureByPath. The rectangles come from the TCP exchange, or from
// the first HTTP reply's "p_set" when the message says it has some.
//
// Every failure (no connection, a refusal, an empty or unreadable body, a
// picture that does not decode, a host outside the allowed picture hosts
// under the "refuse" policy) delivers an empty result, so that the screen's
// waiting indicator always ends; only a result that a newer request has
// superseded is dropped. The redirect's server must be a plain host name or
// address: anything that could steer the URL elsewhere is refused.
//
// fetch() blocks its worker; start() runs it on a global queue and hands the
// result to the main queue. The rendering and apply() run on the main thread.
#pragma once

#include "WQSDK/connect/AlarmPictureGetter.h"

#include <QByteArray>
#include <QImage>

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the list screen asks for: its own state and the selected message's.
struct AlarmPictureRequest {
    int32_t devID = 0; // the screen's device
    int32_t alarmID = 0; // the message's nSaveID
    int32_t generation = 0; // raised by the screen before each start
    std::optional<std::string> usr; // the device's account
    std::optional<std::string> pwd;
    bool hasPosition = false; // the message's rectangles flag
    int64_t alarmTime = 0; // the message's llAlarmTime
    std::optional<std::string> imageIP; // the message's picture server address
    int32_t version = 0; // the message's nAlarmLevel
};

// What the worker hands to the screen.
struct AlarmPictureResult {
    QByteArray picture; // the picture file's bytes; empty: none came
    int32_t devID = 0;
    int32_t alarmID = 0;
    int32_t generation = 0;
    bool hasPosition = false; // draw the rectangles
    std::vector<AlarmRect> rects;
};

// What the screen shows and stores.
struct AlarmPictureRendered {
    QImage image; // the picture with its rectangles, at the screen's scale
    QByteArray encoded; // PNG (JPEG when PNG encoding fails)
};

class AlarmPictureWorker {
public:
    AlarmPictureWorker() = delete;

    // The alarm version whose picture is on a TCP picture server.
    static constexpr int32_t kTcpVersion = 20;

    // Fetches the picture; serverIndex is the alarm-record server in use,
    // shared with the screen's other alarm-server operations and moved when
    // a retry finds another one. Always returns a result (empty on failure).
    static AlarmPictureResult fetch(const AlarmPictureRequest &request, std::atomic<int32_t> &serverIndex);

    // fetch() on a global queue, then deliver(result) on the main queue unless
    // isCurrent(generation) (asked on the worker, and again on the main
    // queue) says a newer request superseded it.
    static void start(AlarmPictureRequest request, std::shared_ptr<std::atomic<int32_t>> serverIndex,
                      std::function<bool(int32_t generation)> isCurrent,
                      std::function<void(const AlarmPictureResult &)> deliver);

    // Ends a running TCP exchange (the screen's picture panel closed); an
    // HTTP fetch runs to its end.
    static void cancel();

    // The handler's work: nullopt when the result belongs to another request
    // (generation, device or alarm differ) or has no picture that decodes.
    // Otherwise the picture, with its rectangles drawn when it has them, at
    // the screen's scale, and its encoded form; store (when given) receives
    // the encoded bytes with the device and alarm id.
    static std::optional<AlarmPictureRendered>
    apply(const AlarmPictureResult &result, int32_t generation, int32_t devID, int32_t alarmID, double scale,
          const std::function<void(int32_t devID, int32_t alarmID, const QByteArray &encoded)> &store);

    // A copy of the picture on a canvas of its size at the scale, with the
    // rectangles stroked in red, 2.5 wide, in the picture's own coordinates.
    static QImage createNewImage(const QImage &picture, const std::vector<AlarmRect> &rects, double scale);

    // The rectangles of a "p_set" array: origin at the smaller corner, size
    // the absolute difference of tx/bx and ty/by; anything but an array of
    // objects yields none for its bad elements.
    static std::vector<AlarmRect> getAlarmRectArray(const nlohmann::json &pSet);

    // The UTF-8 text whose Base64 form is given; nullopt when the bytes are
    // not UTF-8 or there are none.
    static std::optional<std::string> decodeBase64String(const std::string &text);

    // The parameters of AlarmGetPictureByID (and, with path, ByPath).
    static nlohmann::json pictureParameters(const AlarmPictureRequest &request,
                                            const std::optional<std::string> &path = std::nullopt);
};
