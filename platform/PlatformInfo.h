// Stand-in for what the phone's device object tells about the system: the
// system version (screens choose between two kinds of prompt by it), the
// interface idiom and the system's preferred languages. This desktop build
// answers as a phone on version 8.0; tests may set another version to reach
// the older paths. Any thread.
#pragma once

#include <string>
#include <vector>

class QLocale;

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

    // The system's preferred languages, the one in use first, named as the
    // phone names them ("zh-Hans-CN", "en-US"): the language the program was
    // started with when it was given one (setPreferredLanguages), else the
    // user default "AppleLanguages" when set, else the desktop's own.
    static std::vector<std::string> preferredLanguages();
    // The first of them; empty when there is none.
    static std::string preferredLanguage();
    // Stands these in for the system's languages; an empty list gives the
    // system's back.
    static void setPreferredLanguages(std::vector<std::string> languages);
    // The Accept-Language header the phone's URL loading sends with every
    // request: the preferred languages, the first without a weight and the
    // next ones at falling weights ("zh-Hans-CN, en-US;q=0.9"); empty when
    // there is none.
    static std::string acceptLanguage();
    // A locale's language as the phone names it: language, script and region,
    // since the script is what tells the Chinese languages apart
    // ("zh-Hans-CN"); the locale's own list may start without it ("zh-CN").
    static std::string languageTag(const QLocale &locale);
};

} // namespace platform
