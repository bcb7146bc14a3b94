/*
 * Checks the parts that task lists share: grouping tasks under a chapter's goals, pruning tag
 * filters, the drop zone for new tasks, the quick-add button and a few decorative pieces. The
 * grouping and filter tests work on records in the app state of a drag harness and compare plain
 * values. The drop zone tests send simulated drags from two pads through the harness and read the
 * zone's highlight in mid-drag and its callbacks afterwards. The quick-add button depends on
 * whether the root has editor intents, so its test runs first without and then with them.
 */
#include "widgets/kit/task_list_shared.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>

#include "models/goal.h"
#include "models/task.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "widgets/drag_test_support.h"
#include "widgets/editor_intent_stubs.h"
#include "widgets/kit/task_drags.h"
#include "widgets/payload_pad.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

using TaskPtr = std::shared_ptr<Task>;

TEST(ChapterGoalGroups, GroupsByTheChaptersGoalsInOrder) {
  DragHarness harness;
  AppState& app = harness.root().appState();
  ModelRecords make{app};
  make.goal("g1");
  make.goal("g2");
  // A goal that exists but is not listed by the chapter; its task has to land among the ungrouped
  // ones.
  make.goal("outside");
  // A link stands for the goal it points to.
  make.goal("toG1", {.linkTargetId = QStringLiteral("g1")});
  auto chapter = make.chapter("c");
  const auto t = [&](const char* id, std::optional<QString> goal) {
    return make.task(id, {.goalId = std::move(goal)});
  };
  const TaskPtr a = t("a", QStringLiteral("g2"));
  const TaskPtr b = t("b", std::nullopt);
  const TaskPtr c = t("c", QStringLiteral("g1"));
  const TaskPtr d = t("d", QStringLiteral("outside"));
  const TaskPtr e = t("e", QStringLiteral("g1"));

  // Flattens each group to one string, such as "g1:c,e", with "-" for the group without a goal.
  // The order of groups and of members is thereby part of the comparison.
  const auto shape = [&](const std::vector<TaskPtr>& tasks) {
    QStringList out;
    for (const auto& [goal, members] : chapterGoalGroups(app, *chapter, tasks)) {
      QStringList ids;
      for (const auto& m : members) ids << m->id;
      out << (goal ? goal->id : QStringLiteral("-")) + QLatin1Char(':') + ids.join(QLatin1Char(','));
    }
    return out;
  };
  // In the first case toG1 resolves to g1 and opens that group, "gone" has no record and is
  // skipped, g2 follows, and the final g1 is already there. Tasks b (no goal) and d (a foreign
  // goal) come first under "-", and the members keep the order of the task list.
  const struct {
    const char* name;
    QStringList goalIds;
    std::vector<TaskPtr> tasks;
    QStringList groups;
  } cases[] = {
      {"link and its target make one group, missing ids skipped",
       {"toG1", "gone", "g2", "g1"},
       {a, b, c, d, e},
       {"-:b,d", "g1:c,e", "g2:a"}},
      {"no task under a chapter goal", {"g2"}, {b, d}, {"-:b,d"}},
      {"no ungrouped tasks, no header-less group", {"g1", "g2"}, {c, a}, {"g1:c", "g2:a"}},
      {"empty list", {"g1"}, {}, {}},
  };
  for (const auto& tc : cases) {
    // One chapter serves all cases, so its goal list is overwritten before the grouping reads it.
    chapter->goalIds = tc.goalIds;
    EXPECT_EQ(shape(tc.tasks), tc.groups) << tc.name;
  }
}

TEST(TagFilterState, PruneDropsOnlyFiltersWhoseTagIsGone) {
  DragHarness harness;
  AppState& app = harness.root().appState();
  ModelRecords make{app};
  make.tag("focus", TagKind::Mode);
  auto red = make.tag("red");
  TagFilterState filters{.modeFilterId = QStringLiteral("focus"), .labelFilterId = QStringLiteral("red")};
  // Both tags still exist here, so this call must leave the filter alone; the second one, after
  // red is deleted, clears the label filter and keeps the mode filter.
  filters.pruneTagFilters(app);
  EXPECT_EQ(filters.modeFilterId, QStringLiteral("focus"));
  app.deleteTag(red);
  filters.pruneTagFilters(app);
  EXPECT_EQ(filters.modeFilterId, QStringLiteral("focus"));
  EXPECT_FALSE(filters.labelFilterId);
}

// Puts a task pad and a subtask pad beside one drop zone. The callbacks write to `log` and `taps`
// and read `acceptTasks` at the time they run, so a test can change the zone's answer between two
// drags.
class AddDropZoneTest : public ::testing::Test {
 protected:
  AddDropZoneTest() {
    auto* row = new QHBoxLayout(harness.screen());
    auto* sources = new QVBoxLayout;
    taskPad = new PayloadPad(nullptr, DragPayload::of(TaskDrag{QStringLiteral("t")}));
    subtaskPad = new PayloadPad(nullptr, DragPayload::of(SubtaskDrag{QStringLiteral("t"), QStringLiteral("s")}));
    sources->addWidget(taskPad);
    sources->addWidget(subtaskPad);
    sources->addStretch();
    row->addLayout(sources);
    // No callback decides about subtasks: the zone can refuse a task, while a subtask is taken as
    // it comes.
    zone = new AddDropZone({.height = 36,
                            .insets = QMargins(12, 2, 12, 6),
                            .onTap = [this] { ++taps; },
                            .label = QStringLiteral("New task"),
                            .iconSize = 18,
                            .willAcceptTask = [this](const TaskPtr&) { return acceptTasks; },
                            .onAcceptTask = [this](const TaskPtr& t) { log << "task " + t->id; },
                            .onAcceptSubtask =
                                [this](const SubtaskDrag& d) { log << "subtask " + d.subtaskId; }});
    auto* column = new QVBoxLayout;
    column->addWidget(zone);
    column->addStretch();
    row->addLayout(column, 1);
    // The pads carry bare ids while the task callbacks receive a record, so a task "t" has to
    // exist before the first drag.
    make.task("t");
    harness.show();
  }

  // Drags from `pad` over the zone's middle; `drop` releases there,
  // otherwise the drag is cancelled.
  bool activeWhileHovering(PayloadPad* pad, bool drop) {
    harness.startDrag(pad, QPoint(10, 10));
    harness.moveTo(zone, zone->box().center());
    // Read before the release, because the highlight ends together with the drag.
    const bool active = zone->active();
    if (drop) {
      harness.release(zone, zone->box().center());
    } else {
      // The drag is cancelled first, so the release over the pad cannot count as a drop; it only
      // lifts the mouse button for whatever comes next.
      harness.manager().cancel();
      harness.release(pad, QPoint(10, 10));
    }
    return active;
  }

  // Declared before `make`, which is built from the harness's app state.
  DragHarness harness;
  ModelRecords make{harness.root().appState()};
  PayloadPad* taskPad;
  PayloadPad* subtaskPad;
  AddDropZone* zone;
  bool acceptTasks = false;
  int taps = 0;
  QStringList log;
};

TEST_F(AddDropZoneTest, ASubtaskLightsItWhateverTasksAreTold) {
  // With `acceptTasks` false the task neither lights the zone nor gets logged, although it is
  // released right over it. The subtask then lights it under the same setting, and the highlight
  // is gone after the drop.
  EXPECT_FALSE(activeWhileHovering(taskPad, true));
  EXPECT_TRUE(log.isEmpty());
  EXPECT_TRUE(activeWhileHovering(subtaskPad, true));
  EXPECT_FALSE(zone->active());
  acceptTasks = true;
  EXPECT_TRUE(activeWhileHovering(taskPad, true));
  EXPECT_EQ(log, (QStringList{"subtask s", "task t"}));
}

TEST_F(AddDropZoneTest, TapsCountInsideTheBoxOnly) {
  QTest::mouseClick(zone, Qt::LeftButton, {}, zone->box().center());
  // The zone's top inset is 2, so y = 1 is still on the widget but above its box. The x stays the
  // same, which leaves the height as the one difference between the two clicks.
  QTest::mouseClick(zone, Qt::LeftButton, {}, QPoint(zone->box().center().x(), 1));
  EXPECT_EQ(taps, 1);
}

TEST(QuickAddTaskFieldTest, ShowsOnceTheDialogIsThereAndOpensItForItsDay) {
  DragHarness harness({340, 300});
  // Takes the editor intents away from the root, so that at first there is no dialog to open.
  EditorIntentsCleared none{&harness.root()};
  auto* column = new QVBoxLayout(harness.screen());
  column->setAlignment(Qt::AlignTop);
  const QString hint = QStringLiteral("Create a task...");
  auto* early = new QuickAddTaskField(DateTime::local(2026, 3, 10), hint);
  column->addWidget(early);
  harness.show();
  EXPECT_FALSE(early->isVisible()) << "no dialog, no button";
  // An explicit show() must not bring the button up either, since layouts and parents show their
  // children without knowing about the dialog.
  early->show();
  EXPECT_FALSE(early->isVisible()) << "whoever shows it";

  // From here on the intents are answered by stubs that record each request. The two new fields
  // are created after that.
  EditorIntentStubs editors{&harness.root()};
  auto* dated = new QuickAddTaskField(DateTime::local(2026, 3, 10), hint);
  auto* undated = new QuickAddTaskField(std::nullopt, hint);
  for (QuickAddTaskField* field : {dated, undated}) {
    column->addWidget(field);
    field->show();
  }
  QApplication::processEvents();
  ASSERT_TRUE(dated->isVisible() && undated->isVisible());
  for (QuickAddTaskField* field : {dated, undated})
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
  // A field with a date asks for a task on that day, one without asks for the backlog. The undated
  // field was clicked last, so it is the context on record.
  EXPECT_EQ(editors.newTasks, (QStringList{"day 2026-3-10", "backlog"}));
  EXPECT_EQ(editors.lastContext.data(), undated);
}

TEST(TaskListPieces, Pictures) {
  for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    DragHarness harness({340, 420});
    // The quick-add button shows only with a dialog to open.
    EditorIntentStubs editors{&harness.root()};
    AppState& app = harness.root().appState();
    // The setting is changed by a coroutine; waiting for it ensures that the pieces below are
    // built under the right theme.
    QCoro::waitFor(harness.root().settings().setThemeMode(mode));
    ModelRecords make{app};
    auto goal = make.goal("Write the book");
    auto* column = new QVBoxLayout(harness.screen());
    column->addWidget(new GoalSectionHeader(goal));
    column->addWidget(new AddDropZone({.height = 36, .insets = QMargins(12, 2, 12, 6),
                                       .label = QStringLiteral("New task")}));
    column->addWidget(new AddDropZone({.height = 32, .insets = QMargins(4, 0, 4, 6)}));
    column->addWidget(new QuickAddTaskField(std::nullopt, QStringLiteral("Create a task...")));
    auto* note = new QWidget;
    // The two bare hosts need a minimum height, having no layout of their own to give them one.
    note->setMinimumHeight(120);
    column->addWidget(note, 1);
    auto* bin = new QWidget;
    bin->setMinimumHeight(40);
    column->addWidget(bin);
    harness.show();
    // The pieces are sized by hand to their hosts. This has to come after harness.show(), because
    // before that the hosts do not have their final rectangles.
    for (auto [host, piece] :
         {std::pair{note, emptyListNote(note, QStringLiteral("Backlog is empty.\nDrop a task here to "
                                                             "unassign it, or an event to delete it."))},
          std::pair{bin, binEmptyHint(bin)}}) {
      piece->setGeometry(host->rect());
      piece->show();
    }
    harness.root().paintNow();
    saveSnapshot(harness.root().grab().toImage(),
                 QStringLiteral("task_list_pieces_") + (mode == ThemeMode::dark ? "dark" : "light"));
  }
}

}  // namespace
}  // namespace lumenfold::test
