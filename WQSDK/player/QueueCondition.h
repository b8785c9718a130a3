// The lock that guards one ring queue (the player's _arrayCondition,
// _arrayYUVCondition, _audioArrayCondition, _audioPCMArrayCondition,
// _speakCondition and _decodeCondition), with a condition so that a consumer
// can sleep until a producer has put something instead of polling.
//
// Use: every queue call runs while the caller holds the lock (lock_guard or
// unique_lock over a QueueCondition); a caller holds at most one queue lock at
// a time. A producer calls broadcast() after a put that stored something, a
// consumer after a get that made room, and the owner after a reset or a
// generation change, so that every waiter re-tests its predicate at once.
// waitFor() never waits longer than its timeout, so a waiter that was never
// woken still notices a generation change at its next turn.
//
// Owned by the player (or the panorama player, or the recording downloader);
// used from its workers and from the owner's thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class QueueCondition {
public:
    QueueCondition() = default;
    QueueCondition(const QueueCondition &) = delete;
    QueueCondition &operator=(const QueueCondition &) = delete;

    // Lockable, so that std::lock_guard<QueueCondition> and
    // std::unique_lock<QueueCondition> work.
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

    // Wakes every thread in waitFor(); callable with or without the lock.
    void broadcast() { cv_.notify_all(); }

    // With the lock held through `held`, sleeps until `ready()` holds (tested
    // under the lock), broadcast() wakes it, or `timeout` passes; returns
    // ready(). The lock is held again on return.
    bool waitFor(std::unique_lock<QueueCondition> &held, std::chrono::nanoseconds timeout,
                 const std::function<bool()> &ready)
    {
        return cv_.wait_for(held, timeout, ready);
    }

private:
    std::mutex mutex_;
    std::condition_variable_any cv_;
};
