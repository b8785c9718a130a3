// A plain loopback TCP client for the simulator's tests: connects, sends and
// reads with every wait bounded through wqtest::waitUntil, so a test sees
// exactly what a peer sent and when the peer closed.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/ReceivedLog.h"

namespace simtest {

using Bytes = sim::Bytes;
using Millis = std::chrono::milliseconds;

Bytes bytesOf(const std::string &text);

class TestClient {
public:
    TestClient() = default;
    ~TestClient();
    TestClient(const TestClient &) = delete;
    TestClient &operator=(const TestClient &) = delete;

    // 0 when connected, else the errno of the failure (ECONNREFUSED, ...).
    int connect(const std::string &address, uint16_t port, Millis timeout = Millis(3000));
    bool send(const Bytes &data);
    bool send(const std::string &text) { return send(bytesOf(text)); }

    // Reads until `want` bytes arrived in total, the peer closed, or timeout.
    // Every recv's bytes are kept as one chunk, to see how a reply was split.
    void readUntil(size_t want, Millis timeout);
    // Waits up to timeout for the peer to close (or reset); true if it did.
    bool waitForClose(Millis timeout);

    Bytes received() const;
    const std::vector<Bytes> &chunks() const { return chunks_; }
    bool closedByPeer() const { return closed_; }
    void close();
    int fd() const { return fd_; }

private:
    // One non-blocking read; false when nothing was there.
    bool pollOnce();

    int fd_ = -1;
    std::vector<Bytes> chunks_;
    bool closed_ = false;   // end of stream or reset seen
};

} // namespace simtest
