// Stand-in for what the phone's device object tells about the system: the
// system version (screens choose between two kinds of prompt by it) and the
// interface idiom. This desktop build answers as a phone on version 8.0;
// tests may set another version to reach the older paths. Any thread.
#pragma once

#include <string>

namespace platform {

class PlatformInfo {
public:
    enum class Idiom { Phone, Pad };

    // "8.0" unless a test set another.
    static std::string systemVersion();
    static void setSystemVersion(const std::string &version);
    // Numeric comparison of the version's leading number with major ("10.1"
    // is at least 8, "7.1" is not).
    static bool isSystemVersionAtLeast(double major);
    static Idiom userInterfaceIdiom() { return Idiom::Phone; }
};

} // namespace platform
