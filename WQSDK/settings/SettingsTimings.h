// Every wait of the settings command exchange, in one record whose defaults
// are the product's values. A command names its waits by length (the product
// uses four: 1, 2, 3 and 5 s); tests shorten them here, and only here, so a
// silent device costs milliseconds instead of half a minute.
//
// roadDeadline bounds one road as a whole once its socket is connected: the
// write wait, every read wait and the Wi-Fi list's open-ended reading all end
// by then, so no exchange waits without limit.
//
// Thread-safe like LoginTimings: current() hands out a copy taken under a
// lock; set() replaces the whole record. A road reads it once at its start.
#pragma once

#include <chrono>

enum class WaitLength { OneSecond, TwoSeconds, ThreeSeconds, FiveSeconds };

struct SettingsTimings {
    using Millis = std::chrono::milliseconds;

    Millis oneSecond { 1000 }; // per-reply read wait of the direct Wi-Fi list
    Millis twoSeconds { 2000 }; // direct read wait of most reads
    Millis threeSeconds { 3000 }; // direct write wait of the network and IP reads; relay Wi-Fi list read wait
    Millis fiveSeconds { 5000 }; // every other write and read wait
    int readAttempts = 5; // read attempts of one 412-byte reply
    Millis roadDeadline { 60000 }; // one road, from connected to judged, at most

    Millis of(WaitLength length) const;

    static SettingsTimings current();
    static void set(const SettingsTimings &timings);
    static void reset();
};
