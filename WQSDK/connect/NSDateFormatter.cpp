// Fixed-format date texts through ICU; see NSDateFormatter.h.
#include "WQSDK/connect/NSDateFormatter.h"

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace {

// Turns seconds since 1970 into fixed date texts and back through ICU. Formatting and parsing both
// get a new formatter from makeFormatter, so calls share no formatter state. ICU counts in
// milliseconds, hence the factor 1000 on the way in and the division on the way out. When no
// formatter can be made, formatting gives an empty text and parsing gives nothing.
const char *const kDateFormat = "yyyy-MM-dd";
const char *const kTimeFormat = "HH:mm:ss";
const char *const kDateTimeFormat = "yyyy-MM-dd HH:mm:ss";

// The local zone as the process's TZ says now (ICU's own default is fixed at
// first use, so ask the host each time).
std::unique_ptr<icu::TimeZone> localZone()
{
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
}

// A strict Gregorian formatter of the pattern in the zone; null on failure.
std::unique_ptr<icu::SimpleDateFormat> makeFormatter(const char *pattern, std::unique_ptr<icu::TimeZone> zone)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale posix("en_US_POSIX");
    auto formatter
        = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(pattern, -1, US_INV), posix, status);
    if (U_FAILURE(status))
        return nullptr;
    // The calendar takes ownership of the zone it is given, so it gets a clone while the
    // unique_ptr frees the original.
    auto calendar = std::make_unique<icu::GregorianCalendar>(
        zone ? zone->clone() : icu::TimeZone::createDefault(), posix, status);
    if (U_FAILURE(status))
        return nullptr;
    formatter->adoptCalendar(calendar.release());
    // Must come after adoptCalendar, because leniency is kept in the calendar and the new one
    // starts lenient. Strict parsing refuses "2024-02-30" instead of reading it as 1 March.
    formatter->setLenient(false);
    return formatter;
}

std::string format(const char *pattern, double date, std::unique_ptr<icu::TimeZone> zone = localZone())
{
    auto formatter = makeFormatter(pattern, std::move(zone));
    if (!formatter)
        return {};
    icu::UnicodeString out;
    formatter->format(UDate(date * 1000.0), out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

// The whole text must be used up: "2024-01-02 03:04:05x" stops at index 19 of 20 and gives
// nothing.
std::optional<double> parseWith(icu::SimpleDateFormat &formatter, const std::string &text)
{
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    icu::ParsePosition position(0);
    const UDate parsed = formatter.parse(input, position);
    if (position.getErrorIndex() != -1 || position.getIndex() != input.length())
        return std::nullopt;
    return parsed / 1000.0;
}

// Formats the local day, appends the clock text (which brings its own leading blank) and parses
// the result. Going through the calendar keeps days of 23 or 25 hours right, which adding 86400
// seconds would not.
std::optional<double> dayBound(double date, const char *clock)
{
    auto dayFormatter = makeFormatter(kDateFormat, localZone());
    auto fullFormatter = makeFormatter(kDateTimeFormat, localZone());
    if (!dayFormatter || !fullFormatter)
        return std::nullopt;
    icu::UnicodeString day;
    dayFormatter->format(UDate(date * 1000.0), day);
    std::string text;
    day.toUTF8String(text);
    return parseWith(*fullFormatter, text + clock);
}

} // namespace

std::string NSDateFormatter::dateString(double date)
{
    return format(kDateFormat, date);
}

std::string NSDateFormatter::timeString(double date)
{
    return format(kTimeFormat, date);
}

std::string NSDateFormatter::dateAndTimeString(double date)
{
    return dateString(date) + " " + timeString(date);
}

std::string NSDateFormatter::dateAndTimeString(double date, const std::string &timeZone)
{
    // ICU answers an unknown zone name with a zone that behaves like GMT, not with null, so a
    // misspelt name yields GMT times.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    return format(kDateTimeFormat, date, std::move(zone));
}

std::optional<double> NSDateFormatter::beginOfTheDay(double date)
{
    return dayBound(date, " 00:00:00");
}

// The bound is the start of the day's last second; a date with a fraction after 23:59:59 lies
// beyond it.
std::optional<double> NSDateFormatter::endOfTheDay(double date)
{
    return dayBound(date, " 23:59:59");
}

std::optional<double> NSDateFormatter::dateFromTimeString(
    const std::string &text, const std::optional<std::string> &timeZone)
{
    std::unique_ptr<icu::TimeZone> zone;
    if (timeZone)
        zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(*timeZone)));
    else
        zone = localZone();
    auto formatter = makeFormatter(kDateTimeFormat, std::move(zone));
    if (!formatter)
        return std::nullopt;
    return parseWith(*formatter, text);
}

std::optional<double> NSDateFormatter::dateFromLocalTimeString(const std::string &text)
{
    return dateFromTimeString(text, std::nullopt);
}

std::optional<double> NSDateFormatter::dateFromBeijingTimeString(const std::string &text)
{
    // This zone is eight hours ahead of UTC in 1970, so "1970-01-01 08:00:00" gives 0.
    return dateFromTimeString(text, std::string("Asia/Shanghai"));
}
