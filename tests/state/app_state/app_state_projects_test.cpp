/*
 * Checks project, goal and chapter operations of AppState directly on the in-memory model. The
 * first half is table driven: each case names one operation and its undo label, and a shared test
 * body plants a small model, runs the operation and demands exactly one undo entry whose undo
 * gives back the earlier model. Two instantiations feed that body, one for projects and goals and
 * one for chapters. The rest are separate tests for the goals a chapter pulls in, the queries for
 * active chapters and goals, path tags and the removal of shared records.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app_state_fixture.h"
#include "state/services/chapter_service.h"
#include "state/services/project/project_service.h"
#include "support/test_support.h"
#include "util/date_time.h"

namespace lumenfold::test {
namespace {

// Every live record of every store in its JSON form, by table and id (an
// undone creation leaves a tombstone behind).
std::map<std::string, std::string> snapshot(AppState& app) {
  std::map<std::string, std::string> out;
  // Walks every store, so an operation that changes a record of another kind on the side is
  // noticed as well.
  for (RecordStoreBase* store : app.allStores()) {
    store->forEachEntity([&](const std::shared_ptr<SyncEntity>& r) {
      // Without this an undone creation would never compare equal to the state before it.
      if (r->deleted) return;
      // The table name in the key keeps records apart that have the same id in different stores.
      // Comparing the whole JSON text catches a change in any field that toJson writes.
      out[store->table().toStdString() + "/" + r->recordId().toStdString()] = r->toJson().dump();
    });
  }
  return out;
}

// A small planner: project "p" with goals a -> b (a depends on b), a task
// under a, a chapter and a template canvas.
void plant(AppState& app) {
  // The ids are fixed, because the cases look their records up by them.
  ModelRecords make{app};
  make.canvas("p");
  auto tpl = make.canvas("tpl");
  // Set on the record itself, since the maker is given only an id here.
  tpl->isTemplate = true;
  make.goal("tg", {.canvasId = "tpl"});
  make.goal("b", {.canvasId = "p"});
  // A dependency is stored on the dependent goal: a lists b as its prerequisite.
  make.goal("a", {.canvasId = "p", .dependencyIds = {"b"}});
  make.task("t", {.goalId = QStringLiteral("a")});
  // Has no goal, so that the "Assign to goal" case has a real change to make.
  make.task("loose");
  make.tag("label", TagKind::Label);
  make.chapter("ch");
  // An empty second project, the target for links and for moving a goal to another canvas.
  make.canvas("other");
}

// One row of the table. The name becomes part of the gtest name, so it must be unique within its
// suite and hold only letters, digits and underscores. The label may repeat: three path cases all
// expect "Edit path".
struct LabelCase {
  const char* name;
  const char* label;
  // Runs with undo recording on and must leave exactly one entry.
  std::function<void(AppState&)> run;
  // Runs before the model is looked at.
  std::function<void(AppState&)> prepare = [](AppState&) {};
};

// Both instantiations below share this fixture, so a new case needs only a row in one of the
// tables.
class OperationLabelTest : public ::testing::TestWithParam<LabelCase> {};

// The order is the point: plant, prepare, turn on undo, take the snapshot, run, undo. Turning undo
// on earlier would count the set-up as entries, and an earlier snapshot would miss what prepare
// changed.
TEST_P(OperationLabelTest, OneEntryUnderTheLabelAndUndoRestoresTheModel) {
  // Fixes the current time, so the outcome does not depend on the day the tests run. The 3rd of
  // March lies inside the planted chapter, which lasts from the 1st to the 9th.
  FakeClock clock(DateTime::local(2026, 3, 3, 9));
  AppState app;
  plant(app);
  GetParam().prepare(app);
  app.undo().enable();
  const auto before = snapshot(app);

  GetParam().run(app);
  // One entry even where an operation touches several records. It is an assertion so that undo()
  // below is not tried on an empty stack.
  ASSERT_EQ(app.undo().undoStack().size(), 1u);
  EXPECT_EQ(app.undo().undoLabel(), GetParam().label);
  // An operation that did nothing would pass the comparison after undo, so a visible change is
  // required first.
  EXPECT_NE(snapshot(app), before);

  app.undo().undo();
  EXPECT_EQ(snapshot(app), before);
}

// These look-ups run when a case runs. The tables are built before any AppState of the test
// exists, so the lambdas can hold ids but no record pointers.
AppState::GoalPtr goal(AppState& app, const char* id) { return app.goalStore().byId(id); }
AppState::CanvasPtr canvas(AppState& app, const char* id) { return app.canvasStore().byId(id); }
AppState::TaskPtr task(AppState& app, const char* id) { return app.taskStore().byId(id); }
AppState::ChapterPtr chapter(AppState& app) { return app.chapterStore().byId("ch"); }
// The live link to goal `id`.
AppState::GoalPtr linkTo(AppState& app, const char* id) {
  // A link is a goal of its own whose id the test does not choose, so it is found by its target.
  // The answer is null if no live goal links there.
  for (const auto& g : app.goalStore().live()) {
    if (g->linkTargetId == QString::fromLatin1(id)) return g;
  }
  return nullptr;
}

// In each row the second lambda, if there is one, is the preparation. It runs before undo is
// turned on, so its changes belong to the starting state and not to the entry under test.
INSTANTIATE_TEST_SUITE_P(Projects, OperationLabelTest,
                         ::testing::Values(LabelCase{"CreateGoal", "Create goal",
                                                     [](AppState& app) {
                                                       app.createGoal("p", 1, 2);
                                                     }},
                                           LabelCase{"MoveGoal", "Move goal",
                                                     [](AppState& app) {
                                                       app.moveGoal(goal(app, "a"), 5, 6);
                                                     }},
                                           LabelCase{"InsertGoal", "Insert goal",
                                                     [](AppState& app) {
                                                       // b is the prerequisite and a the goal that depends
                                                       // on it, so the new goal goes into the existing edge
                                                       // between them.
                                                       app.insertGoalBetween(goal(app, "b"),
                                                                             goal(app, "a"), 3, 3);
                                                     }},
                                           LabelCase{"RenameGoal", "Rename goal",
                                                     [](AppState& app) {
                                                       app.renameGoal(goal(app, "a"), "Alpha");
                                                     }},
                                           LabelCase{"GoalDescription", "Edit description",
                                                     [](AppState& app) {
                                                       app.setGoalDescription(goal(app, "a"),
                                                                              "Why");
                                                     }},
                                           LabelCase{"GoalDate", "Change goal date",
                                                     [](AppState& app) {
                                                       app.setGoalDueDate(
                                                           goal(app, "a"),
                                                           DateTime::local(2026, 4, 1));
                                                     }},
                                           LabelCase{"GoalStatus", "Change goal status",
                                                     [](AppState& app) {
                                                       app.setGoalStatus(goal(app, "a"),
                                                                         GoalStatus::Inactive);
                                                     }},
                                           LabelCase{"ToggleGoal", "Toggle goal",
                                                     [](AppState& app) {
                                                       app.toggleGoalAccomplished(goal(app, "b"));
                                                     }},
                                           LabelCase{"AssignGoal", "Assign goal",
                                                     [](AppState& app) {
                                                       // Assigned inside the operation, after the snapshot
                                                       // was taken. The model after undo is therefore
                                                       // compared with the goal as it was before this line.
                                                       app.goalStore().byId("a")->shareId = "s";
                                                       app.toggleGoalAssignee(goal(app, "a"),
                                                                              "friend");
                                                     }},
                                           LabelCase{"GoalLabel", "Edit goal tags",
                                                     [](AppState& app) {
                                                       app.toggleGoalLabel(goal(app, "a"), "label");
                                                     }},
                                           LabelCase{"GoalMode", "Edit goal tags",
                                                     [](AppState& app) {
                                                       // Setting the mode goes by the id of a tag and
                                                       // shares its undo label with toggling a tag.
                                                       app.setGoalMode(goal(app, "a"),
                                                                       QStringLiteral("label"));
                                                     }},
                                           LabelCase{"DeleteGoal", "Delete goal",
                                                     [](AppState& app) {
                                                       app.deleteGoal(goal(app, "a"));
                                                     }},
                                           LabelCase{"LinkGoal", "Link goal",
                                                     [](AppState& app) {
                                                       // ASSERT_TRUE returns from this lambda only. After a
                                                       // failure the test body goes on and its own checks
                                                       // still run.
                                                       ASSERT_TRUE(app.createGoalLink(
                                                           goal(app, "a"), "other"));
                                                     }},
                                           LabelCase{"UnlinkGoal", "Unlink goal",
                                                     [](AppState& app) {
                                                       // The link comes from the preparation below, so the
                                                       // single entry belongs to the unlinking alone.
                                                       app.unlinkGoal(linkTo(app, "a"));
                                                     },
                                                     [](AppState& app) {
                                                       app.createGoalLink(goal(app, "a"), "other");
                                                     }},
                                           LabelCase{"MoveGoalToCanvas", "Move goal",
                                                     [](AppState& app) {
                                                       // Has the same label as a move by position, although
                                                       // here the goal changes its canvas while a, which
                                                       // depends on it, is on "p".
                                                       app.moveGoalToCanvas(goal(app, "b"),
                                                                            "other");
                                                     }},
                                           LabelCase{"LinkGoals", "Link goals",
                                                     [](AppState& app) {
                                                       // The two goals are on different canvases and have
                                                       // no dependency between them yet, so the call must
                                                       // succeed and change the model.
                                                       ASSERT_TRUE(app.addGoalDependency(
                                                           goal(app, "tg"), goal(app, "b")));
                                                     }},
                                           LabelCase{"UnlinkGoals", "Unlink goals",
                                                     [](AppState& app) {
                                                       // Removes the dependency that plant() gave a. The
                                                       // prerequisite is named by id, not by record.
                                                       app.removeGoalDependency(goal(app, "a"),
                                                                                "b");
                                                     }},
                                           LabelCase{"AddTask", "Add task",
                                                     [](AppState& app) {
                                                       app.createTaskForGoal(goal(app, "b"));
                                                     }},
                                           LabelCase{"AssignToGoal", "Assign to goal",
                                                     [](AppState& app) {
                                                       // Uses the task without a goal; the next case takes
                                                       // "t", which already has one.
                                                       app.setTaskGoal(task(app, "loose"),
                                                                       goal(app, "b"));
                                                     }},
                                           LabelCase{"RemoveFromGoal", "Remove from goal",
                                                     [](AppState& app) {
                                                       app.clearTaskGoal(task(app, "t"));
                                                     }},
                                           LabelCase{"MakePath", "Edit path",
                                                     [](AppState& app) {
                                                       ASSERT_TRUE(app.makeGoalPath(goal(app, "a"),
                                                                                    0xFF5B6CF0));
                                                     }},
                                           LabelCase{"PathColor", "Edit path",
                                                     [](AppState& app) {
                                                       // The path has to exist first, which the preparation
                                                       // sees to. Its colour differs from the new one, so
                                                       // the snapshot changes.
                                                       app.setGoalPathColor(goal(app, "a"),
                                                                            0xFF00AA00);
                                                     },
                                                     [](AppState& app) {
                                                       app.makeGoalPath(goal(app, "a"), 0xFF5B6CF0);
                                                     }},
                                           LabelCase{"RemovePath", "Edit path",
                                                     [](AppState& app) {
                                                       app.removeGoalPath(goal(app, "a"));
                                                     },
                                                     [](AppState& app) {
                                                       app.makeGoalPath(goal(app, "a"), 0xFF5B6CF0);
                                                     }},
                                           LabelCase{
                                               "CreateProject", "Create project",
                                               [](AppState& app) { app.createCanvas("New"); }},
                                           LabelCase{"CreateTemplate", "Create template",
                                                     [](AppState& app) {
                                                       // The second argument asks for a template and also
                                                       // decides the label: "Create template" here, "Create
                                                       // project" in the row before.
                                                       app.createCanvas("New", true);
                                                     }},
                                           LabelCase{"SubCanvasOfTemplateGoal", "Create project",
                                                     [](AppState& app) {
                                                       // The call passes false, yet a canvas under a goal
                                                       // of a template becomes a template itself. The label
                                                       // still follows the argument, so it reads "Create
                                                       // project".
                                                       EXPECT_TRUE(
                                                           app.createCanvas("Sub", false,
                                                                            QStringLiteral("tg"))
                                                               ->isTemplate);
                                                     }},
                                           LabelCase{"RenameProject", "Rename project",
                                                     [](AppState& app) {
                                                       app.renameCanvas(canvas(app, "p"), "Plan");
                                                     }},
                                           LabelCase{"ProjectColor", "Project color",
                                                     [](AppState& app) {
                                                       app.setCanvasColor(canvas(app, "p"),
                                                                          0xFF00FF00);
                                                     }},
                                           LabelCase{"Delegation", "Change delegation",
                                                     [](AppState& app) {
                                                       // Put on the record after the snapshot, as in the
                                                       // goal assignment case, so undo has to lead back to
                                                       // the state before it.
                                                       app.canvasStore().byId("p")->shareId = "s";
                                                       app.setCanvasDelegated(canvas(app, "p"),
                                                                              true);
                                                     }},
                                           LabelCase{"DeleteProject", "Delete project",
                                                     [](AppState& app) {
                                                       // Deletes the project that holds goals a and b.
                                                       // Whatever goes with the canvas has to come back
                                                       // through one undo.
                                                       app.deleteCanvas(canvas(app, "p"));
                                                     }},
                                           LabelCase{"DeleteTemplate", "Delete template",
                                                     [](AppState& app) {
                                                       // The template canvas carries goal "tg", so the
                                                       // deletion works on a tree and not on a bare canvas.
                                                       app.deleteTemplateTree(canvas(app, "tpl"));
                                                     }},
                                           LabelCase{"FromTemplate", "Create project from template",
                                                     [](AppState& app) {
                                                       app.createProjectFromTemplate(
                                                           canvas(app, "tpl"), "Copy");
                                                     }},
                                           LabelCase{
                                               "SaveAsTemplate", "Save as template",
                                               [](AppState& app) {
                                                 app.saveProjectAsTemplate(canvas(app, "p"));
                                               }},
                                           LabelCase{"ImportProject", "Import project",
                                                     [](AppState& app) {
                                                       // Exporting and parsing must add no undo entry of
                                                       // their own, as the test allows only one, and that
                                                       // one belongs to the instantiation.
                                                       const Json tree = app.parseProjectTree(
                                                           app.exportProjectTree(canvas(app, "p")));
                                                       // The flag picks the kind of result: false makes a
                                                       // project under "Import project", true in the next
                                                       // row a template under "Import template".
                                                       app.instantiateProjectTree(tree, false);
                                                     }},
                                           LabelCase{"ImportTemplate", "Import template",
                                                     [](AppState& app) {
                                                       const Json tree = app.parseProjectTree(
                                                           app.exportProjectTree(canvas(app, "p")));
                                                       app.instantiateProjectTree(tree, true);
                                                     }}),
                         [](const auto& info) { return info.param.name; });

// The same test body for chapters. The planted chapter "ch" starts without goals and tasks, so
// rows that take something out of it put it there in their preparation.
INSTANTIATE_TEST_SUITE_P(
    Chapters, OperationLabelTest,
    ::testing::Values(
        LabelCase{"AddChapter", "Add chapter",
                  [](AppState& app) {
                    // The later date is passed first. The call must still create a chapter and
                    // record it as one entry.
                    app.addChapter("Spring", DateTime::local(2026, 3, 20),
                                   DateTime::local(2026, 3, 1));
                  }},
        LabelCase{"RenameChapter", "Rename chapter",
                  [](AppState& app) { app.renameChapter(chapter(app), " Renamed "); }},
        LabelCase{"ChapterNote", "Edit chapter note",
                  [](AppState& app) { app.setChapterNote(chapter(app), "note"); }},
        LabelCase{"MoveChapter", "Move chapter",
                  [](AppState& app) {
                    // Again the later date comes first, 9 April before 2 April, and the move must
                    // still change the chapter.
                    app.setChapterDates(chapter(app), DateTime::local(2026, 4, 9),
                                        DateTime::local(2026, 4, 2));
                  }},
        LabelCase{"RepeatChapter", "Repeat chapter",
                  [](AppState& app) {
                    // However many records a weekly repeat with a count of 3 touches, the user
                    // must be able to take it back in one step.
                    app.setChapterRecurrence(
                        chapter(app), Recurrence({.freq = RecurrenceFreq::weekly, .count = 3}));
                  }},
        LabelCase{"DeleteChapter", "Delete chapter", [](AppState& app) { app.deleteChapter("ch"); },
                  [](AppState& app) { app.taskStore().byId("t")->chapterId = "ch"; }},
        LabelCase{"DeleteChapterSeries", "Delete chapter series",
                  [](AppState& app) {
                    // Makes the planted chapter the one member of a series, so that deleting by
                    // series id finds something. The snapshot was taken before this assignment.
                    app.chapterStore().byId("ch")->seriesId = "series";
                    app.deleteChapterSeries("series");
                  }},
        LabelCase{"AddToChapter", "Add to chapter",
                  [](AppState& app) { app.setTaskChapter(task(app, "t"), chapter(app)); }},
        LabelCase{"RemoveFromChapter", "Remove from chapter",
                  [](AppState& app) { app.clearTaskChapter(task(app, "t")); },
                  [](AppState& app) { app.taskStore().byId("t")->chapterId = "ch"; }},
        LabelCase{"AddGoalToChapter", "Add goal to chapter",
                  [](AppState& app) { app.addGoalToChapter(chapter(app), "a"); }},
        LabelCase{"RemoveGoalFromChapter", "Remove goal from chapter",
                  [](AppState& app) { app.removeGoalFromChapter(chapter(app), "a"); },
                  [](AppState& app) { app.addGoalToChapter(chapter(app), "a"); }}),
    [](const auto& info) { return info.param.name; });

// A chapter and the goal chain a -> b -> c (a depends on b, b on c).
struct ChapterGoalsTest : ::testing::Test {
  // Members are built in this order, and each of the next two uses the one before it. Reordering
  // them would use an AppState or maker that does not exist yet.
  AppState app;
  ModelRecords make{app};
  std::shared_ptr<Chapter> ch = make.chapter("ch");
  // Goals are made from the end of the chain, so each prerequisite exists before the goal that
  // names it.
  void SetUp() override {
    make.canvas("p");
    make.goal("c", {.canvasId = "p"});
    make.goal("b", {.canvasId = "p", .dependencyIds = {"c"}});
    make.goal("a", {.canvasId = "p", .dependencyIds = {"b"}});
  }
  // For comparisons where neither the order of the ids nor a repeated id matters.
  static QSet<QString> set(const QStringList& ids) { return {ids.begin(), ids.end()}; }
};

TEST_F(ChapterGoalsTest, AddingAGoalImpliesItsOpenPrerequisites) {
  // Only a is added by hand. The walk follows a to b and b to c, so the chapter ends up with all
  // three.
  app.addGoalToChapter(ch, "a");
  EXPECT_EQ(set(ch->goalIds), (QSet<QString>{"a", "b", "c"}));
  // The goal added by hand stands first; the order of the implied ones is left open.
  EXPECT_EQ(ch->goalIds.first(), "a");
  // Implied goals are listed twice, in goalIds and here. This second list is what later tells them
  // from goals the user chose.
  EXPECT_EQ(set(ch->impliedGoalIds), (QSet<QString>{"b", "c"}));
}

TEST_F(ChapterGoalsTest, AccomplishedPrerequisiteIsNotImplied) {
  // Set before the goal is added, because prerequisites are judged at that moment. The chain a, b,
  // c then gives only b.
  app.goalStore().byId("c")->accomplished = true;
  app.addGoalToChapter(ch, "a");
  EXPECT_EQ(set(ch->goalIds), (QSet<QString>{"a", "b"}));
  EXPECT_EQ(ch->impliedGoalIds, QStringList{"b"});
}

TEST_F(ChapterGoalsTest, RemovingPrunesOnlyWhatNoOtherExplicitGoalNeeds) {
  app.addGoalToChapter(ch, "a");
  // No chosen goal is left to need b or c, so removing a empties both lists.
  app.removeGoalFromChapter(ch, "a");
  EXPECT_TRUE(ch->goalIds.isEmpty());
  EXPECT_TRUE(ch->impliedGoalIds.isEmpty());

  // d needs c directly but not b, so c gets a second reason to be in the chapter. x needs nothing
  // and stays untouched.
  make.goal("d", {.canvasId = "p", .dependencyIds = {"c"}});
  make.goal("x", {.canvasId = "p"});
  app.addGoalToChapter(ch, "x");
  app.addGoalToChapter(ch, "a");
  app.addGoalToChapter(ch, "d");
  // Before this call the chapter holds x, a, b, c and d, with b and c implied. Without a, nothing
  // needs b and it goes, while c stays because d still needs it.
  app.removeGoalFromChapter(ch, "a");
  EXPECT_EQ(set(ch->goalIds), (QSet<QString>{"x", "d", "c"}));
  EXPECT_EQ(ch->impliedGoalIds, QStringList{"c"});
}

TEST_F(ChapterGoalsTest, ExplicitGoalIsNeverPrunedAndImpliedOneOutsideTheBranchStays) {
  make.goal("y", {.canvasId = "p"});
  make.goal("z", {.canvasId = "p", .dependencyIds = {"y"}});
  // Brings in y as implied. This branch has nothing in common with a, b and c.
  app.addGoalToChapter(ch, "z");
  app.addGoalToChapter(ch, "a");
  // b is already there as implied by a. Adding it by hand turns it into a chosen goal, so it
  // leaves the implied list, which keeps c and y.
  app.addGoalToChapter(ch, "b");
  EXPECT_EQ(set(ch->impliedGoalIds), (QSet<QString>{"c", "y"}));
  // b stays because it was chosen, and c stays because b needs it. y must survive too, since z is
  // still there.
  app.removeGoalFromChapter(ch, "a");
  // Now nothing needs y and it goes with z, which leaves b as chosen and c as implied.
  app.removeGoalFromChapter(ch, "z");
  EXPECT_EQ(set(ch->goalIds), (QSet<QString>{"b", "c"}));
  EXPECT_EQ(ch->impliedGoalIds, QStringList{"c"});
}

TEST_F(ChapterGoalsTest, ViewOnlyChapterIsLeftAlone) {
  app.addGoalToChapter(ch, "a");
  // Marked as shared only after the goals were added, as the resolver below would stand in the way
  // of adding them.
  ch->shareId = "viewer";
  // Answers that no share may be edited, which makes the chapter view-only.
  app.setShareEditResolver([](const QString&) { return false; });
  app.removeGoalFromChapter(ch, "a");
  // Still a, b and c: the removal was refused as a whole, without pruning the implied goals.
  EXPECT_EQ(ch->goalIds.size(), 3);
}

TEST(ChapterQueriesTest, TaskInActiveChapterUntilItsLastDay) {
  // Comes before the dates below, so that they are all read as Berlin time.
  ScopedTimeZone zone("Europe/Berlin");
  // Half an hour before the last day of "endsToday" is over. The end date counts as a whole day,
  // so the chapter is still active.
  FakeClock clock(DateTime::local(2026, 3, 9, 23, 30));
  AppState app;
  ModelRecords make{app};
  make.chapter("endsToday");  // 1st to 9th
  auto ended = make.chapter("endedYesterday");
  ended->endDate = DateTime::local(2026, 3, 8);
  // Held in UTC, the 8th stays the 8th although its instant is the 9th here.
  auto endedInUtc = make.chapter("endedYesterdayInUtc");
  // In Berlin, one hour ahead of UTC in early March, this instant is 00:30 on the 9th, the very
  // day the clock shows. Converting it before taking the day would make the chapter look active.
  endedInUtc->endDate = DateTime::utc(2026, 3, 8, 23, 30);
  auto hidden = make.chapter("hidden");
  // The dates of this chapter are fine. It is inactive only because the calendar it belongs to is
  // switched off.
  hidden->calendarId = "off";
  app.calendarStore().add(
      std::make_shared<Calendar>(Calendar::Args{.id = "off", .enabled = false}));
  // Makes a new task for each question. The chapter id is part of the task id, with "-" for none,
  // so the tasks do not collide.
  const auto inChapter = [&](std::optional<QString> id) {
    return app.taskInActiveChapter(*make.task("t" + id.value_or("-"), {.chapterId = id}));
  };
  EXPECT_TRUE(inChapter(QStringLiteral("endsToday")));
  EXPECT_FALSE(inChapter(QStringLiteral("endedYesterday")));
  EXPECT_FALSE(inChapter(QStringLiteral("endedYesterdayInUtc")));
  EXPECT_FALSE(inChapter(QStringLiteral("hidden")));
  // An id that no chapter has must answer false, just like a task without a chapter.
  EXPECT_FALSE(inChapter(QStringLiteral("missing")));
  EXPECT_FALSE(inChapter(std::nullopt));
}

TEST(GoalQueriesTest, AccomplishedAnswerFollowsTheToggle) {
  AppState app;
  ModelRecords make{app};
  make.canvas("p");
  const auto g = make.goal("g", {.canvasId = "p"});
  // Asked once before the toggle, so an answer remembered from this call would show up as stale
  // afterwards.
  EXPECT_FALSE(app.goalAccomplished(g));
  app.toggleGoalAccomplished(g);
  EXPECT_TRUE(app.goalAccomplished(g));
  // The only goal is accomplished now, so it must also have left the list of active goals.
  EXPECT_TRUE(app.activeGoals().empty());
}

TEST(GoalQueriesTest, EffectiveGoalsComeFromTheChapterHoldingTheDay) {
  AppState app;
  ModelRecords make{app};
  make.canvas("p");
  make.goal("open", {.canvasId = "p"});
  make.goal("done", {.canvasId = "p", .accomplished = true});
  make.goal("focus", {.canvasId = "p"});
  const auto chapter = make.chapter("ch");  // 1st to 9th of March
  // Keeps the order in which the goals are returned, so the expected lists below check the order
  // as well.
  const auto ids = [&](DateTime day) {
    QStringList out;
    for (const auto& g : app.effectiveActiveGoals(day)) out << g->id;
    return out;
  };
  // The chapter holds this day but has no goals yet, so the answer falls back to all open goals;
  // "done" is left out.
  const DateTime inside = DateTime::local(2026, 3, 5);
  EXPECT_EQ(ids(inside), (QStringList{"open", "focus"})) << "a chapter without goals";

  chapter->goalIds = {"focus"};
  // The list was assigned on the record directly, so touch() has to report the change to AppState
  // before the next query.
  app.touch({chapter});
  EXPECT_EQ(ids(inside), QStringList{"focus"});
  // The 12th is after the chapter's last day, the 9th, so its choice of goals no longer applies.
  EXPECT_EQ(ids(DateTime::local(2026, 3, 12)), (QStringList{"open", "focus"}));

  // After accomplished goals are left out nothing remains of the chapter's choice, so it counts as
  // a chapter without goals.
  chapter->goalIds = {"done"};
  app.touch({chapter});
  EXPECT_EQ(ids(inside), (QStringList{"open", "focus"})) << "only accomplished goals";
}

TEST(SharingHooksTest, PurgeShareRecordsRemovesEachKindWithoutAnUndoEntry) {
  AppState app;
  ModelRecords make{app};
  // One record of each of four kinds gets the share id. The task made last has none and must
  // survive.
  make.canvas("shared")->shareId = "s";
  make.goal("g", {.canvasId = "shared"})->shareId = "s";
  make.event("e", DateTime::local(2026, 3, 2, 9))->shareId = "s";
  make.chapter("ch")->shareId = "s";
  make.task("mine");
  // Turned on after the records are made, so an entry on the stack could only come from the purge.
  app.undo().enable();

  // Removal by share id is not an action of the user, so it must not be offered for undo.
  app.purgeShareRecords("s");
  EXPECT_FALSE(app.canvasStore().byId("shared"));
  EXPECT_FALSE(app.goalStore().byId("g"));
  EXPECT_FALSE(app.eventStore().byId("e"));
  EXPECT_FALSE(app.chapterStore().byId("ch"));
  EXPECT_TRUE(app.taskStore().byId("mine"));
  EXPECT_TRUE(app.undo().undoStack().empty());
}

// A path tag is found by its origin, the goal's id. If several fit, the last one wins; if none
// fits, the answer is null.
TEST(GoalQueriesTest, PathTagByGoalIsTheLastPathOfThatOrigin) {
  AppState app;
  ModelRecords make{app};
  const auto g = make.goal("g");
  make.tag("first", TagKind::Path, QStringLiteral("g"));
  // Made later and with the same origin, but of another kind, so it must not replace "first".
  make.tag("label", TagKind::Label, QStringLiteral("g"));
  EXPECT_EQ(app.goalPathTag(*g)->id, "first");
  const auto second = make.tag("second", TagKind::Path, QStringLiteral("g"));
  // Reports the new tag, so the following query has to answer with it although "first" was
  // returned before.
  app.touch({second});
  EXPECT_EQ(app.goalPathTag(*g)->id, "second");
  EXPECT_FALSE(app.goalPathTag(*make.goal("h")));
}

}  // namespace
}  // namespace lumenfold::test
