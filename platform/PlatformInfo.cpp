/*
 * Keeps a system version and an optional language list for the whole process and answers from
 * them. One mutex guards both, and getters return copies. The language list is resolved afresh on
 * each call, from the override, then the user default, then the desktop locale, and the single
 * language and the request header are both built from that result.
 */
#include "platform/PlatformInfo.h"

#include "platform/UserDefaults.h"

#include <QLocale>
#include <QStringList>

#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

std::mutex versionMutex;
std::string version = "8.0"; // guarded by versionMutex
std::vector<std::string> languagesOverride; // guarded by versionMutex

} // namespace

std::string PlatformInfo::systemVersion()
{
    std::lock_guard<std::mutex> lock(versionMutex);
    return version;
}

void PlatformInfo::setSystemVersion(const std::string &v)
{
    std::lock_guard<std::mutex> lock(versionMutex);
    version = v;
}

bool PlatformInfo::isSystemVersionAtLeast(double major)
{
    // strtod reads the leading number, so "10.1.2" counts as 10.1; a comparison as text would put
    // "10" before "8". A version without a leading number counts as 0.
    return std::strtod(systemVersion().c_str(), nullptr) >= major;
}

std::vector<std::string> PlatformInfo::preferredLanguages()
{
    {
        // The block ends the lock before the user defaults are read, so versionMutex is not held
        // during that call.
        std::lock_guard<std::mutex> lock(versionMutex);
        if (!languagesOverride.empty())
            return languagesOverride;
    }
    std::vector<std::string> stored = UserDefaults::standard().stringListForKey("AppleLanguages");
    if (!stored.empty())
        return stored;
    return { languageTag(QLocale::system()) };
}

std::string PlatformInfo::languageTag(const QLocale &locale)
{
    // A locale rebuilt from its three parts lists its tags from those parts. Should the list be
    // empty, the name serves with dashes, "en_US" as "en-US".
    const QStringList tags = QLocale(locale.language(), locale.script(), locale.territory()).uiLanguages();
    return (tags.isEmpty() ? locale.name().replace(QLatin1Char('_'), QLatin1Char('-')) : tags.front()).toStdString();
}

std::string PlatformInfo::preferredLanguage()
{
    const std::vector<std::string> languages = preferredLanguages();
    return languages.empty() ? std::string() : languages.front();
}

std::string PlatformInfo::acceptLanguage()
{
    std::string header;
    // Weight in tenths: the first language is sent without one, the next with 0.9 down to 0.5, so
    // at most six are named. A skipped language uses up no weight.
    int weight = 10;
    for (const std::string &language : preferredLanguages()) {
        // Only what a header may carry: a language tag's letters, digits
        // and dashes.
        if (language.empty() || weight < 5
            || language.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-")
                != std::string::npos)
            continue;
        if (!header.empty())
            header += ", ";
        header += language;
        if (weight < 10)
            header += ";q=0." + std::to_string(weight);
        --weight;
    }
    return header;
}

void PlatformInfo::setPreferredLanguages(std::vector<std::string> languages)
{
    std::lock_guard<std::mutex> lock(versionMutex);
    languagesOverride = std::move(languages);
}

} // namespace platform
