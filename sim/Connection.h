// One accepted TCP connection as a protocol handler sees it: bounded reads,
// writes that carry out the connection's misbehaviour (Behaviour.h), and an
// interruptible pause. Made by TcpServer on the connection's own thread and
// used only there; the server's stop signal ends every wait at once.
//
// Every wait is bounded by its timeout and by the server's stop: a handler
// that waits only through this class always ends promptly when the server
// stops.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "sim/Behaviour.h"
#include "sim/ReceivedLog.h"

namespace sim {

enum class ReadStatus {
    Ok,        // the bytes asked for arrived
    Timeout,   // the timeout passed first (what did arrive is in the buffer)
    Closed,    // the client closed (or reset) the connection, or we did
    Stopped,   // the server is stopping
};

class Connection {
public:
    using Millis = std::chrono::milliseconds;

    // Takes ownership of fd (a connected, non-blocking socket). stopFd is the
    // server's stop event, readable once the server stops; log and logIndex
    // say where received bytes are recorded.
    Connection(int fd, int stopFd, Behaviour behaviour, ReceivedLog *log, size_t logIndex,
               std::string peer);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Reads exactly n bytes (appended to out) within timeout.
    ReadStatus readExact(size_t n, Bytes &out, Millis timeout);
    // Waits up to timeout for some bytes and appends at most max of them.
    ReadStatus readSome(size_t max, Bytes &out, Millis timeout);

    // Sends data as the behaviour says. Returns false when not all of it
    // went out (connection closed, cut by the byte budget, stop, or the
    // client did not take it within the write timeout). A silent connection
    // swallows the data and returns true.
    bool write(const uint8_t *data, size_t size);
    bool write(const Bytes &data) { return write(data.data(), data.size()); }
    bool write(std::string_view text)
    {
        return write(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    }

    // Sleeps for d unless the server stops first (returns false then).
    bool pause(Millis d);

    // Ends our side: the client sees the end of the stream after what was
    // written. Further reads and writes fail.
    void close();

    // Reads and records until the client closes, the server stops or
    // idleLimit passes without a byte (0 = no idle limit).
    void drain(Millis idleLimit = Millis(0));

    bool isOpen() const { return !closed_; }
    bool stopping() const;
    const Behaviour &behaviour() const { return behaviour_; }
    const std::string &peer() const { return peer_; }
    size_t bytesWritten() const { return written_; }
    size_t bytesRead() const { return read_; }

    // How long a write may wait for the client to make room.
    Millis writeTimeout{10000};

    // Appends every byte sent from now on to the file at path (made or
    // cut to empty first): the fuzz targets' seeds are what the simulated
    // peers say (scripts/fuzz-seeds).
    void recordSentBytes(const std::string &path);

private:
    enum class Wait { Ready, Timeout, Stopped, Error };
    Wait waitFor(short events, Millis timeout);
    bool sendAll(const uint8_t *data, size_t size);
    // Waits up to timeout for one read and records it (Error = end of stream).
    Wait absorb(Millis timeout);
    void record(const uint8_t *data, size_t size);
    void finish();

    int fd_;                   // owned; -1 once closed at the end
    int stopFd_;               // the server's stop event, not owned
    Behaviour behaviour_;
    ReceivedLog *log_;         // the server's record, outlives us
    size_t logIndex_;
    std::string peer_;
    size_t written_ = 0;       // bytes sent so far, for the byte budget
    size_t read_ = 0;          // bytes received so far
    bool closed_ = false;      // our side ended (close() or peer gone)
    bool peerClosed_ = false;  // read saw end of stream or an error
    uint32_t garbageState_;    // xorshift state of the garbage bytes
    std::unique_ptr<std::ofstream> sentRecord_; // see recordSentBytes(); usually none
};

} // namespace sim
