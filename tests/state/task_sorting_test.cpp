/*
 * Checks how TaskService guards, walks and sorts by prerequisite links. A link is stored on the
 * waiting task, whose dependencyIds names the tasks it waits on, and the service looks those ids
 * up when it answers. An id may name a task created later or not at all, so several tests write
 * links straight into a task instead of going through addDependency. The first fixture fixes the
 * clock and turns result lists into ids; the sorting fixture extends it with control over due and
 * creation times.
 */
#include <gtest/gtest.h>

#include "service_fixture.h"

using namespace lumenfold;
using lumenfold::test::day;
using lumenfold::test::ServiceFixture;

namespace {

struct TaskDependenciesTest : ::testing::Test, ServiceFixture {
  // The dates below are placed around this moment: 9 March is yesterday, and a due date of 1 or 5
  // March is already overdue.
  FakeClock clock{DateTime::local(2026, 3, 10, 15, 30)};

  static QStringList ids(const TaskService::TaskList& list) {
    QStringList out;
    for (const auto& t : list) out.append(t->id);
    return out;
  }
  // Stands in for the planned or scheduled predicate when no task should count as such.
  static bool never(const Task&) { return false; }
};

TEST_F(TaskDependenciesTest, LinksThatWouldCloseACycleAreRefused) {
  auto a = task("A");
  auto b = task("B");
  auto c = task("C");
  // The prerequisite comes first and the waiting task second, so this writes "A" into B's list and
  // leaves A's empty. removeDependency takes the waiting task first instead.
  EXPECT_TRUE(service.addDependency(a, b));  // B waits on A
  EXPECT_FALSE(service.addDependency(b, a));
  EXPECT_FALSE(service.addDependency(a, b));  // twice
  EXPECT_FALSE(service.addDependency(a, a));
  EXPECT_EQ(a->dependencyIds, QStringList());

  // A waits on B, B waits on C: A cannot become a prerequisite of C.
  auto x = task("X", {.dependencyIds = {"Y"}});
  auto y = task("Y", {.dependencyIds = {"Z", "missing"}});
  auto z = task("Z");
  // Z would wait on X, which reaches Z again through Y. The unknown id "missing" in Y's list must
  // not disturb that walk.
  EXPECT_FALSE(service.addDependency(x, z));
  EXPECT_TRUE(service.addDependency(z, task("Other")));

  auto viewOnly = task("ViewOnly");
  viewOnly->shareId = "view";
  viewOnlyShares.insert("view");
  // The link would be written to the waiting task, and that one sits in a share that can only be
  // viewed.
  EXPECT_FALSE(service.addDependency(a, viewOnly));

  service.removeDependency(b, "A");
  EXPECT_TRUE(b->dependencyIds.isEmpty());
}

TEST_F(TaskDependenciesTest, CycleFromElsewhereEndsTheWalk) {
  auto p = task("P", {.dependencyIds = {"Q"}});
  auto q = task("Q", {.dependencyIds = {"P"}});
  auto r = task("R");
  // P and Q already wait on each other, so a search through P's prerequisites for R has to stop by
  // itself. It finds no R, and the link is accepted.
  EXPECT_TRUE(service.addDependency(p, r));
  EXPECT_FALSE(service.addDependency(r, p));
}

TEST_F(TaskDependenciesTest, MetAndUnmetPrerequisites) {
  auto gone = task("Gone");
  tasks.softDelete(*gone);
  task("Archived", {.archived = true});
  task("Done", {.isCompleted = true});
  auto t = task("T", {.dependencyIds = {"Gone", "Archived", "Done", "Missing"}});
  // Deleted, archived, completed and unknown prerequisites count as met; otherwise a task could
  // wait forever on something nobody can finish.
  EXPECT_TRUE(service.dependenciesComplete(*t));
  EXPECT_TRUE(service.unmetDependencies(*t, never).empty());

  task("Open");
  task("Planned");
  t->dependencyIds << "Open"
                   << "Planned"
                   << "Open";
  EXPECT_FALSE(service.dependenciesComplete(*t));
  // The predicate exempts "Planned", and "Open" is reported once although its id is listed twice.
  EXPECT_EQ(ids(service.unmetDependencies(*t, [](const Task& p) { return p.id == "Planned"; })),
            QStringList({"Open"}));
}

TEST_F(TaskDependenciesTest, PrerequisitesScheduledAfterAMoment) {
  task("Archived", {.eventIds = {"ArchivedTomorrow"}, .archived = true});
  task("Done", {.eventIds = {"DoneTomorrow"}, .isCompleted = true});
  task("Early", {.eventIds = {"EarlyLater", "EarlyToday"}});
  task("Past", {.eventIds = {"PastYesterday"}});
  event("ArchivedTomorrow", DateTime::local(2026, 3, 11, 10));
  event("DoneTomorrow", DateTime::local(2026, 3, 11, 10));
  event("EarlyLater", DateTime::local(2026, 3, 12, 12));
  event("EarlyToday", DateTime::local(2026, 3, 10, 9));
  event("PastYesterday", DateTime::local(2026, 3, 9, 18));
  auto t = task("T", {.dependencyIds = {"Archived", "Done", "Early", "Past"}});

  // The earliest event of a prerequisite decides: "Early" starts at 9:00 on the 10th, so it is not
  // after 12:00 despite its second event on the 12th, but it is after 8:00. Unlike in
  // unmetDependencies, an archived prerequisite still counts here, while a completed one does not.
  EXPECT_EQ(ids(service.dependenciesScheduledAfter(*t, DateTime::local(2026, 3, 10, 12))),
            QStringList({"Archived"}));
  EXPECT_EQ(ids(service.dependenciesScheduledAfter(*t, DateTime::local(2026, 3, 10, 8))),
            QStringList({"Archived", "Early"}));
}

TEST_F(TaskDependenciesTest, PrerequisitesToPull) {
  task("Undated");
  task("WeekAfter", {.assignedDate = day(2026, 3, 24)});
  task("Yesterday", {.assignedDate = day(2026, 3, 9)});
  task("Tomorrow", {.assignedDate = day(2026, 3, 11), .dependencyIds = {"BehindTomorrow"}});
  task("BehindTomorrow");
  task("Done", {.isCompleted = true});
  task("Archived", {.archived = true});
  task("Sub", {.parentId = "Undated"});
  task("OnDay", {.assignedDate = day(2026, 3, 5)});
  task("Before", {.assignedDate = day(2026, 3, 3)});
  task("After", {.assignedDate = day(2026, 3, 6)});

  struct Case {
    QStringList prerequisites;
    DateTime day;
    QStringList pulled;
  };
  // In the first case "Tomorrow" already falls between today and the planned day, so it stays, and
  // the walk does not go on to "BehindTomorrow". "Yesterday" is overdue and "WeekAfter" too late,
  // so both move. The subtask is left alone, and the repeated "Undated" appears once.
  const std::vector<Case> cases = {
      {{"Undated", "WeekAfter", "Yesterday", "Tomorrow", "Done", "Archived", "Sub", "Missing",
        "Undated"},
       DateTime::local(2026, 3, 17, 20),
       {"Undated", "WeekAfter", "Yesterday"}},
      // A day in the past: an overdue prerequisite on or before it stays.
      {{"OnDay", "Before", "After"}, day(2026, 3, 5), {"After"}},
      {{"Yesterday"}, day(2026, 3, 10), {"Yesterday"}},
  };
  for (const Case& c : cases) {
    Task planned({.id = "Planned",
                  .name = "Planned",
                  .estimatedMinutes = 30,
                  .dependencyIds = c.prerequisites});
    EXPECT_EQ(ids(service.dependenciesToPull(planned, c.day)), c.pulled)
        << c.prerequisites.join(',').toStdString();
  }
}

TEST_F(TaskDependenciesTest, PullingWalksChainsDepthFirst) {
  auto a = task("A", {.dependencyIds = {"B", "D"}});
  task("B", {.dependencyIds = {"C", "A"}});
  task("C", {.dependencyIds = {"B"}});
  task("D");
  // B's own chain is finished before D; breadth first would give B, D, C. A is the starting task
  // and is not returned, although B names it.
  EXPECT_EQ(ids(service.dependenciesToPull(*a, day(2026, 3, 12))), QStringList({"B", "C", "D"}));
}

struct TaskSortingTest : TaskDependenciesTest {
  std::shared_ptr<Task> make(const QString& id, std::optional<DateTime> due, int ageMinutes,
                             Task::Args init = {}) {
    init.dueDate = due;
    // A larger ageMinutes means a later creation time, so the task is newer, not older.
    init.createdAt = DateTime::local(2026, 3, 1) + std::chrono::minutes(ageMinutes);
    return task(id, std::move(init));
  }
};

TEST_F(TaskSortingTest, EveryCategoryInItsPlace) {
  const TaskService::TaskList input = {
      make("Done", day(2026, 3, 1), 0, {.isCompleted = true}),
      make("Scheduled", std::nullopt, 0),
      make("NoDueNewer", std::nullopt, 20),
      make("NoDueOlder", std::nullopt, 10),
      make("DueLate", day(2026, 3, 12), 0),
      make("DueEarlyMinutes", day(2026, 3, 12), 5, {.dueMinutes = 60}),
      make("DueDependedOn", day(2026, 3, 20), 0),
      make("Overdue", day(2026, 3, 1), 0),
      make("OverdueDependedOn", day(2026, 3, 5), 0),
      make("DueToday", day(2026, 3, 10), 30),
  };
  const QSet<QString> dependedUpon{"DueDependedOn", "OverdueDependedOn", "Done"};
  const auto scheduled = [](const Task& t) { return t.id == "Scheduled" || t.id == "Done"; };

  // Overdue tasks lead, then those due today or later, undated, scheduled and completed ones.
  // Within the two dated groups a task others wait on goes first, so 20 March precedes 10 March.
  // DueEarlyMinutes beats DueLate on the same day through its dueMinutes, though it was created
  // later.
  EXPECT_EQ(
      ids(TaskService::sortTasks(input, dependedUpon, scheduled)),
      QStringList({"OverdueDependedOn", "Overdue", "DueDependedOn", "DueToday", "DueEarlyMinutes",
                   "DueLate", "NoDueOlder", "NoDueNewer", "Scheduled", "Done"}));
}

TEST_F(TaskSortingTest, DependentsStayBelowTheirOpenPrerequisites) {
  auto dependent = make("Dependent", day(2026, 3, 11), 0, {.dependencyIds = {"Prereq"}});
  auto middle = make("Middle", day(2026, 3, 12), 0);
  auto prereq = make("Prereq", std::nullopt, 10);
  const TaskService::TaskList list = {prereq, middle, dependent};
  const QSet<QString> dependedUpon{"Prereq"};

  // By due date alone the order would be Dependent, Middle, Prereq. The open prerequisite pushes
  // Dependent down to just below it.
  EXPECT_EQ(ids(TaskService::sortTasks(list, dependedUpon, never)),
            QStringList({"Middle", "Prereq", "Dependent"}));

  // Once completed, the prerequisite holds nothing back and sinks to the end.
  prereq->isCompleted = true;
  EXPECT_EQ(ids(TaskService::sortTasks(list, dependedUpon, never)),
            QStringList({"Dependent", "Middle", "Prereq"}));
}

TEST_F(TaskSortingTest, ShortListsAndCyclesKeepTheirSortedOrder) {
  auto only = make("Only", std::nullopt, 0, {.dependencyIds = {"Only"}});
  EXPECT_EQ(ids(TaskService::sortTasks({only}, {}, never)), QStringList({"Only"}));

  auto x = make("X", std::nullopt, 0, {.dependencyIds = {"Y"}});
  auto y = make("Y", std::nullopt, 1, {.dependencyIds = {"X"}});
  auto z = make("Z", std::nullopt, 2);
  EXPECT_EQ(ids(TaskService::sortTasks({y, x}, {}, never)), QStringList({"X", "Y"}));
  // Sorted by creation this is X, Y, Z. Z waits on nothing and is placed first; X and Y block each
  // other and follow in their sorted order.
  EXPECT_EQ(ids(TaskService::sortTasks({z, y, x}, {}, never)), QStringList({"Z", "X", "Y"}));
}

}  // namespace
