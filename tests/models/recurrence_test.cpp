/*
 * Checks how a recurrence rule expands into dates, when it counts as repeating, how it compares
 * and hashes, and how it is written to and read from JSON. The expansion tests pass their results
 * through daysOf, which demands local midnights and reduces each date to a calendar day. The table
 * test then hands its cases to checkCase for length, leading dates, last date and order. Tests
 * that depend on local time set a zone before they build dates.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "models/recurrence.h"
#include "support/test_support.h"

using namespace lumenfold;
using lumenfold::test::ScopedTimeZone;

namespace {

using F = RecurrenceFreq;

// The dates as calendar days, after checking each is a local midnight.
std::vector<CalendarDay> daysOf(const std::vector<DateTime>& dates) {
  std::vector<CalendarDay> out;
  for (const DateTime& d : dates) {
    EXPECT_FALSE(d.isUtc());
    const DateTimeFields f = d.fields();
    // None of the parts can be negative, so the sum is 0 only when hour, minute and second are all
    // 0.
    EXPECT_EQ(f.hour * 60 + f.minute + f.second, 0) << d.toIso8601().toStdString();
    out.push_back(CalendarDay::of(d));
  }
  return out;
}

// Gives failures a readable date. Months and days are not padded, so 4 March 2026 is "2026-3-4",
// and literals compared with it must have that form.
std::string str(CalendarDay d) {
  return std::to_string(d.year()) + "-" + std::to_string(d.month()) + "-" + std::to_string(d.day());
}

// A case names the full length and the last date, but only as many leading dates as are useful.
// first may be empty and must not be longer than size.
struct OccurrenceCase {
  const char* label;
  Recurrence rule;
  DateTime from;
  std::size_t size;
  std::vector<CalendarDay> first;  // the leading dates
  CalendarDay last;
};

void checkCase(const OccurrenceCase& c) {
  SCOPED_TRACE(c.label);
  const auto days = daysOf(c.rule.occurrences(c.from));
  // Stops this case on a wrong length, because the indexing and back() below rely on it. Only
  // checkCase returns, so the caller's loop goes on to the next case.
  ASSERT_EQ(days.size(), c.size);
  for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(str(days[i]), str(c.first[i])) << i;
  EXPECT_EQ(str(days.back()), str(c.last));
  // Strictly rising dates rule out repeats, such as the start being given twice when it also
  // matches the rule.
  for (std::size_t i = 1; i < days.size(); ++i) EXPECT_LT(days[i - 1], days[i]);
}

}  // namespace

TEST(Recurrence, OccurrenceTable) {
  ScopedTimeZone tz("Europe/Berlin");
  // The time of day must drop out of the results, since daysOf accepts only midnights.
  const DateTime sunday = DateTime::local(2026, 3, 1, 14, 30);  // a Sunday afternoon
  // Without an end, a walk stops at 200 dates or 730 days, whichever comes first. Weekly reaches
  // day 728, the last multiple of 7, giving 728 / 7 + 1 = 105 dates. Monthly from 15 January 2026
  // just reaches 15 January 2028, day 730; from 2027 the same step is day 731, because 2028 is a
  // leap year, and is left out. An until date replaces the 730 days but not the cap: 199 months
  // after January 2026 is August 2042.
  const OccurrenceCase cases[] = {
      {"none gives the start only", Recurrence(), sunday, 1, {{2026, 3, 1}}, {2026, 3, 1}},
      {"custom without weekdays gives the start only", Recurrence(F::custom), sunday, 1, {},
       {2026, 3, 1}},
      {"daily without end stops at 200", Recurrence(F::daily), sunday, 200,
       {{2026, 3, 1}, {2026, 3, 2}}, CalendarDay(2026, 3, 1).addDays(199)},
      {"weekly without end runs 728 days", Recurrence(F::weekly), sunday, 105,
       {{2026, 3, 1}, {2026, 3, 8}, {2026, 3, 15}}, CalendarDay(2026, 3, 1).addDays(728)},
      {"daily count 5", Recurrence(F::daily, {}, {}, 5), sunday, 5, {}, {2026, 3, 5}},
      {"weekly count 3", Recurrence(F::weekly, {}, {}, 3), sunday, 3, {}, {2026, 3, 15}},
      {"count 1 gives the start", Recurrence(F::daily, {}, {}, 1), sunday, 1, {}, {2026, 3, 1}},
      {"count 0 gives the start", Recurrence(F::daily, {}, {}, 0), sunday, 1, {}, {2026, 3, 1}},
      {"until is inclusive whatever its time",
       Recurrence(F::daily, {}, DateTime::local(2026, 3, 4, 0, 1)), sunday, 4, {}, {2026, 3, 4}},
      {"until before the start", Recurrence(F::daily, {}, DateTime::local(2026, 2, 1)), sunday, 1,
       {}, {2026, 3, 1}},
      {"a start held in UTC keeps its own date", Recurrence(F::daily, {}, {}, 2),
       DateTime::utc(2026, 3, 1, 23, 30), 2, {{2026, 3, 1}}, {2026, 3, 2}},
      {"count stops before until", Recurrence(F::daily, {}, DateTime::local(2026, 4, 1), 3),
       sunday, 3, {}, {2026, 3, 3}},
      {"until stops before count", Recurrence(F::weekly, {}, DateTime::local(2026, 3, 20), 10),
       sunday, 3, {}, {2026, 3, 15}},
      {"custom Mon+Wed from a Sunday", Recurrence(F::custom, {3, 1}, {}, 5), sunday, 5,
       {{2026, 3, 1}, {2026, 3, 2}, {2026, 3, 4}, {2026, 3, 9}, {2026, 3, 11}}, {2026, 3, 11}},
      {"custom every weekday with a far until caps at 200",
       Recurrence(F::custom, {1, 2, 3, 4, 5, 6, 7}, DateTime::local(2099, 1, 1)), sunday, 200, {},
       CalendarDay(2026, 3, 1).addDays(199)},
      {"custom with no real weekday", Recurrence(F::custom, {0, 9}, DateTime::local(9000, 1, 1)),
       sunday, 1, {}, {2026, 3, 1}},
      {"monthly from the 31st clamps to month ends", Recurrence(F::monthly, {}, {}, 6),
       DateTime::local(2027, 1, 31, 9), 6,
       {{2027, 1, 31}, {2027, 2, 28}, {2027, 3, 31}, {2027, 4, 30}, {2027, 5, 31}}, {2027, 6, 30}},
      {"monthly from 29 February", Recurrence(F::monthly, {}, {}, 13), DateTime::local(2028, 2, 29),
       13, {{2028, 2, 29}, {2028, 3, 29}, {2028, 4, 29}}, {2029, 2, 28}},
      {"monthly horizon of 730 days", Recurrence(F::monthly), DateTime::local(2026, 1, 15), 25, {},
       {2028, 1, 15}},
      {"monthly horizon misses the 731st day", Recurrence(F::monthly),
       DateTime::local(2027, 1, 15), 24, {}, {2028, 12, 15}},
      {"monthly with a far until caps at 200",
       Recurrence(F::monthly, {}, DateTime::local(2099, 1, 1)), DateTime::local(2026, 1, 15), 200,
       {}, {2042, 8, 15}},
  };
  // The start is always the first date and uses up one of the count, even if its weekday is not in
  // the rule: Monday and Wednesday from a Sunday with count 5 give the Sunday and four more.
  // Monthly steps keep the starting day of the month, so the 31st gives 28 February and then 31
  // March, not 28 March.
  for (const auto& c : cases) checkCase(c);
}

TEST(Recurrence, DailyWalksWallClockDaysAcrossDaylightSaving) {
  ScopedTimeZone tz("Europe/Berlin");
  // Four dates, the start included, are enough to cross the clock change in both cases.
  const Recurrence daily(F::daily, {}, {}, 4);
  // Spring forward on 29 March 2026, fall back on 25 October 2026.
  const std::pair<DateTime, std::vector<CalendarDay>> cases[] = {
      {DateTime::local(2026, 3, 28, 23, 30),
       {{2026, 3, 28}, {2026, 3, 29}, {2026, 3, 30}, {2026, 3, 31}}},
      {DateTime::local(2026, 10, 24, 0, 0),
       {{2026, 10, 24}, {2026, 10, 25}, {2026, 10, 26}, {2026, 10, 27}}},
  };
  // Adding 24 hours at a time would fail here. From midnight on 29 March it lands at 01:00 on the
  // 30th, and from midnight on 25 October at 23:00 on the same day, which repeats the date.
  for (const auto& [from, expected] : cases) {
    const auto days = daysOf(daily.occurrences(from));  // also checks every date is midnight
    ASSERT_EQ(days.size(), expected.size());
    for (std::size_t i = 0; i < days.size(); ++i) EXPECT_EQ(str(days[i]), str(expected[i]));
  }
  // The monthly and weekly walks land on midnights across the change too.
  daysOf(Recurrence(F::weekly, {}, {}, 3).occurrences(DateTime::local(2026, 3, 22)));
  // The returned days are not needed; daysOf makes its checks while it converts.
  daysOf(Recurrence(F::monthly, {}, {}, 3).occurrences(DateTime::local(2026, 2, 28)));
}

// A peer's until written in UTC just before midnight ends the series on that
// date, whichever way the local zone lies from UTC.
TEST(Recurrence, UntilHeldInUtcEndsOnItsOwnDate) {
  // All three texts name 4 March in UTC, so a daily rule from 1 March gives four dates. Turning
  // until into local time first would give five, five and three.
  const std::pair<const char*, const char*> cases[] = {
      {"Europe/Berlin", "2026-03-04T23:30:00.000Z"},        // 00:30 on the 5th locally
      {"Pacific/Kiritimati", "2026-03-04T10:30:00.000Z"},   // 00:30 on the 5th locally
      {"America/Los_Angeles", "2026-03-04T00:30:00.000Z"},  // 16:30 on the 3rd locally
  };
  for (const auto& [zone, until] : cases) {
    SCOPED_TRACE(zone);
    ScopedTimeZone tz(zone);
    const Recurrence rule =
        Recurrence::fromJson(Json{{"freq", "daily"}, {"until", until}, {"count", nullptr}});
    const auto days = daysOf(rule.occurrences(DateTime::local(2026, 3, 1, 9)));
    ASSERT_EQ(days.size(), 4u);
    EXPECT_EQ(str(days.back()), "2026-3-4");
  }
}

// Custom is the one frequency that depends on the weekdays: it repeats with {2} and does not with
// an empty set.
TEST(Recurrence, RepeatsByFrequency) {
  EXPECT_FALSE(Recurrence().repeats());
  EXPECT_FALSE(Recurrence(F::custom).repeats());
  EXPECT_TRUE(Recurrence(F::custom, {2}).repeats());
  EXPECT_TRUE(Recurrence(F::daily).repeats());
  EXPECT_TRUE(Recurrence(F::weekly).repeats());
  EXPECT_TRUE(Recurrence(F::monthly).repeats());
}

TEST(Recurrence, EqualityAndHash) {
  const DateTime until = DateTime::local(2026, 5, 1);
  const Recurrence a(F::custom, {3, 1, 5}, until, 4);
  // Same rule as a, built through the other constructor and with the weekdays in another order,
  // which must affect neither equality nor the hash.
  const Recurrence b(
      Recurrence::Init{.freq = F::custom, .weekdays = {5, 3, 1}, .until = until, .count = 4});
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<Recurrence>()(a), std::hash<Recurrence>()(b));
  EXPECT_EQ(Recurrence(), Recurrence(F::none));

  // Each entry differs from a in one part only, so leaving that part out of the comparison makes
  // its line fail.
  const Recurrence different[] = {
      Recurrence(F::weekly, {3, 1, 5}, until, 4),
      Recurrence(F::custom, {3, 1}, until, 4),
      Recurrence(F::custom, {3, 1, 6}, until, 4),
      Recurrence(F::custom, {3, 1, 5}, std::nullopt, 4),
      Recurrence(F::custom, {3, 1, 5}, until.addDays(1), 4),
      Recurrence(F::custom, {3, 1, 5}, until, std::nullopt),
      Recurrence(F::custom, {3, 1, 5}, until, 5),
  };
  std::unordered_set<Recurrence> set{a};
  for (const auto& d : different) {
    EXPECT_NE(a, d);
    set.insert(d);
  }
  // Eight elements: a and the seven variants, which must therefore differ from one another too. b
  // was not inserted and is found through its equality with a.
  EXPECT_EQ(set.size(), 1 + std::size(different));
  EXPECT_TRUE(set.contains(b));
}

TEST(Recurrence, JsonFormAndReadBack) {
  ScopedTimeZone tz("Europe/Berlin");
  const Recurrence rule(F::custom, {3, 1}, DateTime::local(2026, 6, 30), 10);
  const Json json = rule.toJson();
  // Weekdays are written in rising order, whatever order they were given in, and until is local
  // time without a zone mark.
  EXPECT_EQ(json.dump(),
            R"({"freq":"custom","weekdays":[1,3],"until":"2026-06-30T00:00:00.000","count":10})");
  const Recurrence back = Recurrence::fromJson(json);
  EXPECT_EQ(back, rule);
  EXPECT_EQ(std::hash<Recurrence>()(back), std::hash<Recurrence>()(rule));
  EXPECT_FALSE(back.until()->isUtc());

  // Empty parts are written as null or an empty list, not left out.
  EXPECT_EQ(Recurrence().toJson().dump(),
            R"({"freq":"none","weekdays":[],"until":null,"count":null})");

  // Lenient where the rule allows it.
  EXPECT_EQ(Recurrence::fromJson(Json::object()), Recurrence());
  // A frequency that is unknown or not even text gives a rule that does not repeat, where other
  // fields of a wrong type throw.
  EXPECT_FALSE(Recurrence::fromJson(Json{{"freq", "fortnightly"}}).repeats());
  EXPECT_FALSE(Recurrence::fromJson(Json{{"freq", 2}}).repeats());
  EXPECT_EQ(Recurrence::fromJson(Json{{"freq", "custom"}, {"weekdays", {2, 2, 4}}}).weekdays(),
            (std::set<int>{2, 4}));
  EXPECT_EQ(
      Recurrence::fromJson(Json{{"freq", "daily"}, {"weekdays", nullptr}, {"until", nullptr}}),
      Recurrence(F::daily));
}

TEST(Recurrence, ReaderRefusals) {
  // A value of the wrong type is a type error; text that is no date is a format error. The check
  // looks at the type and not the value, so a count of 2.0 is refused although it is a whole
  // number. The fields are checked even when no frequency is given.
  const std::pair<Json, bool> cases[] = {  // bool: a format error rather than a type error
      {Json::array(), false},
      {Json{{"weekdays", "1,3"}}, false},
      {Json{{"weekdays", {1, 2.5}}}, false},
      {Json{{"weekdays", {1, "3"}}}, false},
      {Json{{"count", 2.0}}, false},
      {Json{{"count", "2"}}, false},
      {Json{{"until", 5}}, false},
      {Json{{"until", "next week"}}, true},
  };
  for (const auto& [json, format] : cases) {
    SCOPED_TRACE(json.dump());
    if (format)
      EXPECT_THROW(Recurrence::fromJson(json), FormatError);
    else
      EXPECT_THROW(Recurrence::fromJson(json), TypeError);
  }
}
