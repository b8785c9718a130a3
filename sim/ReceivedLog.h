// What a simulated server received: the bytes of each connection (or each
// datagram), in the order the connections were accepted, so tests can check
// a client's requests byte for byte. Owned by its server; appended by the
// connection threads, read by tests on any thread (guarded by its mutex).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ByteOrder.h"

namespace sim {

using Bytes = wire::Bytes;

struct ReceivedEntry {
    std::string peer;    // "address:port" of the client
    Bytes bytes;         // everything read from it, in arrival order
};

class ReceivedLog {
public:
    // Starts the entry of a new connection or datagram; returns its index.
    size_t open(const std::string &peer);
    void append(size_t index, const uint8_t *data, size_t size);

    size_t count() const;
    // Bytes of the index-th entry since the last clear() (empty when none).
    Bytes bytes(size_t index) const;
    std::vector<ReceivedEntry> entries() const;
    // All entries' bytes, in order.
    std::vector<Bytes> all() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<ReceivedEntry> entries_;   // guarded by mutex_
    size_t base_ = 0;                      // indexes handed out before the last clear()
};

} // namespace sim
