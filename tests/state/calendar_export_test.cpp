/*
 * Checks the calendar export by writing events and chapters to iCalendar text and reading it back
 * with parseIcs, so most expectations are about parsed entries, not raw text. The tests fill the
 * fixture's stores, choose a time window and options, and compare ids, times, lengths and tags. A
 * fault in the parser would therefore show up here too.
 */
#include <gtest/gtest.h>

#include "calendar_fixture.h"
#include "util/ics/ics_parse.h"

using namespace lumenfold;
using lumenfold::test::CalendarFixture;
using lumenfold::test::march;

namespace {

struct CalendarExportTest : ::testing::Test, CalendarFixture {
  IcsExportOptions window(DateTime from, DateTime to) {
    // Sets the window only; the other options keep their defaults, which several tests rely on.
    return IcsExportOptions{.windowStart = from, .windowEnd = to};
  }
  // The export read back, as other calendar programs would.
  QList<IcsEvent> exported(const IcsExportOptions& options) {
    return parseIcs(calendarService.exportIcs(options));
  }
  static QStringList ids(const QList<IcsEvent>& entries) {
    QStringList out;
    for (const IcsEvent& e : entries) out.append(e.id);
    return out;
  }
};

TEST_F(CalendarExportTest, PicksEventsByKindWindowAndLength) {
  event("hard", march(11, 9), 30, {.isHard = true});
  event("soft", march(11, 10));
  // With a length of zero this is left out, although it is hard and inside the window.
  event("marker", march(11, 11), 0, {.isHard = true});
  event("early", march(1, 9), 30, {.isHard = true});
  event("edge", march(20), 30, {.isHard = true});
  // The window includes its start but not its end: "edge" starts exactly at the end and is left
  // out, as is "early", which is over before the start.
  const auto all = window(march(2), march(20));
  EXPECT_EQ(ids(exported(all)), QStringList({"hard", "soft"}));
  IcsExportOptions hardOnly = all;
  hardOnly.includeSoft = false;
  EXPECT_EQ(ids(exported(hardOnly)), QStringList({"hard"}));

  const IcsEvent first = exported(all).front();
  EXPECT_EQ(first.start, march(11, 9));
  EXPECT_EQ(first.durationMinutes, 30);
  EXPECT_FALSE(first.allDay);
}

TEST_F(CalendarExportTest, ExpandsRepeatingEventsAtTheirWallClockTime) {
  // Mondays at 09:30 from 16 March; the clocks change on 29 March.
  event("weekly", march(16, 9, 30), 45,
        {.isHard = true,
         .recurrence = Recurrence(RecurrenceFreq::weekly),
         .seriesId = QStringLiteral("s")});
  // A stored occurrence of the same series, on a day the weekly rule also yields. Expansion must
  // give 23 March once, under the generated id.
  event("instance", march(23, 9, 30), 45, {.isHard = true, .seriesId = QStringLiteral("s")});
  // 28 days reach to the start of 13 April, so 16, 23 and 30 March and 6 April fall inside and the
  // 09:30 event on 13 April doesn't.
  IcsExportOptions options = window(march(16), march(16).addDays(28));
  options.expandRecurring = true;
  const QList<IcsEvent> entries = exported(options);
  ASSERT_EQ(entries.size(), 4);
  EXPECT_EQ(entries[0].id, "weekly");
  for (int i = 0; i < 4; ++i) {
    // Built from wall-clock parts, so 30 March stays at 09:30 after the change of clocks. Adding
    // seven times 24 hours would be an hour off. For i = 3 the day is 37, which rolls over to 6
    // April.
    const DateTime expected = DateTime::local(2026, 3, 16 + 7 * i, 9, 30);
    EXPECT_EQ(entries[i].start, expected) << i;
    if (i > 0) {
      // The first occurrence keeps the event's own id; later ones add their start in milliseconds,
      // so the ids stay distinct.
      EXPECT_EQ(entries[i].id, "weekly-" + QString::number(expected.millisSinceEpoch()));
    }
  }

  // Without expansion the stored records go out as they are, "instance" included.
  options.expandRecurring = false;
  EXPECT_EQ(ids(exported(options)), QStringList({"weekly", "instance"}));
}

TEST_F(CalendarExportTest, ExpansionStopsOneYearFromNow) {
  event("weekly", march(1, 8), 30,
        {.isHard = true, .recurrence = Recurrence(RecurrenceFreq::weekly)});
  // The window reaches far beyond a year, so it is the one-year limit that ends the expansion.
  IcsExportOptions options = window(march(1), DateTime::local(2030, 1, 1));
  options.expandRecurring = true;
  const QList<IcsEvent> entries = exported(options);
  ASSERT_FALSE(entries.isEmpty());
  EXPECT_LE(entries.back().start, clock.now().addDays(365));
  // Occurrences are seven days apart, so the last one must lie in the final week before the limit:
  // 365 - 7 = 358.
  EXPECT_GT(entries.back().start, clock.now().addDays(358));
}

TEST_F(CalendarExportTest, ChaptersAreWholeCalendarDays) {
  chapters.add(std::make_shared<Chapter>(Chapter::Args{.id = QStringLiteral("three"),
                                                       .name = "Three",
                                                       .note = "note",
                                                       .startDate = march(1),
                                                       .endDate = march(3)}));
  // Across the spring-forward night the span is 47 hours, still three days.
  chapters.add(std::make_shared<Chapter>(Chapter::Args{.id = QStringLiteral("clock"),
                                                       .name = "Clock",
                                                       .startDate = march(28),
                                                       .endDate = march(30)}));
  // Ends on 27 February, before the window opens, so it must stay out even when chapters are
  // included.
  chapters.add(std::make_shared<Chapter>(Chapter::Args{.id = QStringLiteral("before"),
                                                       .name = "Before",
                                                       .startDate = DateTime::local(2026, 2, 1),
                                                       .endDate = DateTime::local(2026, 2, 27)}));
  IcsExportOptions options = window(march(1), march(31));
  // Chapters are exported only when asked for.
  EXPECT_TRUE(exported(options).isEmpty());
  options.includeChapters = true;
  const QList<IcsEvent> entries = exported(options);
  ASSERT_EQ(ids(entries), QStringList({"three", "clock"}));
  EXPECT_TRUE(entries[0].allDay);
  EXPECT_EQ(entries[0].start, march(1));
  // The end date counts as a whole day: 1 to 3 March is three days of 1440 minutes, 4320 in all.
  EXPECT_EQ(entries[0].durationMinutes, 4320);
  EXPECT_EQ(entries[0].description, "note");
  EXPECT_EQ(entries[1].durationMinutes, 4320);
  // The end of an all-day entry in iCalendar is exclusive, so a chapter whose last day is 30 March
  // is written with 31 March.
  EXPECT_TRUE(calendarService.exportIcs(options).contains("DTEND;VALUE=DATE:20260331\r\n"));
}

TEST_F(CalendarExportTest, WritesOnlyTheKeptTags) {
  tag("L1", TagKind::Label);
  tag("L2", TagKind::Label);
  tag("P", TagKind::Path);
  tag("M", TagKind::Mode);
  event("e", march(11, 9), 30,
        {.isHard = true,
         .pathIds = {QStringLiteral("P")},
         .modeId = QStringLiteral("M"),
         .labelIds = {QStringLiteral("L1"), QStringLiteral("P"), QStringLiteral("L2")}});
  IcsExportOptions options = window(march(1), march(31));
  IcsEvent all = exported(options).front();
  // "P" is listed among the labels, but its tag is a path, so it doesn't become a category.
  EXPECT_EQ(all.categories, QStringList({"L1", "L2"}));
  EXPECT_EQ(all.mode, "M");
  // The set limits the mode as well as the labels: "M" isn't in it, so the entry loses its mode.
  options.tagIds = QSet<QString>{QStringLiteral("L2")};
  IcsEvent kept = exported(options).front();
  EXPECT_EQ(kept.categories, QStringList({"L2"}));
  EXPECT_FALSE(kept.mode);
}

TEST_F(CalendarExportTest, ASwitchedOffCalendarIsLeftOutOfAllButNotOfItsOwn) {
  const auto off = calendarService.createCalendar(QStringLiteral("Off"));
  const auto on = calendarService.createCalendar(QStringLiteral("On"));
  event("offEvent", march(11, 9), 30, {.isHard = true, .calendarId = off->id});
  event("onEvent", march(11, 10), 30, {.isHard = true, .calendarId = on->id});
  event("loose", march(11, 11), 30, {.isHard = true});
  // Its calendar doesn't exist, which doesn't count as switched off, so the event is still
  // exported.
  event("orphan", march(11, 12), 30, {.isHard = true, .calendarId = QStringLiteral("gone")});
  calendarService.setCalendarEnabled(off, false);
  IcsExportOptions options = window(march(1), march(31));
  EXPECT_EQ(ids(exported(options)), QStringList({"onEvent", "loose", "orphan"}));
  // Asking for one calendar by id exports its events even while it is switched off.
  options.calendarId = off->id;
  EXPECT_EQ(ids(exported(options)), QStringList({"offEvent"}));
}

}  // namespace
