/*
 * Checks how a repeating rule set on one event grows into a series of events in the store, and how
 * edits, deletions and sharing then act on that series. The daily tests build a series through
 * dailySeries, which links a task and an event both ways and then calls setEventRecurrence, and
 * pick a day's member with memberOn. The outcome is read back from the stores as start times, task
 * links and touches, which are the recorded change notifications. The fake clock separates past
 * from future members, so the dates in the tests depend on it.
 */
#include <gtest/gtest.h>

#include "recurrence_fixture.h"
#include "support/test_support.h"

using namespace lumenfold;
using lumenfold::test::day;
using lumenfold::test::RecurrenceFixture;

namespace {

// Today is Wednesday 2026-03-11 in Berlin; clocks spring forward on the 29th.
struct EventSeriesTest : ::testing::Test, RecurrenceFixture {
  // At 08:00 on the 11th the 10:00 members of the 9th and 10th are past, while the one of the 11th
  // is still to come and counts as future.
  FakeClock clock{DateTime::local(2026, 3, 11, 8)};
  // Numbers the series so that a test building several gets distinct ids: E1 with E1-task, then E2
  // with E2-task.
  int made = 0;

  // A daily series at 10:00 from Monday the 9th to `until`, each member
  // holding its own copy of one task.
  std::shared_ptr<Event> dailySeries(DateTime until) {
    const QString id = QStringLiteral("E%1").arg(++made);
    // The task names the event's id before that event exists and the event then names the task, so
    // the link stands on both sides before the rule copies it to other days.
    auto t = task(id + "-task", {.eventIds = {id}});
    auto e = event(id, DateTime::local(2026, 3, 9, 10), 60, {.taskIds = {t->id}});
    recurrence.setEventRecurrence(e, Recurrence(RecurrenceFreq::daily, {}, until));
    return e;
  }
  // Gives the first member whose local start falls on that day of March 2026, or null if there is
  // none. Tests dereference the result directly, so ask for a day the series still holds.
  std::shared_ptr<Event> memberOn(const QString& seriesId, int dayOfMarch) {
    for (const auto& e : seriesEvents(seriesId)) {
      if (sameDay(e->start.toLocal(), day(2026, 3, dayOfMarch))) return e;
    }
    return nullptr;
  }
};

TEST_F(EventSeriesTest, WeeklyInstancesKeepWallClockAndCopyFieldsAndTasks) {
  auto pack = task("Pack", {.pathIds = {"p"}});
  service.addSubtask(pack, "", "Shoes", 5);
  auto master = event("Gym", DateTime::local(2026, 3, 16, 9, 30, 45), 75,
                      {.notes = "legs",
                       .taskIds = {"Pack", "gone"},
                       .isHard = true,
                       .reminders = QList<Reminder>{{10}, {0}},
                       .pathIds = {"p"},
                       .modeId = QStringLiteral("M"),
                       .labelIds = {"L"},
                       .calendarId = QStringLiteral("cal"),
                       .location = "Club"});
  pack->eventIds = {"Gym"};

  recurrence.setEventRecurrence(master, Recurrence(RecurrenceFreq::weekly, {}, day(2026, 4, 6)));

  ASSERT_TRUE(master->seriesId);
  const QString seriesId = *master->seriesId;
  // The master is not rewritten and keeps its 45 seconds, while generated starts drop them. Berlin
  // changes to summer time between the 23rd and the 30th, so 09:30 moves from 08:30 to 07:30 UTC
  // and the wall clock stays. The until date is a midnight, yet 6 April at 09:30 is still
  // included.
  EXPECT_EQ(eventStarts(seriesId), QStringList({"2026-3-16 09:30:45", "2026-3-23 09:30:00",
                                                "2026-3-30 09:30:00", "2026-4-6 09:30:00"}));
  for (const auto& instance : seriesEvents(seriesId)) {
    // The master holds the rule, its label and the original task, so the checks below would fail
    // on it.
    if (instance == master) continue;
    EXPECT_EQ(instance->durationMinutes, 75);
    EXPECT_EQ(instance->notes, "legs");
    EXPECT_TRUE(instance->isHard);
    EXPECT_EQ(instance->reminders, (QList<Reminder>{{10}, {0}}));
    EXPECT_EQ(instance->location, "Club");
    EXPECT_EQ(instance->calendarId, "cal");
    EXPECT_EQ(instance->modeId, "M");
    EXPECT_EQ(instance->pathIds, QStringList({"p"}));
    EXPECT_TRUE(instance->labelIds.isEmpty());
    EXPECT_FALSE(instance->recurrence.repeats());
    // Two task ids went in and one comes out, since "gone" has no task to copy.
    ASSERT_EQ(instance->taskIds.size(), 1);
    const auto copy = tasks.byId(instance->taskIds[0]);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name, "Pack");
    EXPECT_EQ(copy->seriesId, seriesId);
    EXPECT_EQ(copy->assignedDate, dateOnly(instance->start.toLocal()));
    EXPECT_EQ(copy->eventIds, QStringList({instance->id}));
    ASSERT_EQ(service.subtasksOf(*copy).size(), 1u);
    EXPECT_EQ(service.subtasksOf(*copy)[0]->name, "Shoes");
  }
  // The source task stays where it was.
  EXPECT_EQ(pack->eventIds, QStringList({"Gym"}));
  EXPECT_FALSE(pack->seriesId);
  EXPECT_TRUE(recurrence.eventInSeries(*master));
}

TEST_F(EventSeriesTest, NarrowingTheRuleRemovesFutureInstancesWithTasksAndChains) {
  auto master = dailySeries(day(2026, 3, 15));
  const QString seriesId = *master->seriesId;
  ASSERT_EQ(seriesEvents(seriesId).size(), 7u);
  // A task scheduled on the 13th that waits on that day's series task.
  const auto on13 = memberOn(seriesId, 13);
  auto waits = task("Waits", {.eventIds = {"Dep"}, .dependencyIds = {on13->taskIds[0]}});
  event("Dep", DateTime::local(2026, 3, 13, 12), 30, {.taskIds = {"Waits"}});
  // A plain task on the 14th instance is only let go.
  auto own = task("Own");
  const auto on14 = memberOn(seriesId, 14);
  service.addTaskToEvent(on14, own);
  const QString seriesTask14 = on14->taskIds[0];

  // A weekly rule from Monday the 9th has no second date by the 15th, so the daily instances all
  // fall outside it. The 10th stays because it is past; the 11th to the 15th go, the 11th being
  // two hours ahead of now.
  recurrence.setEventRecurrence(master, Recurrence(RecurrenceFreq::weekly, {}, day(2026, 3, 15)));

  EXPECT_EQ(eventStarts(seriesId), QStringList({"2026-3-9 10:00:00", "2026-3-10 10:00:00"}));
  // Dep is no member of the series; it goes because its task waits on the series task removed with
  // the 13th.
  EXPECT_FALSE(events.byId("Dep"));
  EXPECT_FALSE(tasks.byId(seriesTask14));
  EXPECT_TRUE(tasks.byId("Own"));
  EXPECT_TRUE(own->eventIds.isEmpty());
  EXPECT_TRUE(tasks.byId(memberOn(seriesId, 10)->taskIds[0]));
  (void)waits;
}

TEST_F(EventSeriesTest, RemovingTheRuleKeepsPastInstances) {
  auto master = dailySeries(day(2026, 3, 13));
  const QString seriesId = *master->seriesId;
  recurrence.setEventRecurrence(master, Recurrence());
  EXPECT_FALSE(master->seriesId);
  // The master has left the series and so is missing from the list. The 10th keeps the series id,
  // yet eventInSeries denies it: the id alone does not make an event part of a live series.
  EXPECT_EQ(eventStarts(seriesId), QStringList({"2026-3-10 10:00:00"}));
  EXPECT_FALSE(recurrence.eventInSeries(*memberOn(seriesId, 10)));
}

TEST_F(EventSeriesTest, SharedEventIgnoresARepeatingRule) {
  auto shared = event("Shared", DateTime::local(2026, 3, 12, 9), 30);
  // The share id has to be set before the rule is, since it is what makes the call ignore the
  // rule.
  shared->shareId = "s1";
  recurrence.setEventRecurrence(shared, Recurrence(RecurrenceFreq::daily));
  EXPECT_FALSE(shared->seriesId);
  EXPECT_FALSE(shared->recurrence.repeats());
  EXPECT_EQ(events.live().size(), 1);
}

TEST_F(EventSeriesTest, FutureEditFromWednesdayMovesOnlyLaterMembers) {
  auto master = dailySeries(day(2026, 3, 13));
  const QString seriesId = *master->seriesId;
  const auto wednesday = memberOn(seriesId, 11);
  // The member is changed in place first; applyEventEdit then carries its values to the later
  // ones. They take its time of day on their own dates without the seconds, so 14:15:30 on the
  // 11th gives 14:15:00 on the 12th and 13th.
  wednesday->start = DateTime::local(2026, 3, 11, 14, 15, 30);
  wednesday->durationMinutes = 30;
  wednesday->name = "Late";
  wednesday->labelIds = {"L"};

  recurrence.applyEventEdit(wednesday, SeriesScope::future, Recurrence(), false);

  EXPECT_EQ(eventStarts(seriesId),
            QStringList({"2026-3-9 10:00:00", "2026-3-10 10:00:00", "2026-3-11 14:15:30",
                         "2026-3-12 14:15:00", "2026-3-13 14:15:00"}));
  EXPECT_EQ(memberOn(seriesId, 13)->durationMinutes, 30);
  EXPECT_EQ(memberOn(seriesId, 13)->name, "Late");
  EXPECT_EQ(memberOn(seriesId, 13)->labelIds, QStringList({"L"}));
  EXPECT_EQ(memberOn(seriesId, 10)->name, master->name);
  EXPECT_EQ(memberOn(seriesId, 10)->durationMinutes, 60);
  // Each member keeps its own tasks.
  EXPECT_NE(memberOn(seriesId, 13)->taskIds, wednesday->taskIds);

  // With scope one an ordinary instance leaves the series, but the master keeps its series id.
  recurrence.applyEventEdit(wednesday, SeriesScope::one, Recurrence(), false);
  EXPECT_FALSE(wednesday->seriesId);
  recurrence.applyEventEdit(master, SeriesScope::one, Recurrence(), false);
  EXPECT_EQ(master->seriesId, seriesId);
}

TEST_F(EventSeriesTest, DeleteByScope) {
  struct Case {
    SeriesScope scope;
    QStringList left;
  };
  // Each pass deletes from the 11th in a new series running from the 9th to the 12th. What earlier
  // passes left stays in the store, so the check goes by series id.
  for (const Case& c :
       {Case{SeriesScope::one, {"2026-3-9 10:00:00", "2026-3-10 10:00:00", "2026-3-12 10:00:00"}},
        Case{SeriesScope::future, {"2026-3-9 10:00:00", "2026-3-10 10:00:00"}},
        Case{SeriesScope::all, {}}}) {
    auto master = dailySeries(day(2026, 3, 12));
    const QString seriesId = *master->seriesId;
    const auto target = memberOn(seriesId, 11);
    const QString seriesTask = target->taskIds[0];
    recurrence.deleteEventScoped(target, c.scope);
    EXPECT_EQ(eventStarts(seriesId), c.left) << static_cast<int>(c.scope);
    EXPECT_FALSE(tasks.byId(seriesTask));
  }
}

TEST_F(EventSeriesTest, DetachingForSharingHandsTheRuleOn) {
  auto master = dailySeries(day(2026, 3, 12));
  const QString seriesId = *master->seriesId;
  const Recurrence rule = master->recurrence;
  clearTouches();
  recurrence.detachEventForSharing(master);
  EXPECT_FALSE(master->seriesId);
  EXPECT_FALSE(master->recurrence.repeats());
  // The rule moves to the earliest remaining member, here the 10th although it is past, so the
  // series goes on with one holder of its rule. The whole handover is a single touch.
  EXPECT_EQ(memberOn(seriesId, 10)->recurrence, rule);
  EXPECT_FALSE(memberOn(seriesId, 11)->recurrence.repeats());
  EXPECT_EQ(touches.size(), 1u);

  const auto instance = memberOn(seriesId, 12);
  recurrence.detachEventForSharing(instance);
  EXPECT_FALSE(instance->seriesId);
  EXPECT_EQ(memberOn(seriesId, 11)->seriesId, seriesId);

  // A rule without a series id is stripped as well. The second call finds nothing to strip and
  // must not notify.
  auto loose = event("Loose", DateTime::local(2026, 3, 12, 9), 30,
                     {.recurrence = Recurrence(RecurrenceFreq::daily)});
  recurrence.detachEventForSharing(loose);
  EXPECT_FALSE(loose->recurrence.repeats());
  clearTouches();
  recurrence.detachEventForSharing(loose);
  EXPECT_TRUE(touches.empty());
}

}  // namespace
