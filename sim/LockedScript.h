// The script of a simulated peer: what a test tells the peer to answer, set
// from the test's thread and read by the peer's connection threads. Every
// read is a copy taken under the lock, so one answer sees one whole script
// even while a test changes it.
//
// Held inside a peer's shared state (CameraLogin, RelayServer); any thread.
#pragma once

#include <mutex>

namespace sim {

template <class Script>
class LockedScript {
public:
    void set(const Script &script)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        script_ = script;
    }

    Script get() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return script_;
    }

private:
    mutable std::mutex mutex_;
    Script script_; // guarded by mutex_
};

} // namespace sim
