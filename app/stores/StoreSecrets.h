// Sealing of the secrets the local stores keep (device passwords, the cloud
// account's password and access token). A sealed value is the text
// "wqs1:" followed by the Base64 of AES-256-SIV's tag and ciphertext. SIV is
// deterministic: one clear value under one key and one purpose always gives
// the same sealed text, so a statement that compares a stored password can
// compare sealed texts, while any change of the stored text is detected on
// opening. The 64-byte key is made at random and kept in the platform
// keychain; it never leaves this file and is never logged.
//
// The key is made only while no store holds a sealed value: with sealed
// values present and no key to be read (no Secret Service, a locked
// keyring, a damaged item, a keychain file without the key) the key is
// unreadable for the run. Then no key is made, every stored text stays as it
// is, and a value given now is held in memory for the run in its store's
// place (keep, remember, openAt) instead of being written; the user is told
// once (takeNotice). Opening tries every key a value may have been sealed
// with: the keychain's item and the keys set aside beside it when the
// keychain file's items moved to a Secret Service that held another key.
//
// Any thread: the keys are loaded once a run under a lock.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace StoreSecrets {

// What a sealed value is for: a value sealed for one purpose does not open
// as another: a sealed text copied into the wrong column counts as missing.
enum class Purpose { DevicePassword, AccountPassword, AccessToken };

// The sealed text; nothing when no key can be had (the keychain cannot be
// read or written, or the key is unreadable), in which case the caller must
// not store the value.
std::optional<std::string> seal(const std::string &clear, Purpose purpose);

// The clear value of a stored text. A text without the sealed form (a value
// an earlier version stored in clear) comes back unchanged. A sealed text
// that no key opens (its key unreadable or gone, another purpose's value, a
// changed text) gives nothing: the value counts as missing, and the sealed
// text is never taken for the value itself.
std::optional<std::string> open(const std::string &stored, Purpose purpose);

// Whether the text has the form of a sealed value.
bool looksSealed(const std::string &stored);

// Why the stored secrets cannot be opened in this run.
enum class Unreadable {
    No,        // the key can be had (or none is needed yet)
    NoKeyring, // no Secret Service answered, and the keychain file lacks the key
    Locked,    // the keyring is locked or did not answer
    Damaged,   // the keychain's item is not a key
    Missing,   // the Secret Service answers but holds no key
};

// Loads the key now (the start asks before the first screen) and says
// whether it is unreadable. Makes no key.
Unreadable checkKey();
// The reason the key is unreadable, once a run (the window tells the user).
std::optional<Unreadable> takeNotice();

// A store's file and the columns where it keeps sealed values; a key is
// made only while none of the files noted holds one. Names are the
// store's own constants.
void noteStore(const std::string &file, const std::vector<std::pair<std::string, std::string>> &columns);

// How a store keeps a value it is given for one of its places.
struct Keeping {
    enum class Way {
        Write,   // write `text` (the sealed value; nothing: NULL)
        Hold,    // the key is unreadable: leave the stored text as it is; the value is held for the run
        Refused, // no key could be had: write nothing
    } way = Way::Refused;
    std::optional<std::string> text;
};
// An absent clear value is written as NULL (held, while the key is
// unreadable).
Keeping keep(const std::optional<std::string> &clear, Purpose purpose);
// After the store wrote (or kept) the place: holds the clear value for the
// run when the way was Hold, else forgets what was held there.
void remember(const std::string &place, const Keeping &keeping, const std::optional<std::string> &clear);
// The clear value of a place: what this run holds for it, else the stored
// text opened (nothing for NULL).
std::optional<std::string> openAt(const std::string &place, const std::optional<std::string> &stored, Purpose purpose);
// Whether this run holds a value for the place (given while the key is
// unreadable); a value given as absent does not count.
bool holds(const std::string &place);
// A place's name: the store's file and the column of one row.
std::string place(const std::string &file, const std::string &where);

// Forgets the keys, the held values and the notice, as a new run of the
// program would (tests that restart the program or replace the keychain).
void forgetCachedKey();

} // namespace StoreSecrets
