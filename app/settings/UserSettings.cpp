/*
 * Keeps the gesture pattern in the keychain and the sound switch in the user defaults, and gives
 * the time base of stored times. load() first tries to move a pattern still in the user defaults,
 * then reads the keychain. Nothing is cached here, so each call goes to the stores.
 */
#include "app/settings/UserSettings.h"

#include "app/settings/ClientSettings.h"
#include "platform/Clock.h"
#include "platform/Keychain.h"
#include "platform/UserDefaults.h"

namespace GesturePatternStore {

std::optional<QString> load()
{
    const std::string service = ShellConfig::current().keychainService;
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    if (defaults.contains(UserSettingsKey::gesturePWD)) {
        const std::string legacy = defaults.stringForKey(UserSettingsKey::gesturePWD);
        // Removed from the plain store only once the keychain holds it, so
        // a failed write loses nothing.
        if (legacy.empty() || platform::Keychain::save(service, UserSettingsKey::gesturePWD, legacy)) {
            defaults.remove(UserSettingsKey::gesturePWD);
            defaults.sync();
        } else if (!legacy.empty()) {
            // The keychain refused the write: the caller still gets the old value, and the next
            // load() tries the move again.
            return QString::fromStdString(legacy);
        }
    }
    const std::optional<std::string> stored = platform::Keychain::load(service, UserSettingsKey::gesturePWD);
    if (!stored || stored->empty())
        return std::nullopt;
    return QString::fromStdString(*stored);
}

bool save(const QString &pattern)
{
    const std::string service = ShellConfig::current().keychainService;
    // AppDelegate::updateUserSetting() passes an empty pattern when none is set; load() also reads
    // an empty item as none.
    if (pattern.isEmpty())
        return platform::Keychain::remove(service, UserSettingsKey::gesturePWD);
    return platform::Keychain::save(service, UserSettingsKey::gesturePWD, pattern.toStdString());
}

} // namespace GesturePatternStore

namespace UserSettings {

bool soundEnable()
{
    const platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // An absent key must read as on, so its presence is checked first.
    return defaults.contains(UserSettingsKey::soundEnable) ? defaults.boolForKey(UserSettingsKey::soundEnable) : true;
}

void setSoundEnable(bool on)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.setBool(UserSettingsKey::soundEnable, on);
    defaults.sync();
}

} // namespace UserSettings

double absoluteTimeNow()
{
    // 11323 days of 86400 seconds: a clock reading of 978307260 becomes 60.
    constexpr double kSeconds1970To2001 = 978307200.0;
    return platform::Clock::now() - kSeconds1970To2001;
}
