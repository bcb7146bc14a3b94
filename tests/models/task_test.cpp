/*
 * Checks the rules a task applies to its own data: its due time, overdue state, claims, the event
 * made from it, batch sorting and its JSON defaults. Most tests build small tasks with just the
 * fields that a rule reads, then compare the result or the changed task. createEvent and the
 * unclaim methods change the task itself, so those tests look at its state after the call as well
 * as at the return value. Days are compared in a fixed zone or under a fixed clock.
 */
#include "models/task.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "models/event.h"
#include "support/test_support.h"

using namespace lumenfold;
using lumenfold::test::ScopedTimeZone;

TEST(Task, DueMomentIsTheWallClockMinuteOfTheDueDay) {
  ScopedTimeZone tz("Europe/Berlin");
  struct Case {
    DateTime dueDate;
    std::optional<int> dueMinutes;
    DateTime expected;
  };
  // With no due time the moment is 23:59, the last minute of the day, while 0 means its first.
  // Minutes are set on the clock and not added to midnight: 17 hours after midnight would be 18:00
  // on 29 March, when an hour is skipped, and 16:00 on 25 October, when one is repeated.
  const Case cases[] = {
      {DateTime::local(2026, 3, 10), std::nullopt, DateTime::local(2026, 3, 10, 23, 59)},
      {DateTime::local(2026, 3, 10), 0, DateTime::local(2026, 3, 10)},
      {DateTime::local(2026, 3, 10), 17 * 60 + 30, DateTime::local(2026, 3, 10, 17, 30)},
      // Daylight-saving days: a 23-hour and a 25-hour day keep their wall
      // clock.
      {DateTime::local(2026, 3, 29), std::nullopt, DateTime::local(2026, 3, 29, 23, 59)},
      {DateTime::local(2026, 3, 29), 17 * 60, DateTime::local(2026, 3, 29, 17)},
      {DateTime::local(2026, 10, 25), 17 * 60, DateTime::local(2026, 10, 25, 17)},
  };
  for (const auto& c : cases) {
    Task task({.id = "t", .name = "x", .dueDate = c.dueDate, .dueMinutes = c.dueMinutes});
    SCOPED_TRACE(c.expected.toIso8601().toStdString());
    ASSERT_TRUE(task.dueMoment());
    EXPECT_EQ(*task.dueMoment(), c.expected);
  }
  // A task without a due date has no due moment.
  EXPECT_FALSE(Task({.id = "t", .name = "x"}).dueMoment());
  // 0 must be written as a number. Treating it as unset would turn a task due at midnight into one
  // due at 23:59.
  EXPECT_EQ(Task({.id = "t", .name = "x", .dueDate = DateTime::local(2026, 3, 10), .dueMinutes = 0})
                .toJson()["dueMinutes"],
            0);
}

TEST(Task, OverdueAndDueToday) {
  ScopedTimeZone tz("Europe/Berlin");
  const DateTime today = DateTime::local(2026, 3, 29);
  struct Case {
    const char* label;
    std::optional<DateTime> dueDate;
    bool completed;
    bool overdue;
    bool dueToday;
  };
  // The caller passes in the current day. A task due today is not yet overdue; it becomes so the
  // day after. A completed task is neither overdue nor due today, whatever its date.
  const Case cases[] = {
      {"no due date", std::nullopt, false, false, false},
      {"due yesterday", DateTime::local(2026, 3, 28), false, true, false},
      {"due yesterday, done", DateTime::local(2026, 3, 28), true, false, false},
      {"due today", today, false, false, true},
      {"due today, done", today, true, false, false},
      {"due tomorrow", DateTime::local(2026, 3, 30), false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Task task({.id = "t", .name = "x", .dueDate = c.dueDate, .isCompleted = c.completed});
    EXPECT_EQ(task.isOverdue(today), c.overdue);
    EXPECT_EQ(task.isDueToday(today), c.dueToday);
  }
}

TEST(Task, UnclaimOnlySharedClaims) {
  Task personal({.id = "t", .name = "x", .estimatedMinutes = 30, .claimedBy = {"u1"}});
  // Without a shareId the claims stay as they are. The return value tells whether anything was
  // changed.
  EXPECT_FALSE(personal.unclaimAll());
  EXPECT_EQ(personal.claimedBy, QStringList{"u1"});

  Task shared({.id = "t", .name = "x", .estimatedMinutes = 30, .claimedBy = {"u1", "u2"}});
  shared.shareId = "s";
  EXPECT_TRUE(shared.unclaimAll());
  EXPECT_TRUE(shared.claimedBy.isEmpty());
  // The list is already empty, so a second call reports no change.
  EXPECT_FALSE(shared.unclaimAll());

  Task planned({.id = "t",
                .name = "x",
                .assignedDate = DateTime::local(2026, 3, 1),
                .estimatedMinutes = 30,
                .claimedBy = {"u1"}});
  planned.shareId = "s";
  // An assigned date counts as a plan and keeps the claim, and so does a linked event in the next
  // case. Only the shared task with neither loses its claim.
  EXPECT_FALSE(planned.unclaimIfUnplanned());
  Task scheduled(
      {.id = "t", .name = "x", .estimatedMinutes = 30, .eventIds = {"e1"}, .claimedBy = {"u1"}});
  scheduled.shareId = "s";
  EXPECT_FALSE(scheduled.unclaimIfUnplanned());
  EXPECT_EQ(scheduled.claimedBy, QStringList{"u1"});
  Task backlog({.id = "t", .name = "x", .estimatedMinutes = 30, .claimedBy = {"u1"}});
  backlog.shareId = "s";
  EXPECT_TRUE(backlog.unclaimIfUnplanned());
  EXPECT_TRUE(backlog.claimedBy.isEmpty());
}

TEST(Task, CreateEventSchedulesTheTask) {
  Task task({.id = "t1",
             .name = "Read",
             .estimatedMinutes = 25,
             .eventIds = {"e0"},
             .location = "Library",
             .sync = {.ownerId = "acct"}});
  const DateTime start = DateTime::local(2026, 3, 7, 9);
  // Does two things: it returns the new event and adds the event's id to the task. The link is
  // thus held on both sides, as the event also lists the task.
  const auto event = task.createEvent("e1", start);
  EXPECT_EQ(event->id, "e1");
  EXPECT_EQ(event->name, "Read");
  EXPECT_EQ(event->start, start);
  // The length comes from the task's estimate.
  EXPECT_EQ(event->durationMinutes, 25);
  EXPECT_EQ(event->taskIds, QStringList{"t1"});
  EXPECT_EQ(event->location, "Library");
  EXPECT_EQ(event->reminders, QList<Reminder>{Reminder{0}});
  // The owner is not taken over from the task, whose ownerId is "acct"; the event starts with the
  // default one.
  EXPECT_EQ(event->ownerId, "default");
  EXPECT_FALSE(event->isHard);
  // The new id goes at the end and earlier events stay linked.
  EXPECT_EQ(task.eventIds, (QStringList{"e0", "e1"}));
}

TEST(Task, SortsByBatchOrderThenId) {
  std::vector<std::shared_ptr<Task>> tasks = {
      std::make_shared<Task>(
          Task::Args{.id = "c", .name = "x", .estimatedMinutes = 30, .batchOrder = 1}),
      std::make_shared<Task>(
          Task::Args{.id = "b", .name = "x", .estimatedMinutes = 30, .batchOrder = 0}),
      std::make_shared<Task>(
          Task::Args{.id = "a", .name = "x", .estimatedMinutes = 30, .batchOrder = 1}),
      std::make_shared<Task>(
          Task::Args{.id = "B", .name = "x", .estimatedMinutes = 30, .batchOrder = 0}),
  };
  // Batch order decides first, and equal orders fall back to the id, compared by character code.
  // Capitals come before small letters, so "B" precedes "b", and both precede "a" because their
  // order is 0 and not 1.
  std::sort(tasks.begin(), tasks.end(), Task::byBatchOrderThenId);
  QStringList ids;
  for (const auto& t : tasks) ids << t->id;
  EXPECT_EQ(ids, (QStringList{"B", "b", "a", "c"}));
}

TEST(Task, OptionalKeysAndDefaults) {
  // Fixes the time, so that a createdAt filled in by default can be compared exactly.
  FakeClock clock(DateTime::local(2026, 3, 7, 12));
  const Task plain(
      {.id = "t", .name = "x", .estimatedMinutes = 30, .batchOrder = 4, .batchGapBefore = 5});
  EXPECT_EQ(plain.createdAt, clock.now());
  const Json j = plain.toJson();
  // These keys are left out when they are unset. batchOrder and batchGapBefore are dropped
  // although they hold 4 and 5, because the task has no batchId; so they read back as 0 below.
  for (const char* key : {"dueMinutes", "archived", "chapterId", "templateId", "batchId",
                          "batchOrder", "batchGapBefore", "calendarId", "claimedBy", "shareId"})
    EXPECT_FALSE(j.contains(key)) << key;
  // These keys, in contrast, are written as null when there is no value.
  for (const char* key : {"assignedDate", "dueDate", "modeId", "seriesId", "parentId", "habitId",
                          "cueAnchorEventId", "goalId"})
    EXPECT_TRUE(j[key].is_null()) << key;
  const auto back = Task::fromJson(j);
  EXPECT_EQ(back->batchOrder, 0);
  EXPECT_EQ(back->batchGapBefore, 0);

  // An id is enough to read a task; the estimate then becomes 30 minutes and the lists are empty.
  const auto bare = Task::fromJson(Json{{"id", "t9"}});
  EXPECT_EQ(bare->name, "");
  EXPECT_EQ(bare->estimatedMinutes, 30);
  EXPECT_TRUE(bare->eventIds.isEmpty() && bare->claimedBy.isEmpty() && bare->labelIds.isEmpty());
  EXPECT_FALSE(bare->recurrence.repeats());
  EXPECT_EQ(bare->createdAt, clock.now());
  EXPECT_FALSE(bare->dueDate);
  EXPECT_EQ(bare->ownerId, "default");

  // Nulls read as missing keys.
  const auto nulls = Task::fromJson(Json{{"id", "t9"},
                                         {"name", nullptr},
                                         {"recurrence", nullptr},
                                         {"estimatedMinutes", nullptr},
                                         {"createdAt", nullptr}});
  EXPECT_EQ(nulls->estimatedMinutes, 30);
  EXPECT_EQ(nulls->createdAt, clock.now());
}
