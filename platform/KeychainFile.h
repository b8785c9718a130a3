// The text of the keychain's fallback file (Keychain.h): a first line naming
// the format, one line per item with three Base64 fields (service, account,
// data), and a last line "end <count>" that tells a file written whole from
// one cut short. Files of the first format, written before the last line
// existed, are still read.
//
// Pure functions of bytes; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::keychainfile {

struct Item {
    std::string service, account, data;
    bool operator==(const Item &) const = default;
};

// A file larger than this is not ours.
constexpr size_t kMaxFileBytes = 1 << 20;

// The items of a whole file; false when the text is not a keychain file read
// whole (empty, foreign or damaged header, a damaged line, cut short, too
// large): such a file must be kept, never written over.
bool parse(std::string_view text, std::vector<Item> &items);

// The text of a file holding the items, in the current format.
std::string serialize(const std::vector<Item> &items);

} // namespace platform::keychainfile
