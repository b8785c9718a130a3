// Notification delivery: on the posting thread, in registration order, with
// the object; removal during delivery and from other threads is final.
#include "platform/NotificationCenter.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using platform::Notification;
using platform::NotificationCenter;

// Two observers of one name stand around one of another name, so the recorded calls show order and
// filtering at once: a post from a second thread comes first, then one from this thread.
TEST(NotificationCenter, DeliversOnPostingThreadInOrderWithObject)
{
    NotificationCenter center;
    struct Call {
        std::string who;
        std::thread::id thread;
        int value;
    };
    std::mutex mutex;
    std::vector<Call> calls;
    // The returned handler copies `who`, which is gone once record() returns; the mutex and the
    // list outlive the posts and are taken by reference.
    auto record = [&](const std::string &who) {
        return [&, who](const Notification &n) {
            // The pointer form of any_cast gives null on an empty or differently typed object
            // instead of throwing, so -1 in a Call means that no shared int came.
            const auto *p = std::any_cast<std::shared_ptr<int>>(&n.object);
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back({who, std::this_thread::get_id(), p ? **p : -1});
        };
    };
    // The tokens are kept in variables because a token ends its observation when it is destroyed.
    auto a = center.addObserver("ON_ALARM_MSG", record("a"));
    auto other = center.addObserver("ON_BECOME_ACTIVE", record("other"));
    auto b = center.addObserver("ON_ALARM_MSG", record("b"));

    std::thread::id poster;
    std::thread t([&] {
        poster = std::this_thread::get_id();
        center.post("ON_ALARM_MSG", std::make_shared<int>(42));
    });
    // Joining first fixes the order of the four calls (two with 42, then two with -1) and lets
    // `poster` and `calls` be read below without the lock.
    t.join();
    center.post("ON_ALARM_MSG"); // no object

    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].who, "a");
    EXPECT_EQ(calls[1].who, "b");
    EXPECT_EQ(calls[0].thread, poster);
    EXPECT_EQ(calls[1].thread, poster);
    EXPECT_EQ(calls[0].value, 42);
    EXPECT_EQ(calls[2].who, "a");
    EXPECT_EQ(calls[2].value, -1);
    EXPECT_EQ(calls[2].thread, std::this_thread::get_id());
}

TEST(NotificationCenter, ObserverRemovedDuringDeliveryIsNotCalledAgain)
{
    enum class How { OtherRemovesLater, RemovesItself, TokenDestroyedByOther, RemovedById };
    const struct {
        const char *name;
        How how;
    } cases[] = {
        {"an earlier observer removes a later one", How::OtherRemovesLater},
        {"an observer removes itself", How::RemovesItself},
        {"an earlier observer destroys a later one's token", How::TokenDestroyedByOther},
        {"removed by id", How::RemovedById},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        NotificationCenter center;
        int firstCalls = 0, victimCalls = 0;
        // Declared ahead of `first`, whose handler refers to it, and filled only after `first` is
        // registered, so that the victim comes later in delivery order.
        NotificationCenter::Token victim;
        // Used only in the TokenDestroyedByOther case: reset() runs the token's destructor in the
        // middle of a delivery.
        std::optional<NotificationCenter::Token> victimHolder;
        NotificationCenter::Token first = center.addObserver("MODIFY_PWD_SUCCESS", [&](const Notification &) {
            ++firstCalls;
            switch (c.how) {
            case How::OtherRemovesLater: victim.remove(); break;
            case How::TokenDestroyedByOther: victimHolder.reset(); break;
            case How::RemovedById: center.removeObserver(victimHolder ? victimHolder->id() : victim.id()); break;
            case How::RemovesItself: break;
            }
        });
        auto victimHandler = [&](const Notification &) {
            ++victimCalls;
            // Removal from inside the handler's own call has to return at once; waiting for the
            // running call to end, as removal from another thread does, would hang here.
            if (c.how == How::RemovesItself)
                victim.remove();
        };
        if (c.how == How::TokenDestroyedByOther)
            victimHolder.emplace(center.addObserver("MODIFY_PWD_SUCCESS", victimHandler));
        else
            victim = center.addObserver("MODIFY_PWD_SUCCESS", victimHandler);

        center.post("MODIFY_PWD_SUCCESS");
        center.post("MODIFY_PWD_SUCCESS");
        EXPECT_EQ(firstCalls, 2);
        // Removed by the first observer, the victim is skipped even in the post already under way:
        // 0 calls. Removing itself, it has had the first post and misses the second: 1.
        EXPECT_EQ(victimCalls, c.how == How::RemovesItself ? 1 : 0);
    }
}

TEST(NotificationCenter, TokenEndsObservationWhenDestroyed)
{
    NotificationCenter center;
    int calls = 0;
    {
        auto token = center.addObserver("reloadAlbum", [&](const Notification &) { ++calls; });
        center.post("reloadAlbum");
        // One call comes before the move and one after it, through `moved`; the third post finds
        // both tokens destroyed, so the count stays at 2.
        NotificationCenter::Token moved = std::move(token); // the registration moves with it
        EXPECT_FALSE(token.active());
        center.post("reloadAlbum");
    }
    center.post("reloadAlbum");
    EXPECT_EQ(calls, 2);
}

TEST(NotificationCenter, RemovalWaitsForACallRunningOnAnotherThread)
{
    NotificationCenter center;
    struct Shared {
        std::mutex mutex;
        std::condition_variable cv;
        std::atomic<bool> entered{false}, removing{false}, left{false};
        std::atomic<int> calls{0};
    };
    auto s = std::make_shared<Shared>();
    auto token = center.addObserver("ON_RESIGN_ACTIVE", [s](const Notification &) {
        ++s->calls;
        s->entered = true;
        std::unique_lock<std::mutex> lock(s->mutex);
        // The wait ends when removal is announced; the 10 s only keep a failing run from hanging.
        s->cv.wait_for(lock, 10s, [&] { return s->removing.load(); });
        // Still busy for a moment after removal has begun.
        s->cv.wait_for(lock, 200ms, [] { return false; });
        s->left = true;
    });
    std::thread poster([&] { center.post("ON_RESIGN_ACTIVE"); });
    ASSERT_TRUE(wqtest::waitUntil([&] { return s->entered.load(); }));
    {
        // The flag is set under the handler's mutex, so the wake-up cannot fall between the
        // handler's check and its sleep. The block ends before remove(), since the handler needs
        // this mutex to finish and remove() waits for the handler.
        std::lock_guard<std::mutex> lock(s->mutex);
        s->removing = true;
        s->cv.notify_all();
    }
    token.remove();
    // `left` is the last thing the handler sets, so false here would mean that remove() did not
    // wait.
    EXPECT_TRUE(s->left.load()) << "removal returned while the handler still ran";
    poster.join();
    std::thread again([&] { center.post("ON_RESIGN_ACTIVE"); });
    again.join();
    EXPECT_EQ(s->calls.load(), 1);
}

TEST(NotificationCenter, ConcurrentPostsAndRegistrationsAreSafe)
{
    NotificationCenter center;
    std::atomic<int> delivered{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> posters;
    for (int i = 0; i < 4; ++i)
        posters.emplace_back([&] {
            while (!stop)
                center.post("ON_DEVICE_LIST_CHANGE");
        });
    // Registrations come and go while four threads post: odd rounds remove the token explicitly,
    // even ones leave it to the destructor at the end of the round.
    for (int i = 0; i < 200; ++i) {
        auto token = center.addObserver("ON_DEVICE_LIST_CHANGE", [&](const Notification &) { ++delivered; });
        if (i % 2)
            token.remove();
    }
    stop = true;
    for (auto &p : posters)
        p.join();
    // How many calls got through depends on timing and may be zero; with the posters joined, the
    // number can only change if an observer was left behind.
    const int after = delivered.load();
    center.post("ON_DEVICE_LIST_CHANGE");
    EXPECT_EQ(delivered.load(), after); // every observer is gone
}
