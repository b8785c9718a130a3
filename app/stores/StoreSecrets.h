// Sealing of the secrets the local stores keep (device passwords, the cloud
// account's password and access token). A sealed value is the text
// "wqs1:" followed by the Base64 of AES-256-SIV's tag and ciphertext. SIV is
// deterministic: one clear value under one key and one purpose always gives
// the same sealed text, so a statement that compares a stored password can
// compare sealed texts, while any change of the stored text is detected on
// opening. The 64-byte key is made at random on first use and kept in the
// platform keychain; it never leaves this file and is never logged.
//
// Any thread: the key is loaded once under a lock.
#pragma once

#include <optional>
#include <string>

namespace StoreSecrets {

// What a sealed value is for: a value sealed for one purpose does not open
// as another: a sealed text copied into the wrong column counts as missing.
enum class Purpose { DevicePassword, AccountPassword, AccessToken };

// The sealed text; nothing when no key can be had (the keychain cannot be
// read or written), in which case the caller must not store the value.
std::optional<std::string> seal(const std::string &clear, Purpose purpose);

// The clear value of a stored text. A text without the sealed form (a value
// an earlier version stored in clear) comes back unchanged. A sealed text
// that does not open (its key is gone with a damaged keychain, another
// purpose's value, a changed text) gives nothing: the value counts as
// missing, and the sealed text is never taken for the value itself.
std::optional<std::string> open(const std::string &stored, Purpose purpose);

// Whether the text has the form of a sealed value.
bool looksSealed(const std::string &stored);

// Forgets the key held in memory, so the next use reads the keychain again
// (tests that replace the keychain file).
void forgetCachedKey();

} // namespace StoreSecrets
