// The screens' date category: the connection core's fixed date texts and day
// bounds (NSDateFormatter) plus the end of a day without seconds that the
// alarm-time panel uses. Dates are seconds since 1970 UTC; a missing date
// (nothing) gives nothing. Every call makes its own formatter: any thread.
#pragma once

#include "WQSDK/connect/NSDateFormatter.h"

#include <optional>

struct DateFormatter : NSDateFormatter {
    DateFormatter() = delete;

    // 23:59:00 of the date's calendar day in the local time zone: the day
    // formatted "yyyy-MM-dd", " 23:59:00" appended, read back as
    // "yyyy-MM-dd HH:mm:ss". Nothing for nothing, or when that time does not
    // exist on the day.
    static std::optional<double> endOfTheDayZeroSecond(std::optional<double> date);
};
