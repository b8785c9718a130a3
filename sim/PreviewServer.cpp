// The simulated preview server (see PreviewServer.h).
#include "sim/PreviewServer.h"

#include "sim/AlarmServer.h"
#include "sim/Base64Text.h"
#include "sim/LiveScene.h"

#include <stdexcept>

namespace sim {

using nlohmann::json;

const char *const PreviewServer::kOperation = "PreviewSelectServletDeviceInfo";
const char *const PreviewServer::kParameter = "get_priview_device";

json PreviewServer::deviceEntry(const CameraData &camera, const std::string &relayHost, int relayPort,
                                bool withImage)
{
    // Numbers travel as text, as the product's server sends them.
    json e = {{"dev_id", std::to_string(camera.deviceId)},
              {"name", camera.name + " (demo)"},
              {"name_en", camera.name},
              {"port", std::to_string(5656)},
              {"username", camera.user},
              {"password", camera.password},
              {"mrserver", relayHost},
              {"mrport", std::to_string(relayPort)}};
    // Without a picture the key is left out altogether, not sent empty; registerRole() tests for
    // the key to decide whether to put in a camera's own picture.
    if (withImage)
        e["image"] = AlarmServer::kSamplePictureBase64;
    return e;
}

void PreviewServer::setDevices(json devices)
{
    std::lock_guard<std::mutex> lock(mutex_);
    devices_ = std::move(devices);
}

void PreviewServer::setRawBody(std::optional<std::string> body)
{
    std::lock_guard<std::mutex> lock(mutex_);
    rawBody_ = std::move(body);
}

int PreviewServer::requestCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

HttpReply PreviewServer::answer(const HttpRequest &request)
{
    const size_t q = request.target.find('?');
    // A target without a question mark is parsed as an empty query, finds no "param" and so gets
    // result 0.
    const auto query = decodeQuery(q == std::string::npos ? std::string() : request.target.substr(q + 1));
    const auto param = query.find("param");
    // One lock covers the count, the raw body and the list, so a reply is built from one
    // consistent state even while a test changes them.
    std::lock_guard<std::mutex> lock(mutex_);
    ++requests_;
    // A raw body goes out before the parameter is looked at, so it also replaces the result 0
    // reply.
    if (rawBody_)
        return HttpReply::json(*rawBody_);
    if (param == query.end() || param->second != kParameter)
        return HttpReply::json(json{{"result", 0}}.dump());
    return HttpReply::json(json{{"result", 1}, {"devices", devices_}}.dump());
}

HttpServer::Handler PreviewServer::handler(const std::string &pathPrefix)
{
    // Works only on a server owned by a shared_ptr; on any other, shared_from_this() throws
    // std::bad_weak_ptr.
    std::shared_ptr<PreviewServer> self = shared_from_this();
    const std::string path = pathPrefix + kOperation;
    return [self, path](const HttpRequest &request) {
        // The whole path must be equal, so the prefix has to bring its own closing slash. Requests
        // turned away here do not reach answer() and are not counted.
        if (request.path != path)
            return HttpReply{404, "text/plain", "not found"};
        return self->answer(request);
    };
}

void PreviewServer::registerRole(RoleRegistry &roles)
{
    roles.addHttp("preview", [](const PeerContext &ctx) -> HttpServer::Handler {
        // The relay's address and port are copied into the entries as text while the role is being
        // built, so the relay must already be in the fleet by then.
        const PeerInfo *relay = ctx.fleet.find("relay");
        if (!relay)
            throw std::invalid_argument("the preview server needs a \"relay\" peer listed before it");
        auto server = std::make_shared<PreviewServer>();
        json devices = json::array();
        // Listed cameras are gathered first because the loop below must know which one is last.
        // With three of them, the first two get a picture and the third none; a single camera gets
        // none.
        std::vector<std::shared_ptr<CameraModel>> cameras;
        for (const auto &camera : ctx.fleet.cameras())
            if (camera->snapshot().listed)
                cameras.push_back(camera);
        for (size_t i = 0; i < cameras.size(); ++i) {
            // The entry starts with the sample picture, which stays when the camera's thumbnail
            // comes back empty.
            json e = deviceEntry(cameras[i]->snapshot(), relay->address, relay->port, i + 1 < cameras.size());
            // The list's picture of a camera: what it sees.
            if (const Bytes jpeg = cameraThumbnail(*cameras[i]); e.contains("image") && !jpeg.empty())
                e["image"] = toBase64(std::string(jpeg.begin(), jpeg.end()));
            devices.push_back(std::move(e));
        }
        server->setDevices(std::move(devices));
        // The local shared_ptr ends here; the handler's own copy is what keeps the server alive.
        return server->handler();
    });
}

} // namespace sim
