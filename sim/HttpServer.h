// A simulated HTTP peer (alarm, cloud, account, advertising servers): one or
// more loopback listeners on one port, all answering through one handler that
// sees the raw request target, a log of every request, and misbehaviour per
// listener (drop, stall, an HTML error page, an empty or non-JSON body, a
// JSON body nested deep).
// Built on cpp-httplib, one httplib server and accept thread per listener.
//
// Owned by a test or by the Fleet. start() and stop() from one thread; the
// setters and requests() from any thread. The handler runs on httplib's
// worker threads. stop() releases stalled requests, closes every listener
// and joins their threads; the destructor stops.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/PeerLogger.h"

namespace httplib {
class Server;
}

namespace sim {

struct HttpRequest {
    std::string method; // "GET", "POST"
    std::string target; // the request target as it arrived: path and query, escapes kept
    std::string path; // the target's path, escapes kept
    std::string host; // the Host header: how the client named the server
    std::string acceptLanguage; // the Accept-Language header: the languages the client reads, best first
    std::string body;
    size_t listener = 0; // index of the address it arrived on
};

// True when the request's first language is Chinese ("zh", "zh-Hans-CN",
// ...): the servers that name things for people answer in it then.
bool asksForChinese(const HttpRequest &request);

struct HttpReply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;

    static HttpReply json(std::string body, int status = 200) { return {status, "application/json", std::move(body)}; }
};

// Misbehaviour of one listener, applied instead of the handler's answer.
enum class HttpFault {
    None,
    Drop, // headers announce a body, then the connection closes: a transport error
    Stall, // no answer until the fault is cleared or the server stops
    ServerErrorHtml, // status 500 with an HTML page
    EmptyBody, // status 200, no body
    NotJson, // status 200, a text body that is no JSON
    // Status 200, the handler's answer nested `levels` deep (setFault): a JSON
    // object or list answer gets one more member or item, "nest", of lists in
    // lists; any other answer is replaced by the lists alone.
    DeepJson,
};

// The body nested exactly `levels` deep as DeepJson sends it (a body that
// nests deeper already stays as deep as it is).
std::string deepenJson(const std::string &body, size_t levels);

// Splits a query ("a=1&b=x%26y") into decoded keys and values, as servlet
// containers do: "&" separates pairs, "+" is a space, %XX a byte. The last of
// repeated keys wins.
std::map<std::string, std::string> decodeQuery(const std::string &query);
// Decodes %XX escapes (and "+" as a space when plusIsSpace); a malformed
// escape stays as it is.
std::string percentDecode(const std::string &text, bool plusIsSpace);

class HttpServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest &)>;
    using Logger = PeerLogger::Logger;

    // An empty handler answers 404 to everything (and still logs it).
    explicit HttpServer(Handler handler = {}, std::string name = "http");
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Listens on every address (127.0.0.0/8 only) on one port; port 0 picks a
    // free one that all addresses share. False with a reason in *error.
    bool start(const std::vector<std::string> &addresses, uint16_t port = 0, std::string *error = nullptr);
    void stop();

    const std::string &name() const { return name_; }
    uint16_t port() const { return port_; }
    std::vector<std::string> addresses() const { return addresses_; }

    // levels: how deep a DeepJson answer nests; other faults ignore it.
    void setFault(size_t listener, HttpFault fault, size_t levels = kDeepJsonLevels);
    static constexpr size_t kDeepJsonLevels = 100000;
    // Every request so far, in arrival order.
    std::vector<HttpRequest> requests() const;
    void setLogger(Logger logger) { logger_.set(std::move(logger)); }

private:
    bool bindAll(const std::vector<std::string> &addresses, uint16_t port, std::string *error);
    // The answer to one request: the listener's fault, else the handler's.
    HttpReply answer(const HttpRequest &request, HttpFault *fault);

    const std::string name_;
    Handler handler_;
    PeerLogger logger_;
    std::vector<std::string> addresses_;
    uint16_t port_ = 0;
    std::vector<std::unique_ptr<httplib::Server>> servers_;
    std::vector<std::thread> threads_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // guarded by mutex_
    std::vector<HttpRequest> requests_;
    std::map<size_t, HttpFault> faults_;
    std::map<size_t, size_t> deepLevels_; // of the DeepJson faults
    bool stopping_ = false;
    // end guarded by mutex_
};

} // namespace sim
