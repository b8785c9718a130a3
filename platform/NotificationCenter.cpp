// Notification centre (see NotificationCenter.h). Each observer is an entry
// that records which threads are inside its handler: removal marks it removed
// under its own lock, so no call starts afterwards, then waits for calls on
// other threads to end (calls on the removing thread are below it on its own
// stack and cannot be waited for).
#include "platform/NotificationCenter.h"

#include "platform/Log.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

constexpr auto kRemoveWait = std::chrono::seconds(5); // bound on waiting for another thread's call

struct Observer {
    uint64_t id = 0;
    std::string name;
    NotificationCenter::Handler handler;

    std::mutex mutex;
    std::condition_variable idle;
    bool removed = false;                // guarded by mutex
    std::vector<std::thread::id> inside; // guarded by mutex; threads now running handler
};

} // namespace

struct NotificationCenter::Shared {
    std::mutex mutex;
    uint64_t nextId = 1;                                                 // guarded by mutex
    std::map<std::string, std::vector<std::shared_ptr<Observer>>> byName; // guarded by mutex
    std::map<uint64_t, std::shared_ptr<Observer>> byId;                  // guarded by mutex

    void remove(uint64_t id)
    {
        std::shared_ptr<Observer> obs;
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto it = byId.find(id);
            if (it == byId.end())
                return;
            obs = it->second;
            byId.erase(it);
            auto &list = byName[obs->name];
            list.erase(std::remove(list.begin(), list.end(), obs), list.end());
            if (list.empty())
                byName.erase(obs->name);
        }
        const auto me = std::this_thread::get_id();
        std::unique_lock<std::mutex> lock(obs->mutex);
        obs->removed = true;
        const bool done = obs->idle.wait_for(lock, kRemoveWait, [&] {
            return std::all_of(obs->inside.begin(), obs->inside.end(), [&](auto t) { return t == me; });
        });
        if (!done)
            log::warning("notify", "observer of " + obs->name + " still running on another thread after removal");
    }
};

NotificationCenter::Token::Token(Token &&other) noexcept : center_(std::move(other.center_)), id_(other.id_)
{
    other.id_ = 0;
}

NotificationCenter::Token &NotificationCenter::Token::operator=(Token &&other) noexcept
{
    if (this != &other) {
        remove();
        center_ = std::move(other.center_);
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

void NotificationCenter::Token::remove()
{
    if (id_ == 0)
        return;
    if (auto shared = std::static_pointer_cast<NotificationCenter::Shared>(center_.lock()))
        shared->remove(id_);
    id_ = 0;
    center_.reset();
}

NotificationCenter::NotificationCenter() : shared_(std::make_shared<Shared>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter &NotificationCenter::defaultCenter()
{
    // Never destroyed: tokens and posting threads may outlive static teardown.
    static auto *center = new NotificationCenter;
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string &name, Handler handler)
{
    auto obs = std::make_shared<Observer>();
    obs->name = name;
    obs->handler = std::move(handler);
    std::lock_guard<std::mutex> lock(shared_->mutex);
    obs->id = shared_->nextId++;
    shared_->byName[name].push_back(obs);
    shared_->byId[obs->id] = obs;
    return Token(std::weak_ptr<void>(shared_), obs->id);
}

void NotificationCenter::removeObserver(uint64_t id) { shared_->remove(id); }

void NotificationCenter::post(const std::string &name, std::any object)
{
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        auto it = shared_->byName.find(name);
        if (it == shared_->byName.end())
            return;
        targets = it->second;
    }
    const Notification note{name, std::move(object)};
    const auto me = std::this_thread::get_id();
    for (const auto &obs : targets) {
        {
            std::lock_guard<std::mutex> lock(obs->mutex);
            if (obs->removed)
                continue;
            obs->inside.push_back(me);
        }
        if (obs->handler) {
            try {
                obs->handler(note);
            } catch (...) {
                log::warning("notify", "observer of " + name + " threw");
            }
        }
        std::lock_guard<std::mutex> lock(obs->mutex);
        obs->inside.erase(std::find(obs->inside.begin(), obs->inside.end(), me));
        obs->idle.notify_all();
    }
}

} // namespace platform
