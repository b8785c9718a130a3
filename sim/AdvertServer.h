// The simulated advertising server: one GET operation, "/ad/?param=P", where
// P is the query component "param" (percent-decoded as a servlet container
// does, "+" read as a space), which must be padded standard Base64 of a JSON
// object with the members app_id, app_ver, ad_id, ms_id, type (numbers),
// app_name, size and language (texts). It answers with what it was set to:
//   Picture          {"result":0,"type":1,"data":{"image":ADDRESS,"ad_id",
//                    "duration","frequency"}}, ADDRESS naming this server's
//                    own picture "http://<Host header>/ad/img/<imageName>"
//   Text             {"result":0,"type":2,"data":{"ms_id","title","message",
//                    "priority"}} (the message as set: a line break is written
//                    as the two characters backslash and n)
//   NoAdvertisement  {"result":-1005}
//   NotJson          a text body that is no JSON
// An unreadable parameter gives {"result":-1}. Every path below "/ad/img/"
// gives the picture (a PNG the server draws itself), unless told not to
// (404 then).
//
// Role "advert" (http) for the fleet, with options "answer" ("picture",
// "text", "none", "garbage"), "adId", "duration", "frequency", "imageName",
// "msId", "title", "message", "priority".
//
// Every member is safe from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/Fleet.h"
#include "sim/HttpServer.h"

namespace sim {

struct AdvertSettings {
    enum class Answer { Picture, Text, NoAdvertisement, NotJson };
    Answer answer = Answer::Picture;
    uint32_t adId = 7;
    int duration = 3;
    int frequency = 2;
    std::string imageName = "launch-ad.png"; // as it goes into the address, escapes and all
    bool servePicture = true;
    uint32_t msId = 11;
    std::string title = "Notice";
    std::string message = "New cameras are on sale.\\nSee the shop.";
    int priority = 1;
};

// One request of "/ad/" as the server read it.
struct AdvertRequest {
    std::string target; // raw, as it arrived
    nlohmann::json param; // discarded when it could not be read
};

class AdvertServer : public std::enable_shared_from_this<AdvertServer> {
public:
    void set(const AdvertSettings &settings);
    AdvertSettings settings() const;
    // The requests of "/ad/" so far, and how many fetched the picture.
    std::vector<AdvertRequest> requests() const;
    size_t pictureRequests() const;

    HttpServer::Handler handler();
    // The PNG it serves.
    static const std::string &picture();
    // Decodes padded standard Base64; nothing for anything else.
    static std::optional<std::string> decodeBase64(const std::string &text);

    static void registerRole(RoleRegistry &roles);

private:
    HttpReply answer(const HttpRequest &request);

    mutable std::mutex mutex_;
    AdvertSettings settings_;
    std::vector<AdvertRequest> requests_;
    size_t pictureRequests_ = 0;
};

} // namespace sim
