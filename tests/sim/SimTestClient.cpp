// A plain loopback TCP client for the simulator's tests (see SimTestClient.h).
#include "tests/sim/SimTestClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/TestSupport.h"

namespace simtest {

Bytes bytesOf(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

TestClient::~TestClient()
{
    close();
}

int TestClient::connect(const std::string &address, uint16_t port, Millis timeout)
{
    // Makes the client reusable: an earlier connection, its chunks and its closed flag are dropped
    // first.
    close();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // Only a numeric IPv4 address is accepted; a host name gives EINVAL.
    if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1)
        return EINVAL;
    // Only ever loopback: the tests must not reach the LAN.
    if ((ntohl(addr.sin_addr.s_addr) >> 24) != 127)
        return EINVAL;
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return errno;
    if (::connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0)
        return 0;
    if (errno != EINPROGRESS) {
        // Saved first, because closing the socket may overwrite errno.
        const int err = errno;
        close();
        return err;
    }
    const bool ready = wqtest::waitUntil(
        [this] {
            // poll() does not wait here; waitUntil does the waiting. A refused connection makes
            // the socket ready too, so SO_ERROR below tells success from failure.
            pollfd p{fd_, POLLOUT, 0};
            return ::poll(&p, 1, 0) > 0;
        },
        timeout);
    int err = ETIMEDOUT;
    if (ready) {
        socklen_t len = sizeof err;
        ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
    }
    if (err != 0)
        close();
    return err;
}

bool TestClient::send(const Bytes &data)
{
    size_t off = 0;
    // A full send buffer returns false and is tried again later. Any other error returns true to
    // end the wait early, and the byte count then shows that the data was not all sent.
    wqtest::waitUntil([&] {
        while (off < data.size()) {
            const ssize_t n = ::send(fd_, data.data() + off, data.size() - off, MSG_NOSIGNAL);
            if (n > 0)
                off += size_t(n);
            else
                return n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
        }
        return true;
    });
    return off == data.size();
}

bool TestClient::pollOnce()
{
    if (fd_ < 0 || closed_)
        return false;
    uint8_t buf[4096];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
        chunks_.emplace_back(buf, buf + n);
        return true;
    }
    // End of stream and errors such as a reset both count as closed. Having no data yet, or being
    // interrupted, does not.
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        closed_ = true;
    return false;
}

void TestClient::readUntil(size_t want, Millis timeout)
{
    wqtest::waitUntil(
        [&] {
            // Empties the socket before judging, so bytes that arrived ahead of the close are
            // kept.
            while (pollOnce()) {
            }
            return closed_ || received().size() >= want;
        },
        timeout);
}

bool TestClient::waitForClose(Millis timeout)
{
    return wqtest::waitUntil(
        [&] {
            while (pollOnce()) {
            }
            return closed_;
        },
        timeout);
}

Bytes TestClient::received() const
{
    Bytes all;
    for (const Bytes &c : chunks_)
        all.insert(all.end(), c.begin(), c.end());
    return all;
}

// Also discards the received chunks, so a test must read them before closing.
void TestClient::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    chunks_.clear();
    closed_ = false;
}

} // namespace simtest
