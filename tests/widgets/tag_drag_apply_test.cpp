/*
 * Drives the apply step of a tag drag without any pointer input and checks who receives the chip,
 * how many undo steps result and how a step is labelled. The fixture creates its tasks, tags, goal
 * and events first and turns undo on afterwards. The tests then pass a hand-built payload and the
 * id of the record dropped on, and read the outcome back from the app state and its undo stack.
 */
#include "widgets/tags/tag_drag_apply.h"

#include <gtest/gtest.h>

#include "app/planner_app.h"
#include "app/planner_root.h"
#include "state/app_state/app_state.h"
#include "state/app_state/app_state_fixture.h"

namespace lumenfold::test {
namespace {

class TagDragApplyTest : public ::testing::Test {
 protected:
  TagDragApplyTest() {
    for (const char* id : {"a", "b", "c", "d"}) make.task(id);
    make.tag("L", TagKind::Label);
    make.tag("M", TagKind::Mode);
    make.goal("g");
    make.event("e1", DateTime::local(2026, 3, 10, 9));
    make.event("e2", DateTime::local(2026, 3, 10, 11));
    // Comes after the records are made, so that a depth of 1 in a test can mean the drop alone.
    app.undo().enable();
  }

  static TagChipDrag label(const QString& id = QStringLiteral("L")) {
    return {.kind = TagDragKind::label, .tagId = id};
  }
  static TagChipDrag mode() { return {.kind = TagDragKind::mode, .tagId = QStringLiteral("M")}; }
  static TagChipDrag goal(const QString& id = QStringLiteral("g")) {
    return {.goalId = id, .kind = TagDragKind::goal};
  }
  // Keeps the order of the ids given. Each id must name an existing task, as the lookup is
  // dereferenced at once.
  QStringList labelled(const QStringList& ids) {
    QStringList out;
    for (const QString& id : ids) {
      if (app.taskById(id)->labelIds.contains("L")) out << id;
    }
    return out;
  }
  qsizetype undoDepth() const { return app.undo().undoStack().size(); }
  QString undoLabel() const { return app.undo().undoLabel().value_or(QString()); }

  // Members initialise in this order: app refers into root, and make is built on app.
  std::unique_ptr<PlannerApp> root = makePlannerRoot();
  AppState& app = root->appState();
  ModelRecords make{app};
};

TEST_F(TagDragApplyTest, AChipOnASelectedTaskReachesTheWholeSelectionInOneStep) {
  app.selection().replace(SelectionKind::Task, {"a", "b", "c"});
  applyTagDragToTask(root.get(), app, label(), "b");
  EXPECT_EQ(labelled({"a", "b", "c", "d"}), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(undoDepth(), 1);
  EXPECT_EQ(undoLabel(), QStringLiteral("Add label 3 tasks"));
  // One undo has to clear all three tasks, which shows that the step covers the whole selection.
  app.undo().undo();
  EXPECT_TRUE(labelled({"a", "b", "c"}).isEmpty());

  applyTagDragToTask(root.get(), app, mode(), "c");
  EXPECT_EQ(undoLabel(), QStringLiteral("Set mode 3 tasks"));
  for (const char* id : {"a", "b", "c"}) EXPECT_EQ(app.taskById(id)->modeId, QStringLiteral("M"));

  // An unselected task takes it alone, in the operation's own step.
  applyTagDragToTask(root.get(), app, label(), "d");
  EXPECT_EQ(labelled({"a", "b", "c", "d"}), QStringList{"d"});
  EXPECT_EQ(undoLabel(), QStringLiteral("Edit tags"));

  applyTagDragToTask(root.get(), app, goal(), "a");
  EXPECT_EQ(undoLabel(), QStringLiteral("Assign to goal 3 tasks"));
  EXPECT_EQ(app.taskById("c")->goalId, QStringLiteral("g"));
}

TEST_F(TagDragApplyTest, EventsTakeModesAndLabelsButNoGoal) {
  app.selection().replace(SelectionKind::Event, {"e2", "e1"});
  applyTagDragToEvent(app, label(), "e1");
  EXPECT_EQ(undoLabel(), QStringLiteral("Add label 2 events"));
  EXPECT_TRUE(app.eventById("e2")->labelIds.contains("L"));
  applyTagDragToEvent(app, mode(), "e2");
  EXPECT_EQ(undoLabel(), QStringLiteral("Set mode 2 events"));

  // A goal dropped on an event must push no step, so the depth taken here has to hold.
  const qsizetype depth = undoDepth();
  applyTagDragToEvent(app, goal(), "e1");
  EXPECT_EQ(undoDepth(), depth);
}

TEST_F(TagDragApplyTest, ARecordOrChipGoneBeforeTheDropDoesNothing) {
  app.deleteTask("d");
  app.deleteEvent("e2");
  // Read after the two deletions, so whatever they recorded is not counted against the drops
  // below.
  const qsizetype depth = undoDepth();
  applyTagDragToTask(root.get(), app, label(), "d");
  applyTagDragToTask(root.get(), app, label(QStringLiteral("gone")), "a");
  applyTagDragToTask(root.get(), app, goal(QStringLiteral("gone")), "a");
  applyTagDragToEvent(app, label(), "e2");
  applyTagDragToEvent(app, label(QStringLiteral("gone")), "e1");
  EXPECT_EQ(undoDepth(), depth);
  EXPECT_FALSE(app.taskById("a")->goalId);
}

}  // namespace
}  // namespace lumenfold::test
