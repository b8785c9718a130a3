// Date texts and day bounds in fixed time zones. Each test sets TZ for the
// local zone and puts the old value back.
#include "WQSDK/connect/NSDateFormatter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// TZ belongs to the whole process, so a zone left behind would shift the results of later tests.
// Tests change it through useZone() only, and TearDown() undoes it even after a failed ASSERT.
class DateFormatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The text is copied, because a later setenv may invalidate the pointer that getenv
        // returned. The optional keeps an unset TZ apart from one set to the empty string, as the
        // C library treats them differently.
        if (const char *old = std::getenv("TZ"))
            savedTZ_ = old;
    }
    void TearDown() override
    {
        if (savedTZ_)
            setenv("TZ", savedTZ_->c_str(), 1);
        else
            unsetenv("TZ");
        // The C library keeps the zone it last read. Without this call the restored variable might
        // not take effect.
        tzset();
    }
    static void useZone(const char *zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    std::optional<std::string> savedTZ_;
};

// 2024-03-05 01:02:03 UTC
constexpr double kMoment = 1709600523.0;

} // namespace

TEST_F(DateFormatTest, FormatsInTheLocalZone)
{
    // Shanghai is 8 hours ahead, so 01:02:03 becomes 09:02:03. New York is 5 hours behind in early
    // March, before its clock change, which moves the date back to the 4th.
    const struct {
        const char *zone;
        const char *date, *time;
    } rows[] = {
        { "UTC", "2024-03-05", "01:02:03" },
        { "Asia/Shanghai", "2024-03-05", "09:02:03" },
        { "America/New_York", "2024-03-04", "20:02:03" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.zone);
        useZone(row.zone);
        EXPECT_EQ(NSDateFormatter::dateString(kMoment), row.date);
        EXPECT_EQ(NSDateFormatter::timeString(kMoment), row.time);
        EXPECT_EQ(NSDateFormatter::dateAndTimeString(kMoment), std::string(row.date) + " " + row.time);
    }
}

TEST_F(DateFormatTest, FormatsInANamedZoneWhateverTheLocalOneWithTheCalendarYear)
{
    // The local zone differs from those in the table, so a formatter that ignored its zone
    // argument would be caught.
    useZone("America/New_York");
    const struct {
        // 2024-12-30 is a Monday in ISO week 1 of 2025; a pattern with the week-based year would
        // print 2025. 1609459199 is one second before 2021 in GMT, and already 07:59:59 on New
        // Year's Day in Shanghai.
        double date;
        const char *zone, *text;
    } rows[] = {
        { kMoment, "GMT", "2024-03-05 01:02:03" },
        { kMoment, "Asia/Shanghai", "2024-03-05 09:02:03" },
        // Days whose week belongs to the next year keep their calendar year.
        { 1735516800.0, "GMT", "2024-12-30 00:00:00" },
        { 1609459199.0, "GMT", "2020-12-31 23:59:59" },
        { 1609459199.0, "Asia/Shanghai", "2021-01-01 07:59:59" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(NSDateFormatter::dateAndTimeString(row.date, row.zone), row.text);
    }
}

TEST_F(DateFormatTest, ParsesInTheNamedOrLocalZone)
{
    useZone("America/New_York");
    // Read as UTC+8 although the local zone is New York.
    EXPECT_EQ(NSDateFormatter::dateFromBeijingTimeString("2024-03-05 09:02:03"), kMoment);
    EXPECT_EQ(NSDateFormatter::dateFromTimeString("2024-03-05 01:02:03", std::string("UTC")), kMoment);
    EXPECT_EQ(NSDateFormatter::dateFromLocalTimeString("2024-03-04 20:02:03"), kMoment);
    // Without a zone the local one applies, the same as dateFromLocalTimeString.
    EXPECT_EQ(NSDateFormatter::dateFromTimeString("2024-03-04 20:02:03", std::nullopt), kMoment);
    useZone("UTC");
    // The zone must be looked up at each call: under the New York zone set earlier this text would
    // give 18001, five hours more.
    EXPECT_EQ(NSDateFormatter::dateFromLocalTimeString("1970-01-01 00:00:01"), 1.0);

    // The whole text must match and each field must be in range. Month 13 or hour 25 is refused,
    // not carried over into the next year or day as mktime would do.
    for (const char *bad : { "", "2024-03-05", "2024-03-05 09:02", "2024/03/05 09:02:03",
             "2024-13-05 09:02:03", "2024-03-05 25:02:03", "2024-03-05 09:02:03 extra", "yesterday" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(NSDateFormatter::dateFromBeijingTimeString(bad));
    }
}

TEST_F(DateFormatTest, DayBoundsAreThoseOfTheLocalCalendarDay)
{
    useZone("Asia/Shanghai");
    // 09:02:03 in Shanghai on 2024-03-05.
    const auto begin = NSDateFormatter::beginOfTheDay(kMoment);
    const auto end = NSDateFormatter::endOfTheDay(kMoment);
    ASSERT_TRUE(begin && end);
    EXPECT_EQ(NSDateFormatter::dateAndTimeString(*begin), "2024-03-05 00:00:00");
    EXPECT_EQ(NSDateFormatter::dateAndTimeString(*end), "2024-03-05 23:59:59");
    // The end is the last whole second of the day, not the next midnight, hence 86400 - 1.
    EXPECT_EQ(*end - *begin, 86399.0);

    useZone("America/New_York"); // the same moment is still 2024-03-04 there
    EXPECT_EQ(
        NSDateFormatter::dateAndTimeString(*NSDateFormatter::endOfTheDay(kMoment)), "2024-03-04 23:59:59");
    // A day with a clock change is 23 hours long; its bounds still hold.
    const double springForward = *NSDateFormatter::dateFromLocalTimeString("2024-03-10 12:00:00");
    // Clocks jump from 02:00 to 03:00 on this day, so the bounds lie 82799 seconds apart. Each
    // bound must come from the calendar; adding 86399 to the beginning would land in the next day.
    EXPECT_EQ(*NSDateFormatter::endOfTheDay(springForward) - *NSDateFormatter::beginOfTheDay(springForward),
        86399.0 - 3600.0);
}
