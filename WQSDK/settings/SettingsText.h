// Texts of the settings payloads: GB 18030 for the Wi-Fi names, passwords,
// SSIDs and the addresses a device reports; UTF-8 elsewhere. Writing cuts a
// text to its slot at a character boundary, so a device never receives half
// a character; reading takes a slot up to its first NUL and gives nothing for
// bytes that are not valid in their encoding. Stateless; any thread.
#pragma once

#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/settings/CommandFrame.h"

#include <cstddef>
#include <optional>
#include <string>

namespace settingstext {

// The GB 18030 bytes of a UTF-8 text, at most slot bytes of whole
// characters; nothing when the text is not valid UTF-8.
std::optional<std::string> gb18030ForSlot(const std::string &utf8, size_t slot);

// The UTF-8 text of a GB 18030 slot of a reply; nothing when invalid.
OptText gb18030Text(const CommandReply &reply, size_t offset, size_t slot);
OptText gb18030Text(const uint8_t *data, size_t size, size_t offset, size_t slot);

// A UTF-8 text cut to at most slot bytes of whole characters (the text is
// assumed valid UTF-8, as every SDK text is).
std::string utf8ForSlot(const std::string &utf8, size_t slot);

// A UTF-8 slot of a reply; nothing when the bytes are not valid UTF-8.
OptText utf8Text(const uint8_t *data, size_t size, size_t offset, size_t slot);

} // namespace settingstext
