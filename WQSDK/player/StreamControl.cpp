// The live player's control channel; see StreamControl.h.
#include "WQSDK/player/StreamControl.h"

#include "platform/ByteOrder.h"

#include <thread>

namespace streamcontrol {

namespace {
// Starts each message of the channel: the code goes into bytes 0 to 3, low byte first, and the
// other twelve stay zero until a builder fills them. Code 170 gives AA 00 00 00.
Message withCode(int32_t code)
{
    Message m{};
    wire::putLE32(m.data(), m.size(), 0, uint32_t(code));
    return m;
}
} // namespace

Message ptzMessage(uint16_t horizontal, uint16_t vertical, int32_t channel, int32_t step)
{
    // Bytes 4 to 7 carry kNone twice whatever the move is; the real directions follow at 8 and 10.
    Message m = withCode(kPtzCommand);
    wire::putLE16(m.data(), m.size(), 4, kNone);
    wire::putLE16(m.data(), m.size(), 6, kNone);
    wire::putLE16(m.data(), m.size(), 8, horizontal);
    wire::putLE16(m.data(), m.size(), 10, vertical);
    wire::putLE16(m.data(), m.size(), 12, uint16_t(uint32_t(channel) & 0xffff));
    // Keeps the low 16 bits, so a step of -1 goes out as 65535.
    wire::putLE16(m.data(), m.size(), 14, uint16_t(uint32_t(step) & 0xffff));
    return m;
}

Message presetMessage(int32_t action, int32_t preset)
{
    Message m = withCode(kPresetCommand);
    // The preset sits at byte 8, not right behind the action: bytes 6 and 7 stay zero.
    wire::putLE16(m.data(), m.size(), 4, uint16_t(uint32_t(action) & 0xffff));
    wire::putLE16(m.data(), m.size(), 8, uint16_t(uint32_t(preset) & 0xffff));
    return m;
}

Message orientationMessage(int32_t orientation)
{
    Message m = withCode(kOrientationCommand);
    wire::putLE16(m.data(), m.size(), 4, uint16_t(uint32_t(orientation) & 0xffff));
    return m;
}

Message soundMessage(int32_t channel, bool audio)
{
    Message m = withCode(kSoundCommand);
    wire::putLE32(m.data(), m.size(), 4, uint32_t(channel));
    wire::putLE32(m.data(), m.size(), 8, audio ? 4097u : 4096u);
    return m;
}

Message focusMessage(int32_t focusCommand, int32_t action, int32_t step)
{
    Message m = withCode(focusCommand);
    wire::putLE32(m.data(), m.size(), 4, uint32_t(action));
    wire::putLE32(m.data(), m.size(), 8, uint32_t(step));
    return m;
}

} // namespace streamcontrol

StreamControl::StreamControl()
    : settings_(Settings {})
{
}

using namespace streamcontrol;

void StreamControl::SetPTZActionLeft(bool left, bool right, bool up, bool down, int32_t step)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Directions add up until a message has carried them: left, then up before the next pass, go
    // out as one message with both. The step is not merged; the latest one wins.
    isPTZLeft = isPTZLeft || left;
    isPTZRight = isPTZRight || right;
    isPTZUP = isPTZUP || up;
    isPTZDown = isPTZDown || down;
    ptzStep = step;
    m_isPTZChange = true;
    ++ptzSeq_;
}

void StreamControl::callPTZXLocationID(int32_t preset)
{
    std::lock_guard<std::mutex> lock(mutex_);
    m_nPTZXAction = kPresetGo;
    m_nPTZXLocationID = preset;
    m_isPTZXON = true;
    ++presetSeq_;
}

void StreamControl::SetImageOrientation(int32_t value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    m_nOrientation = value;
    m_isReverseON = true;
    ++reverseSeq_;
}

void StreamControl::setAudioEnable(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Setting the same value again raises nothing, so a start of play that must send an unchanged
    // state needs raiseSoundChange().
    if (m_isAudioEnable == on)
        return;
    m_isAudioEnable = on;
    m_bSoundCtrlChange = true;
    ++soundSeq_;
}

bool StreamControl::audioEnabled() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return m_isAudioEnable;
}

void StreamControl::raiseSoundChange()
{
    std::lock_guard<std::mutex> lock(mutex_);
    m_bSoundCtrlChange = true;
    ++soundSeq_;
}

bool StreamControl::focus(int32_t action, int32_t step, bool isPlaying)
{
    if (!isPlaying)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // There is one slot, so a second focus request before the next pass replaces the first. It
    // needs no sequence number because pass() lowers the flag before sending, not after.
    m_nFocusAction = action;
    m_nFocusStep = step;
    m_isFocusOn = true;
    return true;
}

void StreamControl::CtrlThreadFunc(const std::shared_ptr<LiveStreamReceiver> &receiver)
{
    if (!receiver)
        return;
    while (receiver->stillCurrent()) {
        // After a pass that returns true the loop runs again at once; the next one finds nothing
        // pending, returns false and brings the pause. Requests do not wake the worker, so one
        // raised during the pause waits for its end.
        if (!pass(*receiver))
            std::this_thread::sleep_for(settings_.timings.idlePass);
    }
}

bool StreamControl::pass(LiveStreamReceiver &receiver)
{
    const auto wait = settings_.timings.writeWait;
    bool acted = false;

    // Focus first; a focus request that cannot go out now is reported, not
    // kept (it is a momentary nudge of the lens, stale a moment later).
    int32_t focusAction = 0, focusStep = 0;
    bool focusWanted = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (m_isFocusOn) {
            focusWanted = true;
            // Lowered together with the copy of the values, so a focus request arriving during the
            // send raises it anew and is taken by the next pass.
            m_isFocusOn = false;
            focusAction = m_nFocusAction;
            focusStep = m_nFocusStep;
        }
    }
    if (focusWanted) {
        acted = true;
        const Message m = focusMessage(settings_.focusCommand, focusAction, focusStep);
        if (!receiver.sendOnStream(m.data(), m.size(), wait)) {
            focusLost_.fetch_add(1);
            // Runs without mutex_ held, so the callback can make new requests on this object
            // without deadlocking.
            if (settings_.onFocusLost)
                settings_.onFocusLost(focusAction, focusStep);
            return false;
        }
    }

    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!m_isPTZChange && !m_bSoundCtrlChange && !m_isReverseON && !m_isPTZXON)
            return acted;
    }
    // The flags stay raised here, so these requests wait until the receiver is ready. Focus above
    // does not wait for this.
    if (!receiver.isCtrlReady())
        return acted;

    // Each message is built from the values under the lock, sent outside it
    // (a request never waits for the socket), and its flag cleared only once
    // it went out and no newer request arrived meanwhile; a message that
    // cannot go out ends the pass with its flag and the later ones pending.
    auto sendThen = [&](const Message &m, uint64_t seq, uint64_t &currentSeq, bool &flag,
                        const std::function<void()> &onSent) {
        if (!receiver.sendOnStream(m.data(), m.size(), wait))
            return false;
        std::lock_guard<std::mutex> lock(mutex_);
        // onSent runs with mutex_ held and must not lock it again.
        if (onSent)
            onSent();
        // If seq was 5 when the message was built and a request made it 6 during the send, the
        // flag stays up and the next pass sends the new values.
        if (currentSeq == seq)
            flag = false;
        return true;
    };

    Message m{};
    uint64_t seq = 0;
    bool pending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending = m_isPTZXON;
        // Built even when nothing is pending; only the pending flag decides whether it is sent.
        // Values and sequence number must be copied under one lock, or a request in between could
        // be marked as sent without having gone out.
        m = presetMessage(m_nPTZXAction, m_nPTZXLocationID);
        seq = presetSeq_;
    }
    // A message that cannot go out (between links, or an unwritable socket)
    // makes the worker pause before the next pass instead of spinning.
    if (pending && !sendThen(m, seq, presetSeq_, m_isPTZXON, {}))
        return false;

    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending = m_isReverseON;
        m = orientationMessage(m_nOrientation);
        seq = reverseSeq_;
    }
    if (pending && !sendThen(m, seq, reverseSeq_, m_isReverseON, {}))
        return false;

    bool left = false, right = false, up = false, down = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending = m_isPTZChange;
        left = isPTZLeft, right = isPTZRight, up = isPTZUP, down = isPTZDown;
        // Opposite directions cancel out: left and right both set give kNone, as neither does,
        // while left alone gives 1001.
        const uint16_t h = left == right ? kNone : (left ? kLeft : kRight);
        const uint16_t v = up == down ? kNone : (up ? kUp : kDown);
        m = ptzMessage(h, v, receiver.playingChannel(), ptzStep);
        seq = ptzSeq_;
    }
    // The directions are cleared under the same lock and the same sequence check as the flag, so
    // both go down together or stay together.
    if (pending
        && !sendThen(m, seq, ptzSeq_, m_isPTZChange, [&] {
               // Clear the directions that went out; a newer request's own
               // directions (set meanwhile) stay for the next message.
               if (ptzSeq_ == seq)
                   isPTZLeft = isPTZRight = isPTZUP = isPTZDown = false;
           }))
        return false;

    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending = m_bSoundCtrlChange;
        // Carries the state as it is now, not each change: on and then off between two passes
        // sends a single message with 4096.
        m = soundMessage(receiver.playingChannel(), m_isAudioEnable);
        seq = soundSeq_;
    }
    // With no sound change pending the pass still counts as successful, since an earlier flag
    // brought it this far.
    return !pending || sendThen(m, seq, soundSeq_, m_bSoundCtrlChange, {});
}
