// The alarm picture's retrieval and drawing (see AlarmPictureWorker.h).
#include "app/alarms/AlarmPictureWorker.h"

#include "WQSDK/connect/FunctionTools.h"
#include "app/alarms/AlarmJson.h"
#include "app/alarms/AlarmServerClient.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <QBuffer>
#include <QPainter>
#include <QStringDecoder>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>

using nlohmann::json;

namespace {

const char *const kLog = "alarm-picture";

// A plain host: a name or dotted address of letters, digits, dots and
// hyphens. A redirect that carries "/", "@", ":" or "?" would point the URL
// somewhere else than at a host on the alarm port.
bool plainHost(const std::string &host)
{
    if (host.empty() || host.size() > 253)
        return false;
    for (const char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            return false;
    return true;
}

// Whether a host from outside data may be asked.
bool mayAsk(const std::string &host, const char *what)
{
    // The form is checked first, so pictureHostAllowed gets nothing but plain names. The log line
    // tells which source the host came from, not the host itself.
    if (!plainHost(host)) {
        platform::log::warning(kLog, std::string(what) + " is not a plain host name: refused");
        return false;
    }
    return AlarmPictureGetter::pictureHostAllowed(host, what);
}

// Stricter than alarmjson::integer: a number given as text reads as 0, as does an absent key.
double numberOf(const json &obj, const char *key)
{
    if (!obj.is_object())
        return 0;
    const auto it = obj.find(key);
    // Read at single precision, as the server's numbers are meant.
    return it != obj.end() && it->is_number() ? double(it->get<float>()) : 0;
}

// The picture of an accepted reply; empty when "alarm_image" is absent or
// decodes to nothing.
QByteArray pictureOf(const json &document)
{
    const std::optional<std::string> text = alarmjson::text(document, "alarm_image");
    if (!text)
        return {};
    // Characters outside the alphabet (line breaks) are skipped.
    return QByteArray::fromBase64(QByteArray::fromStdString(*text));
}

// Carries the request's ids and generation back, so that start and apply can tell whom the result
// belongs to. A failed fetch returns it as it is, and an empty picture is the only sign of
// failure.
AlarmPictureResult emptyResult(const AlarmPictureRequest &request)
{
    AlarmPictureResult r;
    r.devID = request.devID;
    r.alarmID = request.alarmID;
    r.generation = request.generation;
    return r;
}

AlarmPictureResult fetchByTcp(const AlarmPictureRequest &request)
{
    AlarmPictureResult out = emptyResult(request);
    const AlarmImageResult got = AlarmPictureGetter::getAlarmImage(request.devID, request.alarmID, request.alarmTime,
                                                                   request.imageIP, request.usr, request.pwd);
    if (got.nResult != AlarmPictureGetter::kComplete) {
        platform::log::debug(kLog, "picture server: " + std::to_string(got.nResult));
        return out;
    }
    // Copies the bytes, because got ends with this function.
    out.picture = QByteArray(reinterpret_cast<const char *>(got.imageData.data()), qsizetype(got.imageData.size()));
    // Here the number of rectangles received decides, whereas fetchByHttp goes by the request's
    // own flag.
    out.hasPosition = got.nPCount > 0;
    if (got.pArray)
        out.rects = *got.pArray;
    return out;
}

// AlarmGetPictureByID to the picture host, then the record servers 0, 1 and
// 2 on a transport error; the first that answers becomes the server in use.
AlarmHttpReply askById(const std::string &host, const std::string &param, std::atomic<int32_t> &serverIndex)
{
    // Only a transport error moves on to the next server; a server that answers with a refusal
    // ends the search. If the host and server 0 fail and server 1 answers, the index becomes 1 and
    // the next request without a host of its own starts there. When the first host answers, the
    // index stays as it was; when all fail, the last error is returned.
    const auto timeout = AlarmServerSettings::current().longTimeout;
    AlarmHttpReply reply = AlarmServerClient::get(host, "AlarmGetPictureByID", param, timeout);
    for (int32_t index = 0; reply.transportError && index < 3; ++index) {
        reply = AlarmServerClient::get(FunctionTools::getAlarmRecServer(index), "AlarmGetPictureByID", param, timeout);
        if (!reply.transportError)
            serverIndex.store(index);
    }
    return reply;
}

AlarmPictureResult fetchByHttp(const AlarmPictureRequest &request, std::atomic<int32_t> &serverIndex)
{
    AlarmPictureResult out = emptyResult(request);
    const bool fromMessage = request.imageIP && !request.imageIP->empty();
    const std::string host = fromMessage ? *request.imageIP : FunctionTools::getAlarmRecServer(serverIndex.load());
    // A host named by the message is outside data and has to pass mayAsk; one from the record
    // server table is used without that check.
    if (fromMessage && !mayAsk(host, "picture host"))
        return out;

    const AlarmReply first = readAlarmReply(
        askById(host, AlarmServerClient::base64Parameter(AlarmPictureWorker::pictureParameters(request)), serverIndex));
    // A refusal goes on as well, because it may name the server that has the picture.
    if (first.kind != AlarmReplyKind::Accepted && first.kind != AlarmReplyKind::Refused) {
        platform::log::debug(kLog, "AlarmGetPictureByID: no usable reply");
        return out;
    }
    // The rectangles are read from the first reply for both outcomes. After a redirect they are
    // joined with the second reply's picture, whose own "p_set" is not looked at.
    std::vector<AlarmRect> rects;
    if (request.hasPosition && first.document.is_object() && first.document.contains("p_set"))
        rects = AlarmPictureWorker::getAlarmRectArray(first.document.at("p_set"));

    if (first.kind == AlarmReplyKind::Accepted) {
        out.picture = pictureOf(first.document);
        // Position and rectangles are set only together with a picture, so a result without one
        // has nothing to draw.
        if (!out.picture.isEmpty()) {
            out.hasPosition = request.hasPosition;
            out.rects = std::move(rects);
        }
        return out;
    }

    // The picture is on another server, named with its path.
    const std::optional<std::string> server = alarmjson::text(first.document, "server");
    const std::optional<std::string> param = alarmjson::text(first.document, "param");
    // "param" holds the picture's path in Base64. A path that does not decode makes the redirect
    // unusable, just as a missing server does.
    const std::optional<std::string> path = param ? AlarmPictureWorker::decodeBase64String(*param) : std::nullopt;
    if (!server || !path || !mayAsk(*server, "picture redirect")) {
        platform::log::debug(kLog, "AlarmGetPictureByID: no picture and no usable redirect");
        return out;
    }
    // Exactly one redirect is followed: a second refusal ends the fetch, and there is no fallback
    // to the record servers here.
    const AlarmReply second = readAlarmReply(AlarmServerClient::get(
        *server, "AlarmGetPictureByPath",
        AlarmServerClient::base64Parameter(AlarmPictureWorker::pictureParameters(request, path)),
        AlarmServerSettings::current().longTimeout));
    if (second.kind != AlarmReplyKind::Accepted) {
        platform::log::debug(kLog, "AlarmGetPictureByPath: no picture");
        return out;
    }
    out.picture = pictureOf(second.document);
    if (!out.picture.isEmpty()) {
        out.hasPosition = request.hasPosition;
        out.rects = std::move(rects);
    }
    return out;
}

} // namespace

// Serves both operations; the path is added only for the request by path. An absent user name or
// password is sent as an empty text, so both keys are present in every request.
json AlarmPictureWorker::pictureParameters(const AlarmPictureRequest &request, const std::optional<std::string> &path)
{
    json param = json::object();
    param["dev_id"] = request.devID;
    param["alarm_id"] = request.alarmID;
    param["version"] = 2;
    if (request.hasPosition) {
        param["has_position"] = true;
        param["alarm_time"] = request.alarmTime;
    }
    param["username"] = request.usr.value_or(std::string());
    param["password"] = request.pwd.value_or(std::string());
    if (path)
        param["path"] = *path;
    return param;
}

// Blocks until the servers have answered or failed, so it must stay off the main thread; start
// runs it through globalAsync.
AlarmPictureResult AlarmPictureWorker::fetch(const AlarmPictureRequest &request, std::atomic<int32_t> &serverIndex)
{
    return request.version == kTcpVersion ? fetchByTcp(request) : fetchByHttp(request, serverIndex);
}

void AlarmPictureWorker::start(AlarmPictureRequest request, std::shared_ptr<std::atomic<int32_t>> serverIndex,
                               std::function<bool(int32_t)> isCurrent,
                               std::function<void(const AlarmPictureResult &)> deliver)
{
    platform::Dispatch::globalAsync([request = std::move(request), serverIndex = std::move(serverIndex),
                                     isCurrent = std::move(isCurrent), deliver = std::move(deliver)] {
        AlarmPictureResult result = fetch(request, *serverIndex);
        // Currency is checked twice: here to spare the main queue a stale result, and again in the
        // block below, since a newer request can arrive while that block waits. isCurrent
        // therefore has to stand calls from both threads. The shared serverIndex stays alive as
        // long as the work does.
        if (!isCurrent(result.generation))
            return; // a newer request is in charge of the panel
        platform::Dispatch::mainAsync([result = std::move(result), isCurrent, deliver] {
            if (isCurrent(result.generation))
                deliver(result);
        });
    });
}

// Reaches the getter that fetchByTcp uses. A result that arrives late all the same, by either way,
// is held back by isCurrent in start.
void AlarmPictureWorker::cancel()
{
    AlarmPictureGetter::cancel();
}

std::vector<AlarmRect> AlarmPictureWorker::getAlarmRectArray(const json &pSet)
{
    std::vector<AlarmRect> rects;
    if (!pSet.is_array())
        return rects;
    for (const json &e : pSet) {
        if (!e.is_object())
            continue;
        const double tx = numberOf(e, "tx"), ty = numberOf(e, "ty");
        const double bx = numberOf(e, "bx"), by = numberOf(e, "by");
        // The corners may come in any order: tx = 50 and bx = 10 give x = 10 and a width of 40,
        // never a negative one.
        rects.push_back({std::min(tx, bx), std::min(ty, by), std::abs(bx - tx), std::abs(by - ty)});
    }
    return rects;
}

std::optional<std::string> AlarmPictureWorker::decodeBase64String(const std::string &text)
{
    const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(text));
    if (bytes.isEmpty())
        return std::nullopt;
    // Stateless makes a character cut off at the end count as an error, where the decoder would
    // otherwise keep it for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Qt decodes only when the result is turned into a QString, so this variable has to exist
    // before hasError is asked. The text itself is not used; the checked bytes are returned.
    const QString decoded = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    (void)decoded;
    return bytes.toStdString();
}

QImage AlarmPictureWorker::createNewImage(const QImage &picture, const std::vector<AlarmRect> &rects, double scale)
{
    // The negated comparison catches NaN along with zero and negative scales; isfinite catches
    // infinity, which would give no valid size.
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1;
    // The canvas is measured in device pixels and rounded up so that no edge is lost: 101 x 50 at
    // scale 1.5 gives 152 x 75.
    QImage canvas(QSize(int(std::ceil(picture.width() * scale)), int(std::ceil(picture.height() * scale))),
                  QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    // Must be set before the painter starts. From then on one painter unit is one pixel of the
    // picture, so the rectangles need no scaling, and the 2.5 pen is 3.75 device pixels wide at
    // scale 1.5.
    canvas.setDevicePixelRatio(scale);
    QPainter painter(&canvas);
    painter.drawImage(QRectF(0, 0, picture.width(), picture.height()), picture);
    painter.setPen(QPen(QColor(255, 0, 0, 255), 2.5));
    painter.setBrush(Qt::NoBrush);
    for (const AlarmRect &r : rects)
        painter.drawRect(QRectF(r.x, r.y, r.width, r.height));
    painter.end();
    return canvas;
}

std::optional<AlarmPictureRendered>
AlarmPictureWorker::apply(const AlarmPictureResult &result, int32_t generation, int32_t devID, int32_t alarmID,
                          double scale,
                          const std::function<void(int32_t, int32_t, const QByteArray &)> &store)
{
    // The generation alone does not say which alarm the caller shows now, so device and alarm have
    // to match too; otherwise one alarm's picture could be stored under another's ids.
    if (result.generation != generation || result.devID != devID || result.alarmID != alarmID)
        return std::nullopt;
    if (result.picture.isEmpty())
        return std::nullopt;
    QImage image = QImage::fromData(result.picture);
    if (image.isNull()) {
        platform::log::debug(kLog, "the picture does not decode");
        return std::nullopt;
    }
    // Only a picture with a position is redrawn at the given scale; any other keeps its own size.
    if (result.hasPosition)
        image = createNewImage(image, result.rects, scale);
    AlarmPictureRendered out;
    {
        // The inner block closes the buffer before out.encoded is read or handed on.
        QBuffer buffer(&out.encoded);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) {
            // A failed PNG write may leave bytes behind and the position moved, so both are reset
            // before JPEG is tried.
            out.encoded.clear();
            buffer.seek(0);
            image.save(&buffer, "JPEG", 100);
        }
    }
    out.image = image;
    // If neither format could be written nothing is stored, but the image is still returned for
    // display.
    if (store && !out.encoded.isEmpty())
        store(devID, alarmID, out.encoded);
    return out;
}
