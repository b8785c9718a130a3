// The loopback push endpoint as a local process sees it: only the holder of
// this run's token delivers, and no request, whatever length it declares or
// streams, makes the client read more than the delivery limit.
#include "platform/Push.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using platform::Push;

namespace {

// A client of the endpoint over a plain socket, so that a test decides what
// it declares and how much it sends. Sends and reads give up after 20 s: a
// bound against a hang, not a measure.
class RawClient {
public:
    explicit RawClient(uint16_t port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval bound{20, 0};
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~RawClient() { ::close(fd_); }
    bool connected() const { return connected_; }

    // Bytes the endpoint's side accepted before the connection broke.
    size_t send(const std::string &bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        return done;
    }
    // Sends `total` bytes of body in 1 MiB pieces, each wrapped by `wrap`
    // (the chunked coding, or nothing); the body bytes the endpoint took.
    size_t stream(size_t total, const std::function<std::string(const std::string &)> &wrap)
    {
        const std::string piece(1 << 20, 'x');
        size_t sent = 0;
        while (sent < total) {
            const std::string bytes = wrap(piece);
            if (send(bytes) < bytes.size())
                break;
            sent += piece.size();
        }
        return sent;
    }
    // The status of the answer, 0 when none came.
    int status()
    {
        std::string reply;
        char buf[4096];
        while (reply.find("\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            reply.append(buf, size_t(n));
        }
        return reply.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(reply.c_str() + 9) : 0;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// The most memory this process has held so far, in KiB.
long peakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

class PushEndpoint : public ::testing::Test {
protected:
    void SetUp() override
    {
        Push::Handlers h;
        h.onToken = [this](const std::vector<uint8_t> &t) { token = t; };
        h.onRemoteNotification = [this](const nlohmann::json &info) { delivered.push_back(info); };
        ASSERT_TRUE(Push::shared().start(1, "key", std::move(h)));
        ASSERT_TRUE(wqtest::waitUntil([&] { return !token.empty(); }));
        port = Push::shared().port();
    }
    void TearDown() override { Push::shared().unregisterDevice(); }

    std::string head(const std::string &authorization, const std::string &extra) const
    {
        std::string h = "POST /push HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
        if (!authorization.empty())
            h += "Authorization: " + authorization + "\r\n";
        return h + extra + "\r\n";
    }
    std::string mine() const { return platform::pushAuthorization(token); }

    std::vector<uint8_t> token;
    std::vector<nlohmann::json> delivered;
    uint16_t port = 0;
};

TEST_F(PushEndpoint, OnlyTheHolderOfThisRunsTokenDelivers)
{
    EXPECT_EQ(token.size(), 32u);
    std::vector<uint8_t> other = token;
    other[0] ^= 1;
    const std::string body = R"({"cont":"x"})";
    const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
    const struct {
        const char *name;
        std::string request;
        int status;
    } cases[] = {
        {"this run's token", head(mine(), length) + body, 200},
        {"no token", head("", length) + body, 403},
        {"another token", head(platform::pushAuthorization(other), length) + body, 403},
        {"the token bare", head(mine().substr(7), length) + body, 403},
        {"another path", "POST /other HTTP/1.1\r\nAuthorization: " + mine() + "\r\n" + length + "\r\n" + body, 404},
        {"another method", "PUT /push HTTP/1.1\r\nAuthorization: " + mine() + "\r\n" + length + "\r\n" + body, 404},
        {"not JSON", head(mine(), "Content-Length: 3\r\n") + "abc", 400},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        delivered.clear();
        RawClient client(port);
        ASSERT_TRUE(client.connected());
        ASSERT_EQ(client.send(c.request), c.request.size());
        EXPECT_EQ(client.status(), c.status);
        QCoreApplication::processEvents(); // the hand-over was queued before the answer
        EXPECT_EQ(delivered.size(), c.status == 200 ? 1u : 0u);
    }
}

// A declared length over the limit is refused from the head alone; without
// a declared length the endpoint stops at the limit. Either way the client
// reads little of a 400 MB body and its memory stays where it was.
TEST_F(PushEndpoint, ALargeBodyIsRefusedWithoutBeingRead)
{
    constexpr size_t kLarge = size_t(400) << 20;
    // Loopback buffers on both sides hold a few MiB at most: a sender that
    // got far past that was being read.
    constexpr size_t kReadBound = size_t(32) << 20;
    const long before = peakKiB();

    {
        SCOPED_TRACE("declared");
        RawClient client(port);
        ASSERT_TRUE(client.connected());
        client.send(head(mine(), "Content-Length: " + std::to_string(kLarge) + "\r\n"));
        EXPECT_EQ(client.status(), 413); // answered before any of the body was sent
        EXPECT_LT(client.stream(kLarge, [](const std::string &p) { return p; }), kReadBound);
    }
    {
        SCOPED_TRACE("declared, without the token");
        RawClient client(port);
        client.send(head("", "Content-Length: " + std::to_string(kLarge) + "\r\n"));
        EXPECT_EQ(client.status(), 403);
        EXPECT_LT(client.stream(kLarge, [](const std::string &p) { return p; }), kReadBound);
    }
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "up to the end of the connection");
        RawClient client(port);
        ASSERT_TRUE(client.connected());
        client.send(head(mine(), chunked ? "Transfer-Encoding: chunked\r\n" : "Connection: close\r\n"));
        const size_t taken = client.stream(kLarge, [chunked](const std::string &p) {
            if (!chunked)
                return p;
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", p.size());
            return size + p + "\r\n";
        });
        // The answer (413) may be lost to the reset that closing on unread
        // bytes sends; what counts is how much was taken.
        EXPECT_LT(taken, kReadBound);
    }
    EXPECT_TRUE(delivered.empty());
    EXPECT_LT(peakKiB() - before, 64 * 1024) << "the peak grew from " << before << " KiB";
}

} // namespace
