// Simulated HTTP peer over cpp-httplib (see HttpServer.h).
#include "sim/HttpServer.h"

#include <httplib.h>

#include <chrono>

#include "sim/JsonInput.h"
#include "sim/Loopback.h"

namespace sim {

namespace {

// Gives -1 for anything that is no hex digit; percentDecode() uses that to tell a real escape from
// a plain percent sign.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// How long a stalled request is held at most, should nobody release it.
constexpr auto kStallLimit = std::chrono::minutes(2);

} // namespace

std::string percentDecode(const std::string &text, bool plusIsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both digits must lie within the text: "%4" at the end, like "%zz", is copied as it
        // stands, character by character.
        if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            // "%26" gives 2 * 16 + 6 = 38, which is "&". The result is not scanned again, so
            // "%2541" becomes "%41" and not "A".
            out.push_back(char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Splits first and decodes each half afterwards, so an escaped "&" or "=" stays part of its key or
// value.
std::map<std::string, std::string> decodeQuery(const std::string &query)
{
    std::map<std::string, std::string> out;
    size_t start = 0;
    // start may equal the size, after a trailing "&" or for an empty query; that round sees an
    // empty pair and skips it. The next start lies past the end and stops the loop.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(start, end - start);
        if (!pair.empty()) {
            // The first "=" divides: "a=b=c" gives "a" the value "b=c". Without one the whole pair
            // is the key and its value is empty.
            const size_t eq = pair.find('=');
            const std::string key = pair.substr(0, eq);
            const std::string value = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
            out[percentDecode(key, true)] = percentDecode(value, true);
        }
        start = end + 1;
    }
    return out;
}

HttpServer::HttpServer(Handler handler, std::string name) : name_(std::move(name)), handler_(std::move(handler)) {}

HttpServer::~HttpServer()
{
    stop();
}

bool HttpServer::start(const std::vector<std::string> &addresses, uint16_t port, std::string *error)
{
    // Makes a second start() a restart. The request log and the faults set so far survive it, as
    // stop() clears neither.
    stop();
    if (addresses.empty()) {
        if (error)
            *error = "an HTTP peer needs at least one address";
        return false;
    }
    // Every address is checked before any socket is made, so a bad one fails at once and is not
    // taken for a busy port.
    for (const std::string &a : addresses) {
        sockaddr_in unused{};
        std::string why;
        if (!loopbackAddress(a, 0, &unused, &why)) {
            if (error)
                *error = why;
            return false;
        }
    }
    {
        // The stop() above has set the flag; left set, it would turn each stalled request into a
        // dropped connection at once.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
    }
    // A free port on the first address may be taken on another: try a few.
    const int attempts = port == 0 && addresses.size() > 1 ? 10 : 1;
    std::string why;
    for (int i = 0; i < attempts; ++i) {
        if (bindAll(addresses, port, &why))
            break;
        // Closes the listeners that did bind before one failed. The next round passes port 0 again
        // and so gets a new choice.
        servers_.clear();
    }
    // Empty means that every attempt failed: the address list is not empty, so a successful
    // bindAll() leaves at least one server.
    if (servers_.empty()) {
        if (error)
            *error = why;
        return false;
    }
    addresses_ = addresses;
    for (auto &server : servers_) {
        // The thread uses a bare pointer; servers_ owns the server and must keep it until stop()
        // has joined the thread.
        httplib::Server *s = server.get();
        threads_.emplace_back([s] { s->listen_after_bind(); });
    }
    // stop() only reaches a server whose accept loop runs: wait for each
    // (the sockets already listen, so this is a matter of moments).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (auto &server : servers_)
        while (!server->is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    logger_(name_ + ": listening on port " + std::to_string(port_));
    return true;
}

// Looks at the first entry alone and matches lower case: "zh-CN,en" is Chinese, "en,zh" is not.
// The character after "zh" must end the tag, so "zho" does not count. An absent header gives
// false.
bool asksForChinese(const HttpRequest &request)
{
    const std::string &l = request.acceptLanguage;
    const size_t start = l.find_first_not_of(' ');
    return start != std::string::npos && l.compare(start, 2, "zh") == 0
        && (l.size() == start + 2 || l[start + 2] == '-' || l[start + 2] == ';' || l[start + 2] == ',');
}

// On failure the listeners bound so far stay in servers_, and start() has to clear them. port_ is
// set once all addresses are bound.
bool HttpServer::bindAll(const std::vector<std::string> &addresses, uint16_t port, std::string *error)
{
    for (size_t i = 0; i < addresses.size(); ++i) {
        auto server = std::make_unique<httplib::Server>();
        // Runs on httplib's worker threads, several at a time perhaps. i is captured by value,
        // because it is the listener number that setFault() and the log go by.
        const auto route = [this, i](const httplib::Request &req, httplib::Response &res) {
            HttpRequest r;
            r.method = req.method;
            r.target = req.target;
            r.path = req.target.substr(0, req.target.find('?'));
            r.body = req.body;
            r.host = req.get_header_value("Host");
            r.acceptLanguage = req.get_header_value("Accept-Language");
            r.listener = i;
            HttpFault fault = HttpFault::None;
            const HttpReply reply = answer(r, &fault);
            if (fault == HttpFault::Drop) {
                // Announce a body and never send it: httplib closes the
                // connection when the provider gives up.
                res.set_content_provider(
                    64, "application/json", [](size_t, size_t, httplib::DataSink &) { return false; });
                return;
            }
            res.status = reply.status;
            res.set_content(reply.body, reply.contentType.c_str());
        };
        // GET and POST with any path go to the one route. A PUT or DELETE does not reach answer(),
        // so it is neither logged nor given a fault.
        server->Get(".*", route);
        server->Post(".*", route);
        // Not httplib's SO_REUSEPORT: a port another program listens on is
        // taken, not shared with it (a fleet that listens where it did in
        // its last run must notice).
        server->set_socket_options([](socket_t sock) {
            const int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        bool ok;
        if (i == 0 && port == 0) {
            const int bound = server->bind_to_any_port(addresses[i]);
            ok = bound > 0;
            // The port picked for the first address replaces the parameter, so the remaining
            // addresses must bind to that same one.
            port = uint16_t(bound > 0 ? bound : 0);
        } else {
            ok = server->bind_to_port(addresses[i], port);
        }
        if (!ok) {
            if (error)
                *error = name_ + ": cannot listen on " + addresses[i] + ":" + std::to_string(port);
            return false;
        }
        servers_.push_back(std::move(server));
    }
    port_ = port;
    return true;
}

// With 3 levels, {"a":1} becomes {"a":1,"nest":[[]]}: the object is one level and the two lists
// are the others. Text that is no JSON becomes [[[]]].
std::string deepenJson(const std::string &body, size_t levels)
{
    if (levels == 0)
        return body;
    // Made as text: a value this deep is built by no one, the server included.
    const nlohmann::json parsed = parseJsonInput(body);
    const bool container = parsed.is_object() || parsed.is_array();
    const size_t lists = container ? levels - 1 : levels;
    std::string nest = std::string(lists, '[') + std::string(lists, ']');
    // A container with 1 level needs no lists, being that level itself, and is returned unchanged.
    if (!container || lists == 0)
        return container ? body : nest;
    // The body parsed as an object or list, so its last character that is not white space is the
    // closing bracket. The new member goes before it, with a comma unless the container was empty.
    const size_t close = body.find_last_not_of(" \t\r\n");
    const std::string member = parsed.is_object() ? "\"nest\":" + nest : nest;
    return body.substr(0, close) + (parsed.empty() ? "" : ",") + member + body.substr(close);
}

HttpReply HttpServer::answer(const HttpRequest &request, HttpFault *fault)
{
    logger_(name_ + ": " + request.method + " " + request.target + " on listener " + std::to_string(request.listener));
    size_t levels = 0; // of a DeepJson answer
    {
        // The request is logged before any stall, so requests() shows it while it still waits.
        // Fault and depth are read under one lock, as setFault() writes them together.
        std::unique_lock<std::mutex> lock(mutex_);
        requests_.push_back(request);
        const auto it = faults_.find(request.listener);
        *fault = it == faults_.end() ? HttpFault::None : it->second;
        if (const auto deep = deepLevels_.find(request.listener); deep != deepLevels_.end())
            levels = deep->second;
        if (*fault == HttpFault::Stall) {
            // Waiting gives up the mutex, so setFault(), stop() and other requests can go on. A
            // request released by a changed fault, or by the time limit, gets the handler's
            // answer, not the new fault.
            changed_.wait_for(lock, kStallLimit, [&] {
                const auto f = faults_.find(request.listener);
                return stopping_ || f == faults_.end() || f->second != HttpFault::Stall;
            });
            // Released by stop(): close without an answer.
            *fault = stopping_ ? HttpFault::Drop : HttpFault::None;
        }
    }
    switch (*fault) {
    case HttpFault::ServerErrorHtml:
        return {500, "text/html", "<html><head><title>500 Internal Server Error</title></head>"
                                  "<body><h1>Internal Server Error</h1></body></html>"};
    case HttpFault::EmptyBody:
        return {200, "application/json", ""};
    case HttpFault::NotJson:
        return {200, "text/plain", "service temporarily unavailable"};
    // The route ignores the reply for Drop and cuts the connection itself. Stall has been turned
    // into Drop or None above.
    case HttpFault::Drop:
    case HttpFault::Stall:
        return {};
    case HttpFault::None:
    case HttpFault::DeepJson:
        break;
    }
    // Called without the mutex, so a handler may itself call requests() or setFault(). It can run
    // on several threads at once and must guard its own state.
    HttpReply reply = handler_ ? handler_(request) : HttpReply{404, "text/plain", "not found"};
    // Only the handler's body is kept; its status and content type give way to 200 and JSON.
    if (*fault == HttpFault::DeepJson)
        reply = {200, "application/json", deepenJson(reply.body, levels)};
    return reply;
}

// The order matters: stalled requests are released first, since httplib's accept loop waits for
// its workers before it returns and join() would hang on them. The servers go last, as the threads
// use them until joined. A second call finds nothing to do.
void HttpServer::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (auto &server : servers_)
        server->stop();
    for (std::thread &t : threads_)
        t.join();
    threads_.clear();
    servers_.clear();
}

// The index is not checked, and a fault may be set before start(). None is stored like the others
// and reads the same as no entry.
void HttpServer::setFault(size_t listener, HttpFault fault, size_t levels)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        faults_[listener] = fault;
        deepLevels_[listener] = levels;
    }
    // Requests of all listeners wait on the one condition, so all are woken and each checks its
    // own fault.
    changed_.notify_all();
}

std::vector<HttpRequest> HttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

} // namespace sim
