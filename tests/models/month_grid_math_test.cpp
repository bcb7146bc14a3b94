/*
 * Checks the layout arithmetic of a month view: which days fill the grid, which lane a chapter's
 * band takes, and which columns of a week it covers. These steps count calendar days, so the tests
 * run in Berlin time and include the weeks where the clocks change. Small helpers build chapters
 * and weeks, and write placed lanes as short strings such as "A0 B1".
 */
#include "models/month_grid_math.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "models/chapter.h"
#include "support/test_support.h"
#include "util/dates.h"

namespace lumenfold {
namespace {

using test::ScopedTimeZone;

std::shared_ptr<Chapter> chapter(const QString& id, DateTime start, DateTime end) {
  return std::make_shared<Chapter>(
      Chapter::Args{.id = id, .name = id, .note = "", .startDate = start, .endDate = end});
}

// March 2026, day d at local midnight.
DateTime march(int d, int hour = 0) { return DateTime::local(2026, 3, d, hour); }

// "A0 B1": each placed chapter followed by its lane.
QString describe(const std::vector<ChapterLane>& lanes) {
  QStringList out;
  for (const ChapterLane& l : lanes) out << l.chapter->id + QString::number(l.lane);
  return out.join(QLatin1Char(' '));
}

QList<DateTime> sevenDaysFrom(DateTime first) {
  QList<DateTime> days;
  // The position in this list is the column number that the tests expect, 0 for the first day and
  // 6 for the last.
  for (int i = 0; i < 7; ++i) days.append(first.addDays(i));
  return days;
}

TEST(MonthGridDays, WholeWeeksOfMidnightsFromSundayToSaturday) {
  ScopedTimeZone zone("Europe/Berlin");
  struct Case {
    const char* what;
    DateTime month;
    int count;
    CalendarDay first;
    CalendarDay last;
  };
  // August 2026 starts on a Saturday, so six days of July come before it. With its 31 days that
  // makes 37, which is filled up to six whole weeks, or 42 days, ending on 5 September.
  const Case cases[] = {
      {"28 days from a Sunday: four rows", DateTime::local(2026, 2, 28, 23, 30), 28, {2026, 2, 1},
       {2026, 2, 28}},
      {"31 days from a Saturday: six rows", DateTime::local(2026, 8, 17, 12), 42, {2026, 7, 26},
       {2026, 9, 5}},
      {"starts on a Sunday, over the short night", DateTime::local(2026, 3, 31, 22), 35,
       {2026, 3, 1}, {2026, 4, 4}},
      {"ends on a Saturday, over the long night", DateTime::local(2026, 10, 1), 35, {2026, 9, 27},
       {2026, 10, 31}},
      {"a leap February", DateTime::local(2028, 2, 10), 35, {2028, 1, 30}, {2028, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QList<DateTime> days = monthGridDays(c.month);
    // Stops the test here on a wrong size, since front() and back() need a list that is not empty.
    ASSERT_EQ(days.size(), c.count);
    EXPECT_EQ(CalendarDay::of(days.front()), c.first);
    EXPECT_EQ(CalendarDay::of(days.back()), c.last);
    // Weekdays run from Monday as 1 to Sunday as 7.
    EXPECT_EQ(c.first.weekday(), 7);
    for (qsizetype i = 0; i < days.size(); ++i) {
      EXPECT_EQ(CalendarDay::of(days[i]), c.first.addDays(int(i))) << i;
      // A cell must be midnight of its own day. Stepping by 24 hours would slip to 01:00 after the
      // night when the clocks go forward.
      EXPECT_EQ(days[i], dateOnly(days[i])) << i;
    }
  }
}

TEST(ChapterBandLanes, FirstFitInAtMostThreeLanes) {
  ScopedTimeZone zone("Europe/Berlin");
  // B starts on the day A ends, so lane 0 is still taken and B goes to lane 1. C starts a day
  // later and gets lane 0 back.
  const auto a = chapter("A", march(1), march(3));
  const auto b = chapter("B", march(3), march(5));
  const auto c = chapter("C", march(4), march(6));
  struct Case {
    const char* what;
    std::vector<std::shared_ptr<Chapter>> chapters;
    // The first shown day. A chapter that began earlier is placed as if it started here: L, from
    // 24 February, counts from 10 March, when X has already ended on the 8th, so both get lane 0.
    DateTime from;
    QString expected;
  };
  // Chapters are placed in the order given and not sorted by start: P comes before Q although Q
  // begins earlier. On 2 March P, Q and R fill the three lanes, so S is dropped. T starts on the
  // 3rd, after P has ended, and takes lane 0.
  const Case cases[] = {
      {"none", {}, march(1), ""},
      {"an end on the next start's day blocks the lane", {a, b, c}, march(1), "A0 B1 C0"},
      {"a fourth on the same days is left out, a later one fits",
       {chapter("P", march(2), march(2)), chapter("Q", march(1), march(4)),
        chapter("R", march(2), march(9)), chapter("S", march(2), march(3)),
        chapter("T", march(3), march(3))},
       march(1),
       "P0 Q1 R2 T0"},
      {"the day counts, not the time of day",
       {chapter("D", march(1), march(3, 8)), chapter("E", march(3, 18), march(4)),
        chapter("F", march(4, 23), march(4, 23))},
       march(1),
       "D0 E1 F0"},
      {"an earlier start is read as the first shown day",
       {chapter("X", march(1), march(8)), chapter("L", DateTime::local(2026, 2, 24), march(12))},
       march(10),
       "X0 L0"},
      {"a lane keeps the real end past the shown days",
       {chapter("Y", march(1), march(30)), chapter("Z", march(20), march(21))},
       march(15),
       "Y0 Z1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(describe(chapterBandLanes(c.chapters, c.from)), c.expected);
  }
}

TEST(ChapterBinCols, CountsCalendarDaysAcrossDaylightSaving) {
  ScopedTimeZone zone("Europe/Berlin");
  // Clocks go forward in the night to Sunday 29 March and back in the night
  // to Sunday 25 October.
  const QList<DateTime> springWeek = sevenDaysFrom(march(29));
  const QList<DateTime> weekToSpring = sevenDaysFrom(march(23));
  const QList<DateTime> autumnWeek = sevenDaysFrom(DateTime::local(2026, 10, 25));
  const QList<DateTime> noDays;
  struct Case {
    const char* what;
    // Refers to the lists above, which must outlive the table.
    const QList<DateTime>& days;
    DateTime start;
    DateTime end;
    ChapterColumns expected;
  };
  // In the first row the week begins on 29 March, so 31 March is column 2 and 2 April column 4.
  // Only 47 hours separate the 29th from the 31st, and dividing those by 24 would give column 1. A
  // chapter that runs past either edge is cut to the shown days, and a flag records the side on
  // which it goes on.
  const Case cases[] = {
      {"inside, after the short night",
       springWeek,
       march(31),
       DateTime::local(2026, 4, 2),
       {2, 4, false, false}},
      {"starts on the last day",
       springWeek,
       DateTime::local(2026, 4, 4),
       DateTime::local(2026, 4, 10),
       {6, 6, false, true}},
      {"ended on the first day", springWeek, march(27), march(29), {0, 0, true, false}},
      {"ends the day after the short night",
       weekToSpring,
       march(29),
       march(30),
       {6, 6, false, true}},
      {"ends on the short day", weekToSpring, march(20), march(29), {0, 6, true, false}},
      {"after the long night",
       autumnWeek,
       DateTime::local(2026, 10, 27),
       DateTime::local(2026, 10, 31),
       {2, 6, false, false}},
      {"times of day do not count",
       springWeek,
       march(31, 23),
       DateTime::local(2026, 4, 1, 1),
       {2, 3, false, false}},
      {"no days", noDays, march(1), march(2), {0, -1, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With no days the result is 0 to -1. The last column lies before the first, so a loop from
    // first to last does not run at all.
    const ChapterColumns got = chapterBinCols(*chapter("c", c.start, c.end), c.days);
    EXPECT_EQ(got, c.expected) << got.first << ".." << got.last << " before " << got.startsBefore
                               << " after " << got.endsAfter;
  }
}

}  // namespace
}  // namespace lumenfold
