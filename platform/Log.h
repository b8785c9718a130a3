// Debug logging for the whole client over Qt logging categories. Each area
// ("net", "dispatch", "keychain", ...) gets the category "wq.<area>", so a
// person can switch areas on and off with QT_LOGGING_RULES (for example
// "wq.net.debug=false"). Callable from any thread.
//
// Rule for every caller: no password, key, token, install identifier or other
// secret is ever passed to these functions, not even shortened or masked;
// log that a value was present or its length, never the value. Device IDs,
// addresses, ports and result codes are fine.
#pragma once

#include <QLoggingCategory>

#include <string>

namespace platform::log {

// The category "wq.<area>"; the same object for the same area for the whole
// run.
const QLoggingCategory &category(const std::string &area);

void debug(const std::string &area, const std::string &text);
void info(const std::string &area, const std::string &text);
void warning(const std::string &area, const std::string &text);

} // namespace platform::log
