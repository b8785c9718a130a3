// The fixed date texts every subsystem uses: "yyyy-MM-dd", "HH:mm:ss" and
// "yyyy-MM-dd HH:mm:ss" in the Gregorian calendar, in the local time zone
// (the TZ of the process, read afresh by every call) or a named one, plus the
// bounds of a calendar day. Dates are seconds since 1970-01-01 UTC, the unit
// of platform::Clock. Every call makes its own formatter: any thread.
#pragma once

#include <optional>
#include <string>

struct NSDateFormatter {
    NSDateFormatter() = delete;

    static std::string dateString(double date); // "yyyy-MM-dd", local zone
    static std::string timeString(double date); // "HH:mm:ss", local zone
    static std::string dateAndTimeString(double date); // dateString, one blank, timeString
    // "yyyy-MM-dd HH:mm:ss" in the named zone (an IANA name or "GMT"): the
    // time stamp of a picture, whatever the phone's zone. The calendar year,
    // never the year of the week.
    static std::string dateAndTimeString(double date, const std::string &timeZone);

    // 00:00:00 and 23:59:59 of the date's local calendar day; nothing when
    // that time does not exist on the day.
    static std::optional<double> beginOfTheDay(double date);
    static std::optional<double> endOfTheDay(double date);

    // The date a "yyyy-MM-dd HH:mm:ss" text names in the zone (an IANA name;
    // the local zone when absent); nothing when the text does not follow the
    // format.
    static std::optional<double> dateFromTimeString(
        const std::string &text, const std::optional<std::string> &timeZone);
    static std::optional<double> dateFromLocalTimeString(const std::string &text);
    // In the zone "Asia/Shanghai".
    static std::optional<double> dateFromBeijingTimeString(const std::string &text);
};
