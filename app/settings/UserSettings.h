// The user-defaults keys of the shell and where the gesture pattern is kept.
// The settings themselves live in the platform's user defaults under these
// names (booleans and whole numbers as numbers, times as seconds since
// 1 January 2001 UTC); the pattern is a secret and lives in the keychain, as
// the item of the application's keychain service (ShellConfig) with the
// account "gesturePWD". A pattern an earlier version left in the user
// defaults under "gesturePWD" moves to the keychain on the next read.
// Any thread (the stores serialise themselves).
#pragma once

#include <QString>

#include <optional>

namespace UserSettingsKey {
inline constexpr const char *isRecvMsg = "isRecvMsg";
inline constexpr const char *isAlarmSound = "isAlarmSound";
inline constexpr const char *isAlarmVidrate = "isAlarmVidrate";
inline constexpr const char *savePrompts = "save_prompts";
inline constexpr const char *dbVer = "dbVer";
inline constexpr const char *isGesturePWDEnable = "isGesturePWDEnable";
inline constexpr const char *gesturePWD = "gesturePWD";
inline constexpr const char *lastLoginTime = "lastLoginTime";
inline constexpr const char *isLimitOn = "isLimitOn";
inline constexpr const char *isLock = "isLock";
inline constexpr const char *tryTimes = "tryTimes";
inline constexpr const char *lockTime = "lockTime";
inline constexpr const char *userLoginStatus = "UserLoginStatus";
inline constexpr const char *phoneNumber = "SBFormattedPhoneNumber";
inline constexpr const char *appleLanguages = "AppleLanguages";
inline constexpr const char *soundEnable = "sound_enable";
} // namespace UserSettingsKey

namespace GesturePatternStore {

// The stored pattern, after moving a legacy user-defaults value into the
// keychain (the user-defaults value is removed only once the keychain holds
// it); nothing when none is stored.
std::optional<QString> load();
// Stores the pattern, or deletes the item for an empty one; false when the
// keychain could not be written.
bool save(const QString &pattern);

} // namespace GesturePatternStore

namespace UserSettings {

// The players' sound switch, shared by the live views and the recording
// playback screens: on until the user first turns it off.
bool soundEnable();
void setSoundEnable(bool on);

} // namespace UserSettings

// Seconds since 1 January 2001 UTC by the replaceable clock: the time base
// of the stored times.
double absoluteTimeNow();
