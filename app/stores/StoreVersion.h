// The schema version "dbVer" that the local device database and the cloud
// account store share (a user-defaults integer, 0 when absent). Both stores
// read it when they open and write kCurrent once their tables are complete.
//
// A stale or shared value can no longer cost a store its upgrade: each store
// also compares its tables with its layout on opening and adds what is
// missing (see sqlitestore::Connection::addMissingColumns), so the version
// only decides whether an old file is rebuilt. Any thread (user defaults are
// thread-safe).
#pragma once

namespace StoreVersion {

constexpr int kCurrent = 14;
// The last layout that is rebuilt rather than upgraded.
constexpr int kLastRebuilt = 12;

int read();
// Writes and saves at once.
void write(int version);

} // namespace StoreVersion
