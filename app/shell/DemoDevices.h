// The demo's first device list: the cameras of a simulated fleet's file
// ("cameras": [{"id", "name", "user", "password"}, ...]) stored in the local
// device list when it holds no device, so that a first demo run without an
// account shows them at once. A list that holds devices is left alone; a
// camera with "listed": false is only on the simulated LAN and stays out.
// Main thread, before the first screen loads the list.
#pragma once

#include <string>

class DataBaseManager;

namespace DemoDevices {

// Returns how many devices were stored; -1 (with *error) when the file
// cannot be read or is not a fleet file.
int seedIfEmpty(const std::string &fleetFile, DataBaseManager &store, std::string *error);

} // namespace DemoDevices
