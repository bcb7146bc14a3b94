/*
 * Checks the service that creates, moves, ends, deletes and queries events. Tests put tasks and
 * events into the stores, call eventService, and read back the records and the touches, where one
 * touch is one notification with the records it names. A link between a task and an event is
 * written on both sides, in taskIds and eventIds, and deletion follows it. What may be edited or
 * shown depends on fixture sets naming view-only shares, subscription calendars and hidden
 * calendars. The fixed time of the fake clock decides which events are upcoming, running or over.
 */
#include <gtest/gtest.h>

#include "event_fixture.h"
#include "util/dates.h"

using namespace lumenfold;
using lumenfold::test::day;
using lumenfold::test::EventFixture;
using lumenfold::test::tuesday;

namespace {

struct EventServiceTest : ::testing::Test, EventFixture {
  // The 59 seconds show whether minutes are cut or rounded: an event begun at 14:00 has run for 30
  // whole minutes, not 31.
  FakeClock clock{tuesday(14, 30, 59)};
};

TEST_F(EventServiceTest, AddEventAndEventFromTask) {
  // An event added directly takes uid as its owner and comes with one reminder, whereas the one
  // made from a task below is owned by "default".
  auto added = eventService.addEvent(45, "Walk", "notes", tuesday(9));
  EXPECT_EQ(events.byId(added->id), added);
  EXPECT_EQ(added->durationMinutes, 45);
  EXPECT_EQ(added->notes, "notes");
  EXPECT_EQ(added->ownerId, uid);
  EXPECT_FALSE(added->isHard);
  EXPECT_EQ(added->reminders.size(), 1);
  EXPECT_EQ(touchedIds(), QStringList({added->id}));
  clearTouches();

  auto t = task(
      "Read",
      {.pathIds = {"p"}, .modeId = QStringLiteral("M"), .labelIds = {"L"}, .location = "Library"},
      40);
  // Name, duration, location, mode and paths come from the task; labels do not. The task receives
  // the new event's id, so both records are touched, the event first.
  auto fromTask = eventService.createEventFromTask(t, tuesday(10));
  EXPECT_EQ(fromTask->name, "Read");
  EXPECT_EQ(fromTask->durationMinutes, 40);
  EXPECT_EQ(fromTask->taskIds, QStringList({"Read"}));
  EXPECT_EQ(fromTask->location, "Library");
  EXPECT_EQ(t->eventIds, QStringList({fromTask->id}));
  EXPECT_EQ(fromTask->modeId, "M");
  EXPECT_EQ(fromTask->pathIds, QStringList({"p"}));
  EXPECT_TRUE(fromTask->labelIds.isEmpty());
  EXPECT_EQ(fromTask->ownerId, "default");
  EXPECT_EQ(touchedIds(), QStringList({fromTask->id, "Read"}));
}

TEST_F(EventServiceTest, MovesAndResizesOnlyEditableLiveEvents) {
  auto a = at("a", 9, 0, 30);
  auto b = at("b", 10, 0, 30);
  auto viewOnly = at("v", 11, 0, 30);
  // The event becomes read-only through its share being listed in viewOnlyShares. The calls below
  // must pass over it quietly, as they do over the unknown id.
  viewOnly->shareId = "s";
  viewOnlyShares.insert("s");

  eventService.setEventStart("a", tuesday(9, 15));
  eventService.setEventStart("v", tuesday(12));
  eventService.setEventStart("gone", tuesday(12));
  EXPECT_EQ(a->start, tuesday(9, 15));
  EXPECT_EQ(viewOnly->start, tuesday(11));
  EXPECT_EQ(touchedIds(), QStringList({"a"}));
  clearTouches();

  // The batch moves what it may and skips the rest, so a and b travel in one touch and v stays at
  // 11:00.
  eventService.setEventStarts({{"a", tuesday(8)}, {"b", tuesday(8, 30)}, {"v", tuesday(8)}});
  EXPECT_EQ(a->start, tuesday(8));
  EXPECT_EQ(b->start, tuesday(8, 30));
  EXPECT_EQ(viewOnly->start, tuesday(11));
  ASSERT_EQ(touches.size(), 1u);
  EXPECT_EQ(touches[0].size(), 2u);
  clearTouches();
  // Nothing changed still notifies once.
  eventService.setEventStarts({{"v", tuesday(8)}});
  ASSERT_EQ(touches.size(), 1u);
  EXPECT_TRUE(touches[0].empty());

  // 2000 minutes is more than the 1440 of a day and is stored as given.
  eventService.setEventDuration("a", 2000);
  eventService.setEventDuration("v", 5);
  EXPECT_EQ(a->durationMinutes, 2000);
  EXPECT_EQ(viewOnly->durationMinutes, 30);
}

TEST_F(EventServiceTest, StartAndEndNow) {
  auto later = at("later", 15, 0, 30);
  auto started = at("started", 14, 0, 60);
  auto hardLater = at("hard", 16, 0, 30, {.isHard = true});
  auto feed = at("feed", 17, 0, 30, {.calendarId = QStringLiteral("sub")});
  subscriptionCalendars.insert("sub");

  // Just the upcoming event moves to now, seconds included. One that has already begun keeps its
  // start, and so do a hard event and one from a subscription calendar.
  for (const char* id : {"later", "started", "hard", "feed"}) eventService.startEventNow(id);
  EXPECT_EQ(later->start, clock.now());
  EXPECT_EQ(started->start, tuesday(14));
  EXPECT_EQ(hardLater->start, tuesday(16));
  EXPECT_EQ(feed->start, tuesday(17));

  // Whole minutes since the start, within 0..the duration.
  auto running = at("running", 14, 0, 60);
  auto upcoming = at("upcoming", 15, 0, 60);
  auto over = at("over", 12, 0, 60);
  auto hardRunning = at("hardRunning", 14, 0, 60, {.isHard = true});
  for (const char* id : {"running", "upcoming", "over", "hardRunning"})
    eventService.endEventNow(id);
  // For running, 14:00 to 14:30:59 gives 30. For upcoming, the start lies after now and the
  // negative span becomes 0. For over, the 150 minutes since 12:00 are capped at its own 60, so
  // ending a finished event cannot lengthen it. The hard event is not cut.
  EXPECT_EQ(running->durationMinutes, 30);
  EXPECT_EQ(upcoming->durationMinutes, 0);
  EXPECT_EQ(over->durationMinutes, 60);
  EXPECT_EQ(hardRunning->durationMinutes, 60);
}

TEST_F(EventServiceTest, DeletingFollowsDependentChainsAndEnds) {
  // A <- B (with C) <- D: three events linked through task dependencies.
  task("A", {.eventIds = {"e1"}});
  task("B", {.eventIds = {"e2"}, .dependencyIds = {"A"}});
  task("C", {.eventIds = {"e2"}});
  task("D", {.eventIds = {"e3"}, .dependencyIds = {"C"}});
  at("e1", 9, 0, 30, {.taskIds = {"A"}});
  at("e2", 10, 0, 30, {.taskIds = {"B", "C"}});
  at("e3", 11, 0, 30, {.taskIds = {"D"}});
  auto bystander = at("e4", 12, 0, 30);

  // The walk goes from e1 to its task A, to B which waits on A, and to B's event e2. That event
  // also holds C, on which D waits, so e3 goes as well although D has no direct tie to B.
  eventService.deleteEvent("e1");
  for (const char* id : {"e1", "e2", "e3"}) EXPECT_FALSE(events.byId(id)) << id;
  EXPECT_TRUE(events.byId("e4"));
  ASSERT_EQ(touches.size(), 1u);
  // Each record once, though C and B lose the same event.
  const QStringList touched = touchedIds();
  EXPECT_EQ(touched.size(), QSet<QString>(touched.cbegin(), touched.cend()).size());

  // Two tasks waiting on each other: the walk ends.
  task("X", {.eventIds = {"ex"}, .dependencyIds = {"Y"}});
  task("Y", {.eventIds = {"ey"}, .dependencyIds = {"X"}});
  at("ex", 13, 0, 30, {.taskIds = {"X"}});
  at("ey", 14, 0, 30, {.taskIds = {"Y"}});
  // From Y the walk reaches X, and from X it reaches Y again, so it has to remember what it has
  // visited or it would not stop.
  eventService.deleteEvent("ey");
  EXPECT_FALSE(events.byId("ex"));
  EXPECT_FALSE(events.byId("ey"));
  EXPECT_FALSE(bystander->deleted);
}

// The right to edit is asked for each event of the chain, not just the first, and a refused event
// closes the branch behind it.
TEST_F(EventServiceTest, DeletingLeavesEventsOfViewOnlySharesAlone) {
  task("A", {.eventIds = {"mine"}});
  task("B", {.eventIds = {"theirs"}, .dependencyIds = {"A"}});
  task("C", {.eventIds = {"after"}, .dependencyIds = {"B"}});
  at("mine", 9, 0, 30, {.taskIds = {"A"}});
  auto theirs = at("theirs", 10, 0, 30, {.taskIds = {"B"}});
  theirs->shareId = "s";
  at("after", 11, 0, 30, {.taskIds = {"C"}});
  viewOnlyShares.insert("s");

  // A refused first event changes nothing.
  eventService.deleteEvent("theirs");
  EXPECT_TRUE(events.byId("theirs"));
  EXPECT_TRUE(events.byId("after"));
  EXPECT_TRUE(touches.empty());

  // The view-only dependent stays, and so does what waits on its task.
  eventService.deleteEvent("mine");
  EXPECT_FALSE(events.byId("mine"));
  EXPECT_TRUE(events.byId("theirs"));
  EXPECT_TRUE(events.byId("after"));
  EXPECT_FALSE(touchedIds().contains("theirs"));

  // With edit rights the share's event goes along.
  viewOnlyShares.clear();
  // The earlier deletion took "mine", so A gets a new event, linked by hand on both sides, to
  // start the same chain again. "theirs" keeps its share id, which no longer counts as view-only.
  at("mine2", 9, 0, 30, {.taskIds = {"A"}});
  tasks.byId("A")->eventIds = {"mine2"};
  eventService.deleteEvent("mine2");
  EXPECT_FALSE(events.byId("theirs"));
  EXPECT_FALSE(events.byId("after"));
}

TEST_F(EventServiceTest, DeletingAnEventUpdatesItsTasks) {
  // This task is also on another event, so it loses "e" from its list and keeps its date.
  auto plain = task("plain", {.assignedDate = day(2026, 3, 10), .eventIds = {"e", "other"}});
  // Losing the event also clears the claims on a shared task.
  auto shared = task("shared", {.eventIds = {"e"}, .claimedBy = {"u1", "u2"}});
  shared->shareId = "s";
  // The habit both sits on the event and is cued by it. It survives the deletion but loses its
  // date and its cue.
  auto habit = task("habit", {.assignedDate = day(2026, 3, 10),
                              .eventIds = {"e"},
                              .habitId = QStringLiteral("h"),
                              .cueAnchorEventId = QStringLiteral("e")});
  // Anchored to the event without scheduling it: removed with its subtree.
  auto anchored = task("anchored", {.cueAnchorEventId = QStringLiteral("e")});
  // The child's own event shows that removing the subtree takes its scheduled events too;
  // otherwise childEvent would stay behind with a deleted task.
  auto child = task("child", {.eventIds = {"childEvent"}, .parentId = QStringLiteral("anchored")});
  at("childEvent", 16, 0, 30, {.taskIds = {"child"}});
  at("e", 9, 0, 30, {.taskIds = {"plain", "shared", "habit"}});

  eventService.deleteEvent("e");
  EXPECT_EQ(plain->eventIds, QStringList({"other"}));
  EXPECT_EQ(plain->assignedDate, day(2026, 3, 10));
  EXPECT_TRUE(shared->eventIds.isEmpty());
  EXPECT_TRUE(shared->claimedBy.isEmpty());
  EXPECT_FALSE(habit->assignedDate);
  EXPECT_FALSE(habit->cueAnchorEventId);
  EXPECT_FALSE(habit->deleted);
  EXPECT_TRUE(anchored->deleted);
  EXPECT_TRUE(child->deleted);
  EXPECT_FALSE(events.byId("childEvent"));
  ASSERT_EQ(touches.size(), 1u);
}

TEST_F(EventServiceTest, DeletingPlacesTasksOnADayOrInTheBacklog) {
  auto a = task("a", {.eventIds = {"e"}, .chapterId = QStringLiteral("ch")});
  auto habit = task("habit", {.eventIds = {"e"}, .habitId = QStringLiteral("h")});
  at("e", 9, 0, 30, {.taskIds = {"a", "habit"}});
  // The time 18:05 is dropped and just the date is stored. Unlike deleteEvent, which takes a
  // habit's date away, this call gives the habit the chosen day.
  eventService.deleteEventPlacingTasks("e", DateTime::local(2026, 3, 12, 18, 5));
  EXPECT_FALSE(events.byId("e"));
  EXPECT_EQ(a->assignedDate, day(2026, 3, 12));
  EXPECT_FALSE(a->chapterId);
  EXPECT_EQ(habit->assignedDate, day(2026, 3, 12));
  // A day held in UTC is the date it holds, not the local date of its instant.
  auto c = task("c", {.eventIds = {"g"}});
  at("g", 11, 0, 30, {.taskIds = {"c"}});
  // 23:30 UTC on the 12th is already 00:30 on the 13th in Berlin, so converting to local time
  // first would place the task a day late.
  eventService.deleteEventPlacingTasks("g", DateTime::utc(2026, 3, 12, 23, 30));
  EXPECT_EQ(c->assignedDate, day(2026, 3, 12));

  auto b = task(
      "b",
      {.assignedDate = day(2026, 3, 10), .eventIds = {"f"}, .chapterId = QStringLiteral("ch")});
  at("f", 10, 0, 30, {.taskIds = {"b"}});
  // A task in the backlog has neither a day nor a chapter, so both are cleared.
  eventService.sendEventToBacklog("f");
  EXPECT_FALSE(events.byId("f"));
  EXPECT_FALSE(b->assignedDate);
  EXPECT_FALSE(b->chapterId);
}

TEST_F(EventServiceTest, SharesBatchesPurgeAndRebase) {
  auto e = at("e", 9, 0, 30);
  // Without a batch id the call is ignored and nothing is notified; once batchId is set, the same
  // call takes effect.
  eventService.setEventBatchBound("e", false);
  EXPECT_TRUE(e->batchBound);
  EXPECT_TRUE(touches.empty());
  e->batchId = "b";
  eventService.setEventBatchBound("e", false);
  EXPECT_FALSE(e->batchBound);

  eventService.assignEventToShare(e, QStringLiteral("s"));
  EXPECT_EQ(e->shareId, "s");
  clearTouches();
  // Assigning the share that the event already has is no change, so it must not notify.
  eventService.assignEventToShare(e, QStringLiteral("s"));
  EXPECT_TRUE(touches.empty());

  // A soft-deleted event still counts as arrived for its share. purgeShare then takes the record
  // out of the store altogether, after which even anyById misses it and the answer turns to no.
  // For a share without events it does nothing and sends no touch.
  auto tomb = at("tomb", 10, 0, 30);
  tomb->shareId = "t";
  events.softDelete(*tomb);
  EXPECT_TRUE(eventService.shareEventArrived("t"));
  EXPECT_FALSE(eventService.shareEventArrived("nope"));
  eventService.purgeShare("nope");
  EXPECT_TRUE(touches.empty());
  eventService.purgeShare("t");
  EXPECT_FALSE(events.anyById("tomb"));
  EXPECT_TRUE(events.removedIds.contains("tomb"));
  EXPECT_EQ(touches.size(), 1u);
  EXPECT_FALSE(eventService.shareEventArrived("t"));

  // Same instant, sub-millisecond part dropped, nothing stamped.
  auto precise = event("precise", DateTime::fromMicrosSinceEpoch(1'773'133'200'123'456), 30);
  precise->dirty = false;
  clearTouches();
  // The fraction of the second goes from 123456 to 123000 microseconds. The record is changed
  // without being marked dirty, and the one touch names no records.
  eventService.rebaseTimezone();
  EXPECT_EQ(precise->start.microsSinceEpoch(), 1'773'133'200'123'000);
  EXPECT_FALSE(precise->start.isUtc());
  EXPECT_FALSE(precise->dirty);
  ASSERT_EQ(touches.size(), 1u);
  EXPECT_TRUE(touches[0].empty());
}

TEST_F(EventServiceTest, EventsOfATask) {
  auto t = task("t", {.eventIds = {"late", "gone", "early", "shared", "late"}});
  at("late", 16, 0, 30);
  at("early", 9, 0, 30);
  auto shared = at("shared", 15, 0, 30);
  shared->shareId = "s";
  viewOnlyShares.insert("s");
  // The result is sorted by start, not in the task's order; the unknown id drops out and "late",
  // listed twice, appears once. The second query keeps what starts after 14:30:59 and also leaves
  // out the view-only event, although its 15:00 is still ahead.
  EXPECT_EQ(idsOf(eventService.eventsForTask(*t)), QStringList({"early", "shared", "late"}));
  EXPECT_EQ(idsOf(eventService.futureEventsForTask(*t)), QStringList({"late"}));
}

TEST_F(EventServiceTest, DayQueries) {
  // Storing b before a at the same start tells a sort that breaks ties by id from plain store
  // order. The event at midnight on the 11th probes the upper edge of the day.
  at("b", 9, 0, 30);
  at("a", 9, 0, 30);
  at("late", 23, 59, 30);
  at("hidden", 10, 0, 30, {.calendarId = QStringLiteral("off")});
  event("next", DateTime::local(2026, 3, 11, 0, 0), 30);
  hiddenCalendars.insert("off");

  EXPECT_EQ(idsOf(eventService.eventsOn(tuesday(18))), QStringList({"a", "b", "late"}));
  // A day asked for twice gives one entry, and a day without events still gets an entry with an
  // empty list.
  const auto byDay =
      eventService.eventsForDays({day(2026, 3, 10), day(2026, 3, 12), day(2026, 3, 10)});
  ASSERT_EQ(byDay.size(), 2);
  EXPECT_EQ(byDay[0].dayKey, "2026-3-10");
  EXPECT_EQ(idsOf(byDay[0].events), QStringList({"a", "b", "late"}));
  EXPECT_EQ(byDay[1].dayKey, "2026-3-12");
  EXPECT_TRUE(byDay[1].events.isEmpty());
  // Store order, end excluded.
  EXPECT_EQ(idsOf(eventService.eventsBetween(tuesday(9), DateTime::local(2026, 3, 11))),
            QStringList({"b", "a", "late"}));
  EXPECT_EQ(idsOf(eventService.eventsInBatch("none")), QStringList());
}

TEST_F(EventServiceTest, WindowsStartAtTheWallClockDayStart) {
  // An ordinary day and the days the clocks change in Berlin (2026-03-29,
  // 2026-10-25): the window runs from 04:00 to 04:00 on the wall clock.
  struct Case {
    int month, dayOfMonth;
  };
  for (const Case c : {Case{3, 10}, Case{3, 29}, Case{10, 25}}) {
    SCOPED_TRACE(::testing::Message() << c.month << '-' << c.dayOfMonth);
    // The ids repeat in each pass, so the store is emptied first.
    events.clear();
    event("before", DateTime::local(2026, c.month, c.dayOfMonth, 3, 59), 30);
    event("first", DateTime::local(2026, c.month, c.dayOfMonth, 4, 0), 30);
    event("evening", DateTime::local(2026, c.month, c.dayOfMonth, 23, 0), 30);
    event("night", DateTime::local(2026, c.month, c.dayOfMonth + 1, 3, 59), 30);
    event("after", DateTime::local(2026, c.month, c.dayOfMonth + 1, 4, 0), 30);

    // The 240 means 04:00 on the clock, not 240 minutes elapsed since midnight. On 29 March an
    // hour is skipped, so counting elapsed time would start the window at 05:00 and lose "first".
    // On 25 October an hour repeats, so it would start at 03:00 and let "before" in.
    const DateTime d = day(2026, c.month, c.dayOfMonth);
    EXPECT_EQ(idsOf(eventService.eventsInWindow(d, 240)),
              QStringList({"first", "evening", "night"}));
    // With an offset of 0 the window is the calendar date, so 03:59 belongs to it and "night", on
    // the next date, does not.
    EXPECT_EQ(idsOf(eventService.eventsInWindow(d, 0)),
              QStringList({"before", "first", "evening"}));
    // What the logical day says and what the window holds agree.
    for (const auto& e : events.live()) {
      // At 03:59 on the next date, "night" still has this date as its logical day, while "before"
      // belongs to the previous one. Each event must turn up in the window of its own logical day,
      // or the two calculations have drifted apart.
      const DateTime logical = logicalDay(e->start, 240);
      EXPECT_TRUE(idsOf(eventService.eventsInWindow(logical, 240)).contains(e->id))
          << e->id.toStdString();
    }
  }
}

TEST_F(EventServiceTest, DisplayNotes) {
  task("one", {.description = "From the task"});
  task("two", {.description = "Other"});
  auto own = at("own", 9, 0, 30, {.notes = "  Mine ", .taskIds = {"one"}});
  auto blank = at("blank", 9, 0, 30, {.notes = "   ", .taskIds = {"one"}});
  auto pair = at("pair", 9, 0, 30, {.taskIds = {"one", "two"}});
  auto missing = at("missing", 9, 0, 30, {.taskIds = {"gone"}});
  // Own notes win and come back untrimmed. Notes made of blanks count as absent, and then a single
  // task lends its description. With two tasks, or with one that is not in the store, the text is
  // empty.
  EXPECT_EQ(eventService.displayNotesFor(*own), "  Mine ");
  EXPECT_EQ(eventService.displayNotesFor(*blank), "From the task");
  EXPECT_EQ(eventService.displayNotesFor(*pair), "");
  EXPECT_EQ(eventService.displayNotesFor(*missing), "");
}

TEST_F(EventServiceTest, ScheduledTasksCountFromTodaysMidnight) {
  // No tasks are stored here: the ids are taken from the events. The 00:15 event counts although
  // it was over long before now, because the limit is the start of the day and not the current
  // time.
  at("earlierToday", 0, 15, 30, {.taskIds = {"today"}});
  event("yesterday", DateTime::local(2026, 3, 9, 23, 0), 30, {.taskIds = {"past"}});
  event("tomorrow", DateTime::local(2026, 3, 11, 8, 0), 30, {.taskIds = {"next", "also"}});
  at("hidden", 18, 0, 30, {.taskIds = {"hidden"}, .calendarId = QStringLiteral("off")});
  hiddenCalendars.insert("off");
  EXPECT_EQ(eventService.computeScheduledTaskIds(), QSet<QString>({"today", "next", "also"}));
}

}  // namespace
