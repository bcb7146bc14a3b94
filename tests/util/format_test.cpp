/*
 * Pins the exact English texts for hours, times, dates, durations and countdowns. The formatters
 * take the fields a value shows in its own zone, so the tests with dates fix the local zone first.
 * Durations and countdowns are plain lengths of time and need no zone.
 */
#include "util/format.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace lumenfold;
using namespace std::chrono_literals;
using lumenfold::test::ScopedTimeZone;

// Hours 0 and 12 both show as 12, which a bare remainder by 12 would turn into 0.
TEST(Format, HourLabels) {
  const std::pair<int, const char*> cases[] = {{0, "12 AM"},  {1, "1 AM"},  {11, "11 AM"},
                                               {12, "12 PM"}, {13, "1 PM"}, {23, "11 PM"}};
  for (const auto& [hour, text] : cases) EXPECT_EQ(fmtHourLabel(hour), QString(text)) << hour;
}

TEST(Format, TimesOnTheTwelveHourClock) {
  ScopedTimeZone tz("Europe/Berlin");
  const struct {
    int h, m;
    const char* text;
  } cases[] = {{9, 5, "9:05 AM"},
               {12, 30, "12:30 PM"},
               {0, 15, "12:15 AM"},
               {11, 59, "11:59 AM"},
               {23, 0, "11:00 PM"}};
  for (const auto& c : cases) {
    EXPECT_EQ(fmtTime(DateTime::local(2026, 3, 7, c.h, c.m)), QString(c.text)) << c.text;
  }
  EXPECT_EQ(fmtTimeRange(DateTime::local(2026, 3, 7, 13), DateTime::local(2026, 3, 7, 14, 30)),
            QStringLiteral("1:00 PM \u2013 2:30 PM"));
}

TEST(Format, TimesReadTheZoneTheValueHolds) {
  ScopedTimeZone tz("Europe/Berlin");
  const DateTime utcNoon = DateTime::utc(2026, 3, 7, 12);
  EXPECT_EQ(fmtTime(utcNoon), QStringLiteral("12:00 PM"));
  // Only the conversion to local time moves the text by an hour; the formatter itself does not
  // convert.
  EXPECT_EQ(fmtTime(utcNoon.toLocal()), QStringLiteral("1:00 PM"));
}

TEST(Format, DateTexts) {
  ScopedTimeZone tz("Europe/Berlin");
  const DateTime sat = DateTime::local(2026, 3, 7, 18, 45);
  EXPECT_EQ(weekdayShort(sat), QStringLiteral("Sat"));
  EXPECT_EQ(fmtDate(sat), QStringLiteral("Sat, Mar 7"));
  EXPECT_EQ(fmtFullDate(sat), QStringLiteral("Saturday, Mar 7, 2026"));
  EXPECT_EQ(fmtJournalDate(sat), QStringLiteral("Saturday, March 7, 2026"));
  EXPECT_EQ(fmtWeekOf(DateTime::local(2026, 3, 2)), QStringLiteral("Week of Mar 2"));
  EXPECT_EQ(fmtMonthYear(sat), QStringLiteral("March 2026"));
  EXPECT_EQ(fmtMdy(sat), QStringLiteral("03/07/2026"));
  EXPECT_EQ(fmtMdy(DateTime::local(2026, 12, 25)), QStringLiteral("12/25/2026"));
  // Both ends of the name tables.
  const DateTime sun = DateTime::local(2026, 12, 27);
  EXPECT_EQ(fmtJournalDate(sun), QStringLiteral("Sunday, December 27, 2026"));
  EXPECT_EQ(fmtDate(DateTime::local(2026, 1, 5)), QStringLiteral("Mon, Jan 5"));
}

TEST(Format, ShortDurations) {
  // Seconds are cut, so 59 minutes 59 seconds stays 59m. From one hour on, the minutes take two
  // digits, and hours run past 24 without turning into days. Negative lengths show as zero.
  const std::pair<Duration, const char*> cases[] = {
      {0s, "0m"},        {45min, "45m"},        {59min + 59s, "59m"},
      {60min, "1h 00m"}, {2h + 5min, "2h 05m"}, {26h + 40min, "26h 40m"},
      {-5min, "0m"},
  };
  for (const auto& [d, text] : cases) EXPECT_EQ(fmtDurationShort(d), QString(text)) << text;
}

TEST(Format, Countdowns) {
  // Part seconds are cut, so 1500 ms shows one second. The hours widen beyond two digits at 100,
  // and a countdown that has passed stays at zero.
  const std::pair<Duration, const char*> cases[] = {
      {7s, "00:00:07"},    {3599s, "00:59:59"},  {1h + 5min + 9s, "01:05:09"},
      {100h, "100:00:00"}, {1500ms, "00:00:01"}, {-1s, "00:00:00"},
  };
  for (const auto& [d, text] : cases) EXPECT_EQ(fmtCountdown(d), QString(text)) << text;
}
