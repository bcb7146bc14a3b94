/*
 * Checks writing a project to a text document and making a new project from one. A project is a
 * tree: canvases hold goals, a goal can have a sub-canvas, goals hold tasks and tasks hold
 * subtasks, with paths, modes and labels as tags beside them. buildLaunch puts one such tree into
 * the stores and the golden file holds it as text, so export is compared with that file and most
 * imports start from it. Importing takes two steps: parseProjectTree turns text into Json and
 * refuses other kinds of file, then instantiateProjectTree checks the records and creates them
 * under new ids.
 */
#include "state/exchange/project_tree_codec.h"

#include <gtest/gtest.h>

#include "exchange_fixture.h"

using namespace lumenfold;
using lumenfold::test::at;
using lumenfold::test::ExchangeFixture;
using lumenfold::test::expectRefused;
using lumenfold::test::readFixture;

namespace {

constexpr qint64 kBlue = 0xFF5B6CF0;
// The colour of the Design path in the document. Where a local path already uses it, the import is
// expected to pick kBlue instead.
constexpr qint64 kGreen = 0xFF3FB950;

struct ProjectTreeCodecTest : ::testing::Test, ExchangeFixture {
  // Set by buildLaunch, so it is null in tests that work from the golden file alone.
  std::shared_ptr<Canvas> root;

  // The tree the golden file was written from.
  void buildLaunch() {
    // Owner u9 belongs to the source project; an imported root must be owned by u1 instead.
    root = std::make_shared<Canvas>(Canvas::Args{.id = "R1",
                                                 .name = "Launch",
                                                 .delegatedOverride = true,
                                                 .colorValue = kBlue,
                                                 .createdAt = at(9, 0),
                                                 .sync = {.ownerId = "u9"}});
    root->shareId = "s";
    canvases.add(root);
    // G1 depends on a goal added after it and carries the sub-canvas C2, so references between
    // records point forward as well as back.
    goals.add(std::make_shared<Goal>(Goal::Args{.id = "G1",
                                                .canvasId = "R1",
                                                .name = "Design",
                                                .x = 100,
                                                .y = 40.5,
                                                .status = GoalStatus::Active,
                                                .accomplished = true,
                                                .description = "Sketch it",
                                                .assigneeUids = {"u2"},
                                                .dependencyIds = {"G2"},
                                                .habitId = "h",
                                                .dueDate = DateTime::local(2026, 4, 1),
                                                .pathIds = {"P1"},
                                                .modeId = "M1",
                                                .labelIds = {"L1"},
                                                .createdAt = at(9, 1)}));
    // A link goal whose target X lies on a canvas outside the tree. A copy could not follow that
    // link, so after an import it is a plain goal with the target's name "Budget" and description
    // "Keep it lean".
    goals.add(std::make_shared<Goal>(Goal::Args{.id = "G2",
                                                .canvasId = "R1",
                                                .name = "Budget link",
                                                .x = 10,
                                                .y = 20,
                                                .linkTargetId = "X",
                                                .createdAt = at(9, 4)}));
    canvases.add(std::make_shared<Canvas>(Canvas::Args{
        .id = "C2", .name = "Design details", .parentGoalId = "G1", .createdAt = at(9, 2)}));
    goals.add(std::make_shared<Goal>(Goal::Args{.id = "G3",
                                                .canvasId = "C2",
                                                .name = "Mockups",
                                                .pathIds = {"P1"},
                                                .createdAt = at(9, 3)}));
    canvas("Other");
    goals.add(std::make_shared<Goal>(Goal::Args{.id = "X",
                                                .canvasId = "Other",
                                                .name = "Budget",
                                                .status = GoalStatus::Inactive,
                                                .description = "Keep it lean"}));
    // The sub-subtask stands before its parent in the store.
    task("S2", {.parentId = "S1", .createdAt = at(9, 8)})->name = "Detail";
    // T2 is inside the tree, through G3 on the sub-canvas, but there is no task "Outside". After
    // an import the first dependency is translated and the second is gone.
    task("T1",
         {.assignedDate = DateTime::local(2026, 3, 2),
          .eventIds = {"E"},
          .dependencyIds = {"T2", "Outside"},
          .pathIds = {"P1"},
          .modeId = "M1",
          .labelIds = {"L1"},
          .isCompleted = true,
          .createdAt = at(9, 5),
          .goalId = "G1",
          .batchId = "b"},
         45)
        ->name = "Draw";
    task("S1", {.parentId = "T1", .createdAt = at(9, 7)})->name = "Outline";
    task("T2", {.archived = true, .createdAt = at(9, 6), .goalId = "G3"})->name = "Review";
    // This task hangs on a goal outside the tree and the next one is deleted, so neither belongs
    // in the export.
    task("Elsewhere", {.goalId = "X"});
    auto gone = task("Gone", {.goalId = "G1"});
    tasks.softDelete(*gone);
    // The path originates from G1 but G3 and T1 use it too, so an import must make one new path
    // and point its users at it.
    colored("P1", TagKind::Path, "Design", kGreen)->originGoalId = "G1";
    colored("L1", TagKind::Label, "Urgent");
    colored("M1", TagKind::Mode, "Focus", 0xFFE3B341);
  }

  // Finds an imported goal: new records have ids of 36 characters, while ids set by hand here,
  // such as G1, are short. After several imports it returns the first match, so look a goal up
  // before importing again if the newer one is not wanted.
  std::shared_ptr<Goal> goalNamed(const QString& name) const {
    for (const auto& g : goals.live()) {
      if (g->name == name && g->id.size() == 36) return g;
    }
    return nullptr;
  }
  std::shared_ptr<Task> taskNamed(const QString& name) const {
    for (const auto& t : tasks.live()) {
      if (t->name == name && t->id.size() == 36) return t;
    }
    return nullptr;
  }
};

TEST_F(ProjectTreeCodecTest, ExportMatchesTheGoldenFile) {
  buildLaunch();
  // The comparison is on the text, so the order of fields and the layout count as well as the
  // content.
  EXPECT_EQ(projects.exportProjectTree(root), readFixture("launch.lumenproject"));
}

TEST_F(ProjectTreeCodecTest, ImportGivesNewIdsAndRemapsEveryReference) {
  // The local mode differs from the document's "Focus" in letter case alone. The import must reuse
  // it instead of adding a second mode.
  auto localFocus = colored("LocalFocus", TagKind::Mode, "focus", 1);
  const Json document = projects.parseProjectTree(readFixture("launch.lumenproject"));
  clearTouches();

  // The second argument decides whether the new project is a template.
  auto newRoot = projects.instantiateProjectTree(document, false);

  ASSERT_TRUE(newRoot);
  EXPECT_EQ(newRoot->name, "Launch");
  EXPECT_EQ(newRoot->ownerId, "u1");
  EXPECT_FALSE(newRoot->isTemplate);
  EXPECT_EQ(newRoot->colorValue, kBlue);
  auto design = goalNamed("Design");
  auto mockups = goalNamed("Mockups");
  auto budget = goalNamed("Budget");
  ASSERT_TRUE(design && mockups && budget);
  EXPECT_EQ(design->canvasId, newRoot->id);
  // Progress does not travel: the accomplished goal and the completed task Draw both start open
  // again. The archived state of Review is kept.
  EXPECT_FALSE(design->accomplished);
  EXPECT_EQ(design->dependencyIds, QStringList({budget->id}));
  EXPECT_EQ(budget->description, "Keep it lean");
  EXPECT_FALSE(budget->linkTargetId);
  std::shared_ptr<Canvas> sub;
  for (const auto& c : canvases.live()) {
    if (c->name == "Design details" && c->id != "C2") sub = c;
  }
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->parentGoalId, design->id);
  EXPECT_EQ(mockups->canvasId, sub->id);

  // The path is made anew for the new goal; the mode is the local one; the
  // label is made.
  auto path = projects.goalPathTag(*design);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->name, "Design");
  EXPECT_EQ(path->colorValue, kGreen);
  EXPECT_EQ(design->pathIds, QStringList({path->id}));
  EXPECT_EQ(mockups->pathIds, QStringList({path->id}));
  EXPECT_EQ(design->modeId, localFocus->id);
  auto urgent = tags.liveByName(TagKind::Label, "Urgent");
  ASSERT_TRUE(urgent);
  EXPECT_EQ(design->labelIds, QStringList({urgent->id}));

  auto draw = taskNamed("Draw");
  auto review = taskNamed("Review");
  auto outline = taskNamed("Outline");
  auto detail = taskNamed("Detail");
  ASSERT_TRUE(draw && review && outline && detail);
  EXPECT_EQ(draw->goalId, design->id);
  EXPECT_EQ(draw->dependencyIds, QStringList({review->id}));
  EXPECT_FALSE(draw->isCompleted);
  EXPECT_TRUE(review->archived);
  EXPECT_EQ(outline->parentId, draw->id);
  EXPECT_EQ(detail->parentId, outline->id);
  EXPECT_FALSE(outline->goalId);
  // Creation times keep the document's order, a millisecond apart.
  EXPECT_EQ(sub->createdAt - newRoot->createdAt, std::chrono::milliseconds(1));
  // Counting from the root at 0, the sub-canvas is 1, the three goals take 2 to 4 and the four
  // tasks 5 to 8, with Detail last.
  EXPECT_EQ(detail->createdAt - newRoot->createdAt, std::chrono::milliseconds(8));
  // The records arrive in one touch after the tags made on their own.
  EXPECT_EQ(touches.back().size(), 9u);
}

TEST_F(ProjectTreeCodecTest, ImportingTwiceGivesTwoIndependentTrees) {
  buildLaunch();
  const Json document = projects.treeCodec().encode(root);
  auto first = projects.instantiateProjectTree(document, true);
  auto second = projects.instantiateProjectTree(document, false);
  EXPECT_NE(first->id, second->id);
  // Every canvas of the template import is marked, none of the other.
  QStringList marked;
  for (const auto& c : canvases.live()) {
    // rootProjectOf climbs from the sub-canvas through its parent goal, so the template's two
    // canvases both yield the id of first. A mark on the source tree or on the second import would
    // add a different id.
    if (c->isTemplate) marked.append(projects.rootProjectOf(c->id)->id);
  }
  EXPECT_EQ(marked, QStringList({first->id, first->id}));
}

TEST_F(ProjectTreeCodecTest, PathColoursAvoidThoseInUse) {
  const Json document = projects.parseProjectTree(readFixture("launch.lumenproject"));
  canvas("Local");
  auto local = goal("Local goal", "Local");
  // Green is the colour the document gives to Design's path; taking it locally first forces the
  // import to choose another.
  projects.makeGoalPath(local, kGreen);
  projects.instantiateProjectTree(document, false);
  EXPECT_EQ(projects.goalPathTag(*goalNamed("Design"))->colorValue, kBlue);

  // As a template no colour counts as taken.
  projects.instantiateProjectTree(document, true);
  // In order, these are the local path, the path of the first import and the path of the template.
  std::vector<qint64> colors;
  for (const auto& t : tags.ofKind(TagKind::Path)) colors.push_back(*t->colorValue);
  EXPECT_EQ(colors, (std::vector<qint64>{kGreen, kBlue, kGreen}));
}

TEST_F(ProjectTreeCodecTest, WithTheWholePaletteInUseNoPathIsMade) {
  canvas("Local");
  int n = 0;
  // One goal for each palette colour uses the palette up. The import must still succeed then,
  // leaving Design without a path instead of giving two paths one colour.
  for (qint64 color : exchange::kPathPalette) {
    projects.makeGoalPath(goal(QString::number(n++), "Local"), color);
  }
  const auto before = tags.ofKind(TagKind::Path).size();
  projects.instantiateProjectTree(projects.parseProjectTree(readFixture("launch.lumenproject")),
                                  false);
  EXPECT_EQ(tags.ofKind(TagKind::Path).size(), before);
  EXPECT_TRUE(goalNamed("Design")->pathIds.isEmpty());
}

TEST_F(ProjectTreeCodecTest, OnlyChosenModesAndLabelsAreBrought) {
  const Json document = projects.parseProjectTree(readFixture("launch.lumenproject"));
  // Lists the modes and labels that the document defines, so that a choice can be made before
  // importing; the path is not among them. L1 has no colour, which shows as an empty value and not
  // as a default.
  const auto defs = ProjectTreeCodec::docModeLabelDefs(document);
  ASSERT_EQ(defs.size(), 2u);
  EXPECT_EQ(defs[0].id, "L1");
  EXPECT_EQ(defs[0].kind, TagKind::Label);
  EXPECT_FALSE(defs[0].colorValue);
  EXPECT_EQ(defs[1].name, "Focus");
  EXPECT_EQ(defs[1].colorValue, 0xFFE3B341);

  // The set holds ids from the document, not names. L1 is missing from it, so Design loses its
  // label and no such tag is made, while the path is not subject to the choice and still comes. As
  // there is no local "Focus" here, the mode is created with the document's colour.
  projects.instantiateProjectTree(document, false, QSet<QString>{"M1"});
  auto design = goalNamed("Design");
  EXPECT_TRUE(design->labelIds.isEmpty());
  EXPECT_FALSE(tags.liveByName(TagKind::Label, "Urgent"));
  auto focus = tags.liveByName(TagKind::Mode, "Focus");
  ASSERT_TRUE(focus);
  EXPECT_EQ(focus->colorValue, 0xFFE3B341);
  EXPECT_EQ(design->pathIds.size(), 1);
}

TEST_F(ProjectTreeCodecTest, ASubCanvasExportsAsTheRootOfItsDocument) {
  buildLaunch();
  // C2 hangs below G1, which is not part of this export. Its copy must therefore have no parent
  // goal, or it would refer to a goal that the document does not hold.
  const Json document = projects.treeCodec().encode(canvases.byId("C2"));
  EXPECT_EQ(document["name"], "Design details");
  EXPECT_EQ(document["canvases"].size(), 1u);
  auto newRoot = projects.instantiateProjectTree(document, false);
  EXPECT_FALSE(newRoot->parentGoalId);
  EXPECT_EQ(goalNamed("Mockups")->canvasId, newRoot->id);
}

TEST_F(ProjectTreeCodecTest, TasksOutsideTheTreeAndTheirSubtasksStayBehind) {
  Json document = projects.parseProjectTree(readFixture("launch.lumenproject"));
  // Draw now names a goal of another file; its subtasks must not come alone.
  document["tasks"][0]["goalId"] = "Elsewhere";
  // Draw is left out because its goal is not in the document, Outline because its parent is left
  // out, and Detail one level further down. Review hangs on Mockups and still arrives, so a
  // foreign task does not cause the whole file to be refused.
  projects.instantiateProjectTree(document, false);
  EXPECT_FALSE(taskNamed("Draw"));
  EXPECT_FALSE(taskNamed("Outline"));
  EXPECT_FALSE(taskNamed("Detail"));
  EXPECT_TRUE(taskNamed("Review"));
}

TEST_F(ProjectTreeCodecTest, BrokenDocumentsAreRefusedBeforeAnythingIsMade) {
  const Json good = projects.parseProjectTree(readFixture("launch.lumenproject"));
  // The cases start from copies of the good document, with stray built on hung, so a refusal can
  // be put down to the damage done here.
  Json twice = good;
  twice["goals"][1]["id"] = "G1";
  Json noId = good;
  noId["tasks"][0].erase("id");
  Json badDate = good;
  badDate["goals"][0]["createdAt"] = "yesterday";
  Json notAList = good;
  // An object where a list belongs makes the file unreadable. The empty list below is well formed
  // but has no project in it, which gets a message of its own.
  notAList["canvases"] = Json::object();
  Json empty = good;
  empty["canvases"] = Json::array();
  // The only canvas hangs below its own goal Design.
  Json hung = good;
  hung["canvases"] = Json::array({good["canvases"][0]});
  hung["canvases"][0]["parentGoalId"] = "G1";
  // Below Mockups, whose canvas is not in the file, so that it stands on the root.
  Json stray = hung;
  stray["canvases"][0]["parentGoalId"] = "G3";
  // The root below Mockups, on the sub-canvas below Design, on the root.
  Json canvasRing = good;
  canvasRing["canvases"][0]["parentGoalId"] = "G3";
  Json selfParent = good;
  selfParent["tasks"][0]["parentId"] = "T1";
  // Draw under Detail, under Outline, under Draw.
  Json taskRing = good;
  taskRing["tasks"][0]["parentId"] = "S2";
  Json goallessRing = good;
  // X and Y name each other as parent and neither names a goal, so a walk down from the goals
  // would not meet them. They have to be refused like the other rings, not passed over.
  goallessRing["tasks"].push_back({{"id", "X"}, {"name", "x"}, {"parentId", "Y"}});
  goallessRing["tasks"].push_back({{"id", "Y"}, {"name", "y"}, {"parentId", "X"}});

  const QString unreadable = QStringLiteral("The file holds a record that cannot be read.");
  const std::vector<std::pair<Json, QString>> cases = {
      {twice, "The file lists one record twice."},
      {noId, unreadable},
      {badDate, unreadable},
      {notAList, unreadable},
      {empty, "The document contains no project."},
      {hung, unreadable},
      {stray, unreadable},
      {canvasRing, unreadable},
      {selfParent, unreadable},
      {taskRing, unreadable},
      {goallessRing, unreadable},
  };
  for (const auto& [document, message] : cases) {
    // The stores and touches are shared by all cases, so they are checked after each one: a single
    // record or tag made before the refusal would show up here. Validation of the whole document
    // therefore has to finish before the first write, tags included.
    expectRefused([&] { projects.instantiateProjectTree(document, false); }, message);
    EXPECT_TRUE(canvases.live().empty());
    EXPECT_TRUE(goals.live().empty());
    EXPECT_TRUE(tasks.live().empty());
    EXPECT_TRUE(tags.live().empty());
    EXPECT_TRUE(touches.empty());
  }
}

TEST_F(ProjectTreeCodecTest, TheProjectReaderRefusesOtherFilesWithTheirMessages) {
  // Valid JSON that is not an object counts as lacking the format marker, while text that does not
  // parse has its own message. The markers of the two related formats lead to a hint about where
  // such a file can be imported.
  const std::vector<std::pair<QString, QString>> cases = {
      {"[]", "Not a Lumenfold project file (missing format marker)."},
      {"{\"format\": \"other\"}", "Not a Lumenfold project file (missing format marker)."},
      {"{not json", "Not a valid .lumenproject file (bad JSON)."},
      {"{\"format\": \"lumenfold-tasklist\"}",
       "This is a TASK LIST (.lumenlist) file — import it from Settings → Calendars instead."},
      {"{\"format\": \"lumenfold-template\"}",
       "This is a TASK template (.lumentask) file — import it on the Templates page instead."},
  };
  for (const auto& [text, message] : cases) {
    expectRefused([&] { ProjectService::parseProjectTree(text); }, message);
  }
  // The reader goes by the marker and does not ask for canvases: this document has none and
  // passes, with its version handed on unchanged. Whether there is a project to create is decided
  // later, in instantiateProjectTree.
  EXPECT_EQ(ProjectService::parseProjectTree(
                "{\"format\": \"lumenfold-project\", \"version\": 2}")["version"],
            2);
}

}  // namespace
