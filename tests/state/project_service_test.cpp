/*
 * Covers the main edits of a ProjectService: creating, moving and deleting canvases and goals,
 * attaching tasks, and building the graph of prerequisites. Edits pass through links to their
 * targets and are refused where the share is view only. New records take over share and paths from
 * the place where they are made. Several tests clear the recorded touches first, so that what
 * follows shows whether an operation notified listeners at all, and how often.
 */
#include <gtest/gtest.h>

#include "project_fixture.h"

using namespace lumenfold;
using lumenfold::test::ProjectFixture;

namespace {

struct ProjectServiceTest : ::testing::Test, ProjectFixture {};

TEST_F(ProjectServiceTest, CreateCanvasNamesBlankProjectsAndInheritsTheTemplateFlag) {
  canvas("A");
  canvas("B");
  canvas("C");
  // A name of spaces counts as blank. Three canvases exist already, so the new one is number 4.
  EXPECT_EQ(projects.createCanvas("  ")->name, "Project 4");

  auto tpl = projects.createCanvas("Tpl", true);
  auto g = goal("G", tpl->id);
  auto sub = projects.createCanvas("Sub", false, g->id);
  // Sub was created with the flag off, yet it counts as a template because its parent goal sits on
  // Tpl.
  EXPECT_TRUE(projects.isTemplateCanvas(sub->id));
  EXPECT_EQ(sub->parentGoalId, "G");
  EXPECT_EQ(sub->ownerId, "u1");
  EXPECT_FALSE(projects.isTemplateCanvas(std::nullopt));
  EXPECT_FALSE(projects.isTemplateCanvas(QStringLiteral("nowhere")));
}

TEST_F(ProjectServiceTest, ASubCanvasJoinsItsGoalsShareOnlyWhenTheShareIsEditable) {
  auto g = goal("G");
  g->shareId = "s";
  EXPECT_EQ(projects.createCanvas("Sub", false, g->id)->shareId, "s");

  viewOnlyShares.insert("s");
  const auto before = canvases.live().size();
  // Null alone would not prove that nothing was stored, so the live count is compared as well.
  EXPECT_EQ(projects.createCanvas("Sub", false, g->id), nullptr);
  EXPECT_EQ(canvases.live().size(), before);
}

// The climb runs C1, G2, C2, G1 and back to C1. It has to notice a canvas it has already seen, or
// it would never end.
TEST_F(ProjectServiceTest, CyclesInTheCanvasTreeDoNotHangTheTemplateCheck) {
  auto c1 = canvas("C1", "G2");
  auto c2 = canvas("C2", "G1");
  goal("G1", "C1");
  goal("G2", "C2");
  EXPECT_FALSE(projects.isTemplateCanvas(QStringLiteral("C1")));
  c2->isTemplate = true;
  // The flag sits on C2, so the climb from C1 must still look at each canvas of the loop before it
  // gives up.
  EXPECT_TRUE(projects.isTemplateCanvas(QStringLiteral("C1")));
}

TEST_F(ProjectServiceTest, CreateGoalTakesTheShareAndTheParentGoalsPaths) {
  auto root = canvas("R");
  root->shareId = "s";
  auto parent = goal("P", "R");
  parent->pathIds = {"p1", "p2"};
  auto sub = canvas("Sub", "P");

  auto onRoot = projects.createGoal("R", 10, 20);
  EXPECT_EQ(onRoot->shareId, "s");
  EXPECT_EQ(onRoot->name, "New goal");
  EXPECT_TRUE(onRoot->pathIds.isEmpty());
  EXPECT_EQ(onRoot->x, 10);

  auto onSub = projects.createGoal("Sub", 0, 0);
  // Sub hangs below P, so a goal made on it starts with the paths of P.
  EXPECT_EQ(onSub->pathIds, QStringList({"p1", "p2"}));
  // The share is read from the canvas itself. Sub has none, although the project above it is
  // shared.
  EXPECT_FALSE(onSub->shareId);

  viewOnlyShares.insert("s");
  EXPECT_EQ(projects.createGoal("R", 0, 0), nullptr);
}

TEST_F(ProjectServiceTest, EditsThroughALinkChangeItsTargetAndDoNothingWhileItIsGone) {
  auto target = goal("T", "C1");
  auto link = goal("L", "C2");
  link->linkTargetId = "T";
  auto mode = tag("M", TagKind::Mode);
  auto label = tag("Lb", TagKind::Label);

  projects.renameGoal(link, "  Renamed ");
  projects.setGoalStatus(link, GoalStatus::Inactive);
  projects.setGoalDueDate(link, DateTime::local(2026, 5, 2, 14, 30));
  projects.setGoalMode(link, mode->id);
  projects.toggleGoalLabel(link, label->id);
  projects.toggleGoalAccomplished(link);
  projects.setGoalDescription(link, " notes ");
  EXPECT_EQ(target->name, "Renamed");
  EXPECT_EQ(target->status, GoalStatus::Inactive);
  // The time of day is dropped: 14:30 on 2 May is kept as 2 May.
  EXPECT_EQ(target->dueDate, DateTime::local(2026, 5, 2));
  EXPECT_EQ(target->modeId, "M");
  EXPECT_EQ(target->labelIds, QStringList({"Lb"}));
  EXPECT_TRUE(target->accomplished);
  EXPECT_EQ(target->description, "notes");
  // The link keeps its own name; only the target was renamed.
  EXPECT_EQ(link->name, "L");
  EXPECT_TRUE(projects.goalAccomplished(link));
  EXPECT_EQ(projects.resolveLink(link), target);

  auto task = projects.createTaskForGoal(link);
  EXPECT_EQ(task->goalId, "T");

  projects.toggleGoalLabel(link, label->id);
  EXPECT_TRUE(target->labelIds.isEmpty());

  // With the target deleted, the edits must not fall back to the link's own fields, so nothing may
  // be touched.
  goals.softDelete(*target);
  clearTouches();
  projects.renameGoal(link, "Other");
  projects.toggleGoalAccomplished(link);
  projects.setGoalDescription(link, "x");
  EXPECT_TRUE(touches.empty());
  // A link whose target is gone resolves to itself rather than to null, so callers still get a
  // goal.
  EXPECT_EQ(projects.resolveLink(link), link);
  EXPECT_FALSE(projects.goalAccomplished(link));
  // The task is still created, but without a goal, since neither the deleted target nor the link
  // may own it.
  EXPECT_FALSE(projects.createTaskForGoal(link)->goalId);
}

TEST_F(ProjectServiceTest, EditsOfAViewOnlyGoalAreRefused) {
  auto g = goal("G");
  g->shareId = "s";
  viewOnlyShares.insert("s");
  clearTouches();
  projects.renameGoal(g, "X");
  projects.setGoalStatus(g, GoalStatus::Active);
  projects.setGoalDueDate(g, std::nullopt);
  projects.toggleGoalAccomplished(g);
  projects.moveGoal(g, 5, 5);
  projects.deleteGoal(g);
  // The setters return nothing, so the absence of touches is the sign that all six calls were
  // refused.
  EXPECT_TRUE(touches.empty());
  EXPECT_EQ(g->name, "G");
  EXPECT_FALSE(g->deleted);
}

TEST_F(ProjectServiceTest, UnchangedStatusAndDescriptionTouchNothing) {
  auto g = goal("G");
  g->description = "d";
  clearTouches();
  projects.setGoalStatus(g, GoalStatus::Auto);
  // The text is trimmed before it is compared, so " d " equals the stored "d".
  projects.setGoalDescription(g, " d ");
  EXPECT_TRUE(touches.empty());
  // Unlike the two setters above, this one notifies even when the date stays empty.
  projects.setGoalDueDate(g, std::nullopt);
  EXPECT_EQ(touches.size(), 1u);
}

TEST_F(ProjectServiceTest, RenamingAPathGoalRenamesItsPathTag) {
  auto g = goal("G");
  auto path = projects.makeGoalPath(g, 0xFF5B6CF0);
  projects.renameGoal(g, "Launch");
  // The path tag carries the goal's name, so a rename has to update both records.
  EXPECT_EQ(path->name, "Launch");
}

TEST_F(ProjectServiceTest, MoveGoalToCanvasResetsThePlaceAndTakesTheShare) {
  auto home = canvas("Home");
  auto shared = canvas("Shared");
  shared->shareId = "s";
  auto g = goalAt("G", "Home", 50, 60);
  auto link = goalAt("L", "Home", 1, 1);
  link->linkTargetId = "X";

  projects.moveGoalToCanvas(g, "Shared");
  EXPECT_EQ(g->canvasId, "Shared");
  EXPECT_EQ(g->shareId, "s");
  // The old coordinates belong to the old canvas, so the goal starts again at the origin.
  EXPECT_EQ(g->x, 0);
  EXPECT_EQ(g->y, 0);

  clearTouches();
  // Three moves that do nothing: a link, a goal already on that canvas, and an unknown canvas.
  projects.moveGoalToCanvas(link, "Shared");
  projects.moveGoalToCanvas(g, "Shared");
  projects.moveGoalToCanvas(g, "Missing");
  EXPECT_TRUE(touches.empty());
  EXPECT_EQ(link->canvasId, "Home");
}

TEST_F(ProjectServiceTest, AGoalIsNeverMovedOntoACanvasBelowItself) {
  canvas("Home");
  auto g = goalAt("G", "Home", 5, 5);
  auto sub = projects.createCanvas("Sub", false, g->id);
  auto inner = goal("I", sub->id);
  auto subSub = projects.createCanvas("Deeper", false, inner->id);
  clearTouches();

  // If G moved onto Sub, Sub would hang below G and G would sit on Sub. The whole branch would
  // then be cut off from Home, so the check has to look through deeper levels too.
  projects.moveGoalToCanvas(g, sub->id);
  projects.moveGoalToCanvas(g, subSub->id);
  EXPECT_EQ(g->canvasId, "Home");
  EXPECT_TRUE(touches.empty());
  EXPECT_EQ(projects.rootProjectOf(subSub->id)->id, "Home");

  // Upward is fine: the inner goal moves to the project.
  projects.moveGoalToCanvas(inner, "Home");
  EXPECT_EQ(inner->canvasId, "Home");
}

TEST_F(ProjectServiceTest, DeleteCanvasTakesGoalsAndTheirTasksButLeavesSubCanvases) {
  auto c = canvas("C");
  auto g1 = goal("G1", "C");
  auto g2 = goal("G2", "C");
  auto other = goal("O", "Elsewhere");
  auto t1 = task("T1", {.goalId = "G1"});
  // Has no goal id of its own and is deleted only because its parent T1 is.
  auto sub = task("Sub", {.parentId = "T1"});
  auto t2 = task("T2", {.goalId = "G2"});
  auto kept = task("K", {.goalId = "O"});
  auto below = canvas("Below", "G1");
  clearTouches();

  projects.deleteCanvas(c);

  EXPECT_TRUE(c->deleted && g1->deleted && g2->deleted && t1->deleted && sub->deleted &&
              t2->deleted);
  EXPECT_FALSE(other->deleted || kept->deleted || below->deleted);
  // The whole deletion reaches the listeners once.
  EXPECT_EQ(touches.size(), 1u);
  // The batch that joins the notifications must be closed again, or later changes would be held
  // back.
  EXPECT_FALSE(tracker.batching());
}

TEST_F(ProjectServiceTest, TasksOfGoalsAreTheLiveTopLevelOnesInStoreOrder) {
  auto c = canvas("C");
  auto g1 = goal("G1", "C");
  auto g2 = goal("G2", "C");
  task("B", {.goalId = "G2"});
  task("A", {.goalId = "G1"});
  task("Sub", {.parentId = "A", .goalId = "G1"});
  auto gone = task("Gone", {.goalId = "G1"});
  tasks.softDelete(*gone);
  QStringList ids;
  for (const auto& t : projects.tasksOnCanvas(*c)) ids.append(t->id);
  // B was added before A but comes second, so callers cannot count on the order of insertion. The
  // subtask and the deleted task are left out.
  EXPECT_EQ(ids, QStringList({"A", "B"}));
}

TEST_F(ProjectServiceTest, CanAssignTaskToGoalFollowsSharesAndShareability) {
  auto personal = goal("P");
  auto shared = goal("S");
  shared->shareId = "s";
  auto otherShared = goal("O");
  otherShared->shareId = "o";
  auto viewOnly = goal("V");
  viewOnly->shareId = "v";
  viewOnlyShares.insert("v");

  auto plain = task("Plain");
  auto repeating = task("Rep", {.recurrence = Recurrence(RecurrenceFreq::weekly)});
  auto inShare = task("InS");
  inShare->shareId = "s";
  auto onGoal = task("OnP", {.goalId = "P"});

  struct Case {
    std::shared_ptr<Task> task;
    std::shared_ptr<Goal> goal;
    bool allowed;
  };
  // A plain task may go to a personal or an editable shared goal. A repeating one cannot enter a
  // share, and a shared one cannot leave its share this way. The last case is refused because the
  // task already has that goal.
  const std::vector<Case> cases = {
      {plain, personal, true},    {plain, shared, true},    {repeating, personal, true},
      {repeating, shared, false}, {inShare, shared, true},  {inShare, otherShared, false},
      {inShare, personal, false}, {plain, viewOnly, false}, {onGoal, personal, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(projects.canAssignTaskToGoal(c.task, c.goal), c.allowed)
        << c.task->id.toStdString() << " -> " << c.goal->id.toStdString();
  }
}

TEST_F(ProjectServiceTest, SetTaskGoalInheritsTagsAndMovesIntoTheGoalsShare) {
  auto g = goal("G");
  g->shareId = "s";
  g->modeId = "m";
  g->pathIds = {"p"};
  auto t = task("T");
  // A subtask has to change share together with its parent, though it has no goal id itself.
  auto sub = task("Sub", {.parentId = "T"});

  projects.setTaskGoal(t, g);
  EXPECT_EQ(t->goalId, "G");
  EXPECT_EQ(t->modeId, "m");
  EXPECT_EQ(t->pathIds, QStringList({"p"}));
  EXPECT_EQ(t->shareId, "s");
  EXPECT_EQ(sub->shareId, "s");

  // Leaving the goal inside its share leaves a personal copy without goal.
  projects.clearTaskGoal(t);
  EXPECT_TRUE(t->deleted);
  std::shared_ptr<Task> copy;
  for (const auto& x : tasks.live()) {
    if (x->name == "T") copy = x;
  }
  ASSERT_TRUE(copy);
  EXPECT_FALSE(copy->shareId);
  EXPECT_FALSE(copy->goalId);

  // A task outside any share loses its goal in place, with no copy and no deletion.
  auto personal = task("Q", {.goalId = "P"});
  projects.clearTaskGoal(personal);
  EXPECT_FALSE(personal->goalId);
  EXPECT_FALSE(personal->deleted);
}

TEST_F(ProjectServiceTest, GoalBranchFollowsPrerequisitesThroughLinks) {
  goal("A", "c", {"B"});
  goal("B", "c", {"C"});
  goal("C");
  goal("D", "c", {"L", "Gone"});
  auto link = goal("L", "c2");
  link->linkTargetId = "A";
  goal("Loop1", "c", {"Loop2"});
  goal("Loop2", "c", {"Loop1"});

  EXPECT_EQ(projects.goalBranch("A"), QSet<QString>({"B", "C"}));
  EXPECT_TRUE(projects.goalBranch("C").isEmpty());
  // L is followed to A, whose prerequisites B and C are added. The set holds the link's id rather
  // than A, and an id without a goal is kept as well.
  EXPECT_EQ(projects.goalBranch("D"), QSet<QString>({"L", "B", "C", "Gone"}));
  // The starting goal is not part of its own branch, even when a cycle leads back to it.
  EXPECT_EQ(projects.goalBranch("Loop1"), QSet<QString>({"Loop2"}));
  EXPECT_TRUE(projects.goalBranch("Missing").isEmpty());
}

TEST_F(ProjectServiceTest, AddGoalDependencyRefusesSelfDuplicatesAndCycles) {
  auto a = goal("A");
  auto b = goal("B", "c", {"C"});
  auto c = goal("C");
  EXPECT_FALSE(projects.addGoalDependency(a, a));
  // The prerequisite comes first and the goal that waits for it second, so this makes A wait for
  // B.
  EXPECT_TRUE(projects.addGoalDependency(b, a));
  EXPECT_FALSE(projects.addGoalDependency(b, a));
  // C -> A would close A -> B -> C.
  EXPECT_FALSE(projects.addGoalDependency(a, c));
  // B would wait for A, which already waits for B: the shortest possible cycle.
  EXPECT_FALSE(projects.addGoalDependency(a, b));
  EXPECT_EQ(a->dependencyIds, QStringList({"B"}));
  EXPECT_TRUE(c->dependencyIds.isEmpty());
}

TEST_F(ProjectServiceTest, PathsFlowFromADependentToItsNewPrerequisite) {
  auto dependent = goal("D");
  auto prereq = goal("P");
  auto path = projects.makeGoalPath(dependent, 0xFF3FB950);
  auto t = task("T", {.goalId = "P"});
  ASSERT_TRUE(projects.addGoalDependency(prereq, dependent));
  EXPECT_EQ(prereq->pathIds, QStringList({path->id}));
  // The path reaches the tasks that already belong to the prerequisite, not just the goal.
  EXPECT_EQ(t->pathIds, QStringList({path->id}));

  // Removing the edge keeps what flowed.
  projects.removeGoalDependency(dependent, "P");
  EXPECT_TRUE(dependent->dependencyIds.isEmpty());
  EXPECT_EQ(prereq->pathIds, QStringList({path->id}));
}

TEST_F(ProjectServiceTest, InsertGoalBetweenSplitsTheEdge) {
  auto p = goal("P");
  auto d = goal("D", "c", {"X", "P", "Y"});
  d->shareId = "s";
  d->pathIds = {"path"};
  clearTouches();

  auto n = projects.insertGoalBetween(p, d, 7, 8);

  // The new goal replaces P but goes to the end of the list instead of taking its place: X, P, Y
  // becomes X, Y, new.
  EXPECT_EQ(d->dependencyIds, QStringList({"X", "Y", n->id}));
  EXPECT_EQ(n->dependencyIds, QStringList({"P"}));
  EXPECT_EQ(n->canvasId, "c");
  // Share, canvas and paths come from the dependent goal; P has neither a share nor paths here.
  EXPECT_EQ(n->shareId, "s");
  EXPECT_EQ(n->ownerId, "u1");
  EXPECT_EQ(n->name, "New goal");
  EXPECT_EQ(n->pathIds, QStringList({"path"}));
  EXPECT_EQ(n->id.size(), 36);
  EXPECT_TRUE(touchedIds().contains(n->id));
  EXPECT_TRUE(touchedIds().contains("D"));
}

}  // namespace
