// The advertising server's exchange and the stored state of the launch
// advertisement, without any screen: the keys it keeps in the user defaults,
// the request (a GET of "/ad/?param=" with the Base64 of a compact JSON
// object), the reading of the reply, and the name under which the picture is
// kept in the caches folder.
//
// The parameter is percent-escaped as a query component: Base64 holds "+",
// "/" and "=", and a server that decodes its query as forms are decoded reads
// "+" as a space, which spoils the Base64.
//
// The picture's file name comes from the server (the last component of the
// picture's address), so it never names the file itself: the file is called
// after a hash of it, and only plain names inside the caches folder are ever
// deleted.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace AdKey {
inline constexpr const char *year = "year";
inline constexpr const char *month = "month";
inline constexpr const char *day = "day";
inline constexpr const char *appLaunchImage = "AppLaunchImage";
inline constexpr const char *duration = "duration";
inline constexpr const char *frequency = "frequency";
inline constexpr const char *adId = "ad_id";
inline constexpr const char *adImageName = "adimageName";
inline constexpr const char *msId = "ms_id";
inline constexpr const char *stringMessage = "stringmessage";
inline constexpr const char *title = "title";
inline constexpr const char *message = "message";
inline constexpr const char *priority = "priority";
} // namespace AdKey

namespace launchad {

// The application's version number at the advertising server.
inline constexpr int kAppVersion = 11;
// The reply's result when the server has no advertisement for the phone.
inline constexpr int kNoAdvertisement = -1005;

struct RequestFields {
    uint32_t appId = 0;
    uint32_t adId = 0;
    std::string appName;
    uint32_t msId = 0;
    int type = 1; // 2 on a tablet
    std::string size; // "<height>-<width>" of the screen in points
    std::string language; // "cn", "en", ...
};

// The compact JSON text of the request object, members in the server's order.
std::string requestJson(const RequestFields &fields);
// "http://" host "/ad/?param=" and the escaped Base64 of requestJson().
std::string requestUrl(const std::string &host, const RequestFields &fields);
// The request's "language": "cn" for the Chinese system languages, "en" for
// English ones, else the interface language's own code.
std::string requestLanguage(const std::string &preferred, const std::string &interfaceLanguage);

struct Reply {
    enum class Kind {
        Nothing, // no JSON object, a result other than 0, an unknown type
        NoAdvertisement, // result -1005: the stored duration becomes 0
        Picture,
        Text,
    };
    Kind kind = Kind::Nothing;
    // Picture.
    std::string image; // the picture's address
    uint32_t adId = 0;
    int duration = 0;
    int frequency = 0;
    // Text; "\n" (backslash, n) in the message already turned into line breaks.
    uint32_t msId = 0;
    std::string title;
    std::string message;
    int priority = 0;
};

// Reads a reply body. Members of the wrong type count as absent (0 or empty);
// whole numbers may also come as decimal text.
Reply parseReply(const std::string &body);

// The last "/"-separated component of the picture's address.
std::string lastPathComponent(const std::string &address);
// The name the picture is kept under in the caches folder: "ad-" and 32 hex
// digits of the SHA-256 of the address's last component, and that
// component's extension when it is 1 to 5 letters and digits (".png").
std::string cacheFileName(const std::string &address);
// A name that stays inside its folder: not empty, no "/" or NUL, not "." or
// "..".
bool isPlainFileName(const std::string &name);

} // namespace launchad
