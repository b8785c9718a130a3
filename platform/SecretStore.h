// The desktop's Secret Service (org.freedesktop.secrets on the session bus,
// as GNOME Keyring or KWallet provide it), reached through QtKeychain. Items
// are named by a scope (the keychain's store, so the demo's items and each
// test's stay apart from the user's), a service and an account.
//
// QtKeychain's jobs are asynchronous and need an event loop: they run on one
// worker thread of this file's own, and every call here waits for its job
// (boundedly), so callers on any thread see a plain blocking call and the
// main thread's event loop is never entered again from inside a call.
// Needs the application object; without one nothing answers.
#pragma once

#include <string>

namespace platform::secretstore {

// Locked: no such item is to be seen while the keyring that holds the items
// is locked (whatever it holds); Failed: no answer, or an error.
enum class Outcome { Ok, NotFound, Locked, Failed };

struct Read {
    Outcome outcome = Outcome::Failed;
    std::string data; // with Ok
};

// Whether a Secret Service answers on the session bus now (locked or not).
bool answers();

Read read(const std::string &scope, const std::string &service, const std::string &account);
Outcome write(const std::string &scope, const std::string &service, const std::string &account,
              const std::string &data);
// Ok also when there was no such item.
Outcome erase(const std::string &scope, const std::string &service, const std::string &account);

} // namespace platform::secretstore
