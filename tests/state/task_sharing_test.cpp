/*
 * Checks how tasks move between personal space and shares, and what happens to their subtasks,
 * claims and links on the way. A planned task, meaning one with a day or an event, is claimed by
 * the user when it enters a share. Deleted records count here too: they stay in the store as
 * tombstones, and moving or purging has to reach them as well as the live ones.
 */
#include <gtest/gtest.h>

#include "service_fixture.h"

using namespace lumenfold;
using lumenfold::test::day;
using lumenfold::test::ServiceFixture;

namespace {

struct TaskSharingTest : ::testing::Test, ServiceFixture {
  FakeClock clock{DateTime::local(2026, 3, 10, 15, 30)};
};

TEST_F(TaskSharingTest, OnlyPlainTopLevelTasksAreShareable) {
  // Each refused case sets just one field, so each of these fields on its own is enough to rule
  // out sharing.
  const std::vector<std::pair<Task::Args, bool>> cases = {
      {{}, true},
      {{.recurrence = Recurrence(RecurrenceFreq::weekly)}, false},
      {{.seriesId = "s"}, false},
      {{.parentId = "p"}, false},
      {{.habitId = "h"}, false},
      {{.batchId = "b"}, false},
  };
  // Taken by value, since the id and name are filled in below and the list itself is const.
  for (auto [args, shareable] : cases) {
    args.id = args.name = "T";
    EXPECT_EQ(TaskService::shareableTask(Task(args)), shareable);
  }
}

TEST_F(TaskSharingTest, MovingATaskTakesItsSubtasksAndClaimsWhenPlanned) {
  auto dated = task("Dated", {.assignedDate = day(2026, 3, 11)});
  auto live = task("Live", {.parentId = "Dated"});
  auto gone = task("Gone", {.parentId = "Dated"});
  tasks.softDelete(*gone);
  auto undated = task("Undated");
  clearTouches();

  service.assignTaskToShare(dated, QStringLiteral("s"));
  EXPECT_EQ(dated->shareId, "s");
  EXPECT_EQ(live->shareId, "s");
  // The deleted subtask moves as well, so that no record of the family stays behind outside the
  // share.
  EXPECT_EQ(gone->shareId, "s");
  EXPECT_EQ(dated->claimedBy, QStringList({"u1"}));
  ASSERT_EQ(touches.size(), 1u);
  // The task comes first, then its live subtasks, then the deleted ones, all in one notification.
  EXPECT_EQ(touchedIds(), QStringList({"Dated", "Live", "Gone"}));

  service.assignTaskToShare(undated, QStringLiteral("s"));
  EXPECT_EQ(undated->shareId, "s");
  EXPECT_TRUE(undated->claimedBy.isEmpty());

  // A caller with its own list touches it itself.
  TouchList collected;
  // An empty map is enough, as the undated task has no subtasks to look up.
  const QHash<QString, TaskService::TaskList> children;
  clearTouches();
  service.assignTaskToShare(undated, std::nullopt,
                            {.changed = &collected, .childrenByParent = &children});
  // Passing no share makes the task personal again. The change lands in the caller's list, and no
  // notification is sent for it.
  EXPECT_FALSE(undated->shareId);
  EXPECT_EQ(collected.size(), 1u);
  EXPECT_TRUE(touches.empty());
}

TEST_F(TaskSharingTest, AClaimAddedWithoutAMoveIsStillReported) {
  auto t = task("T", {.eventIds = {"E"}});
  t->shareId = "s";
  clearTouches();
  // The task is already in this share, so nothing moves. Its event link makes it planned, and the
  // missing claim is added.
  service.assignTaskToShare(t, QStringLiteral("s"));
  EXPECT_EQ(t->claimedBy, QStringList({"u1"}));
  EXPECT_EQ(touchedIds(), QStringList({"T"}));

  clearTouches();
  service.assignTaskToShare(t, QStringLiteral("s"));
  // Share and claim are both in place by now, so repeating the call reports nothing.
  EXPECT_TRUE(touches.empty());
}

TEST_F(TaskSharingTest, ScrubClaimsStaysInsideItsShare) {
  auto a = task("A", {.claimedBy = {"u2", "u3"}});
  a->shareId = "s";
  auto b = task("B", {.claimedBy = {"u2"}});
  b->shareId = "other";
  clearTouches();
  service.scrubClaims("s", "u2");
  // Only u2 is taken out; the claim of u3 on the same task stays.
  EXPECT_EQ(a->claimedBy, QStringList({"u3"}));
  EXPECT_EQ(b->claimedBy, QStringList({"u2"}));
  EXPECT_EQ(touchedIds(), QStringList({"A"}));

  clearTouches();
  // Nobody in the share is claimed by u9, so no task changes and none is reported.
  service.scrubClaims("s", "u9");
  EXPECT_TRUE(touches.empty());
}

TEST_F(TaskSharingTest, PurgeRemovesLiveTasksAndTombstonesOfTheShare) {
  auto live = task("Live");
  auto gone = task("Gone");
  auto kept = task("Kept");
  live->shareId = gone->shareId = "s";
  kept->shareId = "other";
  tasks.softDelete(*gone);
  QStringList removed;
  clearTouches();

  service.purgeShare("s", [&](const TaskService::TaskPtr& t) { removed.append(t->id); });

  // The callback gets the live task first and then the deleted one, so it can clean up after both.
  EXPECT_EQ(removed, QStringList({"Live", "Gone"}));
  // Purged records are gone from the store altogether, not merely marked as deleted.
  EXPECT_FALSE(tasks.anyById("Live"));
  EXPECT_FALSE(tasks.anyById("Gone"));
  EXPECT_EQ(tasks.anyById("Kept"), kept);
  EXPECT_TRUE(tasks.removedIds.contains("Gone"));
  EXPECT_TRUE(touches.empty());
}

TEST_F(TaskSharingTest, ExtractRelinksPersonalRecordsToTheCopy) {
  auto shared = task("Shared", {.assignedDate = day(2026, 3, 11),
                                .eventIds = {"Personal", "SharedEvent"},
                                .dependencyIds = {"Before"},
                                .pathIds = {"p"},
                                .goalId = "G",
                                .claimedBy = {"u1"}});
  shared->shareId = "s";
  auto sub = task("Sub", {.labelIds = {"L"}, .parentId = "Shared"});
  sub->shareId = "s";
  // Other stands beside the shared task to show that the link is replaced in its place and the
  // rest of the list is left alone.
  auto personal = event("Personal", day(2026, 3, 11), 60, {.taskIds = {"Shared", "Other"}});
  auto sharedEvent = event("SharedEvent", day(2026, 3, 11), 60, {.taskIds = {"Shared"}});
  sharedEvent->shareId = "s";
  auto waiting = task("Waiting", {.dependencyIds = {"Shared"}});

  auto copy = service.extractFromShare(shared);

  ASSERT_TRUE(copy);
  EXPECT_NE(copy->id, "Shared");
  EXPECT_FALSE(copy->shareId);
  // The goal is dropped along with the share, while the day, dependencies and paths carry over.
  EXPECT_FALSE(copy->goalId);
  EXPECT_TRUE(copy->claimedBy.isEmpty());
  EXPECT_EQ(copy->ownerId, uid);
  EXPECT_EQ(copy->assignedDate, day(2026, 3, 11));
  EXPECT_EQ(copy->dependencyIds, QStringList({"Before"}));
  EXPECT_EQ(copy->pathIds, QStringList({"p"}));
  EXPECT_EQ(personal->taskIds, QStringList({copy->id, "Other"}));
  // The shared event stays in the share, so it loses its link instead of pointing at a personal
  // copy.
  EXPECT_TRUE(sharedEvent->taskIds.isEmpty());
  // The copy keeps only the links that point back at it.
  EXPECT_EQ(copy->eventIds, QStringList({"Personal"}));
  // A personal task that waited for the shared one now waits for the copy.
  EXPECT_EQ(waiting->dependencyIds, QStringList({copy->id}));

  // The originals are deleted once the copy has taken over, subtask included.
  EXPECT_TRUE(shared->deleted);
  EXPECT_TRUE(sub->deleted);
  const auto subs = service.subtasksOf(*copy);
  ASSERT_EQ(subs.size(), 1u);
  EXPECT_EQ(subs[0]->name, "Sub");
  EXPECT_FALSE(subs[0]->shareId);
  // The subtask is copied by name, but its labels are not.
  EXPECT_TRUE(subs[0]->labelIds.isEmpty());
}

TEST_F(TaskSharingTest, ExtractRefusals) {
  auto personal = task("Personal");
  clearTouches();
  // A personal task has nothing to be extracted from and comes back as the same object, so only
  // null means a refusal.
  EXPECT_EQ(service.extractFromShare(personal), personal);
  EXPECT_TRUE(touches.empty());

  auto viewOnly = task("ViewOnly");
  viewOnly->shareId = "view";
  viewOnlyShares.insert("view");
  EXPECT_FALSE(service.extractFromShare(viewOnly));
  auto sub = task("Sub", {.parentId = "X"});
  sub->shareId = "s";
  EXPECT_FALSE(service.extractFromShare(sub));
  EXPECT_TRUE(touches.empty());
  // The three tasks set up here are all still live and no copy was added.
  EXPECT_EQ(tasks.live().size(), 3u);
}

}  // namespace
