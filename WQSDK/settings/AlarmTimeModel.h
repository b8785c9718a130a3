// One alarm time slot of a device: whether it is in use and its begin and
// end times of day. The times are dates (seconds since 1970-01-01 UTC) of
// which only the local time of day counts; absent when not set.
// A plain value record, copied with its AlarmPromptInfo.
#pragma once

#include <optional>

struct AlarmTimeModel {
    std::optional<double> beginTime; // start of the slot; only its time of day counts
    std::optional<double> endTime; // end of the slot; only its time of day counts
    bool isSelect = false; // the slot is in use
};
