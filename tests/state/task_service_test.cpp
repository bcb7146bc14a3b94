/*
 * Checks the rules that tie a task to its subtasks, goal, events, batch and share whenever one of
 * them changes. Tests put records in place through the fixture, often setting a share id directly,
 * make a call on the service, and look at the records on both sides of each link. A share listed
 * in viewOnlyShares may be seen but not edited, and touches records the notifications sent.
 * Clearing touches first makes a later count cover only the calls that follow.
 */
#include <gtest/gtest.h>

#include "service_fixture.h"
#include "support/test_support.h"

using namespace lumenfold;
using lumenfold::test::day;
using lumenfold::test::ServiceFixture;

namespace {

struct TaskServiceTest : ::testing::Test, ServiceFixture {
  FakeClock clock{DateTime::local(2026, 3, 10, 15, 30)};
  DateTime today = day(2026, 3, 10);
};

// The flag survives only for a task that is neither disposable nor sent to the backlog. Either one
// drops it without any error.
TEST_F(TaskServiceTest, AddTaskStoresNextDayOnlyForPlainTasks) {
  struct Case {
    bool toNextDay, isDisposable, toBacklog, stored;
  };
  for (const Case c : {Case{true, false, false, true}, Case{true, true, false, false},
                       Case{true, false, true, false}, Case{false, false, false, false}}) {
    auto t = service.addTask(
        std::nullopt, std::nullopt, "t",
        {.isDisposable = c.isDisposable, .toBacklog = c.toBacklog, .toNextDay = c.toNextDay});
    // On failure the three inputs are printed in the order in which Case lists them.
    EXPECT_EQ(t->toNextDay, c.stored) << c.toNextDay << c.isDisposable << c.toBacklog;
  }
}

TEST_F(TaskServiceTest, AddTaskCutsDatesAndKeepsDueMinutesOnlyWithADueDate) {
  auto t = service.addTask(DateTime::local(2026, 3, 12, 18, 45), std::nullopt, "Write",
                           {.description = "d", .dueMinutes = 600, .estimatedMinutes = 2000});
  // The time of day is cut off: 18:45 on the 12th is stored as the 12th.
  EXPECT_EQ(t->assignedDate, day(2026, 3, 12));
  // No due date was given, so the 600 minutes have nothing to count from and are dropped.
  EXPECT_FALSE(t->dueMinutes);
  // 2000 minutes is more than the 1440 of a day, and the estimate is still not capped.
  EXPECT_EQ(t->estimatedMinutes, 2000);
  EXPECT_EQ(t->ownerId, uid);
  // Unlike the planned day, the creation time keeps its time of day.
  EXPECT_EQ(t->createdAt, clock.now());
  EXPECT_EQ(tasks.byId(t->id), t);
  EXPECT_EQ(touchedIds(), QStringList({t->id}));

  auto due = service.addTask(std::nullopt, std::nullopt, "Due",
                             {.dueDate = DateTime::local(2026, 3, 20, 9), .dueMinutes = 600});
  EXPECT_EQ(due->dueDate, day(2026, 3, 20));
  EXPECT_EQ(due->dueMinutes, 600);
}

TEST_F(TaskServiceTest, AddTaskInSharedGoalsByEditRights) {
  // The goal's share, mode and paths are what a new task in it should inherit, provided the user
  // may edit that share.
  auto editable = goal("Shared");
  editable->shareId = "s1";
  editable->modeId = "M";
  editable->pathIds = {"p"};
  auto viewOnly = goal("ViewOnly");
  viewOnly->shareId = "s2";
  viewOnly->modeId = "M";
  viewOnlyShares.insert("s2");

  auto dated = service.addTask(today, QStringLiteral("Shared"), "a", {.labelIds = {"L"}});
  EXPECT_EQ(dated->goalId, "Shared");
  EXPECT_EQ(dated->shareId, "s1");
  // A dated task in a share counts as planned by the user and is claimed at once. The undated one
  // below is not.
  EXPECT_EQ(dated->claimedBy, QStringList({"u1"}));
  EXPECT_EQ(dated->modeId, "M");
  EXPECT_EQ(dated->pathIds, QStringList({"p"}));
  EXPECT_EQ(dated->labelIds, QStringList({"L"}));

  auto undated = service.addTask(std::nullopt, QStringLiteral("Shared"), "b");
  EXPECT_TRUE(undated->claimedBy.isEmpty());

  auto personal =
      service.addTask(today, QStringLiteral("ViewOnly"), "c", {.modeId = QStringLiteral("own")});
  // Without edit rights the task is still made, but as a personal one: it loses the goal and keeps
  // its own mode instead of the goal's.
  EXPECT_FALSE(personal->goalId);
  EXPECT_FALSE(personal->shareId);
  EXPECT_EQ(personal->modeId, "own");

  auto orphan = service.addTask(std::nullopt, QStringLiteral("gone"), "d");
  // An id with no goal behind it is kept as given, and there is no share to take over.
  EXPECT_EQ(orphan->goalId, "gone");
  EXPECT_FALSE(orphan->shareId);

  // Under this user id no claim is made, even though the task is dated and lands in the shared
  // goal as the first one did.
  uid = "default";
  auto local = service.addTask(today, QStringLiteral("Shared"), "e");
  EXPECT_TRUE(local->claimedBy.isEmpty());
}

TEST_F(TaskServiceTest, SubtasksDriveTheParentsCompletion) {
  auto parent = task("P");
  auto s1 = service.addSubtask(parent, "", "one");
  auto s2 = service.addSubtask(parent, "", "two", 15);
  EXPECT_EQ(s2->parentId, "P");
  EXPECT_EQ(s2->estimatedMinutes, 15);
  EXPECT_FALSE(s2->toNextDay);

  service.toggleTaskComplete(s1->id);
  // One of two subtasks is still open. The parent follows only when the last open one is done.
  EXPECT_FALSE(parent->isCompleted);
  EXPECT_FALSE(s1->assignedDate);  // subtasks are not dated on completion
  service.toggleTaskComplete(s2->id);
  EXPECT_TRUE(parent->isCompleted);

  // A new open subtask reopens a completed parent.
  auto s3 = service.addSubtask(parent, "", "three");
  EXPECT_FALSE(parent->isCompleted);

  // Archiving the only open one completes it again.
  service.setArchived(s3->id, true, [](const QString&) {});
  // Archived subtasks do not count as open, so one and two, both done, settle the parent.
  EXPECT_TRUE(parent->isCompleted);

  auto shared = task("Shared");
  shared->shareId = "s";
  viewOnlyShares.insert("s");
  // Adding to a task in a view-only share gives back null, so callers must check the result.
  EXPECT_FALSE(service.addSubtask(shared, "", "x"));
}

TEST_F(TaskServiceTest, CompletingDatesUndatedTopLevelTasksToday) {
  auto t = task("T");
  service.toggleTaskComplete("T");
  EXPECT_TRUE(t->isCompleted);
  EXPECT_EQ(t->assignedDate, today);
  service.toggleTaskComplete("T");
  EXPECT_FALSE(t->isCompleted);
  // Reopening does not take back the day that completing has set.
  EXPECT_EQ(t->assignedDate, today);
}

TEST_F(TaskServiceTest, DeleteTaskTakesSubtasksAndEveryLinkToIt) {
  auto parent = task("P", {.batchId = "b"});
  auto sub = task("S", {.parentId = "P"});
  // Depends on the subtask, on the parent and on an id that is not being deleted. Only the last
  // may remain, so links to the subtask are cleaned up as well.
  auto dependent = task("D", {.dependencyIds = {"S", "P", "X"}});
  auto e = event("E", today, 60, {.taskIds = {"P", "S"}});
  auto b2 = task("B2", {.batchId = "b", .batchOrder = 1});
  clearTouches();

  service.deleteTask("P");

  EXPECT_TRUE(parent->deleted);
  EXPECT_TRUE(sub->deleted);
  EXPECT_EQ(dependent->dependencyIds, QStringList({"X"}));
  EXPECT_TRUE(e->taskIds.isEmpty());
  // A batch of one is no batch: with P gone, B2 is the only member left and is released.
  EXPECT_FALSE(b2->batchId);
  // The subtask goes first.
  EXPECT_EQ(touchedIds().first(), "S");
}

TEST_F(TaskServiceTest, DerivedDeleteKeepsUpdatedAt) {
  auto t = task("T");
  auto dependent = task("D", {.dependencyIds = {"T"}});
  const DateTime stamp = dependent->updatedAt;
  // Moves time on, so that a fresh stamp would differ from the old one. Without this step the last
  // check would pass either way.
  clock.advance(std::chrono::hours(1));
  // With true, the dependent task is still marked dirty for losing its link, but its update time
  // stays as it was.
  service.deleteTask("T", true);
  EXPECT_TRUE(t->deleted);
  EXPECT_TRUE(dependent->dirty);
  EXPECT_EQ(dependent->updatedAt, stamp);
}

// What counts as coming is decided by day. The event at 00:00 today is hours behind the 15:30
// clock and still goes, while the one that starts at 23:30 yesterday stays.
TEST_F(TaskServiceTest, ArchivingDeletesComingEventsAndUndatesAndUnclaims) {
  auto t = task("T", {.assignedDate = today,
                      .eventIds = {"Yesterday", "Today", "Tomorrow", "Missing"},
                      .claimedBy = {"u1", "u2"}});
  t->shareId = "s";
  event("Yesterday", DateTime::local(2026, 3, 9, 23, 30));
  event("Today", DateTime::local(2026, 3, 10, 0, 0));
  event("Tomorrow", DateTime::local(2026, 3, 11, 8, 0));
  QStringList deleted;

  // The service does not delete events itself but passes each id to the callback, which here only
  // notes it down.
  service.setArchived("T", true, [&](const QString& id) { deleted.append(id); });

  // Ids come in the order of the task's event list, and Missing is skipped because no such event
  // exists.
  EXPECT_EQ(deleted, QStringList({"Today", "Tomorrow"}));
  EXPECT_TRUE(t->archived);
  EXPECT_FALSE(t->assignedDate);
  // Archiving drops the claims of all users, not just that of the one who archives.
  EXPECT_TRUE(t->claimedBy.isEmpty());

  // Unarchiving restores nothing else.
  service.setArchived("T", false, [&](const QString& id) { deleted.append(id); });
  EXPECT_FALSE(t->archived);
  EXPECT_FALSE(t->assignedDate);
}

TEST_F(TaskServiceTest, ArchivingAsksForEditRights) {
  auto t = task("T", {.assignedDate = today, .eventIds = {"E"}});
  t->shareId = "view";
  viewOnlyShares.insert("view");
  event("E", today);
  bool called = false;
  clearTouches();
  service.setArchived("T", true, [&](const QString&) { called = true; });
  // The refusal comes before any step: the day stays, no event is passed on and nobody is
  // notified.
  EXPECT_FALSE(t->archived);
  EXPECT_EQ(t->assignedDate, today);
  EXPECT_FALSE(called);
  EXPECT_TRUE(touches.empty());

  // A personal task leaves events of a view-only share alone.
  auto own = task("Own", {.eventIds = {"SharedEvent"}});
  auto sharedEvent = event("SharedEvent", today);
  sharedEvent->shareId = "view";
  service.setArchived("Own", true, [&](const QString&) { called = true; });
  EXPECT_TRUE(own->archived);
  // The flag has not been reset since the first call, so this covers both. The right to edit is
  // asked for each event by its own share, not by the task's.
  EXPECT_FALSE(called);
}

TEST_F(TaskServiceTest, AssignAndDueDates) {
  auto t = task("T", {.dueMinutes = 90, .claimedBy = {"u2"}});
  t->shareId = "s";
  service.assignTaskToDate("T", DateTime::local(2026, 3, 14, 22));
  EXPECT_EQ(t->assignedDate, day(2026, 3, 14));
  // Planning a shared task adds the user behind those who already claim it.
  EXPECT_EQ(t->claimedBy, QStringList({"u2", "u1"}));
  service.assignTaskToDate("T", std::nullopt);
  EXPECT_FALSE(t->assignedDate);
  // Taking the day away clears the whole claim, u2 included.
  EXPECT_TRUE(t->claimedBy.isEmpty());

  service.setDueDate(t, DateTime::local(2026, 4, 1, 13));
  EXPECT_EQ(t->dueDate, day(2026, 4, 1));
  // Setting a due date cuts its time of day but leaves the due minutes alone, which were there
  // before any due date.
  EXPECT_EQ(t->dueMinutes, 90);
}

TEST_F(TaskServiceTest, PromoteAndRemoveSubtasks) {
  auto parent = task("P");
  auto done = task("Done", {.isCompleted = true, .parentId = "P"});
  auto open = task("Open", {.parentId = "P"});
  auto result = service.promoteSubtask(DateTime::local(2026, 3, 12, 9), parent, open);
  // Promotion changes the subtask itself and returns the same object, no copy.
  EXPECT_EQ(result, open);
  EXPECT_FALSE(open->parentId);
  EXPECT_EQ(open->assignedDate, day(2026, 3, 12));
  // Only the completed subtask is left under the parent, so losing the open one completes it.
  EXPECT_TRUE(parent->isCompleted);

  auto another = task("Another", {.parentId = "P"});
  // Reopened by hand, as otherwise the check after the removal would pass on the state left by the
  // promotion.
  parent->isCompleted = false;
  service.removeSubtask(another);
  EXPECT_TRUE(another->deleted);
  EXPECT_TRUE(parent->isCompleted);
  // Neither the promoted nor the deleted subtask is listed any more.
  EXPECT_EQ(service.subtasksOf(*parent), TaskService::TaskList({done}));
}

TEST_F(TaskServiceTest, AbsorbRefusals) {
  auto t = task("T");
  auto zero = task("Zero", {}, 0);
  auto sub = task("Sub", {.parentId = "Host"});
  auto host = task("Host");
  auto sharedHost = task("SharedHost");
  sharedHost->shareId = "s";
  auto viewTask = task("ViewTask");
  auto viewHost = task("ViewHost");
  viewTask->shareId = viewHost->shareId = "view";
  viewOnlyShares.insert("view");
  clearTouches();

  // Each pair is the task to absorb and its target. In order: a task into itself, a target with an
  // estimate of zero, a target that is a subtask, a task that is already a subtask, a target in
  // another share, and a share without edit rights. In the last pair both sides are in the same
  // share, so only the missing rights can stop it.
  const std::vector<std::pair<std::shared_ptr<Task>, std::shared_ptr<Task>>> refused = {
      {t, t}, {t, zero}, {t, sub}, {sub, host}, {t, sharedHost}, {viewTask, viewHost}};
  for (const auto& [absorbed, target] : refused) service.absorbAsSubtask(absorbed, target);
  EXPECT_TRUE(touches.empty());
  EXPECT_FALSE(t->parentId);
  EXPECT_FALSE(viewTask->parentId);
  EXPECT_EQ(sub->parentId, "Host");
}

TEST_F(TaskServiceTest, AbsorbMovesSubtasksEventsAndRepetition) {
  auto t = task("T", {.assignedDate = today,
                      .eventIds = {"E"},
                      .recurrence = Recurrence(RecurrenceFreq::daily),
                      .seriesId = "S",
                      .batchId = "b"});
  auto other = task("Other", {.batchId = "b", .batchOrder = 1});
  auto child = task("Child", {.parentId = "T"});
  auto target = task("Target", {.isCompleted = true});
  auto e = event("E", today, 60, {.taskIds = {"T"}});

  service.absorbAsSubtask(t, target);

  EXPECT_EQ(t->parentId, "Target");
  // The child moves to the new parent instead of staying under T, so subtasks never nest more than
  // one level deep here.
  EXPECT_EQ(child->parentId, "Target");
  EXPECT_FALSE(t->assignedDate);
  EXPECT_FALSE(t->seriesId);
  EXPECT_FALSE(t->recurrence.repeats());
  EXPECT_TRUE(t->eventIds.isEmpty());
  // The link to the event is cut on both sides, since T is no longer planned on its own.
  EXPECT_TRUE(e->taskIds.isEmpty());
  EXPECT_FALSE(t->batchId);
  // T's leaving would make Other a batch of one, so it is released too.
  EXPECT_FALSE(other->batchId);
  // The target was completed, but now has open subtasks and is reopened.
  EXPECT_FALSE(target->isCompleted);
}

TEST_F(TaskServiceTest, MergeDurationOnDropGrowsUpToMidnight) {
  service.setMergeDurationOnDrop(true);
  auto e = event("E", DateTime::local(2026, 3, 10, 9), 60);
  auto first = task("First");
  auto second = task("Second");
  service.addTaskToEvent(e, first);
  // The first task fills the empty event without changing its length; only further tasks add to
  // it.
  EXPECT_EQ(e->durationMinutes, 60);
  service.addTaskToEvent(e, second);
  // 60 minutes plus the 30 of the second task.
  EXPECT_EQ(e->durationMinutes, 90);
  EXPECT_EQ(e->taskIds, QStringList({"First", "Second"}));
  EXPECT_EQ(second->eventIds, QStringList({"E"}));

  // The same task again changes nothing.
  clearTouches();
  service.addTaskToEvent(e, second);
  EXPECT_EQ(e->durationMinutes, 90);
  EXPECT_TRUE(touches.empty());

  // First is linked from the start, so the next task counts as a further one and would lengthen
  // the event. From 23:00 only 60 minutes are left before midnight, so 30 plus 120 stops at 60.
  auto late = event("Late", DateTime::local(2026, 3, 10, 23), 30, {.taskIds = {"First"}});
  service.addTaskToEvent(late, task("Long", {}, 120));
  EXPECT_EQ(late->durationMinutes, 60);

  // An event already running past midnight is not cut short.
  auto overnight =
      event("Overnight", DateTime::local(2026, 3, 10, 23), 120, {.taskIds = {"First"}});
  service.addTaskToEvent(overnight, task("More"));
  // The cap from 23:00 would be 60 minutes. The event is already longer, so it neither shrinks to
  // the cap nor grows.
  EXPECT_EQ(overnight->durationMinutes, 120);

  service.setMergeDurationOnDrop(false);
  auto off = event("Off", DateTime::local(2026, 3, 10, 9), 60, {.taskIds = {"First"}});
  service.addTaskToEvent(off, task("Third"));
  EXPECT_EQ(off->durationMinutes, 60);
}

TEST_F(TaskServiceTest, MergeDurationCapCountsElapsedMinutesOnDaylightSavingDays) {
  // Set before the event is created, as its local start and the length of its day depend on the
  // zone.
  test::ScopedTimeZone tz("Europe/Berlin");
  service.setMergeDurationOnDrop(true);
  // Clocks skip 02:00 to 03:00: from 01:00 to midnight is 22 hours.
  auto e = event("E", DateTime::local(2026, 3, 29, 1), 1300, {.taskIds = {"First"}});
  service.addTaskToEvent(e, task("Long", {}, 100));
  // 1300 plus 100 is 1400 minutes, over the 1320 that really pass before midnight. A cap counted
  // on the clock face would be 23 hours, or 1380, and the event would end at 01:00 on the next
  // day.
  EXPECT_EQ(e->durationMinutes, 22 * 60);
  EXPECT_EQ(e->end(), DateTime::local(2026, 3, 30));
}

TEST_F(TaskServiceTest, EventLinksAskBothShares) {
  auto e = event("E", today);
  e->shareId = "view";
  viewOnlyShares.insert("view");
  auto t = task("T");
  service.addTaskToEvent(e, t);
  // Both sides are checked, because a half-made link would leave the task or the event pointing at
  // a partner that does not know it.
  EXPECT_TRUE(e->taskIds.isEmpty());
  EXPECT_TRUE(t->eventIds.isEmpty());

  auto own = event("Own", today);
  auto shared = task("Shared");
  shared->shareId = "s";
  service.addTaskToEvent(own, shared);
  // Linking to an event counts as planning, so the shared task is claimed even without a day.
  EXPECT_EQ(shared->claimedBy, QStringList({"u1"}));
  service.removeTaskFromEvent(own, shared);
  EXPECT_TRUE(own->taskIds.isEmpty());
  EXPECT_TRUE(shared->eventIds.isEmpty());
  // With the link gone the task has neither a day nor an event, and the claim goes too.
  EXPECT_TRUE(shared->claimedBy.isEmpty());
}

TEST_F(TaskServiceTest, DuplicateCopiesPlainSubtasksOnly) {
  auto source = task("Src", {.description = "d",
                             .dueDate = today,
                             .dependencyIds = {"X"},
                             .pathIds = {"p"},
                             .isCompleted = true,
                             .location = "here"});
  clock.advance(std::chrono::minutes(1));
  task("S1", {.isCompleted = true, .parentId = "Src"});
  // Time moves on between S1 and S2, whose order the checks at the end rely on.
  clock.advance(std::chrono::minutes(1));
  task("S2", {.parentId = "Src"});
  task("Habit", {.parentId = "Src", .habitId = "h"});
  const std::size_t before = tasks.live().size();

  auto copy = service.duplicateTask(source, true);

  // The three new records are the copy and its versions of S1 and S2. The habit is left out.
  EXPECT_EQ(tasks.live().size(), before + 3);
  EXPECT_FALSE(copy->isCompleted);
  EXPECT_FALSE(copy->dueDate);
  EXPECT_TRUE(copy->dependencyIds.isEmpty());
  // The source has no day of its own, so the copy's day comes from the call.
  EXPECT_EQ(copy->assignedDate, today);
  EXPECT_EQ(copy->pathIds, QStringList({"p"}));
  EXPECT_EQ(copy->location, "here");
  const auto subs = service.subtasksOf(*copy);
  ASSERT_EQ(subs.size(), 2u);
  EXPECT_EQ(subs[0]->name, "S1");
  // Completion is not copied, neither for the task nor for its subtasks.
  EXPECT_FALSE(subs[0]->isCompleted);
  EXPECT_EQ(subs[1]->name, "S2");
  // The copy and both subtasks are reported together in the last notification.
  EXPECT_EQ(touches.back().size(), 3u);
}

TEST_F(TaskServiceTest, ClaimSharedTouchesOnlyWhenTheClaimGrows) {
  auto t = task("T");
  t->shareId = "view";
  viewOnlyShares.insert("view");
  clearTouches();
  // Claiming works in a view-only share: it needs no right to edit.
  service.claimShared(t);
  EXPECT_EQ(t->claimedBy, QStringList({"u1"}));
  service.claimShared(t);
  // The second call finds u1 already listed and sends nothing.
  EXPECT_EQ(touches.size(), 1u);
}

}  // namespace
