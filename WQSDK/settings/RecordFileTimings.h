// Every wait of the record-operation logins that are not the AES logins
// (those follow LoginTimings) and of the recording search, in one record
// whose defaults are the product's values. Tests shorten them here.
//
// Thread-safe: current() hands out a copy taken under a lock; set() replaces
// the whole record. An operation reads it once at its start.
#pragma once

#include <chrono>

struct RecordFileTimings {
    using Millis = std::chrono::milliseconds;

    // Legacy record login (154 -> 254).
    Millis legacyWritable { 3000 };
    Millis legacyReadable { 3000 };

    // Old relay record login (1017 -> 2017).
    Millis oldRelayWritable { 5000 };
    Millis oldRelayReadable { 2500 };
    int oldRelayAttempts = 5;

    // Recording search.
    Millis searchWritableDirect { 3000 };
    Millis searchWritableRelay { 4000 };
    Millis headerWaitDirect { 2800 }; // one wait for the next reply header
    Millis headerWaitRelay { 3800 };
    Millis recordWait { 2200 }; // one wait for a file record's bytes
    int emptyWaitLimit = 10; // consecutive empty waits that end the search
    Millis keepAlivePause { 100 }; // after a "still searching" header

    static RecordFileTimings current();
    static void set(const RecordFileTimings &timings);
    static void reset();
};
