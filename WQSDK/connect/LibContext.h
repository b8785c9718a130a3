// The SDK's entry class for the screens: the one-time decoder set-up that
// every player screen runs when it loads, and the zone index (relay region)
// that the zone-selection views read and set. Class operations only, no state
// of its own; callable from any thread (the screens call it on the main
// thread).
#pragma once

#include <cstdint>

class LibContext {
public:
    LibContext() = delete;

    // Registers the decoder library (FFMPEGDecoder::staticInitialize); may be
    // called any number of times. Always true.
    static bool InitResuorce();
    // Nothing to release; always true.
    static bool ReleaseResuorce();

    static void setZoneIndex(int32_t index); // GlobleVar::setZoneIndex
    static int32_t getZoneIndex();           // GlobleVar::getZoneIndex
};
