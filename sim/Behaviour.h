// How a simulated peer misbehaves on one connection: a small value type that
// tests set on a server (for every connection, or for the next one only).
// Plain data, copied into each connection when it is accepted; the
// connection applies it to every write its handler makes (Connection.cpp).
//
// The fields combine: a write is first delayed (writeDelay), then replaced by
// garbage, then cut at the byte budget (closeAfterBytes), then sent in pieces
// (splitSizes), and the connection closes after it when closeAfterReply is
// set. silent and refuse win over everything else.
//
// BehaviourPlan is what a server keeps of them: the behaviour of every
// connection and the queue of ones for the next connections only. Tests set
// it from any thread; the server's accept or receive thread takes from it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct Behaviour {
    // Close the connection as soon as it is accepted, before reading a byte.
    bool refuse = false;
    // Read (and record) what the client sends but never write a byte; the
    // connection stays open until the client closes it or the server stops.
    bool silent = false;
    // Replace every byte written by a different byte (same length), so the
    // answer arrives on time but cannot be mistaken for a valid one.
    bool garbage = false;
    // Close the connection once this many bytes were written in total (the
    // write that crosses the budget is cut there). Unset = no budget.
    std::optional<size_t> closeAfterBytes;
    // Pause before each write (answer slowly).
    std::chrono::milliseconds writeDelay{0};
    // Send each write in pieces of these sizes (the rest, if any, as one last
    // piece), pausing splitPause between pieces. Empty = one piece.
    std::vector<size_t> splitSizes;
    std::chrono::milliseconds splitPause{20};
    // Close after the first write: how the devices end a login or dispatch
    // exchange. A "reply" is one write() call of the handler.
    bool closeAfterReply = false;

    static Behaviour normal() { return {}; }
    static Behaviour refusing()
    {
        Behaviour b;
        b.refuse = true;
        return b;
    }
    static Behaviour silence()
    {
        Behaviour b;
        b.silent = true;
        return b;
    }
    static Behaviour garbled()
    {
        Behaviour b;
        b.garbage = true;
        return b;
    }
    static Behaviour cutAfter(size_t bytes)
    {
        Behaviour b;
        b.closeAfterBytes = bytes;
        return b;
    }
    static Behaviour slow(std::chrono::milliseconds delay)
    {
        Behaviour b;
        b.writeDelay = delay;
        return b;
    }
    static Behaviour split(std::vector<size_t> sizes,
                           std::chrono::milliseconds pause = std::chrono::milliseconds(20))
    {
        Behaviour b;
        b.splitSizes = std::move(sizes);
        b.splitPause = pause;
        return b;
    }
    static Behaviour closingAfterReply()
    {
        Behaviour b;
        b.closeAfterReply = true;
        return b;
    }

    // A short description for logs and test traces.
    std::string describe() const;
};

// The behaviours a server gives its connections (or, for UDP, its datagrams),
// in accept order. Any thread.
class BehaviourPlan {
public:
    // Behaviour of every connection from now on.
    void setBehaviour(const Behaviour &b);
    // Behaviour of the next connection only; queued ones apply to the
    // following connections in turn, then the setBehaviour one again.
    void pushNextBehaviour(const Behaviour &b);
    // The behaviour of the connection just accepted: the first queued one
    // (removed from the queue), else the one set for every connection.
    Behaviour takeNext();

private:
    std::mutex mutex_;
    // guarded by mutex_
    Behaviour behaviour_;
    std::deque<Behaviour> next_;
};

// Turns data into garbage of the same length in place: XOR with a never-zero
// key stream changes every byte, so not even a lucky byte of the real answer
// survives. state carries the key stream from one call to the next.
void garble(uint8_t *data, size_t size, uint32_t &state);

} // namespace sim
