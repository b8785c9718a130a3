// The application's web client, standing in for the phone's shared URL
// session: one blocking HTTP exchange (GET or a form POST) over libcurl, with
// a time-out for the whole exchange, no cache, no proxy, no cookies, a
// bounded reply body, and the user's languages (Accept-Language) as the
// phone sends them. The host is resolved through the platform (its host
// table and its loopback-only policy), and a socket is only ever opened to
// an address the platform allows, whatever curl was told.
//
// Callers log what they need; this file never logs a URL, a body or a header
// (they carry tokens, passwords and signs). Stateless; call it from a worker
// thread, never from the main thread.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace webclient {

struct Request {
    std::string url; // "http://host[:port]/path?query" or https
    bool post = false; // a POST of body, else a GET
    std::string body; // the form body of a POST, as it goes on the wire
    std::vector<std::string> headers; // "Name: value" lines added to curl's own
    std::chrono::milliseconds timeout{5000}; // for the whole exchange, connection included
};

// What one exchange gave: a transport error (no address allowed, no
// connection, no complete reply within the time-out, a body over the limit)
// or the status and body of an answer, whatever the status.
struct Reply {
    bool transportError = true;
    long httpStatus = 0;
    std::string body;
    std::string error; // what went wrong, for logs: never holds the URL
};

// A reply larger than this is no reply of the servers we talk to.
constexpr size_t kMaxBody = 32u << 20;

Reply perform(const Request &request);

// One query value (or key) percent-encoded for a URL or a form body:
// everything but RFC 3986's unreserved characters (letters, digits, "-._~")
// becomes %XX of its UTF-8 bytes, in capitals. Every server client of the
// program (alarm, cloud, advertising, demo list) escapes with this one set;
// the cloud's request signature is made over the escaped text, so the set
// must stay the same on both sides.
std::string escapeQueryComponent(const std::string &text);

} // namespace webclient
