// The shape of the device list's three tables: the normal list (a row a
// device, or the one empty-list row), the edit list (a short row a device)
// and the demo list (a section a pair of demo devices, one row each). Pure
// arithmetic, shared by the list screen and its tests.
#pragma once

#include <cstdint>

namespace DeviceListTable {

enum class Table { Normal, Edit, Demo };

// Demo devices come two a section; a list that does not exist has none.
int numberOfSections(Table table, int demoCount);
// The normal table shows the empty-list row when there is no device, but
// no row at all while a pull-to-search runs.
int numberOfRows(Table table, int deviceCount, int demoCount, bool isSearching);
// Edit rows are 60 high; otherwise by list mode (0 normal, 1 edit, 2 demo):
// 90 in the edit mode, three quarters of the screen's width in the normal
// mode, and in the demo mode the demo table's own row height, or for the
// normal table a sixth of its height but at least 90.
int rowHeight(Table table, int listMode, int screenWidth, int tableHeight, int demoRowHeight);

} // namespace DeviceListTable
