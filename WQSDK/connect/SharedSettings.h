// One process-wide value of a settings or timings record, read and replaced
// under a lock: the storage behind every record's current()/set()/reset().
// Header only; the static locals of these inline functions are one per T in
// the whole program.
#pragma once

#include <mutex>

template <typename T>
class SharedSettings {
public:
    static T get()
    {
        std::lock_guard lock(mutex());
        return value();
    }
    static void put(const T &v)
    {
        std::lock_guard lock(mutex());
        value() = v;
    }

private:
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static T &value() // guarded by mutex()
    {
        static T v;
        return v;
    }
};
