/*
 * Checks `parseTimeOfDay` and `parseLooseDate` with tables of typed text, each read against a
 * reference. For a time the reference settles which half of the day is meant; for a date it
 * supplies a missing year and the day that "today" counts from. The `show` overloads turn an
 * optional result into text, so a refusal compares as "none" and a mismatch prints readably. Tests
 * that build local dates set the zone to Berlin first, because those values depend on it.
 */
#include "util/time_parsing.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace lumenfold;
using lumenfold::test::ScopedTimeZone;

namespace {

// Minutes are not padded, so 9:05 would read `9:5`; this does not matter, as both sides of the
// comparison pass through here.
std::string show(const std::optional<TimeOfDay>& t) {
  if (!t) return "none";
  return std::to_string(t->hour) + ":" + std::to_string(t->minute);
}

}  // namespace

TEST(ParseTimeOfDay, ReadsTypedTimes) {
  // Without am or pm, an hour from 1 to 12 falls in the reference's half of the day: "7" is 7:00
  // against 8:00 but 7 + 12 = 19:00 against 15:00, and noon itself already counts as the second
  // half. "1230" in the morning is therefore 0:30. A typed am or pm overrides the reference, and 0
  // or 13 to 23 are taken as they stand, but refused with a suffix. Minutes need two digits, so
  // "9:5" is refused.
  const TimeOfDay morning{8, 0};
  const TimeOfDay afternoon{15, 0};
  const struct {
    const char* typed;
    TimeOfDay reference;
    std::optional<TimeOfDay> expected;
  } cases[] = {
      {"9.15", morning, TimeOfDay{9, 15}},
      {"9h15", morning, TimeOfDay{9, 15}},
      {"915", morning, TimeOfDay{9, 15}},
      {"9:15 am", morning, TimeOfDay{9, 15}},
      {"  9 : 15  AM ", afternoon, TimeOfDay{9, 15}},
      {"1230", morning, TimeOfDay{0, 30}},
      {"9 pm", morning, TimeOfDay{21, 0}},
      {"9p", afternoon, TimeOfDay{21, 0}},
      {"12am", afternoon, TimeOfDay{0, 0}},
      {"12pm", morning, TimeOfDay{12, 0}},
      {"0:30", afternoon, TimeOfDay{0, 30}},
      {"12", morning, TimeOfDay{0, 0}},
      {"12", afternoon, TimeOfDay{12, 0}},
      {"7", morning, TimeOfDay{7, 0}},
      {"7", afternoon, TimeOfDay{19, 0}},
      {"7", TimeOfDay{12, 0}, TimeOfDay{19, 0}},
      {"18:45", morning, TimeOfDay{18, 45}},
      {"23:59", afternoon, TimeOfDay{23, 59}},
      {"13pm", morning, std::nullopt},
      {"0am", morning, std::nullopt},
      {"24", morning, std::nullopt},
      {"12:60", morning, std::nullopt},
      {"", morning, std::nullopt},
      {"   ", morning, std::nullopt},
      {"9:5", morning, std::nullopt},
      {"123:00", morning, std::nullopt},
      {"noon", morning, std::nullopt},
      {"9:15x", morning, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(parseTimeOfDay(QString::fromUtf8(c.typed), c.reference)), show(c.expected))
        << '"' << c.typed << '"';
  }
}

TEST(ParseTimeOfDay, DateTimeReferenceGivesItsHalfOfTheDay) {
  ScopedTimeZone tz("Europe/Berlin");
  EXPECT_EQ(parseTimeOfDay(QStringLiteral("3"), DateTime::local(2026, 3, 7, 14)),
            (TimeOfDay{15, 0}));
  // 11:59 is the last minute of the first half, so 3 stays 3:00.
  EXPECT_EQ(parseTimeOfDay(QStringLiteral("3"), DateTime::local(2026, 3, 7, 11, 59)),
            (TimeOfDay{3, 0}));
}

namespace {

// The text carries the time as well as the day, so a result that kept the reference's 15:20 would
// not match.
std::string show(const std::optional<DateTime>& d) {
  if (!d) return "none";
  return d->toIso8601().toStdString();
}

// Depends on the local zone, so call it only once the test's `ScopedTimeZone` exists.
std::string midnight(int y, int m, int d) { return show(DateTime::local(y, m, d)); }

}  // namespace

TEST(ParseLooseDate, ReadsTypedDatesMonthFirst) {
  ScopedTimeZone tz("Europe/Berlin");
  const DateTime reference = DateTime::local(2026, 3, 7, 15, 20);
  const std::string none = "none";
  // Numbers read month first unless a four-digit year leads. "26" becomes 2026 while "150" stays
  // the year 150. "2/29" takes the reference's year 2026, which has no such day, whereas 2028 is a
  // leap year. A month word may run on ("mayday"), but "ja" is too short to name one.
  const std::pair<const char*, std::string> cases[] = {
      {"3/9", midnight(2026, 3, 9)},
      {"07.03.26", midnight(2026, 7, 3)},
      {"12-5-2027", midnight(2027, 12, 5)},
      {"2026-12-01", midnight(2026, 12, 1)},
      {"2026-2-9", midnight(2026, 2, 9)},
      {"Dec 5th", midnight(2026, 12, 5)},
      {"5 dec", midnight(2026, 12, 5)},
      {"Sat, Mar 14 2027", midnight(2027, 3, 14)},
      {"saturday march 14, 27", midnight(2027, 3, 14)},
      {"1st  Sept,   2026", midnight(2026, 9, 1)},
      {"mayday 2", midnight(2026, 5, 2)},
      {"2/29/2028", midnight(2028, 2, 29)},
      {"1/1/150", midnight(150, 1, 1)},
      {"  Today ", midnight(2026, 3, 7)},
      {"tomorrow", midnight(2026, 3, 8)},
      {"yesterday", midnight(2026, 3, 6)},
      {"feb 30", none},
      {"2/29", none},
      {"4/31/2026", none},
      {"13/1", none},
      {"0/5", none},
      {"3/0", none},
      {"ja 5", none},
      {"foo 5", none},
      {"monday", none},
      {"", none},
      {"3/7/2026/1", none},
      {"2026-3-7x", none},
  };
  for (const auto& [typed, expected] : cases) {
    EXPECT_EQ(show(parseLooseDate(QString::fromUtf8(typed), reference)), expected)
        << '"' << typed << '"';
  }
}

TEST(ParseLooseDate, WeekdayIsIgnoredNotChecked) {
  ScopedTimeZone tz("Europe/Berlin");
  const DateTime reference = DateTime::local(2026, 3, 7);
  // 9 March 2026 is a Monday; the typed weekday says otherwise.
  EXPECT_EQ(parseLooseDate(QStringLiteral("Fri, 3/9"), reference), DateTime::local(2026, 3, 9));
}

TEST(ParseLooseDate, RelativeDaysStepCalendarDaysAcrossDaylightSaving) {
  ScopedTimeZone tz("Europe/Berlin");
  // The night of 29 March 2026 is 23 hours long in Berlin.
  const DateTime lateEvening = DateTime::local(2026, 3, 29, 23, 30);
  // Midnight of the 29th plus 24 hours would be 1:00 on the 30th, not the midnight expected here.
  const auto tomorrow = parseLooseDate(QStringLiteral("tomorrow"), lateEvening);
  ASSERT_TRUE(tomorrow);
  EXPECT_EQ(*tomorrow, DateTime::local(2026, 3, 30));
  // Going back 24 hours from 0:30 on the 30th would reach 23:30 on the 28th and so skip the 29th.
  const auto yesterday =
      parseLooseDate(QStringLiteral("yesterday"), DateTime::local(2026, 3, 30, 0, 30));
  ASSERT_TRUE(yesterday);
  EXPECT_EQ(*yesterday, DateTime::local(2026, 3, 29));
}
