/*
 * Checks the pure functions behind reminders: the moments a task is reminded of, the text of an
 * event's reminder, the ids made from keys, and the test for which events fall under
 * accountability. Every input, the present moment included, is passed as an argument, so no clock
 * is faked and no model is loaded. The tests that compare wall-clock results set Berlin as the
 * time zone first. Limits are tried at their exact value, such as a moment equal to now.
 */
#include "state/notifications/reminder_rules.h"

#include <gtest/gtest.h>

#include <set>

#include "models/event.h"
#include "support/test_support.h"

namespace lumenfold::test {
namespace {

using Moments = std::vector<TaskReminderMoment>;

TEST(TaskReminderMoments, KeepLaterDistinctMomentsInSlotOrder) {
  // Set before any local time is built, so that the moments do not depend on the zone of the
  // machine.
  ScopedTimeZone zone("Europe/Berlin");
  const DateTime due = DateTime::local(2026, 3, 12);
  const DateTime early = DateTime::local(2026, 3, 1);
  struct Case {
    const char* what;
    std::optional<int> dueMinutes;
    DateTime now;
    Moments expected;
  };
  // The reminder time passed below is 9 * 60 = 540, so "before" and "day" fall at 09:00. A moment
  // must be strictly later than now: with now at 09:00 on the 12th the day reminder is dropped and
  // only 14:00 is left, and with now at 14:00 the due moment goes too.
  const Case cases[] = {
      {"no due time: the due reminder at 23:59", std::nullopt, early,
       {{DateTime::local(2026, 3, 11, 9), "before"},
        {DateTime::local(2026, 3, 12, 9), "day"},
        {DateTime::local(2026, 3, 12, 23, 59), "due"}}},
      {"a due time equal to the reminder time gives only the day reminder", 9 * 60, early,
       {{DateTime::local(2026, 3, 11, 9), "before"}, {DateTime::local(2026, 3, 12, 9), "day"}}},
      {"moments not after now are dropped", 14 * 60, DateTime::local(2026, 3, 12, 9),
       {{DateTime::local(2026, 3, 12, 14), "due"}}},
      {"all past", 14 * 60, DateTime::local(2026, 3, 12, 14), {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(taskReminderMoments(due, c.dueMinutes, c.now, 9 * 60), c.expected) << c.what;
}

TEST(TaskReminderMoments, AreWallClockTimesAcrossADaylightSavingChange) {
  ScopedTimeZone zone("Europe/Berlin");
  // Clocks go forward in the night to Sunday 29 March 2026.
  const Moments moments = taskReminderMoments(DateTime::local(2026, 3, 29), 8 * 60,
                                              DateTime::local(2026, 3, 1), 9 * 60);
  // Asserted rather than expected, because the lines below index into the vector.
  ASSERT_EQ(moments.size(), 3u);
  // Nine hours counted from midnight would end at 10:00 here, since this night skips an hour; the
  // hour of the day has to be set directly.
  EXPECT_EQ(moments[1].fireAt, DateTime::local(2026, 3, 29, 9));
  // The due moment at 08:00 stands after the day reminder at 09:00: the list keeps the order of
  // its slots, not that of time.
  EXPECT_EQ(moments[2].fireAt, DateTime::local(2026, 3, 29, 8));
  // And back in the night to Sunday 25 October.
  const Moments autumn = taskReminderMoments(DateTime::local(2026, 10, 25), 8 * 60,
                                             DateTime::local(2026, 10, 1), 9 * 60);
  ASSERT_EQ(autumn.size(), 3u);
  EXPECT_EQ(autumn[0].fireAt, DateTime::local(2026, 10, 24, 9));
  // In autumn the same counting would err the other way and give 08:00.
  EXPECT_EQ(autumn[1].fireAt, DateTime::local(2026, 10, 25, 9));
  EXPECT_EQ(autumn[2].fireAt, DateTime::local(2026, 10, 25, 8));
  // A month boundary: the day before the 1st is the last of the month.
  EXPECT_EQ(taskReminderMoments(DateTime::local(2026, 4, 1), std::nullopt,
                                DateTime::local(2026, 3, 1), 540)[0]
                .fireAt,
            DateTime::local(2026, 3, 31, 9));
}

TEST(EventReminderBody, NamesTheStartAndTheLead) {
  ScopedTimeZone zone("Europe/Berlin");
  EXPECT_EQ(eventReminderBody(DateTime::local(2026, 3, 12, 9, 5), 10),
            QStringLiteral("Starts at 09:05 (in 10 min)"));
  // A lead of 0 leaves out the bracketed part altogether.
  EXPECT_EQ(eventReminderBody(DateTime::local(2026, 3, 12, 21, 30), 0),
            QStringLiteral("Starts at 21:30"));
}

TEST(IdFor, IsTheOneAtATimeHashInThirtyBits) {
  // Worked out separately from the hash's published steps.
  EXPECT_EQ(idFor(QStringLiteral("a")), 170824770);
  EXPECT_EQ(idFor(QStringLiteral("e1#10")), 1022200556);
  std::set<int> seen;
  for (const QString& key : {QStringLiteral("e1#10"), QStringLiteral("e1#0"),
                            QStringLiteral("due:t1:before"), QStringLiteral("due:t1:day")}) {
    const int id = idFor(key);
    // Ids lie from 1 to 2^30 - 1, so they fit a positive int and 0 never stands for a reminder.
    EXPECT_GT(id, 0);
    EXPECT_LT(id, 1 << 30);
    EXPECT_EQ(id, idFor(key));
    seen.insert(id);
  }
  // Two keys with the same id would make the set smaller than four.
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(idFor(QString()), 1) << "an empty key hashes to 0, which becomes 1";
}

TEST(AccountabilityEligible, NeedsEverySixConditions) {
  const DateTime enabledAt = DateTime::local(2026, 3, 10, 8);
  // A case that names no start gets 09:00, an hour after the mode was switched on, so it passes
  // the check on the start.
  const auto event = [](Event::Args args) {
    args.id = QStringLiteral("e");
    args.name = QStringLiteral("Gym");
    if (args.start == DateTime()) args.start = DateTime::local(2026, 3, 10, 9);
    return Event(std::move(args));
  };
  // The one case that holds. Each check below changes a single condition of it, so a false answer
  // can come from that condition alone.
  EXPECT_TRUE(accountabilityEligible(event({.durationMinutes = 30}), enabledAt, false));
  EXPECT_FALSE(accountabilityEligible(event({.durationMinutes = 30}), std::nullopt, false));
  EXPECT_FALSE(accountabilityEligible(event({.durationMinutes = 30, .isHard = true}), enabledAt,
                                      false));
  EXPECT_FALSE(accountabilityEligible(event({.durationMinutes = 30}), enabledAt, true));
  EXPECT_FALSE(accountabilityEligible(event({.durationMinutes = 0}), enabledAt, false));
  EXPECT_FALSE(accountabilityEligible(
      event({.durationMinutes = 30, .accountabilityConfirmed = true}), enabledAt, false));
  EXPECT_FALSE(accountabilityEligible(
      event({.start = enabledAt, .durationMinutes = 30}), enabledAt, false))
      << "an event that began when the mode was switched on is left alone";
}

}  // namespace
}  // namespace lumenfold::test
