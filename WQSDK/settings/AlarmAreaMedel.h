// A grid holder for an alarm area: rows, columns and one text per cell.
// Nothing in the SDK makes one (a device's cells travel inside
// AlarmPromptInfo); kept for callers that hold a grid of their own.
// A plain value record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AlarmAreaMedel {
    std::vector<std::string> AlarmAreaArr; // one text per cell, in row order
    int32_t row = 0; // rows of the grid
    int32_t Column = 0; // columns of the grid
};
