// The shared audio session stand-in; see AudioSession.h.
#include "platform/AudioSession.h"

#include <atomic>

namespace platform::audio {

namespace {
// Keeps the session's state in process-wide atomics, so any thread may use it without a lock. The
// setters only record values for the getters to return; no sound device is touched here.
std::atomic<int32_t> g_category{AudioSession::Ambient};
std::atomic<int32_t> g_options{0};
std::atomic<bool> g_active{false};
} // namespace

AudioSession &AudioSession::shared()
{
    static AudioSession session;
    return session;
}

void AudioSession::setCategory(Category category, int32_t options)
{
    // Two separate stores: each is atomic, the pair is not.
    g_category = category;
    g_options = options;
}

void AudioSession::setActive(bool active)
{
    g_active = active;
}

AudioSession::Category AudioSession::category() const
{
    return Category(g_category.load());
}

int32_t AudioSession::categoryOptions() const
{
    return g_options.load();
}

bool AudioSession::isActive() const
{
    return g_active.load();
}

} // namespace platform::audio
