/*
 * Drives the fixture's project service over small trees of canvases, goals and tasks, and checks
 * what a whole-tree operation changes and what it leaves alone. A tree hangs together by ids: a
 * goal names its canvas, a canvas may name a parent goal, a task names a goal or a parent task.
 * Tests build the records through the fixture, call the service and read the stores back. Where
 * touches are checked, clearTouches runs first so that the setup is not counted.
 */
#include <gtest/gtest.h>

#include <set>

#include "project_fixture.h"

using namespace lumenfold;
using lumenfold::test::ProjectFixture;

namespace {

struct ProjectTreesTest : ::testing::Test, ProjectFixture {
  // A project P with goal G, a task and a subtask, a sub-canvas with goal H,
  // and G made a path.
  std::shared_ptr<Canvas> buildProject() {
    auto p = canvas("P");
    auto g = goal("G", "P");
    canvas("Sub", "G");
    goal("H", "Sub");
    task("T", {.goalId = "G"});
    task("TS", {.parentId = "T"});
    projects.makeGoalPath(g, 0xFF5B6CF0);
    return p;
  }
  QStringList liveCanvasIds() const {
    QStringList ids;
    for (const auto& c : canvases.live()) ids.append(c->id);
    return ids;
  }
};

TEST_F(ProjectTreesTest, OnlyTheTopOfATemplateTreeIsATemplateRoot) {
  auto tpl = canvas("Tpl");
  tpl->isTemplate = true;
  goal("G", "Tpl");
  canvas("Sub", "G")->isTemplate = true;
  // The parent goal of Loose is in no store, so the climb ends here and Loose counts as a root.
  // Sub does not, because its goal G lies on the template Tpl.
  canvas("Loose", "GoneGoal")->isTemplate = true;
  QStringList roots;
  for (const auto& c : projects.templateRoots()) roots.append(c->id);
  EXPECT_EQ(roots, QStringList({"Tpl", "Loose"}));
}

TEST_F(ProjectTreesTest, SavingAsTemplateAndBackMakesTwoNewTrees) {
  auto project = buildProject();
  auto tpl = projects.saveAsTemplate(project);
  auto copy = projects.createFromTemplate(tpl, "  From template ");

  EXPECT_EQ(copy->name, "From template");
  EXPECT_EQ(tpl->name, "P");
  QStringList templateCanvases;
  for (const auto& c : canvases.live()) {
    if (c->isTemplate) templateCanvases.append(projects.rootProjectOf(c->id)->id);
  }
  EXPECT_EQ(templateCanvases, QStringList({tpl->id, tpl->id}));
  // A tree has 2 canvases, 2 goals and 2 tasks, so source, template and copy make 6 of each. Six
  // distinct goal ids show that no id was reused.
  EXPECT_EQ(canvases.live().size(), 6u);
  EXPECT_EQ(goals.live().size(), 6u);
  EXPECT_EQ(tasks.live().size(), 6u);
  std::set<QString> ids;
  for (const auto& g : goals.live()) ids.insert(g->id);
  EXPECT_EQ(ids.size(), 6u);
  // The source is untouched; the copy's path does not clash with it.
  EXPECT_FALSE(project->isTemplate);
  std::vector<qint64> colors;
  for (const auto& t : tags.ofKind(TagKind::Path)) colors.push_back(*t->colorValue);
  EXPECT_EQ(colors, (std::vector<qint64>{0xFF5B6CF0, 0xFF5B6CF0, 0xFF3FB950}));
}

TEST_F(ProjectTreesTest, DeletingATemplateTreeTakesEverythingInIt) {
  auto project = buildProject();
  auto tpl = projects.saveAsTemplate(project);
  const auto before = goals.live().size();
  clearTouches();

  projects.deleteTemplateTree(tpl);

  EXPECT_TRUE(tpl->deleted);
  EXPECT_EQ(liveCanvasIds(), QStringList({"P", "Sub"}));
  EXPECT_EQ(goals.live().size(), before - 2);
  EXPECT_EQ(tasks.live().size(), 2u);
  EXPECT_EQ(tags.ofKind(TagKind::Path).size(), 1u);
  // The whole deletion is reported as one touch, and no batch may be left open afterwards.
  EXPECT_EQ(touches.size(), 1u);
  EXPECT_FALSE(tracker.batching());
}

TEST_F(ProjectTreesTest, DeleteTemplateTreeLeavesProjectsAndViewOnlyTemplatesAlone) {
  auto project = buildProject();
  projects.deleteTemplateTree(project);
  EXPECT_FALSE(project->deleted);
  EXPECT_EQ(tasks.live().size(), 2u);

  auto tpl = projects.saveAsTemplate(project);
  tpl->shareId = "v";
  viewOnlyShares.insert("v");
  projects.deleteTemplateTree(tpl);
  EXPECT_FALSE(tpl->deleted);
}

TEST_F(ProjectTreesTest, SharingAProjectFreesLinksAndTakesEveryRecordBelow) {
  canvas("P");
  auto g = goal("G", "P");
  auto gone = goal("Gone", "P");
  goals.softDelete(*gone);
  canvas("Sub", "G");
  auto h = goal("H", "Sub");
  auto link = goal("L", "Sub");
  link->linkTargetId = "Far";
  goal("Far", "Elsewhere")->name = "Far away";
  auto already = goal("Already", "P");
  // A goal already on the share ends the walk down, so its canvas Skipped stays without a share
  // id.
  already->shareId = "s";
  auto skipped = canvas("Skipped", "Already");
  auto t = task("T", {.goalId = "G"});

  projects.assignCanvasToShare(canvases.byId("P"), "s");

  EXPECT_FALSE(link->linkTargetId);
  EXPECT_EQ(link->name, "Far away");
  for (const auto& r : {g, gone, h, link}) EXPECT_EQ(r->shareId, "s") << r->id.toStdString();
  EXPECT_EQ(canvases.byId("Sub")->shareId, "s");
  EXPECT_FALSE(skipped->shareId);
  EXPECT_EQ(t->shareId, "s");
}

TEST_F(ProjectTreesTest, PurgingAShareLeavesPlainGoalsWhereLinksStood) {
  auto shared = canvas("S");
  shared->shareId = "s";
  auto target = goal("T", "S");
  target->shareId = "s";
  target->name = "Shared goal";
  auto tomb = goal("Tomb", "S");
  tomb->shareId = "s";
  // A tombstone of the share must go too. The check uses anyById, since byId hides deleted
  // records.
  goals.softDelete(*tomb);
  task("ST", {.goalId = "T"})->shareId = "s";
  canvas("Home");
  auto link = goal("L", "Home");
  link->linkTargetId = "T";
  clearTouches();

  projects.purgeShare("s");

  EXPECT_FALSE(canvases.anyById("S"));
  EXPECT_FALSE(goals.anyById("T"));
  EXPECT_FALSE(goals.anyById("Tomb"));
  EXPECT_FALSE(tasks.anyById("ST"));
  EXPECT_FALSE(link->linkTargetId);
  EXPECT_EQ(link->name, "Shared goal");
  // The last touch names no records. A second purge finds nothing and sends no touch.
  EXPECT_TRUE(touches.back().empty());

  clearTouches();
  projects.purgeShare("s");
  EXPECT_TRUE(touches.empty());
}

}  // namespace
