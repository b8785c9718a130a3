// The live player's control channel: the screens' requests (PTZ move, go to
// a preset, mirror/flip, sound on or off, lens focus) stored as pending flags,
// and the control worker (CtrlThreadFunc) that turns each raised flag into one
// 16-byte message on the live stream's own socket while the receive worker
// reads it.
//
// Owned by the player (std::shared_ptr, held by the worker's block). The
// request operations run on the main thread and only store values under a
// short lock; CtrlThreadFunc runs on one global-queue thread per stream
// generation. The socket belongs to the receive worker: messages go out only
// through LiveStreamReceiver::sendOnStream, which holds the socket under its
// lock, so a message never lands on a socket the receive worker has closed
// or on a descriptor the system has since handed to someone else.
#pragma once

#include "WQSDK/player/LiveStreamReceiver.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace streamcontrol {
inline constexpr size_t kMessageSize = 16;
inline constexpr int32_t kPtzCommand = 170;
inline constexpr int32_t kPresetCommand = 171;
inline constexpr int32_t kOrientationCommand = 190;
inline constexpr int32_t kSoundCommand = 8449;
inline constexpr int32_t kPresetGo = 103;     // action of a preset call
inline constexpr int32_t kFocusIn = 1000;
inline constexpr int32_t kFocusOut = 1001;
inline constexpr uint16_t kNone = 1000;      // no horizontal or vertical move
inline constexpr uint16_t kLeft = 1001, kRight = 1002, kUp = 1003, kDown = 1004;

using Message = std::array<uint8_t, kMessageSize>;
Message ptzMessage(uint16_t horizontal, uint16_t vertical, int32_t channel, int32_t step);
Message presetMessage(int32_t action, int32_t preset);
Message orientationMessage(int32_t orientation);
Message soundMessage(int32_t channel, bool audio);
Message focusMessage(int32_t focusCommand, int32_t action, int32_t step);
} // namespace streamcontrol

struct StreamControlTimings {
    std::chrono::milliseconds writeWait{500}; // one message's wait for the socket
    std::chrono::milliseconds idlePass{200};  // pause when nothing can be sent
};

class StreamControl {
public:
    // A focus request that could not be sent: its action (1000 in, 1001 out)
    // and step. Called on the control worker's thread.
    using FocusLost = std::function<void(int32_t action, int32_t step)>;

    struct Settings {
        StreamControlTimings timings;
        // The device's code of the focus message (not fixed by the protocol
        // the devices share; a setting so that a model's code can be given).
        int32_t focusCommand = 175;
        FocusLost onFocusLost;
    };

    // Out of line and explicit: clang will not default-construct the const
    // settings from their member initialisers.
    StreamControl();
    explicit StreamControl(Settings settings) : settings_(std::move(settings)) {}

    // --- requests (main thread; each returns at once) --------------------------
    // Sets each direction whose argument is true (never clears one), stores
    // the step and raises the PTZ flag.
    void SetPTZActionLeft(bool left, bool right, bool up, bool down, int32_t step);
    // Go to a stored preset (action 103).
    void callPTZXLocationID(int32_t preset);
    void SetImageOrientation(int32_t value);
    // m_isAudioEnable; changing it raises the sound flag.
    void setAudioEnable(bool on);
    bool audioEnabled() const;
    // Raised at every start of play: the first pass sends the sound state.
    void raiseSoundChange();
    // Only while playing (isPlaying); false and nothing raised otherwise.
    bool focusIn(int32_t step, bool isPlaying) { return focus(streamcontrol::kFocusIn, step, isPlaying); }
    bool focusOut(int32_t step, bool isPlaying) { return focus(streamcontrol::kFocusOut, step, isPlaying); }

    // --- the worker ---------------------------------------------------------------
    // CtrlThreadFunc: passes over the pending requests while the receiver's
    // generation holds; returns within about one write wait after it moves on.
    void CtrlThreadFunc(const std::shared_ptr<LiveStreamReceiver> &receiver);
    // One pass; true when something was pending and could go out or was tried.
    // (The worker's body; tests drive it step by step.)
    bool pass(LiveStreamReceiver &receiver);

    // Focus requests lost so far (any thread).
    uint64_t focusLost() const { return focusLost_.load(); }

private:
    bool focus(int32_t action, int32_t step, bool isPlaying);

    const Settings settings_;
    mutable std::mutex mutex_;
    // guarded by mutex_ (the request's values and flags; each flag's sequence
    // number moves on with every request, so the worker clears a flag only
    // when no newer request came in while its message went out)
    bool m_isPTZChange = false;
    bool isPTZLeft = false, isPTZRight = false, isPTZUP = false, isPTZDown = false;
    int32_t ptzStep = 0;
    uint64_t ptzSeq_ = 0;
    bool m_isPTZXON = false;
    int32_t m_nPTZXAction = 0;
    int32_t m_nPTZXLocationID = 0;
    uint64_t presetSeq_ = 0;
    bool m_isReverseON = false;
    int32_t m_nOrientation = 0;
    uint64_t reverseSeq_ = 0;
    bool m_bSoundCtrlChange = false;
    bool m_isAudioEnable = false;
    uint64_t soundSeq_ = 0;
    bool m_isFocusOn = false;
    int32_t m_nFocusAction = 0;
    int32_t m_nFocusStep = 0;
    // end guarded by mutex_
    std::atomic<uint64_t> focusLost_{0};
};
