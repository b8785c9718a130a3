// Stand-in for the phone's notification centre: observers register for a
// notification name and are called synchronously, on the posting thread, in
// the order they registered. A notification may carry an object (std::any:
// a std::shared_ptr to a record, a std::string such as "success", ...).
//
// Removal is final: once removeObserver (or the token's destruction) returns,
// the observer is not called again, also when it was removed in the middle of
// a delivery, by itself or by another observer; removal from another thread
// also waits (a bounded time) for a call already running on a third thread.
// Thread-safe.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

struct Notification {
    std::string name;
    std::any object; // empty when the poster gave none
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification &)>;

    // Keeps one observer registered while it lives (move-only). remove()
    // unregisters early; a default-made token holds nothing.
    class Token {
    public:
        Token() = default;
        ~Token() { remove(); }
        Token(Token &&other) noexcept;
        Token &operator=(Token &&other) noexcept;
        Token(const Token &) = delete;
        Token &operator=(const Token &) = delete;

        void remove();
        bool active() const { return id_ != 0; }
        uint64_t id() const { return id_; }

    private:
        friend class NotificationCenter;
        Token(std::weak_ptr<void> center, uint64_t id) : center_(std::move(center)), id_(id) {}
        std::weak_ptr<void> center_; // the centre's shared state; the centre may die first
        uint64_t id_ = 0;
    };

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter &) = delete;
    NotificationCenter &operator=(const NotificationCenter &) = delete;

    // The process-wide centre the screens share.
    static NotificationCenter &defaultCenter();

    [[nodiscard]] Token addObserver(const std::string &name, Handler handler);
    // Removes the observer that token id names (Token::id()); the token then
    // holds nothing harmful: its own removal does nothing.
    void removeObserver(uint64_t id);

    void post(const std::string &name, std::any object = {});

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace platform
