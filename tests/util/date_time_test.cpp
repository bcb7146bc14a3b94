/*
 * Checks date arithmetic, calendar days, ISO 8601 text, the replaceable clock and the helpers that
 * assign a moment to a day. Nearly all local expectations depend on Berlin's offsets and clock
 * changes, so those tests set the zone before building any value. Local results are often compared
 * with UTC ones, because equality looks at the instant and so reveals which offset was used.
 */
#include "util/date_time.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "util/dates.h"

using namespace lumenfold;
using namespace std::chrono_literals;
using lumenfold::test::ScopedTimeZone;

// The build itself fails if a change to the type makes it larger than 16 bytes or gives it a copy
// that is not plain memory.
static_assert(sizeof(DateTime) <= 16);
static_assert(std::is_trivially_copyable_v<DateTime>);

// A field outside its range carries into the next larger one, in both directions. Minute -1 on 1
// March 2026 goes back to 23:59 on 28 February, and month 0 is December of the year before.
TEST(DateTime, FieldConstructorsNormaliseOverflow) {
  ScopedTimeZone tz("Europe/Berlin");
  struct Case {
    DateTime given;
    int y, mo, d, h, mi;
  };
  // The rows resolve local times while the table is built, so the zone has to be set before this
  // point.
  const Case cases[] = {
      {DateTime::local(2026, 1, 32), 2026, 2, 1, 0, 0},
      {DateTime::local(2026, 13, 1), 2027, 1, 1, 0, 0},
      {DateTime::local(2026, 3, 1, 0, -1), 2026, 2, 28, 23, 59},
      {DateTime::local(2024, 2, 29, 24), 2024, 3, 1, 0, 0},
      {DateTime::local(2026, 0, 1), 2025, 12, 1, 0, 0},
      {DateTime::utc(2026, 12, 31, 23, 60), 2027, 1, 1, 0, 0},
  };
  for (const auto& c : cases) {
    const auto f = c.given.fields();
    EXPECT_EQ(f.year, c.y);
    EXPECT_EQ(f.month, c.mo);
    EXPECT_EQ(f.day, c.d);
    EXPECT_EQ(f.hour, c.h);
    EXPECT_EQ(f.minute, c.mi);
  }
}

TEST(DateTime, SkippedLocalTimeMovesForward) {
  ScopedTimeZone tz("Europe/Berlin");
  // 02:30 does not exist on 29 March 2026 in Berlin.
  const DateTime t = DateTime::local(2026, 3, 29, 2, 30);
  EXPECT_EQ(t.hour(), 3);
  EXPECT_EQ(t.minute(), 30);
  // 01:30 UTC shows that the missing 02:30 was read with the winter offset of one hour. The summer
  // offset would give 00:30 UTC, which is 01:30 on the wall.
  EXPECT_EQ(t.toUtc().hour(), 1);
}

TEST(DateTime, RepeatedLocalTimeTakesTheEarlierInstantWhateverCameBefore) {
  ScopedTimeZone tz("Europe/Berlin");
  // 02:30 happens twice on 25 October 2026 in Berlin. The answer must not
  // depend on whether a summer or a winter time was resolved just before.
  for (const int warmUpMonth : {7, 12}) {
    (void)DateTime::local(2026, warmUpMonth, 1, 12);
    // The first 02:30 is still summer time, two hours ahead, hence 00:30 UTC. The second one would
    // be 01:30 UTC.
    EXPECT_EQ(DateTime::local(2026, 10, 25, 2, 30), DateTime::utc(2026, 10, 25, 0, 30));
    EXPECT_EQ(DateTime::local(2026, 10, 24, 2, 30).addDays(1), DateTime::utc(2026, 10, 25, 0, 30));
  }
  // Just outside the repeated hour there is one answer: 03:00 is already winter time and 01:59 is
  // still summer time.
  EXPECT_EQ(DateTime::local(2026, 10, 25, 3, 0), DateTime::utc(2026, 10, 25, 2, 0));
  EXPECT_EQ(DateTime::local(2026, 10, 25, 1, 59), DateTime::utc(2026, 10, 24, 23, 59));
}

TEST(DateTime, ArithmeticAndComparisonUseTheInstant) {
  ScopedTimeZone tz("Europe/Berlin");
  const DateTime local = DateTime::local(2026, 3, 7, 11, 0);
  const DateTime utc = DateTime::utc(2026, 3, 7, 10, 0);
  // The values show different hours and differ in isUtc(), yet are equal because 11:00 in Berlin
  // in winter is 10:00 UTC.
  EXPECT_EQ(local, utc);
  EXPECT_FALSE(local.isUtc());
  EXPECT_TRUE(utc.isUtc());
  EXPECT_EQ(utc.toLocal().hour(), 11);
  EXPECT_EQ((local + 90min).minute(), 30);
  EXPECT_EQ(DateTime::local(2026, 3, 8) - DateTime::local(2026, 3, 7), Duration(24h));
  // Elapsed time across spring forward: midnight to midnight is 23 hours.
  EXPECT_EQ(DateTime::local(2026, 3, 30) - DateTime::local(2026, 3, 29), Duration(23h));
  // Calendar days keep the wall clock.
  const DateTime nine = DateTime::local(2026, 3, 28, 9, 0);
  // Only 23 hours pass between these two nine o'clocks, so adding 24 hours instead of a calendar
  // day would give 10:00.
  EXPECT_EQ(nine.addDays(1).hour(), 9);
  EXPECT_EQ(nine.addDays(1).day(), 29);
  EXPECT_LT(DateTime::local(2026, 1, 1), DateTime::local(2026, 1, 2));
}

TEST(DateTime, WeekdayAndCalendarDay) {
  EXPECT_EQ(DateTime::utc(2026, 3, 7).weekday(), 6);  // Saturday
  EXPECT_EQ(CalendarDay(2026, 3, 9).weekday(), 1);
  EXPECT_EQ(CalendarDay(2026, 2, 28).addDays(1), CalendarDay(2026, 3, 1));
  EXPECT_EQ(CalendarDay(2024, 2, 28).addDays(1), CalendarDay(2024, 2, 29));
  // Day numbers count from 1 January 1970 as 0, so earlier days are negative.
  EXPECT_EQ(CalendarDay(1969, 12, 31).toDayNumber(), -1);
  EXPECT_EQ(CalendarDay(2026, 1, 1).daysUntil(CalendarDay(2027, 1, 1)), 365);
  // A calendar day keeps an impossible date and reports it as invalid, where DateTime::local would
  // carry it into May.
  EXPECT_FALSE(CalendarDay(2026, 4, 31).isValid());
}

// UTC values end in Z and local ones carry no offset. The fraction has three digits and grows to
// six when there are microseconds, and a year above 9999 takes a sign and six digits.
TEST(DateTime, WritesIso8601) {
  ScopedTimeZone tz("Europe/Berlin");
  EXPECT_EQ(DateTime::utc(2026, 3, 7, 10, 0).toIso8601(), "2026-03-07T10:00:00.000Z");
  EXPECT_EQ(DateTime::local(2026, 3, 7, 9, 5, 3, 45).toIso8601(), "2026-03-07T09:05:03.045");
  EXPECT_EQ(DateTime::local(2026, 3, 7, 9, 5, 3, 45, 6).toIso8601(), "2026-03-07T09:05:03.045006");
  EXPECT_EQ(DateTime::utc(12026, 1, 1).toIso8601(), "+012026-01-01T00:00:00.000Z");
}

TEST(DateTime, ReadsIso8601) {
  ScopedTimeZone tz("Europe/Berlin");
  struct Case {
    const char* text;
    std::optional<DateTime> expected;
    bool utc;
  };
  // Text with Z or an offset becomes a UTC value, so 10:00+02:00 is 08:00 UTC; text without either
  // is local. Fraction digits after the sixth are cut, not rounded: .123456789 keeps 456
  // microseconds. Unlike the field constructors, the reader refuses 30 February and hour 25
  // instead of carrying them.
  const Case cases[] = {
      {"2026-03-07T10:00:00.000Z", DateTime::utc(2026, 3, 7, 10), true},
      {"2026-03-07T10:00:00Z", DateTime::utc(2026, 3, 7, 10), true},
      {"2026-03-07T10:00:00.5", DateTime::local(2026, 3, 7, 10, 0, 0, 500), false},
      {"2026-03-07T10:00:00.123456", DateTime::local(2026, 3, 7, 10, 0, 0, 123, 456), false},
      {"2026-03-07T10:00:00+02:00", DateTime::utc(2026, 3, 7, 8), true},
      {"2026-03-07T10:00:00-0130", DateTime::utc(2026, 3, 7, 11, 30), true},
      {"2026-03-07 10:00", DateTime::local(2026, 3, 7, 10), false},
      {"2026-03-07", DateTime::local(2026, 3, 7), false},
      {"2026-03-07T10:00:00.123456789Z", DateTime::utc(2026, 3, 7, 10, 0, 0, 123, 456), true},
      {"2026-03-07T10:00:00.", std::nullopt, false},
      {"2026-02-30T10:00:00", std::nullopt, false},
      {"2026-03-07T25:00:00", std::nullopt, false},
      {"07/03/2026", std::nullopt, false},
      {"2026-03-07T10:00:00Zjunk", std::nullopt, false},
      {"", std::nullopt, false},
      // Six-digit years inside the range read; beyond it they would overflow.
      {"+200000-01-01T00:00:00Z", DateTime::utc(200000, 1, 1), true},
      {"-200000-01-01T00:00:00Z", DateTime::utc(-200000, 1, 1), true},
      {"+300000-01-01T00:00:00Z", std::nullopt, false},
      {"-300000-01-01", std::nullopt, false},
      {"+999999-12-31T23:59:59.999999+23:59", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = DateTime::parseIso8601(QString::fromLatin1(c.text));
    // This must stop the test on a mismatch, because the expected value is dereferenced below and
    // may be empty.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value());
    if (parsed) {
      EXPECT_EQ(*parsed, *c.expected);
      EXPECT_EQ(parsed->isUtc(), c.utc);
    }
  }
}

TEST(DateTime, IsoRoundTripKeepsTheInstant) {
  ScopedTimeZone tz("Europe/Berlin");
  // The local text has no offset, so its round trip relies on the reader picking the earlier
  // 02:30, as DateTime::local does. The other value lies one millisecond before 1970.
  for (const DateTime t : {DateTime::local(2026, 10, 25, 2, 30, 1, 2, 3),
                           DateTime::utc(1969, 12, 31, 23, 59, 59, 999)}) {
    const auto back = DateTime::parseIso8601(t.toIso8601());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, t);
    EXPECT_EQ(back->isUtc(), t.isUtc());
  }
}

TEST(DateTime, FakeClockControlsNow) {
  const DateTime fixed = DateTime::utc(2026, 3, 7, 10);
  {
    FakeClock clock(fixed);
    EXPECT_EQ(Clock::now(), fixed);
    clock.advance(5min);
    EXPECT_EQ(Clock::now(), fixed + 5min);
  }
  // The fake clock went out of scope with the block, so its advanced time must no longer be
  // returned.
  EXPECT_NE(Clock::now(), fixed + 5min);
}

TEST(DayHelpers, LogicalDayWithDayStart) {
  ScopedTimeZone tz("Europe/Berlin");
  // The second argument is the start of the day in minutes after midnight, so 240 means 04:00.
  // 02:30 is minute 150 and still counts as the day before.
  EXPECT_EQ(logicalDay(DateTime::local(2026, 3, 8, 2, 30), 240), DateTime::local(2026, 3, 7));
  EXPECT_EQ(logicalDay(DateTime::local(2026, 3, 8, 4, 0), 240), DateTime::local(2026, 3, 8));
  EXPECT_EQ(logicalDay(DateTime::local(2026, 3, 8, 2, 30), 0), DateTime::local(2026, 3, 8));
  EXPECT_EQ(logicalDay(DateTime::local(2026, 3, 8, 4, 0), 0), DateTime::local(2026, 3, 8));
}

TEST(DayHelpers, LogicalDayAcrossSpringForward) {
  ScopedTimeZone tz("Europe/Berlin");
  // The night of 28/29 March 2026 has no 02:00-03:00. 04:00 still opens the
  // 29th, and 03:59 still belongs to the 28th.
  EXPECT_EQ(logicalDay(DateTime::local(2026, 3, 29, 4, 0), 240), DateTime::local(2026, 3, 29));
  // The limit is read from the wall clock. On this day 04:00 comes only three hours after
  // midnight, so taking 240 elapsed minutes off it would wrongly land on the 28th.
  EXPECT_EQ(logicalDay(DateTime::local(2026, 3, 29, 3, 59), 240), DateTime::local(2026, 3, 28));
  EXPECT_EQ(logicalDay(DateTime::local(2026, 10, 25, 4, 0), 240), DateTime::local(2026, 10, 25));
  {
    FakeClock clock(DateTime::local(2026, 3, 29, 3, 30));
    EXPECT_EQ(logicalToday(240), DateTime::local(2026, 3, 28));
  }
}

TEST(DayHelpers, DateOnlySameDayMinutesAndKeys) {
  ScopedTimeZone tz("Europe/Berlin");
  EXPECT_EQ(dateOnly(DateTime::local(2026, 12, 31, 23, 59, 59)), DateTime::local(2026, 12, 31));
  // A UTC value keeps the date it holds; it is not read in the local zone.
  EXPECT_EQ(dateOnly(DateTime::utc(2026, 3, 1, 23, 30)), DateTime::local(2026, 3, 1));
  EXPECT_EQ(dateOnly(DateTime::utc(2026, 3, 2, 0, 30)), DateTime::local(2026, 3, 2));
  EXPECT_EQ(dateOnly(std::optional<DateTime>()), std::nullopt);
  EXPECT_EQ(minutesOfDay(DateTime::local(2026, 1, 1, 23, 59, 30)), 1439);
  // Month and day are not padded with zeros, so these keys do not sort by date as text.
  EXPECT_EQ(dayKey(DateTime::local(2027, 1, 5)), "2027-1-5");
  EXPECT_EQ(dayKey(DateTime::local(2026, 11, 12)), "2026-11-12");
  EXPECT_TRUE(sameDay(DateTime::local(2026, 3, 7), DateTime::local(2026, 3, 7, 23, 59)));
  EXPECT_FALSE(sameDay(DateTime::local(2026, 3, 7), DateTime::local(2027, 3, 7)));
}
