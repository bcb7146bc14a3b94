/*
 * Checks which canvases and goals a ProjectService counts as active and whose delegated goals it
 * shows, using in-memory stores. The trees alternate: a goal sits on a canvas, and a canvas may
 * hang below a goal, so a state set on a root has to be found by climbing through both kinds.
 * Switched-off project ids come from a stored setting, which must be loaded before the service
 * knows them. Later tests cover the goal lists built on these answers, the climb to a root, and
 * edits of assignees and colours.
 */
#include <gtest/gtest.h>

#include <QCoroTask>

#include "project_fixture.h"

using namespace lumenfold;
using lumenfold::test::ProjectFixture;

namespace {

struct ProjectActivityTest : ::testing::Test, ProjectFixture {
  // The value goes straight into the table, so the service learns of it only by loading. Waiting
  // for the coroutine to end makes sure the expectations see the loaded state.
  void load(const QString& stored) {
    settings.values.insert("inactive_projects", stored);
    QCoro::waitFor(projects.loadProjectStates());
  }
};

// SubSub climbs through H, Sub and G to P. Only P is stored as inactive, so both lower canvases
// must get their answer from the climb.
TEST_F(ProjectActivityTest, ASwitchedOffProjectSwitchesOffEverythingBelowIt) {
  canvas("P");
  goal("G", "P");
  canvas("Sub", "G");
  goal("H", "Sub");
  canvas("SubSub", "H");
  canvas("Q");
  load("[\"P\"]");

  EXPECT_FALSE(projects.isProjectActive("P"));
  for (const QString id : {"P", "Sub", "SubSub"}) {
    EXPECT_FALSE(projects.projectActiveForCanvas(id)) << id.toStdString();
  }
  EXPECT_TRUE(projects.projectActiveForCanvas("Q"));

  clearTouches();
  projects.setProjectActive("P", true);
  EXPECT_EQ(settings.values.value("inactive_projects"), "[]");
  EXPECT_TRUE(projects.projectActiveForCanvas("SubSub"));
  EXPECT_EQ(touches.size(), 1u);
  // P is already active here, so the call must not notify again and the count stays at 1.
  projects.setProjectActive("P", true);
  EXPECT_EQ(touches.size(), 1u);

  projects.setProjectActive("Q", false);
  projects.setProjectActive("P", false);
  // The ids are stored in the order in which they were switched off, Q before P.
  EXPECT_EQ(settings.values.value("inactive_projects"), "[\"Q\",\"P\"]");
}

TEST_F(ProjectActivityTest, UnreadableSettingsKeepWhatCouldBeRead) {
  // Text that is not a JSON array yields an empty list. Within an array, reading ends at the first
  // entry that is not a string, so "b" after the 2 is lost while "a" is kept.
  const std::vector<std::pair<QString, QStringList>> cases = {
      {"", {}},
      {"not json", {}},
      {"{\"a\": 1}", {}},
      {"[\"a\", 2, \"b\"]", {"a"}},
      {"[\"a\", \"b\"]", {"a", "b"}},
  };
  for (const auto& [stored, expected] : cases) {
    // Puts an id in memory that no case stores. If loading merged with the earlier state instead
    // of replacing it, "stale" would show up in the result.
    projects.setProjectActive("stale", false);
    load(stored);
    EXPECT_EQ(projects.inactiveProjectIds().ids(), expected) << stored.toStdString();
  }
  projects.clearProjectStates();
  EXPECT_TRUE(projects.inactiveProjectIds().isEmpty());
}

TEST_F(ProjectActivityTest, AnAutoGoalWaitsForItsLivePrerequisites) {
  auto done = goal("Done");
  done->accomplished = true;
  auto open = goal("Open");
  auto afterDone = goal("A", "c", {"Done"});
  auto afterOpen = goal("B", "c", {"Open"});
  // No goal has this id, and a prerequisite that cannot be found does not hold the goal back.
  auto afterNothing = goal("C", "c", {"Missing"});
  auto pinned = goal("D", "c", {"Open"});
  // An explicit status overrides the prerequisites: D is active although Open is not accomplished.
  pinned->status = GoalStatus::Active;
  auto off = goal("E");
  off->status = GoalStatus::Inactive;
  auto link = goal("L", "c2");
  // L has no prerequisites of its own, but it links to B, which still waits for Open.
  link->linkTargetId = "B";

  EXPECT_TRUE(projects.isGoalActive(afterDone));
  EXPECT_FALSE(projects.isGoalActive(afterOpen));
  EXPECT_TRUE(projects.isGoalActive(afterNothing));
  EXPECT_TRUE(projects.isGoalActive(pinned));
  EXPECT_FALSE(projects.isGoalActive(off));
  EXPECT_FALSE(projects.isGoalActive(link));
}

TEST_F(ProjectActivityTest, DelegationFollowsAssigneesAndTheOverride) {
  auto shared = canvas("Shared");
  shared->shareId = "s";
  auto mine = goal("Mine", "Shared");
  mine->shareId = "s";
  mine->assigneeUids = {"u1"};
  auto theirs = goal("Theirs", "Shared");
  theirs->assigneeUids = {"u2"};
  auto nobodys = goal("Nobody", "Shared");
  auto personal = canvas("Personal");
  personal->delegatedOverride = true;
  auto solo = goal("Solo", "Personal");
  solo->assigneeUids = {"u2"};

  // The visibility check works on the set it is handed, so the set has to be fetched again after
  // an override changes.
  const QSet<QString> roots = projects.delegatedRootIds();
  EXPECT_EQ(roots, QSet<QString>({"Shared"}));
  EXPECT_TRUE(projects.isProjectDelegated("Shared"));
  EXPECT_FALSE(projects.isProjectDelegated("Personal"));
  EXPECT_TRUE(projects.goalDelegationVisible(mine, roots));
  EXPECT_FALSE(projects.goalDelegationVisible(theirs, roots));
  QStringList active;
  for (const auto& g : projects.activeGoals()) active.append(g->id);
  // The user is u1. On the delegated canvas only the goal assigned to u1 stays, so Theirs and
  // Nobody drop out. Solo stays despite being assigned to u2, because its root is personal.
  EXPECT_EQ(active, QStringList({"Mine", "Solo"}));

  projects.setDelegatedOverride(shared, false);
  EXPECT_FALSE(projects.isProjectDelegated("Shared"));
  EXPECT_TRUE(projects.goalDelegationVisible(nobodys, projects.delegatedRootIds()));
  // A personal root is never delegated and takes no override.
  projects.setDelegatedOverride(personal, false);
  EXPECT_EQ(personal->delegatedOverride, true);
}

TEST_F(ProjectActivityTest, ActiveGoalsLeaveOutLinksTemplatesAndSwitchedOffProjects) {
  canvas("P");
  canvas("Tpl")->isTemplate = true;
  canvas("Off");
  goal("Plain", "P");
  goal("Link", "P")->linkTargetId = "Plain";
  goal("InTemplate", "Tpl");
  goal("SwitchedOff", "Off");
  goal("Done", "P")->accomplished = true;
  // The goals on P and Tpl are left out for being a link, accomplished or in a template.
  // SwitchedOff is an ordinary goal and drops out only through its project.
  projects.setProjectActive("Off", false);
  QStringList active;
  for (const auto& g : projects.activeGoals()) active.append(g->id);
  EXPECT_EQ(active, QStringList({"Plain"}));
}

TEST_F(ProjectActivityTest, ChapterGoalsResolveLinksOnce) {
  canvas("P");
  canvas("Tpl")->isTemplate = true;
  goal("T", "P");
  goal("L", "P")->linkTargetId = "T";
  goal("InTemplate", "Tpl");
  goal("Done", "P")->accomplished = true;
  QStringList ids;
  // L resolves to T and T then repeats it, so one entry remains. The unknown id, the template goal
  // and the accomplished goal are dropped.
  for (const auto& g : projects.chapterScopedGoals({"L", "T", "Missing", "InTemplate", "Done"})) {
    ids.append(g->id);
  }
  EXPECT_EQ(ids, QStringList({"T"}));
}

TEST_F(ProjectActivityTest, RootProjectOfStopsWhereTheClimbBreaks) {
  canvas("R");
  goal("G", "R");
  canvas("Sub", "G");
  canvas("Orphan", "GoneGoal");
  EXPECT_EQ(projects.rootProjectOf("Sub")->id, "R");
  // The parent goal does not exist, so the climb ends at the canvas itself. Only an unknown
  // starting canvas gives null.
  EXPECT_EQ(projects.rootProjectOf("Orphan")->id, "Orphan");
  EXPECT_EQ(projects.rootProjectOf("Missing"), nullptr);
}

TEST_F(ProjectActivityTest, AssigneesColoursAndScrubbing) {
  auto shared = canvas("S");
  shared->shareId = "s";
  auto g = goal("G", "S");
  g->shareId = "s";
  auto personal = goal("P");
  auto link = goal("L", "Home");
  link->linkTargetId = "G";

  // The toggle on the link lands on G, which is why u2 is already there when u3 is added directly.
  projects.toggleGoalAssignee(link, "u2");
  projects.toggleGoalAssignee(g, "u3");
  EXPECT_EQ(g->assigneeUids, QStringList({"u2", "u3"}));
  projects.toggleGoalAssignee(g, "u2");
  EXPECT_EQ(g->assigneeUids, QStringList({"u3"}));
  // This goal has no share, so it takes no assignee.
  projects.toggleGoalAssignee(personal, "u2");
  EXPECT_TRUE(personal->assigneeUids.isEmpty());

  clearTouches();
  projects.scrubGoalAssignees("s", "u3");
  EXPECT_TRUE(g->assigneeUids.isEmpty());
  EXPECT_EQ(touchedIds(), QStringList({"G"}));

  projects.setCanvasColor(shared, 0xFF3FB950);
  EXPECT_EQ(shared->colorValue, 0xFF3FB950);
  auto sub = canvas("Sub", "G");
  // Sub hangs below a goal, and a canvas that is not a root takes no colour.
  projects.setCanvasColor(sub, 1);
  EXPECT_FALSE(sub->colorValue);
  viewOnlyShares.insert("s");
  // Clearing counts as an edit too, so the view-only share refuses it and the colour stays.
  projects.setCanvasColor(shared, std::nullopt);
  EXPECT_TRUE(shared->colorValue);
}

}  // namespace
