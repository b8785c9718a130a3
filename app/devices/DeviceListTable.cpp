/*
 * Plain counts and sizes go in and a table's shape comes out, with no state kept; section and row
 * counts belong together, since one demo row stands for up to two devices.
 */
#include "app/devices/DeviceListTable.h"

#include <algorithm>

namespace DeviceListTable {

int numberOfSections(Table table, int demoCount)
{
    if (table != Table::Demo)
        return 1;
    // Rounds up: 5 demo devices give 2 + 1 = 3 sections.
    return demoCount / 2 + demoCount % 2;
}

int numberOfRows(Table table, int deviceCount, int demoCount, bool isSearching)
{
    switch (table) {
    case Table::Edit:
        return deviceCount;
    case Table::Demo:
        return demoCount > 0 ? 1 : 0;
    case Table::Normal:
        break;
    }
    if (deviceCount > 0)
        return deviceCount;
    return isSearching ? 0 : 1;
}

int rowHeight(Table table, int listMode, int screenWidth, int tableHeight, int demoRowHeight)
{
    if (table == Table::Edit)
        return 60;
    switch (listMode) {
    case 1:
        return 90;
    case 0:
        // Multiplied before dividing, as 3 / 4 alone is 0 in integers: 375 gives 281.
        return screenWidth * 3 / 4;
    default:
        return table == Table::Demo ? demoRowHeight : std::max(90, tableHeight / 6);
    }
}

} // namespace DeviceListTable
