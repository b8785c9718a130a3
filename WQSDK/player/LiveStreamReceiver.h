// The live player's receive worker: logs in to one channel of a device's live
// stream, asks it to start, reads fragments, puts them together into frames
// and hands the frames to the player's ring queues; whenever a link ends it
// connects again, backing off while links keep failing, until the player stops
// or starts anew (its stream generation moves on).
//
// Owned by the player (std::shared_ptr, so that the block running it keeps it
// alive); run() is the worker's body and runs on one global-queue thread.
// The control worker may call sendOnStream() and isCtrlReady() from its own
// thread; everything else belongs to the worker's thread.
//
// The relay road is a seam: setRelayLink() gives the function that runs one
// link through a relay server; it shares the frame layer through
// dispatcher(), setStreamSocket(), readFrames() and the timings. Without one,
// a relay attempt counts as a stream that could not be opened.
#pragma once

#include "WQSDK/connect/LoginHandle.h"
#include "WQSDK/player/LinkWaits.h"
#include "WQSDK/player/StreamProtocol.h"
#include "platform/Net.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The player's stream generation and play flag, shared with its stream
// workers. Written by the player on the main thread, polled by the workers.
struct StreamGeneration {
    std::atomic<int32_t> m_nDataGettingID{0}; // stream generation; only grows
    std::atomic<bool> m_isPlaying{false};     // live view (or playback) runs
};

// Every wait length of the stream in one place; tests shorten them.
struct LiveStreamTimings {
    using Millis = std::chrono::milliseconds;
    Millis connectWait{linkwaits::secondsAnd500us(2)}; // writable after connect and before the start request
    Millis replyWait{linkwaits::secondsAnd500us(2)};   // the login reply
    Millis packetWait{linkwaits::secondsAnd500us(2)};  // one readability wait, modes 0 and 1
    Millis fragmentWait{1500};    // one readability wait, modes 2 and 13 and up
    Millis headerRestWait{500};   // the rest of a fragment header once it began
    Millis idleSleep{20};         // pause after an empty wait
    int idleLimit = 20;           // empty waits in a row that end a link (headered modes: inside a frame)
    Millis reconnectFirst{50};    // pause before the first link and after a link that brought frames
    Millis reconnectMax{5000};    // longest pause while links keep failing (doubling from the first)
};

class LiveStreamReceiver {
public:
    // A link's end as reported to onLinkEnded: the link's result code.
    using LinkObserver = std::function<void(int32_t result)>;
    // One link through a relay server: returns ResultCode::StreamNotOpened or
    // ResultCode::StreamEnded like GetImageFromDevice().
    using RelayLink = std::function<int32_t(LiveStreamReceiver &self, uint8_t *buffer, size_t length)>;

    struct Params {
        LoginHandle login;                 // copied at start: addresses, port, credentials, modes
        int32_t channel = 0;               // m_nPlayingChn
        int32_t streamType = 0;            // m_StreamType
        livestream::LiveStreamQueues queues; // the player's queues and their locks
        std::shared_ptr<StreamGeneration> generation; // the player's stream generation
        int32_t startGeneration = 0;       // the generation this worker belongs to
        std::function<bool()> isRecording; // IsRecording of the player; empty = never
        bool frameTimeAhead = false;       // see StreamFrameDispatcher::setFrameTimeAhead
        LiveStreamTimings timings;
        LinkObserver onLinkEnded;          // called on the worker's thread; may be empty
        std::shared_ptr<void> keepAlive;   // the owner of the queues, held while the worker lives
    };

    explicit LiveStreamReceiver(Params params);
    ~LiveStreamReceiver();
    LiveStreamReceiver(const LiveStreamReceiver &) = delete;
    LiveStreamReceiver &operator=(const LiveStreamReceiver &) = delete;

    void setRelayLink(RelayLink link) { relayLink_ = std::move(link); }

    // The worker's body (mediaDataGetterFuncPro): links until the player
    // stops or its generation moves on. Returns then.
    void run();

    // One direct link to the device. ResultCode::StreamNotOpened when no
    // stream could be opened, ResultCode::StreamEnded when the login reply
    // came and the link later ended (or was refused), 0 when the generation
    // moved on between the start request and the first frame.
    int32_t GetImageFromDevice(uint8_t *buffer, size_t length);

    // The pause before the next link: the first pause again after a link that
    // brought frames, else twice the last one, at most reconnectMax.
    static std::chrono::milliseconds nextReconnectPause(std::chrono::milliseconds last, bool broughtFrames,
                                                        const LiveStreamTimings &timings);

    // True while the player still plays under this worker's generation.
    bool stillCurrent() const;

    // Set once a stream has started (m_isCtrlReady); like the player's flag it
    // stays set after the link ends, for the player to clear at its next start.
    bool isCtrlReady() const { return ctrlReady_.load(); }
    // Sends on the stream's socket (for the control worker) within bound;
    // false when no stream is started right now (between links, or while the
    // next one logs in) or not everything went out. The socket cannot be
    // closed, or its descriptor reused, while a send runs.
    bool sendOnStream(const void *data, size_t size, std::chrono::milliseconds bound);

    // The pieces a relay link shares with the direct one.
    livestream::StreamFrameDispatcher &dispatcher() { return dispatcher_; }
    const Params &params() const { return params_; }
    // Makes the socket the stream socket (shared with the control worker).
    void setStreamSocket(platform::net::Socket socket);
    // The start request went out on the stream socket: control sends may use it.
    void markStreamStarted();
    // Shuts down and closes the stream socket; control sends are refused
    // until the next stream has started.
    void closeStreamSocket();
    // Reads fragments of the given header mode from the stream socket and
    // dispatches whole frames until the link ends or the generation moves on.
    void readFrames(int32_t headerMode, uint8_t *buffer, size_t length);

    // The relay link's share of the worker's thread: the stream socket's
    // descriptor (-1 when none), a whole frame handed on and counted like the
    // direct link's, a login accepted.
    int streamFd() const { return fd(); }
    void deliverFrame(const uint8_t *frame, size_t size);
    void noteLinkOpened() { linksOpened_.fetch_add(1); }
    // The channel shown (m_nPlayingChn): starts as params().channel; a link
    // may adjust it, and the player keeps the adjusted value for later links
    // and control messages (any thread).
    int32_t playingChannel() const { return playingChannel_.load(); }
    void setPlayingChannel(int32_t channel) { playingChannel_.store(channel); }

    // How the links fare, for the owner to show (any thread): the result of
    // the last link, how many links in a row brought no frame (a refused
    // login, a stream that cannot be read, no answer) and the pause before
    // the next attempt.
    struct LinkState {
        int32_t lastResult = 0;
        uint32_t failedInARow = 0;
        std::chrono::milliseconds nextPause{0};
    };
    LinkState linkState() const
    {
        return {lastResult_.load(), failedInARow_.load(), std::chrono::milliseconds(nextPause_.load())};
    }

    // Counters for the owner and for tests (any thread).
    uint64_t linksOpened() const { return linksOpened_.load(); }   // logins accepted
    uint64_t framesReceived() const { return framesReceived_.load(); } // whole frames dispatched
    uint64_t framesDropped() const { return framesDropped_.load(); }   // frames that did not arrive whole

private:
    enum class ReadEnd { Ok, Idle, Ended };

    // Reading goes through a read-ahead buffer: one recv takes whatever the
    // socket holds, so that a frame of some sixty small fragments costs a
    // few system calls instead of four a fragment.
    //
    // Waits for readability (none while bytes are read ahead), counting empty
    // waits in idle (none when null); Ok when readable, Idle for an empty
    // wait that did not reach the limit, Ended when the link ends.
    ReadEnd waitData(std::chrono::milliseconds bound, int *idle);
    // Receives exactly size bytes into dst, tolerating empty waits up to the
    // idle limit; received says how many arrived.
    ReadEnd receive(uint8_t *dst, size_t size, size_t &received, std::chrono::milliseconds wait, int &idle);
    // Receives exactly size bytes into dst within bound in all.
    bool receiveWithin(uint8_t *dst, size_t size, std::chrono::milliseconds bound);
    // One recv into the empty read-ahead buffer: false when the peer closed
    // or the socket failed (true, nothing read, when nothing was there).
    bool readAhead();
    // Moves up to size read-ahead bytes to dst; how many.
    size_t takeReadAhead(uint8_t *dst, size_t size);
    void readFixedPackets(uint8_t *buffer, size_t length);
    void readHeaderedFragments(livestream::Framing framing, uint8_t *buffer, size_t length);
    void frameComplete(const livestream::FrameAssembler &assembler);
    bool pauseWhileCurrent(std::chrono::milliseconds d) const;
    int fd() const;

    const Params params_;
    livestream::StreamFrameDispatcher dispatcher_; // worker thread only
    std::vector<uint8_t> readAhead_;  // worker thread only: bytes read, not yet taken from readFrom_ to readTo_
    size_t readFrom_ = 0;
    size_t readTo_ = 0;
    RelayLink relayLink_;

    mutable std::mutex socketMutex_;
    platform::net::Socket socket_; // guarded by socketMutex_ for close and control sends;
                                   // read by the worker thread, the only one that replaces it
    bool streamStarted_ = false;   // guarded by socketMutex_: socket_ carries a started stream

    std::atomic<bool> ctrlReady_{false};  // m_isCtrlReady
    std::atomic<int32_t> playingChannel_{0}; // m_nPlayingChn
    std::atomic<uint64_t> linksOpened_{0};
    std::atomic<uint64_t> framesReceived_{0};
    std::atomic<uint64_t> framesDropped_{0};
    std::atomic<int32_t> lastResult_{0};
    std::atomic<uint32_t> failedInARow_{0};
    std::atomic<int64_t> nextPause_{0}; // milliseconds
};
