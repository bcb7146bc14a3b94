/*
 * Checks the day arithmetic and the JSON form of a chapter, a span of dates whose last day is
 * included. Membership, the grabbed day and the drop target are compared as calendar days and not
 * as elapsed hours. The cases therefore sit around Berlin's clock changes, where a day lasts 23 or
 * 25 hours.
 */
#include "models/chapter.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace lumenfold;
using lumenfold::test::ScopedTimeZone;

TEST(Chapter, ContainsWholeDaysBothEndsIncluded) {
  ScopedTimeZone tz("Europe/Berlin");
  // 29 March 2026 has 23 hours in Berlin. An end worked out as midnight plus 24 hours would fall
  // at 01:00 on the 30th and wrongly let in midnight of that day.
  const Chapter oneDay({.id = "c",
                        .name = "x",
                        .note = "",
                        .startDate = DateTime::local(2026, 3, 29),
                        .endDate = DateTime::local(2026, 3, 29)});
  const Chapter span({.id = "c",
                      .name = "x",
                      .note = "",
                      .startDate = DateTime::local(2026, 3, 1),
                      .endDate = DateTime::local(2026, 3, 31)});
  struct Case {
    // A reference, so the chapters above must outlive the table.
    const Chapter& chapter;
    DateTime date;
    bool inside;
  };
  const Case cases[] = {
      {oneDay, DateTime::local(2026, 3, 29), true},
      {oneDay, DateTime::local(2026, 3, 29, 23, 59, 59), true},
      {oneDay, DateTime::local(2026, 3, 28, 23, 59), false},
      {oneDay, DateTime::local(2026, 3, 30), false},
      {span, DateTime::local(2026, 3, 1, 0, 0), true},
      {span, DateTime::local(2026, 3, 31, 22), true},
      {span, DateTime::local(2026, 2, 28, 23), false},
      {span, DateTime::local(2026, 4, 1), false},
      // A UTC value counts by its own day: 23:30 UTC on 31 March is 1 April here.
      {span, DateTime::utc(2026, 3, 31, 23, 30), true},
      {span, DateTime::utc(2026, 2, 28, 23, 30), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date.toIso8601().toStdString());
    EXPECT_EQ(c.chapter.contains(c.date), c.inside);
  }
}

TEST(Chapter, LeavesOutEmptyAndNonRepeatingKeys) {
  FakeClock clock(DateTime::local(2026, 3, 7, 12));
  // A custom recurrence with nothing else set does not repeat. It is dropped on writing and comes
  // back equal to a default one.
  const Chapter plain({.id = "c",
                       .name = "Spring",
                       .note = "",
                       .startDate = DateTime::local(2026, 3, 1),
                       .endDate = DateTime::local(2026, 3, 31),
                       .recurrence = Recurrence(RecurrenceFreq::custom)});
  const Json j = plain.toJson();
  for (const char* key : {"note", "impliedGoalIds", "calendarId", "recurrence", "seriesId"})
    EXPECT_FALSE(j.contains(key)) << key;
  // An unset modeId is written as null, in contrast to the keys above, which are missing
  // altogether.
  EXPECT_TRUE(j["modeId"].is_null());
  // The date carries no zone suffix, so it names a day and not an instant.
  EXPECT_EQ(j["startDate"], "2026-03-01T00:00:00.000");
  const auto back = Chapter::fromJson(j);
  EXPECT_EQ(back->note, "");
  EXPECT_TRUE(back->impliedGoalIds.isEmpty());
  EXPECT_EQ(back->recurrence, Recurrence());
  EXPECT_EQ(back->createdAt, clock.now());
  EXPECT_EQ(back->recordKind(), RecordKind::Chapter);
}

TEST(ChapterDrag, GrabbedDayLandsOnTheDropDayByCalendarDays) {
  ScopedTimeZone tz("Europe/Berlin");
  // Clocks go forward in the night to Sunday 29 March 2026 and back in the
  // night to Sunday 25 October.
  const auto day = [](int month, int d, int hour = 0) { return DateTime::local(2026, month, d, hour); };
  struct Case {
    const char* what;
    DateTime start;
    DateTime end;
    DateTime grabbed;
    DateTime dropped;
    // Calendar days from the chapter's start to the grabbed day, zero when it is grabbed on its
    // first day.
    int offset;
    DateTime newStart;
    DateTime newEnd;
  };
  // In the first row 3 June is two days after the start, so a drop on the 10th puts the start on
  // the 8th. The span keeps its four days from start to end and closes on the 12th. The last row
  // shows that times of day are dropped: 09:00 to 17:00 becomes midnight of the drop day at both
  // ends.
  const Case cases[] = {
      {"third of five days dropped on the 10th", day(6, 1), day(6, 5), day(6, 3), day(6, 10), 2,
       day(6, 8), day(6, 12)},
      {"grabbed past the short night", day(3, 28), day(4, 1), day(3, 30), day(4, 10), 2, day(4, 8),
       day(4, 12)},
      {"grabbed an hour into the day after the short night", day(3, 28), day(4, 1),
       day(3, 30, 1), day(4, 10), 2, day(4, 8), day(4, 12)},
      {"dropped across the short night", day(3, 1), day(3, 5), day(3, 3), day(3, 31, 15), 2,
       day(3, 29), day(4, 2)},
      {"grabbed past the long night", day(10, 24), day(10, 28), day(10, 26), day(10, 27), 2,
       day(10, 25), day(10, 29)},
      {"started in an earlier week", day(3, 1), day(3, 20), day(3, 15), day(3, 31), 14,
       day(3, 17), day(4, 5)},
      {"grabbed on the first day", day(6, 1, 9), day(6, 1, 17), day(6, 1, 12), day(6, 4), 0,
       day(6, 4), day(6, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto chapter = std::make_shared<Chapter>(
        Chapter::Args{.id = "c", .name = "c", .note = "", .startDate = c.start, .endDate = c.end});
    // From 28 to 30 March at midnight is 47 hours, which divided by 24 would give one day instead
    // of two.
    const ChapterDrag drag = ChapterDrag::grabbedOn(chapter, c.grabbed);
    EXPECT_EQ(drag.grabOffset, c.offset);
    // For the drop on 31 March, going back 48 hours from midnight would reach 23:00 on the 28th,
    // so the offset has to be taken off in calendar days.
    const auto [newStart, newEnd] = drag.spanDroppedOn(c.dropped);
    EXPECT_EQ(newStart, c.newStart) << newStart.toIso8601().toStdString();
    EXPECT_EQ(newEnd, c.newEnd) << newEnd.toIso8601().toStdString();
  }
}
