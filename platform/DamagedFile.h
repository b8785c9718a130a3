// Keeping a file that cannot be read whole (the keychain file, a store)
// instead of writing over it or deleting it: it is renamed beside itself to
// "<file>.damaged-<UTC yyyymmdd-hhmmss>" ("-2", "-3"... when that name is
// taken), so whoever can mend or restore it still has it, and the program
// goes on with a new file under the old name.
#pragma once

#include <optional>
#include <string>

namespace platform::damagedfile {

// Renames the file aside (0600: it may hold secrets); its new name, or
// nothing when it could not be renamed (it is then left as it is).
std::optional<std::string> setAside(const std::string &path);

// The name a damaged file is kept under: path followed by this and a date.
constexpr const char *kMarker = ".damaged-";

} // namespace platform::damagedfile
