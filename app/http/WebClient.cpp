// The web client over libcurl (see WebClient.h).
#include "app/http/WebClient.h"

#include "platform/Net.h"
#include "platform/PlatformInfo.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <memory>
#include <mutex>
#include <sys/socket.h>

namespace webclient {

namespace {

struct CurlDeleter {
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
    void operator()(CURLU *u) const { curl_url_cleanup(u); }
};

size_t appendBody(char *data, size_t size, size_t count, void *user)
{
    auto *body = static_cast<std::string *>(user);
    const size_t n = size * count;
    if (body->size() + n > kMaxBody)
        return 0; // makes curl fail the transfer
    body->append(data, n);
    return n;
}

// The last guard of loopback-only runs: whatever curl was told, it connects
// only where the platform's policy allows.
curl_socket_t openAllowedSocket(void *, curlsocktype, curl_sockaddr *address)
{
    if (address->family != AF_INET)
        return CURL_SOCKET_BAD;
    const auto *in = reinterpret_cast<const sockaddr_in *>(&address->addr);
    if (!platform::net::destinationAllowed(in->sin_addr))
        return CURL_SOCKET_BAD;
    return ::socket(address->family, address->socktype, address->protocol);
}

// Host and port of an http or https URL; false for anything else.
bool hostAndPort(const std::string &url, std::string &host, long &port)
{
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return false;
    char *scheme = nullptr;
    char *name = nullptr;
    char *number = nullptr;
    bool ok = curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
        && curl_url_get(parsed.get(), CURLUPART_HOST, &name, 0) == CURLUE_OK
        && curl_url_get(parsed.get(), CURLUPART_PORT, &number, CURLU_DEFAULT_PORT) == CURLUE_OK;
    if (ok) {
        const std::string s = scheme;
        ok = s == "http" || s == "https";
        host = name;
        port = std::strtol(number, nullptr, 10);
    }
    curl_free(scheme);
    curl_free(name);
    curl_free(number);
    return ok && port > 0 && port <= 65535;
}

} // namespace

Reply perform(const Request &request)
{
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    Reply reply;
    std::string host;
    long port = 0;
    if (!hostAndPort(request.url, host, port)) {
        reply.error = "not an http or https address";
        return reply;
    }
    // Resolve through the platform, so that its host table and loopback-only
    // policy hold, and hand curl the answer for this host and port.
    in_addr address {};
    if (platform::net::resolveIPv4(host, address) != platform::net::NetError::Ok) {
        reply.error = "the host does not resolve to an allowed address";
        return reply;
    }
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        reply.error = "no curl handle";
        return reply;
    }
    std::unique_ptr<curl_slist, SlistDeleter> resolve(curl_slist_append(
        nullptr, (host + ":" + std::to_string(port) + ":" + platform::net::toText(address)).c_str()));
    curl_slist *rawHeaders = nullptr;
    for (const std::string &h : request.headers)
        rawHeaders = curl_slist_append(rawHeaders, h.c_str());
    // As the phone's URL session does: the user's languages with every
    // request, so that a server answers in the user's language.
    if (const std::string languages = platform::PlatformInfo::acceptLanguage(); !languages.empty())
        rawHeaders = curl_slist_append(rawHeaders, ("Accept-Language: " + languages).c_str());
    std::unique_ptr<curl_slist, SlistDeleter> headers(rawHeaders);

    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    if (request.post) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_RESOLVE, resolve.get());
    if (headers)
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(request.timeout.count()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(request.timeout.count()));
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, openAllowedSocket);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply.body);

    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK) {
        reply.body.clear();
        reply.error = "transport error " + std::to_string(int(code)) + " (" + curl_easy_strerror(code) + ")";
        return reply;
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.httpStatus);
    reply.transportError = false;
    return reply;
}

std::string escapeQueryComponent(const std::string &text)
{
    // libcurl's own escaping (no handle needed since 7.82), which leaves
    // exactly the unreserved set.
    std::unique_ptr<char, decltype(&curl_free)> escaped(
        curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())), &curl_free);
    return escaped ? std::string(escaped.get()) : std::string();
}

} // namespace webclient
