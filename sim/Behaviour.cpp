// Text form of a misbehaviour, for logs and test traces, and the servers'
// plan of which connection gets which (see Behaviour.h).
#include "sim/Behaviour.h"

namespace sim {

std::string Behaviour::describe() const
{
    std::string out;
    auto add = [&out](const std::string &part) {
        if (!out.empty())
            out += ", ";
        out += part;
    };
    if (refuse)
        add("refuse");
    if (silent)
        add("silent");
    if (garbage)
        add("garbage");
    if (closeAfterBytes)
        add("close after " + std::to_string(*closeAfterBytes) + " bytes");
    if (writeDelay.count() > 0)
        add("delay " + std::to_string(writeDelay.count()) + " ms");
    // Sizes 3 and 5 read "split 3+5"; the pause between pieces is not shown.
    if (!splitSizes.empty()) {
        std::string sizes;
        for (size_t s : splitSizes)
            sizes += (sizes.empty() ? "" : "+") + std::to_string(s);
        add("split " + sizes);
    }
    if (closeAfterReply)
        add("close after reply");
    return out.empty() ? "normal" : out;
}

void BehaviourPlan::setBehaviour(const Behaviour &b)
{
    std::lock_guard<std::mutex> lock(mutex_);
    behaviour_ = b;
}

void BehaviourPlan::pushNextBehaviour(const Behaviour &b)
{
    std::lock_guard<std::mutex> lock(mutex_);
    next_.push_back(b);
}

Behaviour BehaviourPlan::takeNext()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty queue leaves the standing behaviour in force. Either way the caller gets a copy, so
    // later changes to the plan don't reach a connection that already took its own.
    if (next_.empty())
        return behaviour_;
    Behaviour b = next_.front();
    next_.pop_front();
    return b;
}

void garble(uint8_t *data, size_t size, uint32_t &state)
{
    if (state == 0)
        state = 0x9E3779B9u;   // xorshift never leaves 0
    for (size_t i = 0; i < size; ++i) {
        // The state advances once per byte, so garbling a buffer in several calls gives the same
        // bytes as one call over the whole.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Setting the low bit keeps the key from being 0: a state ending in 0x40 gives key 0x41,
        // turning 0x10 into 0x51.
        data[i] ^= uint8_t(state | 1u);
    }
}

} // namespace sim
