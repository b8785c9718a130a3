// The checks every screen that takes a device entry from the user runs (the
// manual add form, the device modify panel, the record edit screen): the
// device ID must be given, be decimal digits and name a device (1 to
// 2147483647), and the user name must be given, tested in that order. Empty
// server and port take the defaults. Pure functions; any thread.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace DeviceEntryRules {

constexpr int32_t kDefaultPort = 8800;
inline QString defaultServer() { return QStringLiteral("192.168.1.1"); }

// Length limits of the entry fields, counted in characters of the text that
// would result from an edit.
constexpr int kNumberFieldLimit = 16; // device ID and port
constexpr int kTextFieldLimit = 31; // every other field

struct Checked {
    // Empty when the entry passed; else the localisation key of the notice.
    QString noticeKey;
    int32_t devID = 0;
};

// The device a text of decimal digits names (1 to 2147483647, leading zeros
// allowed); nothing for any other text.
std::optional<int32_t> deviceIDOf(const QString &digits);

// Checks the device ID text and the user name. An ID of digits that is 0 or
// beyond 32 bits names no device and is refused like any other bad ID
// (reading it with saturation would store a device that does not exist).
Checked check(const QString &devIDText, const QString &username);

// "192.168.1.1" for an empty server text.
QString serverOrDefault(const QString &server);
// 8800 for an empty port text; else its decimal value (0 when it is not a
// 32-bit number).
int32_t portOrDefault(const QString &portText);

} // namespace DeviceEntryRules
