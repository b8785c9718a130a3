// The wall clock of the client, replaceable by tests. Ages of cached answers
// (relay lists, settings records, route memory) are measured against it, so a
// test can move time forward instead of sleeping.
// Thread-safe: now() may be called from any thread while a test override is
// installed or removed on another.
#pragma once

#include <functional>

namespace platform {

class Clock {
public:
    // Seconds since 1970-01-01 UTC, with sub-second precision.
    static double now();

    // Installs a replacement source of now(); an empty function restores the
    // system clock.
    static void setSource(std::function<double()> source);

    // Test helper: a clock that stands still until advanced.
    class Manual {
    public:
        explicit Manual(double start = 1'700'000'000.0);
        ~Manual(); // restores the system clock
        Manual(const Manual &) = delete;
        Manual &operator=(const Manual &) = delete;
        void advance(double seconds);
        void set(double seconds);
        double value() const;

    private:
        struct State;
        State *state_;
    };
};

} // namespace platform
