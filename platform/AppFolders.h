// Where the client keeps its files, per the XDG base directories:
// <XDG_CONFIG_HOME or ~/.config>/wqclient for settings and
// <XDG_DATA_HOME or ~/.local/share>/wqclient for data (keychain, demo data),
// <XDG_CACHE_HOME or ~/.cache>/wqclient for files that may be fetched again
// (the launch advertisement's picture).
// Read from the environment at each call, so a program (the demo) or a test
// may point them elsewhere before the stores are first used. Any thread.
#pragma once

#include <string>

namespace platform::AppFolders {

std::string configFolder();
std::string dataFolder();
std::string cacheFolder();

} // namespace platform::AppFolders
