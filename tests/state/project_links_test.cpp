/*
 * Follows goal links through their life: creation on another canvas, and the change into plain
 * goals when the target or its share goes away. A link holds its target's id, and materializing it
 * copies the target's fields onto the link and drops that id. Tests also cover what deletion does
 * to the tasks of a goal, and how tasks of shared goals are taken into the share.
 */
#include <gtest/gtest.h>

#include "project_fixture.h"

using namespace lumenfold;
using lumenfold::test::ProjectFixture;

namespace {

struct ProjectLinksTest : ::testing::Test, ProjectFixture {
  void SetUp() override {
    canvas("Home");
    canvas("Other");
    canvas("Shared")->shareId = "s";
  }
};

TEST_F(ProjectLinksTest, ALinkStandsOffItsTargetAndIsMadeOncePerPersonalCanvas) {
  auto g = goalAt("G", "Home", 100, 40);
  g->name = "Launch";
  auto link = projects.createGoalLink(g, "Other");
  ASSERT_TRUE(link);
  // The link stands 32 away from its target on both axes: 100 + 32 = 132 and 40 + 32 = 72.
  EXPECT_EQ(link->x, 132);
  EXPECT_EQ(link->y, 72);
  EXPECT_EQ(link->name, "Launch");
  EXPECT_EQ(link->linkTargetId, "G");
  EXPECT_EQ(link->canvasId, "Other");
  EXPECT_FALSE(link->shareId);
  EXPECT_EQ(link->ownerId, "u1");

  // Null stands for each refusal: a second link to G on the same canvas, a shared canvas, the
  // goal's own canvas and an unknown canvas.
  EXPECT_EQ(projects.createGoalLink(g, "Other"), nullptr);
  EXPECT_EQ(projects.createGoalLink(g, "Shared"), nullptr);
  EXPECT_EQ(projects.createGoalLink(g, "Home"), nullptr);
  EXPECT_EQ(projects.createGoalLink(g, "Missing"), nullptr);

  // Linking a link links its target.
  canvas("Third");
  auto second = projects.createGoalLink(link, "Third");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->linkTargetId, "G");
}

TEST_F(ProjectLinksTest, DeletingAGoalMaterializesItsLinksAndFreesItsTasks) {
  auto g = goalAt("G", "Home", 0, 0);
  g->name = "Launch";
  g->description = "the plan";
  g->accomplished = true;
  g->status = GoalStatus::Active;
  g->dueDate = DateTime::local(2026, 6, 1);
  auto link = projects.createGoalLink(g, "Other");
  // Gives the link a place of its own, so the check below shows that materializing copies the
  // content of G but not its position.
  link->x = 5;
  auto dependent = goal("D", "Home", {"G", "G"});
  auto path = projects.makeGoalPath(g, 0xFF5B6CF0);
  auto t = task("T", {.goalId = "G"});
  auto sub = task("Sub", {.parentId = "T", .goalId = "G"});
  auto below = canvas("Below", "G");

  projects.deleteGoal(g);

  EXPECT_TRUE(g->deleted);
  EXPECT_FALSE(link->linkTargetId);
  EXPECT_EQ(link->name, "Launch");
  EXPECT_EQ(link->description, "the plan");
  EXPECT_TRUE(link->accomplished);
  EXPECT_EQ(link->status, GoalStatus::Active);
  EXPECT_EQ(link->dueDate, DateTime::local(2026, 6, 1));
  EXPECT_EQ(link->x, 5);
  EXPECT_EQ(dependent->dependencyIds, QStringList({"G"}));
  EXPECT_TRUE(path->deleted);
  EXPECT_FALSE(t->pathIds.contains(path->id));
  EXPECT_FALSE(t->goalId);
  EXPECT_FALSE(sub->goalId);
  EXPECT_FALSE(t->deleted);
  // Sub-canvases are not deleted along with the goal they hang from.
  EXPECT_FALSE(below->deleted);
}

TEST_F(ProjectLinksTest, DeletingASharedGoalTakesItsTopLevelTasksOutOfTheShare) {
  auto g = goal("G", "Shared");
  g->shareId = "s";
  auto inShare = task("InShare", {.goalId = "G"});
  inShare->shareId = "s";
  // A subtask only loses its goal and stays in the share. The top-level task is instead deleted
  // and replaced by a personal copy.
  auto subInShare = task("SubInShare", {.parentId = "X", .goalId = "G"});
  subInShare->shareId = "s";
  auto otherShare = task("OtherShare", {.goalId = "G"});
  otherShare->shareId = "o";

  projects.deleteGoal(g);

  EXPECT_TRUE(inShare->deleted);
  std::shared_ptr<Task> copy;
  // The original is deleted by now, so a search by name among the live tasks finds the copy.
  for (const auto& t : tasks.live()) {
    if (t->name == "InShare") copy = t;
  }
  ASSERT_TRUE(copy);
  EXPECT_FALSE(copy->shareId);
  EXPECT_FALSE(copy->goalId);
  EXPECT_FALSE(subInShare->goalId);
  EXPECT_EQ(subInShare->shareId, "s");
  EXPECT_FALSE(otherShare->goalId);
  EXPECT_EQ(otherShare->shareId, "o");
}

TEST_F(ProjectLinksTest, ReconcileKeepsLinksToUnknownTargetsAndUnlinkReadsTombstones) {
  auto waiting = goal("W", "Other");
  // No record exists under this id, not even a deleted one. The target may still arrive, so
  // reconciling must leave the link alone.
  waiting->linkTargetId = "NotYetSynced";
  auto target = goal("T", "Home");
  target->name = "Old name";
  auto link = goal("L", "Other");
  link->linkTargetId = "T";
  // Deletes in the store directly, because deleteGoal would already turn the link into a plain
  // goal and leave reconciling nothing to do.
  goals.softDelete(*target);
  clearTouches();

  projects.reconcileGoalLinks();
  EXPECT_EQ(waiting->linkTargetId, "NotYetSynced");
  EXPECT_FALSE(link->linkTargetId);
  EXPECT_EQ(link->name, "Old name");
  EXPECT_EQ(touchedIds(), QStringList({"L"}));

  // Made after reconciling, so it still points at the deleted T, and unlinking has to take the
  // name from that deleted record.
  auto other = goal("L2", "Other");
  other->linkTargetId = "T";
  projects.unlinkGoal(other);
  EXPECT_FALSE(other->linkTargetId);
  EXPECT_EQ(other->name, "Old name");
}

TEST_F(ProjectLinksTest, LinksIntoAShareBecomePlainGoalsWhenTheShareGoes) {
  auto target = goal("T", "Shared");
  target->shareId = "s";
  target->name = "Shared goal";
  auto link = goal("L", "Home");
  link->linkTargetId = "T";
  auto keep = goal("K", "Home");
  keep->linkTargetId = "P";
  goal("P", "Other");

  // The target is still live at this point, so its name can be copied. K points at a goal without
  // a share and keeps its link.
  projects.materializeLinksForShare("s");
  EXPECT_FALSE(link->linkTargetId);
  EXPECT_EQ(link->name, "Shared goal");
  EXPECT_EQ(keep->linkTargetId, "P");
}

TEST_F(ProjectLinksTest, AdoptionMovesOnlyPlainTopLevelTasksOfEditableSharedGoals) {
  auto shared = goal("S", "Shared");
  shared->shareId = "s";
  auto viewOnly = goal("V", "Shared");
  viewOnly->shareId = "v";
  viewOnlyShares.insert("v");
  auto link = goal("L", "Shared");
  link->shareId = "s";
  link->linkTargetId = "S";

  auto plain = task("Plain", {.goalId = "S"});
  auto child = task("Child", {.parentId = "Plain"});
  auto goneChild = task("GoneChild", {.parentId = "Plain"});
  // Even a deleted subtask must follow its parent into the share, or parent and child would end up
  // with different share ids.
  tasks.softDelete(*goneChild);
  // Each entry misses one condition: the first five repeat, belong to a series, a habit or a
  // batch, or have a parent. The last two sit on a link and on a goal that cannot be edited.
  const std::vector<std::shared_ptr<Task>> skipped = {
      task("Rep", {.recurrence = Recurrence(RecurrenceFreq::daily), .goalId = "S"}),
      task("Series", {.seriesId = "x", .goalId = "S"}),
      task("Habit", {.habitId = "h", .goalId = "S"}),
      task("Sub", {.parentId = "Other", .goalId = "S"}),
      task("Batched", {.goalId = "S", .batchId = "b"}),
      task("OnLink", {.goalId = "L"}),
      task("OnViewOnly", {.goalId = "V"}),
  };
  clearTouches();

  projects.adoptGoalTasksIntoShares();

  EXPECT_EQ(plain->shareId, "s");
  EXPECT_EQ(child->shareId, "s");
  EXPECT_EQ(goneChild->shareId, "s");
  for (const auto& t : skipped) EXPECT_FALSE(t->shareId) << t->id.toStdString();
  // Three tasks changed, yet listeners hear of it once.
  EXPECT_EQ(touches.size(), 1u);
}

}  // namespace
