// The simulated preview server: the list of public demonstration devices
// that phones without a camera of their own show. One HTTP GET,
//   /GetPreviewServer/PreviewSelectServletDeviceInfo?param=get_priview_device
// answers {"result": 1, "devices": [...]}, each device an object with
// "dev_id", "name", "name_en", "port", "username", "password", "mrserver",
// "mrport" and, when it has one, "image" (Base64 of a picture). Any other
// parameter gives {"result": 0}; any other path 404.
//
// The alarm server answers the same request under "/GetAlarmMsg/" (the
// phones' fallback when the preview server is silent): AlarmServer hands it
// to a PreviewServer given to it.
//
// Tests set the list, or a raw body to send instead (an empty or broken
// reply). Shared by the HttpServer's handler (worker threads) and the test or
// fleet that set it up; every member is safe from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/Fleet.h"
#include "sim/HttpServer.h"

namespace sim {

class PreviewServer : public std::enable_shared_from_this<PreviewServer> {
public:
    static const char *const kOperation; // "PreviewSelectServletDeviceInfo"
    static const char *const kParameter; // "get_priview_device"

    // One demo entry as the server sends it: a camera reached through the
    // relay at relayHost:relayPort; the picture only when withImage.
    static nlohmann::json deviceEntry(const CameraData &camera, const std::string &relayHost, int relayPort,
                                      bool withImage);

    // The "devices" array sent (an empty array by default).
    void setDevices(nlohmann::json devices);
    // A body sent as it stands instead of the list; nullopt goes back to it.
    void setRawBody(std::optional<std::string> body);
    // Demo list requests answered so far (whatever their parameter).
    int requestCount() const;

    // The answer to a request whose path ends in kOperation (the caller
    // checked the prefix).
    HttpReply answer(const HttpRequest &request);
    // The handler to give an HttpServer, answering under pathPrefix
    // ("/GetPreviewServer/"); it keeps this server alive.
    HttpServer::Handler handler(const std::string &pathPrefix = "/GetPreviewServer/");

    // Role "preview" (transport http): the fleet's listed cameras as demo devices
    // behind the fleet's relay (the first "relay" peer, started before this
    // one), each with a small picture of what it sees (LiveScene.h) but the
    // last.
    static void registerRole(RoleRegistry &roles);

private:
    mutable std::mutex mutex_;
    // guarded by mutex_
    nlohmann::json devices_ = nlohmann::json::array();
    std::optional<std::string> rawBody_;
    int requests_ = 0;
    // end guarded by mutex_
};

} // namespace sim
