// Where the client keeps its files, per the XDG base directories:
// <XDG_CONFIG_HOME or ~/.config>/wqclient for settings and
// <XDG_DATA_HOME or ~/.local/share>/wqclient for data (keychain, demo data),
// <XDG_CACHE_HOME or ~/.cache>/wqclient for files that may be fetched again
// (the launch advertisement's picture).
// Read from the environment at each call, so a program (the demo) or a test
// may point them elsewhere before the stores are first used. Any thread.
#pragma once

#include <string>
#include <vector>

namespace platform::AppFolders {

std::string configFolder();
std::string dataFolder();
std::string cacheFolder();

// What the client writes is for its user alone. Sets the process's umask to
// 077 (every file made from now on is 0600 at most, every folder 0700), and
// takes the group's and others' rights from everything already in the
// client's folders (the three above, the documents folder inside the data
// folder, the photo album): files an earlier version left 0644, folders
// 0755, the folders themselves included. Symbolic links are not followed.
// Called at start, once the folders are chosen (the demo's are its own).
void makePrivate();
// The same for the given folders only.
void makePrivate(const std::vector<std::string> &folders);

// Qt, the sound library and the web engine keep their sockets and locks in
// the session's runtime folder (XDG_RUNTIME_DIR), which a session started
// without a login manager (su, ssh without PAM, a container) does not have:
// Qt then warns at every start and falls back on a folder of its own. When
// none is set (or it is not an absolute path), makes a folder for this run
// alone (0700, under TMPDIR or /tmp) and points XDG_RUNTIME_DIR at it.
// Returns that folder, for the caller to remove at the end (removeFolder);
// empty when one was set already or none could be made. Call before any
// other thread starts (it changes the environment).
std::string makeRuntimeFolderIfNone();
// Removes the folder and everything in it (symbolic links not followed).
void removeFolder(const std::string &folder);

} // namespace platform::AppFolders
