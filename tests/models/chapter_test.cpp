#include "models/chapter.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace lumenfold;
using lumenfold::test::ScopedTimeZone;

TEST(Chapter, ContainsWholeDaysBothEndsIncluded) {
  ScopedTimeZone tz("Europe/Berlin");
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
  const Chapter plain({.id = "c",
                       .name = "Spring",
                       .note = "",
                       .startDate = DateTime::local(2026, 3, 1),
                       .endDate = DateTime::local(2026, 3, 31),
                       .recurrence = Recurrence(RecurrenceFreq::custom)});
  const Json j = plain.toJson();
  for (const char* key : {"note", "impliedGoalIds", "calendarId", "recurrence", "seriesId"})
    EXPECT_FALSE(j.contains(key)) << key;
  EXPECT_TRUE(j["modeId"].is_null());
  EXPECT_EQ(j["startDate"], "2026-03-01T00:00:00.000");
  const auto back = Chapter::fromJson(j);
  EXPECT_EQ(back->note, "");
  EXPECT_TRUE(back->impliedGoalIds.isEmpty());
  EXPECT_EQ(back->recurrence, Recurrence());
  EXPECT_EQ(back->createdAt, clock.now());
  EXPECT_EQ(back->recordKind(), RecordKind::Chapter);
}
