/*
 * Checks how a rule turns one task into a series of dated members, and how later rule changes,
 * edits, syncs and deletions spread through it. The clock stands still on 10 March 2026, which
 * splits a series in two: past and completed members survive a rule change, while open ones from
 * today on must fit the new rule. A typical test sets a rule on one task, copies the series id,
 * makes one call and reads the series back by day or by name. The id is copied early because a
 * task that leaves its series loses it.
 */
#include <gtest/gtest.h>

#include "recurrence_fixture.h"
#include "support/test_support.h"

using namespace lumenfold;
using lumenfold::test::day;
using lumenfold::test::RecurrenceFixture;

namespace {

// Today is Tuesday 2026-03-10.
struct TaskSeriesTest : ::testing::Test, RecurrenceFixture {
  // The clock reads 15:30 while today is a bare date, so today's member already lies behind the
  // clock as an instant. Tests that count it among the coming members hold only if days are
  // compared, not instants.
  FakeClock clock{DateTime::local(2026, 3, 10, 15, 30)};
  DateTime today = day(2026, 3, 10);
  // Numbers the ids Run1, Run2 and so on, so that one test can build several series without two
  // masters sharing an id.
  int made = 0;

  static Recurrence daily(std::optional<DateTime> until = std::nullopt) {
    return Recurrence(RecurrenceFreq::daily, {}, until);
  }
  static Recurrence mondays(std::optional<DateTime> until = std::nullopt) {
    // 1 is Monday: under this rule the 16th stays in a series and Tuesday the 17th does not.
    return Recurrence(RecurrenceFreq::custom, {1}, until);
  }

  // A daily series from `from` to `until`, made by setting the rule.
  std::shared_ptr<Task> dailySeries(DateTime from, DateTime until) {
    // Id and name differ on purpose of the checks: the id is Run1, and the name becomes Run before
    // the rule is set, so the copies made by the rule carry that name too.
    auto master = task(QStringLiteral("Run%1").arg(++made), {.assignedDate = from});
    master->name = "Run";
    recurrence.setTaskRecurrence(master, daily(until));
    return master;
  }
  // Returns the first member on exactly that day, or null if there is none. Callers use the result
  // without a check, so ask only for days the series holds.
  std::shared_ptr<Task> memberOn(const QString& seriesId, DateTime d) {
    for (const auto& t : seriesTasks(seriesId)) {
      // An undated member equals no day and is passed over.
      if (t->assignedDate == d) return t;
    }
    return nullptr;
  }
};

// The master gets a value in nearly every field, so that each one shows whether it is carried over
// to the copies or left behind.
TEST_F(TaskSeriesTest, DailyRuleCopiesTextsFlagsModeAndPathsButNoLabelsOrGoal) {
  auto master = task("Run",
                     {.description = "5k",
                      .assignedDate = today,
                      .dueDate = day(2026, 3, 20),
                      .dueMinutes = 600,
                      .dependencyIds = {"pre"},
                      .pathIds = {"p"},
                      .modeId = QStringLiteral("M"),
                      .labelIds = {"L"},
                      .isDisposable = true,
                      .goalId = QStringLiteral("G"),
                      .chapterId = QStringLiteral("C"),
                      .templateId = QStringLiteral("T"),
                      .location = "Park"},
                     45);
  auto sub = task("Stretch", {.description = "legs", .parentId = QStringLiteral("Run")}, 5);
  // A habit under the same parent. It must not be copied, which is why each copy has one subtask
  // below and not two.
  auto habit = task("Habit", {.parentId = QStringLiteral("Run"), .habitId = QStringLiteral("h")});
  clearTouches();

  recurrence.setTaskRecurrence(master, daily(day(2026, 3, 14)));

  ASSERT_TRUE(master->seriesId);
  EXPECT_EQ(master->recurrence, daily(day(2026, 3, 14)));
  // The until day is included: the 10th to the 14th gives five members, the master being the
  // first.
  EXPECT_EQ(taskDays(*master->seriesId),
            QStringList({"2026-3-10", "2026-3-11", "2026-3-12", "2026-3-13", "2026-3-14"}));
  for (const auto& copy : seriesTasks(*master->seriesId)) {
    // The master still has its labels, goal, chapter and rule, so the checks for copies would fail
    // on it.
    if (copy == master) continue;
    EXPECT_EQ(copy->name, "Run");
    EXPECT_EQ(copy->description, "5k");
    EXPECT_EQ(copy->estimatedMinutes, 45);
    // The due date is copied as it is, not moved along with the member's day: the copy for the
    // 14th is also due on the 20th.
    EXPECT_EQ(copy->dueDate, day(2026, 3, 20));
    EXPECT_EQ(copy->dueMinutes, 600);
    EXPECT_EQ(copy->dependencyIds, QStringList({"pre"}));
    EXPECT_TRUE(copy->isDisposable);
    EXPECT_EQ(copy->templateId, "T");
    EXPECT_EQ(copy->location, "Park");
    EXPECT_EQ(copy->modeId, "M");
    EXPECT_EQ(copy->pathIds, QStringList({"p"}));
    EXPECT_TRUE(copy->labelIds.isEmpty());
    EXPECT_FALSE(copy->goalId);
    EXPECT_FALSE(copy->chapterId);
    // Only the master holds the rule; the copies are tied to it by the series id alone.
    EXPECT_FALSE(copy->recurrence.repeats());
    EXPECT_TRUE(copy->dirty);
    const auto subs = service.subtasksOf(*copy);
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0]->name, "Stretch");
    EXPECT_EQ(subs[0]->description, "legs");
    EXPECT_EQ(subs[0]->estimatedMinutes, 5);
    // Copied subtasks belong to their parent and not to the series, so they get neither a series
    // id nor a day.
    EXPECT_FALSE(subs[0]->seriesId);
    EXPECT_FALSE(subs[0]->assignedDate);
  }
  EXPECT_TRUE(master->dirty);
  // One notification for the whole change.
  ASSERT_EQ(touches.size(), 1u);
  // The notification carries an empty list of records, not the ids of the five members.
  EXPECT_TRUE(touches[0].empty());
  EXPECT_TRUE(recurrence.taskInSeries(*master));
  EXPECT_FALSE(recurrence.taskInSeries(*sub));
  (void)habit;
}

// Of the 7th to the 12th, the master on the 7th leaves the series, the 8th and 9th stay as past
// days, the 11th stays because it is completed, and the open 10th and 12th are deleted.
TEST_F(TaskSeriesTest, PastStartFillsPastDaysAndRemovingTheRuleKeepsThem) {
  auto master = dailySeries(day(2026, 3, 7), day(2026, 3, 12));
  const QString seriesId = *master->seriesId;
  EXPECT_EQ(taskDays(seriesId), QStringList({"2026-3-7", "2026-3-8", "2026-3-9", "2026-3-10",
                                             "2026-3-11", "2026-3-12"}));
  memberOn(seriesId, day(2026, 3, 11))->isCompleted = true;

  recurrence.setTaskRecurrence(master, Recurrence());

  EXPECT_FALSE(master->seriesId);
  EXPECT_EQ(taskDays(seriesId), QStringList({"2026-3-8", "2026-3-9", "2026-3-11"}));
  // The members left over still count as part of a series, although no task holds its rule any
  // more.
  EXPECT_TRUE(recurrence.taskInSeries(*memberOn(seriesId, day(2026, 3, 8))));
  EXPECT_FALSE(recurrence.taskInSeries(*master));
}

TEST_F(TaskSeriesTest, UndatedTaskIsDatedTodayAndEarlyUntilLeavesItAlone) {
  auto undated = task("Read");
  recurrence.setTaskRecurrence(undated, daily(day(2026, 3, 11)));
  EXPECT_EQ(undated->assignedDate, today);
  EXPECT_EQ(taskDays(*undated->seriesId), QStringList({"2026-3-10", "2026-3-11"}));

  auto later = task("Later", {.assignedDate = day(2026, 3, 15)});
  recurrence.setTaskRecurrence(later, daily(day(2026, 3, 12)));
  // An until before the task's own day is moved up to that day, here from the 12th to the 15th,
  // which leaves a series of one.
  EXPECT_EQ(later->recurrence.until(), day(2026, 3, 15));
  EXPECT_EQ(taskDays(*later->seriesId), QStringList({"2026-3-15"}));
}

// A task and rule as a peer sends them, with its day and until in UTC just
// before midnight: the series runs on the dates they hold, not a day later.
TEST_F(TaskSeriesTest, DatesHeldInUtcKeepTheirOwnDays) {
  auto master = task("Swim", {.assignedDate = DateTime::parseIso8601("2026-03-10T23:30:00Z")});
  // Read in a zone one hour ahead of UTC, both times would fall at 00:30 on the next day, and the
  // series would run from the 11th to the 14th.
  recurrence.setTaskRecurrence(
      master, Recurrence::fromJson(Json{{"freq", "daily"}, {"until", "2026-03-13T23:30:00.000Z"}}));
  EXPECT_EQ(taskDays(*master->seriesId),
            QStringList({"2026-3-10", "2026-3-11", "2026-3-12", "2026-3-13"}));
}

TEST_F(TaskSeriesTest, SwitchingToMondaysDeletesOnlyFutureOpenOtherDays) {
  // Daily from Saturday the 7th to Tuesday the 17th; Mondays are the 9th and 16th.
  auto master = dailySeries(day(2026, 3, 7), day(2026, 3, 17));
  const QString seriesId = *master->seriesId;
  memberOn(seriesId, day(2026, 3, 12))->isCompleted = true;
  // Kept as a pointer, to show further down that the member on the 16th is the same object and was
  // not deleted and made anew.
  const auto monday = memberOn(seriesId, day(2026, 3, 16));

  recurrence.setTaskRecurrence(master, mondays(day(2026, 3, 17)));

  // The 7th to the 9th are past, the 12th is completed and the 16th is a Monday. The open 10th,
  // 11th, 13th, 14th, 15th and 17th go.
  EXPECT_EQ(taskDays(seriesId),
            QStringList({"2026-3-7", "2026-3-8", "2026-3-9", "2026-3-12", "2026-3-16"}));
  EXPECT_EQ(memberOn(seriesId, day(2026, 3, 16)), monday);
}

TEST_F(TaskSeriesTest, SharedTaskIgnoresARepeatingRuleButCanLeaveItsSeries) {
  auto master = dailySeries(today, day(2026, 3, 12));
  const QString seriesId = *master->seriesId;
  master->shareId = "s1";
  recurrence.setTaskRecurrence(master, mondays());
  // The refused call changes neither the rule nor the members: the 10th, 11th and 12th are still
  // there.
  EXPECT_EQ(master->recurrence, daily(day(2026, 3, 12)));
  EXPECT_EQ(taskDays(seriesId).size(), 3);

  // An empty rule is let through for a shared task. The master leaves, and the open copies on the
  // 11th and 12th are deleted.
  recurrence.setTaskRecurrence(master, Recurrence());
  EXPECT_FALSE(master->seriesId);
  EXPECT_TRUE(taskDays(seriesId).isEmpty());
}

TEST_F(TaskSeriesTest, EditAloneLeavesTheSeriesOnlyForACopy) {
  auto master = dailySeries(today, day(2026, 3, 13));
  const QString seriesId = *master->seriesId;
  auto copy = memberOn(seriesId, day(2026, 3, 12));
  copy->name = "Swim";
  // With scope one, a copy is cut loose from its series, and its new name stays with it alone.
  recurrence.applyTaskEdit(copy, SeriesScope::one, mondays(), true);
  EXPECT_FALSE(copy->seriesId);
  EXPECT_EQ(memberOn(seriesId, day(2026, 3, 13))->name, "Run");

  master->name = "Jog";
  // The same scope on the master does not cut it loose, even with an empty rule: it keeps its
  // series id, and its new name does not reach the copies.
  recurrence.applyTaskEdit(master, SeriesScope::one, Recurrence(), true);
  EXPECT_EQ(master->seriesId, seriesId);
  EXPECT_EQ(memberOn(seriesId, day(2026, 3, 11))->name, "Run");
}

TEST_F(TaskSeriesTest, EditFromAMemberReachesLaterMembersOnly) {
  auto master = dailySeries(today, day(2026, 3, 14));
  const QString seriesId = *master->seriesId;
  auto from = memberOn(seriesId, day(2026, 3, 12));
  from->name = "Swim";
  from->modeId = "M2";
  // The repeated label shows that the list is carried over as it stands. Labels do spread with an
  // edit, unlike when a rule first makes the copies.
  from->labelIds = {"L", "L"};
  from->estimatedMinutes = 90;
  recurrence.applyTaskEdit(from, SeriesScope::future, from->recurrence, false);

  QStringList names;
  for (const auto& t : seriesTasks(seriesId)) names.append(t->name);
  // The 10th and 11th lie before the edited member and keep their name; the 12th, 13th and 14th
  // take the new one.
  EXPECT_EQ(names, QStringList({"Run", "Run", "Swim", "Swim", "Swim"}));
  const auto last = memberOn(seriesId, day(2026, 3, 14));
  EXPECT_EQ(last->modeId, "M2");
  EXPECT_EQ(last->labelIds, QStringList({"L", "L"}));
  EXPECT_EQ(last->estimatedMinutes, 90);
  // The day is not part of what spreads, or all later members would land on the 12th.
  EXPECT_EQ(last->assignedDate, day(2026, 3, 14));

  // A new rule from the member makes it the holder and expands from its day;
  // open members from today on that are not on it go.
  recurrence.applyTaskEdit(from, SeriesScope::future, daily(day(2026, 3, 16)), true);
  EXPECT_EQ(from->recurrence, daily(day(2026, 3, 16)));
  // The 10th and 11th are open and not before today, yet lie ahead of the new start, so they go,
  // the old master among them. The 15th and 16th are added.
  EXPECT_EQ(taskDays(seriesId),
            QStringList({"2026-3-12", "2026-3-13", "2026-3-14", "2026-3-15", "2026-3-16"}));
}

TEST_F(TaskSeriesTest, FutureFromAnUndatedMemberCountsFromToday) {
  auto master = dailySeries(day(2026, 3, 8), day(2026, 3, 12));
  const QString seriesId = *master->seriesId;
  auto undated = task("Loose", {.seriesId = seriesId});
  auto other = task("Other", {.seriesId = seriesId});
  undated->name = "Changed";
  clearTouches();
  recurrence.applyTaskEdit(undated, SeriesScope::future, Recurrence(), false);
  QStringList names;
  for (const auto& t : seriesTasks(seriesId)) names.append(t->name);
  // The two past days keep their name. The four changed ones are the 10th, 11th and 12th plus the
  // edited task itself; the other undated member is not reached.
  EXPECT_EQ(names,
            QStringList({"Run", "Run", "Changed", "Changed", "Changed", "Changed", "Other"}));
  EXPECT_FALSE(undated->recurrence.repeats());
  EXPECT_EQ(undated->seriesId, seriesId);
  (void)other;
}

// Subtasks of the master and of a copy are matched by name, so a rename looks like one subtask
// removed and another added.
TEST_F(TaskSeriesTest, SubtasksFollowTheEditByName) {
  auto master = task("Run", {.assignedDate = today});
  auto warm = service.addSubtask(master, "", "Warm up", 5);
  auto cool = service.addSubtask(master, "", "Cool down", 5);
  recurrence.setTaskRecurrence(master, daily(day(2026, 3, 11)));
  const auto copy = memberOn(*master->seriesId, day(2026, 3, 11));
  auto copySubs = service.subtasksOf(*copy);
  ASSERT_EQ(copySubs.size(), 2u);
  copySubs[1]->isCompleted = true;  // its Cool down
  const QString oldWarmId = copySubs[0]->id;

  warm->name = "Warm-up";
  cool->estimatedMinutes = 10;
  recurrence.applyTaskEdit(master, SeriesScope::all, master->recurrence, false);

  // Fetched again, since the earlier list was taken before the edit and still holds the replaced
  // subtask.
  copySubs = service.subtasksOf(*copy);
  ASSERT_EQ(copySubs.size(), 2u);
  EXPECT_EQ(copySubs[0]->name, "Cool down");
  EXPECT_EQ(copySubs[0]->estimatedMinutes, 10);
  // Cool down matched by name, so the copy's own subtask took the new estimate and kept its
  // completion.
  EXPECT_TRUE(copySubs[0]->isCompleted);
  EXPECT_EQ(copySubs[1]->name, "Warm-up");
  EXPECT_FALSE(tasks.byId(oldWarmId));
}

TEST_F(TaskSeriesTest, SyncFromMasterReachesOnlyDatedTopLevelMembersFromToday) {
  auto master = dailySeries(day(2026, 3, 8), day(2026, 3, 11));
  const QString seriesId = *master->seriesId;
  auto undated = task("Loose", {.seriesId = seriesId});
  // Dated within reach and in the series, but the parent id alone is enough to keep it out of the
  // sync.
  auto child = task(
      "Child",
      {.assignedDate = day(2026, 3, 11), .seriesId = seriesId, .parentId = QStringLiteral("x")});
  master->name = "Walk";
  master->location = "Home";
  clearTouches();

  recurrence.syncSeriesFromMaster(master);

  // The 9th is past and keeps the old name; the 10th is today and already takes the new one.
  EXPECT_EQ(memberOn(seriesId, day(2026, 3, 9))->name, "Run");
  EXPECT_EQ(memberOn(seriesId, day(2026, 3, 10))->name, "Walk");
  EXPECT_EQ(memberOn(seriesId, day(2026, 3, 11))->location, "Home");
  EXPECT_EQ(undated->name, "Loose");
  EXPECT_EQ(child->name, "Child");
  ASSERT_EQ(touches.size(), 1u);
}

// Each round deletes from the 12th in a series from the 10th to the 13th: one takes that day,
// future also takes the 13th, and all empties the series, master included.
TEST_F(TaskSeriesTest, DeleteByScope) {
  struct Case {
    SeriesScope scope;
    QStringList left;
  };
  for (const Case& c :
       {Case{SeriesScope::one, {"2026-3-10", "2026-3-11", "2026-3-13"}},
        Case{SeriesScope::future, {"2026-3-10", "2026-3-11"}}, Case{SeriesScope::all, {}}}) {
    auto master = dailySeries(today, day(2026, 3, 13));
    const QString seriesId = *master->seriesId;
    recurrence.deleteTaskScoped(memberOn(seriesId, day(2026, 3, 12)), c.scope);
    // The scope is printed as a number to tell which round failed.
    EXPECT_EQ(taskDays(seriesId), c.left) << static_cast<int>(c.scope);
  }
  auto single = task("Single", {.assignedDate = today});
  // Outside a series, even the widest scope comes down to deleting the one task.
  recurrence.deleteTaskScoped(single, SeriesScope::all);
  EXPECT_FALSE(tasks.byId("Single"));
}

}  // namespace
