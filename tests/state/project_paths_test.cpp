/*
 * Covers goal paths, which are tags of kind Path that remember the goal they came from and carry a
 * colour. Making a path creates the tag and adds its id to the goal, and removing or pruning it
 * must also take that id off the records that carry it. Outside template trees a colour belongs to
 * one path at a time, so making or recolouring a path can be refused.
 */
#include <gtest/gtest.h>

#include "project_fixture.h"

using namespace lumenfold;
using lumenfold::test::ProjectFixture;

namespace {

constexpr qint64 kBlue = 0xFF5B6CF0;
constexpr qint64 kGreen = 0xFF3FB950;

struct ProjectPathsTest : ::testing::Test, ProjectFixture {};

TEST_F(ProjectPathsTest, PathColoursAreUniqueOutsideTemplateTrees) {
  canvas("Project");
  canvas("Tpl")->isTemplate = true;
  auto a = goal("A", "Project");
  auto b = goal("B", "Project");
  auto inTemplate = goal("T", "Tpl");

  // A template goal's path does not block its colour.
  auto pathT = projects.makeGoalPath(inTemplate, kBlue);
  ASSERT_TRUE(pathT);
  auto pathA = projects.makeGoalPath(a, kBlue);
  ASSERT_TRUE(pathA);
  EXPECT_EQ(pathA->kind, TagKind::Path);
  EXPECT_EQ(pathA->originGoalId, "A");
  EXPECT_EQ(a->pathIds, QStringList({pathA->id}));
  EXPECT_EQ(projects.makeGoalPath(b, kBlue), nullptr);
  EXPECT_EQ(projects.usedPathColors(), QSet<qint64>({kBlue}));

  auto pathB = projects.makeGoalPath(b, kGreen);
  ASSERT_TRUE(pathB);
  // Blue belongs to the path of A, so the change is refused without a word and green stays.
  projects.setGoalPathColor(b, kBlue);
  EXPECT_EQ(pathB->colorValue, kGreen);
  clearTouches();
  projects.setGoalPathColor(b, kGreen);
  EXPECT_EQ(touchedIds(), QStringList({pathB->id}));
  // Naming a path leaves its own colour out of the used set, so a path does not block itself.
  EXPECT_EQ(projects.usedPathColors(pathB), QSet<qint64>({kBlue}));
}

TEST_F(ProjectPathsTest, MakeGoalPathRefusesLinksRepeatsAndViewOnlyGoals) {
  auto link = goal("L");
  link->linkTargetId = "X";
  auto shared = goal("S");
  shared->shareId = "v";
  viewOnlyShares.insert("v");
  auto g = goal("G");
  ASSERT_TRUE(projects.makeGoalPath(g, kBlue));
  // The count is compared after the refusals to show that they leave no stray tag behind.
  const auto before = tags.live().size();
  EXPECT_EQ(projects.makeGoalPath(link, kGreen), nullptr);
  EXPECT_EQ(projects.makeGoalPath(shared, kGreen), nullptr);
  EXPECT_EQ(projects.makeGoalPath(g, kGreen), nullptr);
  EXPECT_EQ(tags.live().size(), before);
  EXPECT_TRUE(projects.isGoalPath(*g));
  EXPECT_FALSE(projects.isGoalPath(*link));
}

TEST_F(ProjectPathsTest, RemovingAPathScrubsItEverywhere) {
  auto g = goal("G");
  auto path = projects.makeGoalPath(g, kBlue);
  auto t = task("T", {.goalId = "G"});
  auto e = event("E", DateTime::local(2026, 3, 10, 9));
  // Event and task get the id by hand, so removal has to search the tasks and events as well as
  // the goal.
  e->pathIds = {path->id};
  t->pathIds = {path->id};
  projects.removeGoalPath(g);
  EXPECT_TRUE(path->deleted);
  EXPECT_TRUE(g->pathIds.isEmpty());
  EXPECT_TRUE(t->pathIds.isEmpty());
  EXPECT_TRUE(e->pathIds.isEmpty());
}

TEST_F(ProjectPathsTest, OnlyPathTagsWithoutOriginArePruned) {
  auto orphan = pathTag("Orphan", kBlue, std::nullopt);
  // GoneGoal does not exist, but an origin is still recorded. Pruning looks only for a missing
  // origin id, so this tag survives.
  auto deletedOrigin = pathTag("Kept", kGreen, QStringLiteral("GoneGoal"));
  auto t = task("T", {.pathIds = {"Orphan", "Kept"}});
  clearTouches();

  projects.pruneOrphanPathTags();

  EXPECT_TRUE(orphan->deleted);
  EXPECT_FALSE(deletedOrigin->deleted);
  EXPECT_EQ(t->pathIds, QStringList({"Kept"}));
  EXPECT_EQ(touchedIds(), QStringList({"Orphan", "T"}));
  // An orphan still counts against its colour until it is pruned.
  EXPECT_EQ(projects.usedPathColors(), QSet<qint64>({kGreen}));
}

}  // namespace
