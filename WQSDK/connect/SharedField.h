// A value field that one thread writes while others read it, kept in a plain
// record that is still copied by value (device entries, login handles). Loads
// and stores are atomic and relaxed: readers need the latest whole value, not
// an order with other fields. Usable from any thread.
#pragma once

#include <atomic>

template <typename T> class SharedField {
public:
    SharedField(T value = T {})
        : value_(value)
    {
    }
    SharedField(const SharedField &other)
        : value_(other.load())
    {
    }
    SharedField &operator=(const SharedField &other)
    {
        store(other.load());
        return *this;
    }
    SharedField &operator=(T value)
    {
        store(value);
        return *this;
    }
    operator T() const { return load(); }
    T load() const { return value_.load(std::memory_order_relaxed); }
    void store(T value) { value_.store(value, std::memory_order_relaxed); }

private:
    std::atomic<T> value_;
};
