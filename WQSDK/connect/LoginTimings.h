// Every wait of the logins, the online check, the relay connect and the
// dispatch exchange, in one record whose defaults are the product's values.
// Tests shorten them here (and only here) so that silent or slow peers cost
// milliseconds instead of the quarter minute a real device may take.
//
// Thread-safe like SdkSettings: current() hands out a copy taken under a
// lock; set() replaces the whole record. An operation reads it once at its
// start.
#pragma once

#include <chrono>

struct LoginTimings {
    using Millis = std::chrono::milliseconds;

    // TCP connect to a device, relay or dispatch server (connectToServer).
    Millis connect { 5000 };

    // Direct logins (AES 1167 and older 167).
    Millis directWritable { 3000 }; // wait for the new socket to become writable
    Millis directReadable { 3000 }; // one receive attempt's readability wait
    int directAttempts = 5; // receive attempts; all run unless the login counter moves on
    Millis directPause { 500 }; // pause after an attempt while the reply is not whole

    // Relay login (1167 through a relay).
    Millis relayWritable { 5000 };
    Millis relayReadable { 2500 };
    int relayAttempts = 5;
    Millis relayPause { 500 };

    // Online check (172 on the relay's check port); no pause between attempts.
    Millis onlineWritable { 5000 };
    Millis onlineReadable { 2500 };
    int onlineAttempts = 5;

    // Dispatch exchange (request 100); the five read passes always all run.
    Millis dispatchWritable { 5000 };
    Millis dispatchReadable { 2500 };
    int dispatchPasses = 5;
    Millis dispatchPause { 500 };

    static LoginTimings current();
    static void set(const LoginTimings &timings);
    static void reset();
};
