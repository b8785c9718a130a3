// The sqlite3 command-line program as an independent witness of what our
// stores wrote: runs one batch of SQL or dot-commands on a file and returns
// what it printed.
#pragma once

#include <string>

namespace wqtest {

// stdout of `sqlite3 file` fed the script on stdin; lines end with "\n".
// Fails the calling test (and returns the empty text) when the program
// cannot run or exits non-zero.
std::string sqliteCli(const std::string &file, const std::string &script);

} // namespace wqtest
