// One row of the zone list the zone-selection screens show: a localised title
// and description. Zone indexes (GlobleVar) are the rows' order: 0 automatic,
// 1 China, 2 to 12 the overseas zones. A plain value record; main thread.
#pragma once

#include <string>

struct ZoneInfo {
    std::string strTitle; // localised title
    std::string strDesc; // localised description

    static ZoneInfo initWithTitle(std::string title, std::string desc)
    {
        return ZoneInfo { std::move(title), std::move(desc) };
    }
};
