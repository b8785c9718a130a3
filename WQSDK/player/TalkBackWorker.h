// The live player's talk worker: keeps a TCP connection of its own to the
// device (direct: talk login 177 -> 277, keep-alive 188 every 3 s, audio
// packets 180) or to the relay server (1011 -> 2011, audio packets 1013) for
// the whole live view, and sends the microphone blocks that the player's talk
// session queued as IMA-ADPCM blocks cut into packets. When a connection ends
// it makes a new one, backing off while connections keep failing.
//
// Owned by the player (std::shared_ptr, kept alive by the block running it);
// run() is the worker's body on one high-priority global-queue thread and
// ends once the player stops or its stream generation moves on (after at most
// one wait or one block). The counters may be read from any thread.
#pragma once

#include "WQSDK/connect/LoginHandle.h"
#include "WQSDK/player/AdpcmCodec.h"
#include "WQSDK/player/LinkWaits.h"
#include "WQSDK/player/LiveStreamReceiver.h"
#include "WQSDK/player/TalkBackSession.h"
#include "platform/Net.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

// Every wait of talk-back in one place; tests shorten them.
struct TalkBackTimings {
    using Millis = std::chrono::milliseconds;
    Millis connectWait{linkwaits::secondsAnd500us(3)}; // direct connect
    Millis loginWait{linkwaits::secondsAnd500us(3)};   // the direct login's send and its reply
    Millis sendTimeout{3500};   // a keep-alive or packet send
    Millis relayWait{linkwaits::secondsAnd500us(5)};   // relay: writable after connect, and the login reply
    Millis keepAliveEvery{3000}; // direct keep-alive period
    Millis idleSleep{10};       // nothing to send (or not speaking)
    Millis emptySleep{20};      // the queue looked non-empty but gave nothing
    Millis packetWait{500};     // one writability wait for a packet
    int packetTries = 6;        // empty waits after which the rest of a block is dropped
    Millis reconnectFirst{50};  // pause after a connection that was accepted
    Millis reconnectMax{5000};  // longest pause while connections keep failing (doubling)
};

class TalkBackWorker {
public:
    struct Params {
        LoginHandle login;       // copied at start: addresses, ports, credentials, device ID, modes
        int32_t channel = 0;     // m_nPlayingChn
        int32_t streamType = 0;  // m_StreamType: the relay may move the stream to another channel
        std::shared_ptr<StreamGeneration> generation; // the player's stream generation and play flag
        int32_t startGeneration = 0;
        std::shared_ptr<TalkBackSession> session;     // the queue, its lock and the speak state
        TalkBackTimings timings;
        std::shared_ptr<void> keepAlive; // the player, held while the worker lives
    };

    explicit TalkBackWorker(Params params);

    // SpeakThreadFunc: links until the player stops or the generation moves on.
    void run();
    // One direct talk connection: -101 when none came about or it ended,
    // 4100 when the device refused talk.
    int32_t SpeakActionFunc();
    // One relay talk connection: -101 when none came about, 4100 when the
    // relay refused or the connection ended.
    int32_t SpeakActionMRFunc();

    static std::chrono::milliseconds nextReconnectPause(std::chrono::milliseconds last, bool accepted,
                                                        const TalkBackTimings &timings);

    bool stillCurrent() const;

    uint64_t linksTried() const { return linksTried_.load(); }
    uint64_t linksAccepted() const { return linksAccepted_.load(); }
    uint64_t blocksSent() const { return blocksSent_.load(); }
    uint64_t packetsSent() const { return packetsSent_.load(); }
    uint64_t keepAlivesSent() const { return keepAlivesSent_.load(); }
    uint64_t blocksCut() const { return blocksCut_.load(); } // rest of a block dropped after empty waits

private:
    enum class Send { Ok, Dropped, Ended };

    // Takes the oldest queued block; false when there is none.
    bool takeBlock(std::vector<uint8_t> &block, int32_t &type, int32_t &timeStamp);
    // Sends a taken block (type 21 encoded, type 22 as it is) with the command
    // and counter; Ended when the connection must end.
    Send sendTaken(int fd, int32_t command, const std::vector<uint8_t> &block, int32_t type, uint8_t counter);
    Send sendBlock(int fd, int32_t command, const uint8_t *data, size_t n, uint8_t counter);
    bool pauseWhileCurrent(std::chrono::milliseconds d) const;

    const Params params_;
    AdpcmEncoderState encoder_; // worker thread only: this talk stream's step index
    std::atomic<uint64_t> linksTried_{0};
    std::atomic<uint64_t> linksAccepted_{0};
    std::atomic<uint64_t> blocksSent_{0};
    std::atomic<uint64_t> packetsSent_{0};
    std::atomic<uint64_t> keepAlivesSent_{0};
    std::atomic<uint64_t> blocksCut_{0};
};
