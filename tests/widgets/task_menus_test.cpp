#include "widgets/tasks/task_menus.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "app/planner_root.h"
#include "state/app_state/app_state.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "widgets/dialog_test_support.h"
#include "widgets/editor_intent_stubs.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/context_menus.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/theme.h"
#include "widgets/menu_test_support.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

const QString kDivider = QStringLiteral("—");
// The fake time; `kToday` is the same day at midnight, the form in which days are stored on tasks.
const DateTime kNow = DateTime::local(2026, 3, 10, 9, 30);
const DateTime kToday = DateTime::local(2026, 3, 10);

// A card of one task that opens the task menu from its context-menu event,
// as the views do.
class TaskCardStandIn : public QWidget {
 public:
  explicit TaskCardStandIn(AppState& state) : state_(state) { setMinimumSize(300, 200); }

  // Set before each right-click and read when the event arrives, so one card can stand for any
  // task.
  std::shared_ptr<Task> task;

 protected:
  // The menu opens at the pointer, and the card itself is passed as context. That is the widget
  // the tests later expect when an editor or a goal page is requested.
  void contextMenuEvent(QContextMenuEvent* event) override {
    showTaskCardMenu(this, state_, task, event->globalPos());
  }

 private:
  // Held by reference, so the app state must outlive the card.
  AppState& state_;
};

// The rows as read, dividers as "—".
QStringList rowTexts(QMenu* menu) {
  // Dereferences the menu without a check; where a menu might not open, assert on the pointer
  // first.
  QStringList texts;
  for (QAction* row : menu->actions()) texts << (row->isSeparator() ? kDivider : row->text());
  return texts;
}

// A planner with free tasks t1 to t7, an open task a, a done one with a
// goal, a calendar, a prerequisite and the archive, a shared task, a batch
// b1 to b4 and a series r1, r2.
class TaskMenusTest : public ::testing::Test {
 protected:
  TaskMenusTest() {
    // The factor is global to the process. At 0 animations take no time; the destructor sets it
    // back to 1 for the tests that follow.
    animation::setDurationFactor(0);
    for (int i = 1; i <= 7; ++i) make.task(QStringLiteral("t%1").arg(i));
    make.task("a");
    make.goal("g");
    // Has a value in each field that adds a row to the menu. No calendar record "cal" is made: the
    // row for removing it depends on the field alone, and the list of calendars stays empty.
    make.task("done", {.dependencyIds = {"a"},
                       .isCompleted = true,
                       .archived = true,
                       .goalId = "g",
                       .calendarId = "cal"});
    // Written straight into the record, so it leaves no undo step.
    make.task("s")->shareId = QStringLiteral("share1");
    for (int i = 1; i <= 4; ++i) {
      make.task(QStringLiteral("b%1").arg(i), {.batchId = "B", .batchOrder = i});
    }
    // Two tasks of one series, so that deleting one can be told apart from deleting all.
    for (const char* id : {"r1", "r2"}) {
      make.task(id, {.recurrence = Recurrence(RecurrenceFreq::daily), .seriesId = "RS"});
    }
    // Switched on once the records exist. Tests still compare the depth with one read just before
    // the action and do not expect absolute numbers.
    app.undo().enable();

    card = new TaskCardStandIn(app);
    placeAlone(*root, card);
    // Keeps both the goal asked for and the widget that asked, in place of opening a page.
    QObject::connect(&hooksCleared.intents(), &EditorIntents::goalPageRequested,
                     [this](QWidget* context, const QString& goalId) {
                       goalPages << goalId;
                       goalPageContext = context;
                     });
  }
  ~TaskMenusTest() override {
    // The root closes while animations still take no time; restoring the factor first would let
    // them run during the closing.
    closeRoot(root);
    animation::setDurationFactor(1);
  }

  std::shared_ptr<Task> task(const QString& id) { return app.taskById(id); }
  // Empty when there is nothing to undo, so a failing comparison prints a blank and does not stop
  // the test.
  QString undoLabel() const { return app.undo().undoLabel().value_or(QString()); }
  // An action that is one step for the user raises this by exactly 1, however many tasks it
  // touches.
  qsizetype undoDepth() const { return app.undo().undoStack().size(); }

  static void settle() { settleMenus(); }

  // Right-clicks the card of `id` through the window, as a user does.
  QMenu* openMenuOn(const QString& id) {
    card->task = task(id);
    return rightClickMenu(*root, card);
  }
  QMenu* choose(QMenu* menu, const QString& text) { return chooseRow(menu, text); }
  // Opens the menu on `id` and follows the rows of `path`.
  QMenu* follow(const QString& id, const QStringList& path) {
    // Each choice yields the menu it opened, or null if it opened none. Null after the last row is
    // normal, as for "Archive" or a row with a dialog; null with rows left to choose is a failure.
    // ASSERT macros need a void function, hence the recorded failure and the early return.
    QMenu* menu = openMenuOn(id);
    for (const QString& text : path) {
      if (!menu) {
        ADD_FAILURE() << "no menu for " << text.toStdString();
        return nullptr;
      }
      menu = choose(menu, text);
    }
    return menu;
  }

  // The first member, so the fake time applies before the planner is built and lasts until it is
  // gone.
  FakeClock clock{kNow};
  // Tall enough for the longest menu to open below the pointer.
  std::unique_ptr<PlannerApp> root = makePlannerRoot({700, 640});
  // Bound to the root's state, so it has to be declared after the root, just as `make` has to
  // follow it.
  AppState& app = root->appState();
  ModelRecords make{app};
  // The rows without the editors; their own tests open them.
  EditorIntentsCleared hooksCleared{root.get()};
  TaskCardStandIn* card = nullptr;
  // The goal pages asked for, and from where.
  QStringList goalPages;
  // A QPointer turns null if the widget is deleted, so comparing it later is possible in any case.
  QPointer<QWidget> goalPageContext;
};

TEST_F(TaskMenusTest, EntriesFollowTheTargetsAndTheirState) {
  const QString d = kDivider;
  struct Case {
    const char* name;
    QStringList selected;
    QString clicked;
    QStringList rows;
    // The selection once the menu is open.
    QStringList selectionAfter;
  };
  // A click inside the selection targets the whole selection; a click outside replaces it with the
  // clicked task. With several targets the rows carry the count, and "Save as template" and the
  // batch member's own rows are left out. "Batch together" appears for two to six targets and is
  // missing at seven. The clicked task's state decides between completing and reopening and
  // between archiving and unarchiving, while rows such as "Remove from goal" appear as soon as one
  // target has something to remove.
  const Case cases[] = {
      {"an open task; no tags, so two dividers meet",
       {},
       "a",
       {"Complete", "Move to…", "Duplicate…", "Set due date…", d, "Assign to goal…",
        "Add to calendar…", d, d, "Save as template", "Archive", "Delete"},
       {"a"}},
      {"a done task with goal, calendar, prerequisite, archived",
       {},
       "done",
       {"Mark incomplete", "Move to…", "Duplicate…", "Set due date…", d, "Go to goal",
        "Assign to goal…", "Remove from goal", "Add to calendar…", "Remove from calendar",
        "Clear dependencies", d, d, "Save as template", "Unarchive", "Delete"},
       {"done"}},
      {"a shared task cannot be added to a calendar",
       {},
       "s",
       {"Complete", "Move to…", "Duplicate…", "Set due date…", d, "Assign to goal…", d, d,
        "Save as template", "Archive", "Delete"},
       {"s"}},
      {"a batch member",
       {},
       "b2",
       {"Complete", "Move to…", "Duplicate…", "Set due date…", d, "Assign to goal…",
        "Add to calendar…", "Remove from batch", "Unbatch all", d, d, "Save as template", "Archive",
        "Delete"},
       {"b2"}},
      {"one of three selected, a batch member: counted, no batch entries",
       {"t1", "b2", "t2"},
       "b2",
       {"Complete 3 tasks", "Move to…", "Duplicate 3 tasks…", "Set due date…", d, "Assign to goal…",
        "Add 3 to calendar…", "Batch 3 together…", d, d, "Archive 3 tasks", "Delete 3 tasks"},
       {"t1", "b2", "t2"}},
      {"an unselected task while three others are selected",
       {"t1", "t2", "t3"},
       "a",
       {"Complete", "Move to…", "Duplicate…", "Set due date…", d, "Assign to goal…",
        "Add to calendar…", d, d, "Save as template", "Archive", "Delete"},
       {"a"}},
      {"the done task decides the direction for all",
       {"a", "done"},
       "done",
       {"Mark 2 tasks incomplete", "Move to…", "Duplicate 2 tasks…", "Set due date…", d,
        "Assign to goal…", "Remove from goal", "Add 2 to calendar…", "Remove from calendar",
        "Clear dependencies", "Batch 2 together…", d, d, "Unarchive 2 tasks", "Delete 2 tasks"},
       {"a", "done"}},
      {"a shared one among others still offers the calendar",
       {"s", "a"},
       "s",
       {"Complete 2 tasks", "Move to…", "Duplicate 2 tasks…", "Set due date…", d, "Assign to goal…",
        "Add 2 to calendar…", "Batch 2 together…", d, d, "Archive 2 tasks", "Delete 2 tasks"},
       {"s", "a"}},
      {"six selected",
       {"t1", "t2", "t3", "t4", "t5", "t6"},
       "t4",
       {"Complete 6 tasks", "Move to…", "Duplicate 6 tasks…", "Set due date…", d, "Assign to goal…",
        "Add 6 to calendar…", "Batch 6 together…", d, d, "Archive 6 tasks", "Delete 6 tasks"},
       {"t1", "t2", "t3", "t4", "t5", "t6"}},
      {"seven selected",
       {"t1", "t2", "t3", "t4", "t5", "t6", "t7"},
       "t7",
       {"Complete 7 tasks", "Move to…", "Duplicate 7 tasks…", "Set due date…", d, "Assign to goal…",
        "Add 7 to calendar…", d, d, "Archive 7 tasks", "Delete 7 tasks"},
       {"t1", "t2", "t3", "t4", "t5", "t6", "t7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaced for each case, because the menu of the previous one has left its own selection
    // behind.
    app.selection().replace(SelectionKind::Task, c.selected);
    QMenu* menu = openMenuOn(c.clicked);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(rowTexts(menu), c.rows);
    // Compared while the menu is still open: opening it changes the selection, not the choice of a
    // row.
    EXPECT_EQ(app.selection().ids(), c.selectionAfter);
    // An open menu would take the next right-click, so it is closed and settled before the next
    // pass.
    QTest::keyClick(menu, Qt::Key_Escape);
    settle();
  }
}

TEST_F(TaskMenusTest, EditOpensTheEditorOnOneTaskOnly) {
  // Puts recording editors in the place the fixture has cleared, and with them the "Edit…" row
  // comes into the menu.
  EditorIntentStubs editors{root.get()};
  const QString d = kDivider;
  struct Case {
    const char* name;
    QStringList selected;
    QString clicked;
    QStringList tail;
  };
  const Case cases[] = {
      {"one task: after the tags, before Archive",
       {},
       "a",
       {d, "Save as template", "Edit…", "Archive", "Delete"}},
      {"several: no editor", {"t1", "a"}, "a", {d, d, "Archive 2 tasks", "Delete 2 tasks"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.selection().replace(SelectionKind::Task, c.selected);
    const QStringList rows = rowTexts(openMenuOn(c.clicked));
    // Compares just the end of the menu, as many rows as `tail` has. The rows before it are
    // covered by the previous test.
    EXPECT_EQ(rows.mid(rows.size() - c.tail.size()), c.tail);
    closeDialogsAndMenus();
  }
  // Showing the menu must not open anything yet; the editor is asked for when the row is chosen.
  EXPECT_TRUE(editors.edited.isEmpty());
  app.selection().clear();
  follow("a", {"Edit…"});
  EXPECT_EQ(editors.edited, QStringList{"a"});
  EXPECT_EQ(editors.lastContext.data(), card);
}

TEST_F(TaskMenusTest, MoveAndDuplicateTakeTheirTargetsInOneStep) {
  struct Case {
    const char* name;
    QStringList selected;
    QString clicked;
    QStringList path;
    QString label;
    // The tasks that were moved and the day they got.
    QStringList moved;
    std::optional<DateTime> day;
  };
  // In the first case one batch member is clicked with nothing selected, and all four members
  // move; the label counts the tasks moved, not the one clicked.
  const Case cases[] = {
      {"a batch goes whole",
       {},
       "b2",
       {"Move to…", "Today"},
       "Assign 4 tasks",
       {"b1", "b2", "b3", "b4"},
       kToday},
      {"one free task",
       {},
       "a",
       {"Move to…", "Tomorrow"},
       "Assign task",
       {"a"},
       DateTime::local(2026, 3, 11)},
      {"two to the backlog",
       {"t1", "t2"},
       "t2",
       {"Move to…", "Backlog"},
       "Move to backlog 2 tasks",
       {"t1", "t2"},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives the tasks a day that none of the cases aims at, so the move is a real change and the
    // backlog case has a day to take away. The depth is read after this, which keeps these steps
    // out of the count.
    for (const QString& id : c.moved) app.assignTaskToDate(id, DateTime::local(2026, 1, 5));
    app.selection().replace(SelectionKind::Task, c.selected);
    const qsizetype depth = undoDepth();
    follow(c.clicked, c.path);
    EXPECT_EQ(undoDepth(), depth + 1);
    EXPECT_EQ(undoLabel(), c.label);
    // For the backlog `day` is empty, and the comparison then demands that the task has no day at
    // all.
    for (const QString& id : c.moved) EXPECT_EQ(task(id)->assignedDate, c.day) << id.toStdString();
  }

  // Duplicates are dated today only from "Today".
  app.selection().replace(SelectionKind::Task, {"t3", "t4"});
  // New tasks are appended to the live list, so the duplicates are the two entries from the old
  // size onwards.
  const qsizetype before = app.taskStore().live().size();
  follow("t3", {"Duplicate 2 tasks…", "Today"});
  EXPECT_EQ(undoLabel(), QStringLiteral("Duplicate 2 tasks"));
  ASSERT_EQ(app.taskStore().live().size(), before + 2);
  for (qsizetype i = before; i < before + 2; ++i) {
    EXPECT_EQ(app.taskStore().live().toVector()[size_t(i)]->assignedDate, kToday);
  }
}

TEST_F(TaskMenusTest, PickedDatesMoveAndSetTheDueDate) {
  app.selection().replace(SelectionKind::Task, {"t1", "t2"});
  follow("t1", {"Set due date…"});
  QDialog* picker = shownDialog();
  ASSERT_NE(picker, nullptr);
  // It opens on today for a task without a due date.
  QTest::mouseClick(buttonReading(picker, "OK"), Qt::LeftButton);
  // The picked date is applied once the dialog has closed, so pending work is run before the
  // checks.
  settle();
  // One pick serves both selected tasks, and the label says so.
  EXPECT_EQ(undoLabel(), QStringLiteral("Set due date 2 tasks"));
  EXPECT_EQ(task("t1")->dueDate, kToday);
  EXPECT_EQ(task("t2")->dueDate, kToday);

  // Cancelling the move picker changes nothing.
  const qsizetype depth = undoDepth();
  follow("t1", {"Move to…", "Pick date…"});
  ASSERT_NE(shownDialog(), nullptr);
  QTest::mouseClick(buttonReading(shownDialog(), "Cancel"), Qt::LeftButton);
  settle();
  // Neither an undo step nor a day may come from a cancelled picker.
  EXPECT_EQ(undoDepth(), depth);
  EXPECT_FALSE(task("t1")->assignedDate.has_value());

  // It opens on the clicked task's day and moves all targets to the pick.
  app.assignTaskToDate("t1", DateTime::local(2026, 4, 2));
  follow("t1", {"Move to…", "Pick date…"});
  picker = shownDialog();
  ASSERT_NE(picker, nullptr);
  auto* calendar = picker->findChild<QCalendarWidget*>();
  ASSERT_NE(calendar, nullptr);
  // The starting day comes from the clicked t1. t2 has no day yet and still receives the picked
  // one, April 7, because it is selected as well.
  EXPECT_EQ(calendar->selectedDate(), QDate(2026, 4, 2));
  calendar->setSelectedDate(QDate(2026, 4, 7));
  QTest::mouseClick(buttonReading(picker, "OK"), Qt::LeftButton);
  settle();
  EXPECT_EQ(undoLabel(), QStringLiteral("Assign 2 tasks"));
  EXPECT_EQ(task("t1")->assignedDate, DateTime::local(2026, 4, 7));
  EXPECT_EQ(task("t2")->assignedDate, DateTime::local(2026, 4, 7));
}

TEST_F(TaskMenusTest, CompletingLeavesTasksAlreadyDoneAlone) {
  // Done beforehand, and without an undo step. Toggling each target would reopen it; the clicked
  // t1 is open, so the direction is "complete" for all three and t2 stays as it is.
  task("t2")->isCompleted = true;
  app.selection().replace(SelectionKind::Task, {"t1", "t2", "t3"});
  const qsizetype depth = undoDepth();
  follow("t1", {"Complete 3 tasks"});
  EXPECT_EQ(undoDepth(), depth + 1);
  EXPECT_EQ(undoLabel(), QStringLiteral("Complete 3 tasks"));
  for (const char* id : {"t1", "t2", "t3"}) EXPECT_TRUE(task(id)->isCompleted) << id;

  // From a done task all go back to open; one target is its own step.
  follow("t2", {"Mark 3 tasks incomplete"});
  for (const char* id : {"t1", "t2", "t3"}) EXPECT_FALSE(task(id)->isCompleted) << id;
  app.selection().clear();
  follow("a", {"Complete"});
  // A single target goes through the plain toggle, which has a label of its own without a count.
  EXPECT_EQ(undoLabel(), QStringLiteral("Toggle task"));
  EXPECT_TRUE(task("a")->isCompleted);
}

TEST_F(TaskMenusTest, DeletingWithARepeatingTaskAsksTheScopeOnce) {
  // Just one of the two belongs to a series, and the clicked one does not. The question about the
  // scope has to come up all the same.
  app.selection().replace(SelectionKind::Task, {"r1", "a"});
  // Cancel: nothing goes and the selection stays.
  follow("a", {"Delete 2 tasks"});
  ASSERT_NE(shownDialog(), nullptr);
  QTest::mouseClick(buttonReading(shownDialog(), "Cancel"), Qt::LeftButton);
  settle();
  EXPECT_NE(task("r1"), nullptr);
  EXPECT_NE(task("a"), nullptr);
  EXPECT_EQ(app.selection().ids(), (QStringList{"r1", "a"}));

  // Read after the cancelled attempt, so the difference belongs to the second one alone.
  const qsizetype depth = undoDepth();
  follow("a", {"Delete 2 tasks"});
  QDialog* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  // The answer applies to r1; a is deleted along with it without a question of its own, and r2
  // remains in the series.
  QTest::mouseClick(buttonReading(dialog, "This task"), Qt::LeftButton);
  settle();
  EXPECT_EQ(shownDialog(), nullptr) << "asked only once";
  EXPECT_EQ(task("r1"), nullptr);
  EXPECT_EQ(task("a"), nullptr);
  EXPECT_NE(task("r2"), nullptr) << "only this one of the series";
  EXPECT_EQ(undoDepth(), depth + 1);
  EXPECT_EQ(undoLabel(), QStringLiteral("Delete 2 tasks"));
  // Deleted ids must not linger in the selection, where the next menu would take them for targets.
  EXPECT_FALSE(app.selection().isNotEmpty());

  // Without a series there is no question.
  follow("t1", {"Delete"});
  EXPECT_EQ(shownDialog(), nullptr);
  EXPECT_EQ(task("t1"), nullptr);
}

TEST_F(TaskMenusTest, ModesAndLabelsAreCheckedForOneTaskAndLabelsCounted) {
  make.tag("focus", TagKind::Mode);
  make.tag("rest", TagKind::Mode);
  make.tag("home", TagKind::Label);
  make.tag("work", TagKind::Label);
  // Tags are set on the record directly. The label "home" is in the list twice, which is allowed
  // and shows up as "home ×2".
  task("a")->modeId = QStringLiteral("rest");
  task("a")->labelIds = {"home", "work", "home"};

  QMenu* main = openMenuOn("a");
  ASSERT_NE(main, nullptr);
  // The first five rows, up to and including the first divider, are skipped here. With tags
  // present the two dividers that otherwise meet have the mode and label rows between them.
  EXPECT_EQ(rowTexts(main).mid(5),
            (QStringList{"Assign to goal…", "Add to calendar…", kDivider, "Set mode…", "Add label…",
                         kDivider, "Save as template", "Archive", "Delete"}));
  // Where the menu was opened; the main menu itself is moved up when it
  // does not fit below that point.
  const QPoint corner = card->mapToGlobal(QPoint(40, 30));
  QMenu* modes = choose(main, "Set mode…");
  ASSERT_NE(modes, nullptr);
  EXPECT_EQ(modes->geometry().topLeft(), corner) << "opens where the menu was";
  EXPECT_EQ(rowTexts(modes), (QStringList{"focus", "rest", "None"}));
  EXPECT_FALSE(rowChecked(modes, "focus"));
  EXPECT_TRUE(rowChecked(modes, "rest"));
  EXPECT_FALSE(rowChecked(modes, "None"));
  choose(modes, "focus");
  // A mode replaces the one before it, so focus takes the place of rest.
  EXPECT_EQ(task("a")->modeId, QStringLiteral("focus"));
  EXPECT_EQ(undoLabel(), QStringLiteral("Edit tags"));

  QMenu* labels = follow("a", {"Add label…"});
  ASSERT_NE(labels, nullptr);
  EXPECT_EQ(rowTexts(labels), (QStringList{"home ×2", "work"}));
  EXPECT_TRUE(rowChecked(labels, "home ×2"));
  EXPECT_TRUE(rowChecked(labels, "work"));
  // Adding is not a toggle.
  choose(labels, "home ×2");
  // Two were there and choosing the row adds another, which makes three; a checked label row is no
  // switch for removing it.
  EXPECT_EQ(task("a")->labelIds.count("home"), 3);

  // Over several tasks nothing is checked and "None" clears every mode.
  task("t1")->modeId = QStringLiteral("focus");
  app.selection().replace(SelectionKind::Task, {"a", "t1"});
  modes = follow("a", {"Set mode…"});
  ASSERT_NE(modes, nullptr);
  // Both tasks carry focus by now, a from the choice above and t1 from the line before. The row
  // stays unchecked even though they agree, since checks and counts are reserved for a single
  // target.
  for (const char* row : {"focus", "rest", "None"}) EXPECT_FALSE(rowChecked(modes, row)) << row;
  choose(modes, "None");
  // The several-task path has a label with a count, where one task got "Edit tags".
  EXPECT_EQ(undoLabel(), QStringLiteral("Set mode 2 tasks"));
  EXPECT_FALSE(task("a")->modeId.has_value());
  EXPECT_FALSE(task("t1")->modeId.has_value());
  labels = follow("a", {"Add label…"});
  ASSERT_NE(labels, nullptr);
  // a still holds home three times, yet the row shows no count when more than one task is the
  // target.
  EXPECT_EQ(rowTexts(labels), (QStringList{"home", "work"}));
  QTest::keyClick(labels, Qt::Key_Escape);
}

TEST_F(TaskMenusTest, BatchGoalCalendarAndDependencyEntries) {
  // p waits for two tasks, q for one, and the a selected between them for none. The label
  // therefore says 2 and not 3: it counts the tasks that had something to clear.
  make.task("p", {.dependencyIds = {"t1", "t2"}});
  make.task("q", {.dependencyIds = {"t3"}});
  app.selection().replace(SelectionKind::Task, {"p", "a", "q"});
  follow("p", {"Clear dependencies"});
  EXPECT_EQ(undoLabel(), QStringLiteral("Clear dependencies (2 tasks)"));
  EXPECT_TRUE(task("p")->dependencyIds.isEmpty());
  EXPECT_TRUE(task("q")->dependencyIds.isEmpty());

  app.selection().clear();
  follow("done", {"Clear dependencies"});
  EXPECT_EQ(undoLabel(), QStringLiteral("Clear dependencies"));
  follow("done", {"Go to goal"});
  EXPECT_EQ(goalPages, QStringList{"g"});
  // The request names the card it came from, not the menu, which is closed by then.
  EXPECT_EQ(goalPageContext.data(), card);
  // Points at a goal without a record, so there is no page to go to even though the field is
  // filled.
  make.task("lost", {.goalId = "gone"});
  closeDialogsAndMenus();
  EXPECT_FALSE(rowTexts(openMenuOn("lost")).contains(QStringLiteral("Go to goal")))
      << "a goal that is gone has no page";
  closeDialogsAndMenus();
  follow("done", {"Remove from goal"});
  EXPECT_EQ(undoLabel(), QStringLiteral("Remove from goal"));
  EXPECT_FALSE(task("done")->goalId.has_value());

  // Takes one member out and leaves the others together; b3 is still in the batch and can be used
  // to dissolve the rest.
  follow("b2", {"Remove from batch"});
  EXPECT_FALSE(task("b2")->batchId.has_value());
  EXPECT_EQ(task("b3")->batchId, QStringLiteral("B"));
  // Works from any member and reaches all those left, here b1, b3 and b4.
  follow("b3", {"Unbatch all"});
  for (const char* id : {"b1", "b3", "b4"}) EXPECT_FALSE(task(id)->batchId.has_value()) << id;
}

TEST_F(TaskMenusTest, BatchTogetherChainsTheTargetsInSelectedOrderAsOneStep) {
  // Selected in an order that is neither sorted by id nor led by the clicked t1, so the chain can
  // only come from the selection.
  app.selection().replace(SelectionKind::Task, {"t3", "t1", "t2"});
  const qsizetype depth = undoDepth();
  follow("t1", {"Batch 3 together…"});
  QDialog* prompt = shownDialog();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Batch 3 tasks"));
  EXPECT_EQ(prompt->findChild<QLabel*>(QStringLiteral("dialogBody"))->text(),
            QStringLiteral("They become one stitched card, chained top to bottom in the selected "
                           "order. The gap applies at each new seam."));
  auto* field = prompt->findChild<QLineEdit*>(QStringLiteral("batchGapField"));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), QStringLiteral("0"));
  // The field holds "0" already; without selecting it first the keys would be added to it.
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("10"));
  QTest::mouseClick(buttonReading(prompt, "Batch"), Qt::LeftButton);
  settle();
  // The id of a new batch is generated, so it is read from a member and not compared with a fixed
  // text.
  const std::optional<QString> batchId = task("t3")->batchId;
  ASSERT_TRUE(batchId);
  std::vector<std::shared_ptr<Task>> members = app.batchOf(task("t3"));
  // Sorted here so that the check rests on the stored batch order and not on the order in which
  // batchOf returns the members.
  std::sort(members.begin(), members.end(), Task::byBatchOrderThenId);
  QStringList order;
  for (const auto& m : members) order << m->id;
  EXPECT_EQ(order, (QStringList{"t3", "t1", "t2"}));
  // Three tasks have two seams, and each gap is kept on the task below its seam: t1 under t3, and
  // t2 under t1.
  EXPECT_EQ(task("t1")->batchGapBefore, 10);
  EXPECT_EQ(task("t2")->batchGapBefore, 10);
  EXPECT_EQ(undoDepth(), depth + 1);
  EXPECT_EQ(undoLabel(), QStringLiteral("Batch tasks"));

  // Cancelled, nothing changes.
  app.selection().replace(SelectionKind::Task, {"t4", "t5"});
  follow("t4", {"Batch 2 together…"});
  ASSERT_NE(shownDialog(), nullptr);
  QTest::mouseClick(buttonReading(shownDialog(), "Cancel"), Qt::LeftButton);
  settle();
  EXPECT_FALSE(task("t4")->batchId.has_value());
  // Still the one step from the first batch; the cancelled prompt has added none.
  EXPECT_EQ(undoDepth(), depth + 1);
}

TEST_F(TaskMenusTest, BatchTogetherKeepsWhatFitsAndTellsTheFirstRefusal) {
  // b1 to b4 are a batch: two more fit, the others are refused.
  app.selection().replace(SelectionKind::Task, {"b1", "t1", "t2", "t3", "t4"});
  SnackBarMessenger& messenger = SnackBarMessenger::instance();
  // An older message is on display, so the check at the end shows that the refusal replaces it and
  // does not wait behind it.
  messenger.showSnackBar(QStringLiteral("Earlier news"));
  const qsizetype depth = undoDepth();
  follow("b1", {"Batch 5 together…"});
  ASSERT_NE(shownDialog(), nullptr);
  QTest::mouseClick(buttonReading(shownDialog(), "Batch"), Qt::LeftButton);
  settle();
  // The batch has four members and holds at most six, so t1 and t2 fill it in selected order and
  // join the existing "B". t3 and t4 are refused and stay free, and what did fit is still one undo
  // step.
  EXPECT_EQ(task("t1")->batchId, QStringLiteral("B"));
  EXPECT_EQ(task("t2")->batchId, QStringLiteral("B"));
  EXPECT_FALSE(task("t3")->batchId.has_value());
  EXPECT_FALSE(task("t4")->batchId.has_value());
  EXPECT_EQ(undoDepth(), depth + 1);
  EXPECT_EQ(undoLabel(), QStringLiteral("Batch tasks"));
  // Two tasks were refused; the message is the same for both and is shown as the current one.
  EXPECT_EQ(messenger.currentText(), QStringLiteral("A batch holds at most 6 tasks."));
  // The messenger is one shared instance, so a message left here would carry over into other
  // tests.
  messenger.clear();
}

TEST_F(TaskMenusTest, NewCalendarWithAnEmptyNameIsOneStepWithTheTasks) {
  // s is shared. On its own it would not be offered the calendar row, but next to a the row is
  // there and counts both.
  app.selection().replace(SelectionKind::Task, {"a", "s"});
  QMenu* calendars = follow("a", {"Add 2 to calendar…"});
  ASSERT_NE(calendars, nullptr);
  // No calendar exists yet, so the list has neither entries nor a divider above "New calendar…".
  EXPECT_EQ(rowTexts(calendars), QStringList{"New calendar…"});
  choose(calendars, "New calendar…");
  QDialog* prompt = shownDialog();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->windowTitle(), QStringLiteral("New calendar"));
  // Read with the prompt already open, so what counts is what "Create" does.
  const qsizetype depth = undoDepth();
  // The name is left as it is, and the calendar falls back to "New calendar".
  QTest::mouseClick(buttonReading(prompt, "Create"), Qt::LeftButton);
  settle();
  ASSERT_EQ(app.calendarStore().live().size(), 1);
  const auto calendar = app.calendarStore().live().first();
  EXPECT_EQ(calendar->name, QStringLiteral("New calendar"));
  EXPECT_EQ(task("a")->calendarId, calendar->id);
  EXPECT_FALSE(task("s")->calendarId.has_value()) << "shared tasks are skipped";
  EXPECT_EQ(undoDepth(), depth + 1);
  // Creating the calendar and putting a into it share one step, under the label for adding.
  EXPECT_EQ(undoLabel(), QStringLiteral("Add to calendar"));

  // The next opening lists it; picking it needs no dialog.
  app.selection().clear();
  calendars = follow("t1", {"Add to calendar…"});
  ASSERT_NE(calendars, nullptr);
  // Existing calendars come first, then a divider, then the row with the ellipsis. The names
  // differ by that ellipsis alone, so the row to choose must be spelled exactly.
  EXPECT_EQ(rowTexts(calendars), (QStringList{"New calendar", kDivider, "New calendar…"}));
  choose(calendars, "New calendar");
  EXPECT_EQ(task("t1")->calendarId, calendar->id);
  follow("t1", {"Remove from calendar"});
  EXPECT_FALSE(task("t1")->calendarId.has_value());

  // One undo takes the calendar and its tasks back.
  app.undo().undo();
  app.undo().undo();
  // The two calls above take back the removal of t1 and its adding. This one reverts the step that
  // made the calendar, and a loses its calendar with it.
  app.undo().undo();
  EXPECT_TRUE(app.calendarStore().live().empty());
  EXPECT_FALSE(task("a")->calendarId.has_value());
}

TEST_F(TaskMenusTest, Pictures) {
  make.tag("focus", TagKind::Mode);
  make.tag("rest", TagKind::Mode);
  make.tag("home", TagKind::Label);
  // Gives the batch member a mode, a goal, a prerequisite and a calendar on top, so the picture
  // shows nearly all the rows that one task can have.
  task("b2")->modeId = QStringLiteral("rest");
  task("b2")->goalId = QStringLiteral("g");
  task("b2")->dependencyIds = {"a"};
  task("b2")->calendarId = QStringLiteral("cal");
  // With the editor's entry, as the planner shows it.
  EditorIntentStubs editors{root.get()};
  for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    // The theme setting is stored by a coroutine; waiting and settling keeps the old colours out
    // of the picture.
    QCoro::waitFor(root->settings().setThemeMode(mode));
    settle();
    const QString suffix =
        mode == ThemeMode::dark ? QStringLiteral("_dark") : QStringLiteral("_light");
    QMenu* menu = openMenuOn("b2");
    ASSERT_NE(menu, nullptr);
    // Hovers over the second row, "Move to…", and lets the events run, so the picture includes a
    // highlighted row.
    QTest::mouseMove(menu, menu->actionGeometry(menu->actions()[1]).center());
    QApplication::processEvents();
    QImage image = menu->grab().toImage();
    // Menus are small, so the image is saved at twice its size.
    saveSnapshot(image.scaled(image.size() * 2), QStringLiteral("task_menu") + suffix);
    QMenu* modes = choose(menu, "Set mode…");
    ASSERT_NE(modes, nullptr);
    image = modes->grab().toImage();
    saveSnapshot(image.scaled(image.size() * 2), QStringLiteral("task_menu_modes") + suffix);
    // Closes the submenu without choosing a mode, so b2 looks the same in the dark pass as in the
    // light one.
    QTest::keyClick(modes, Qt::Key_Escape);
    settle();
  }
}

}  // namespace
}  // namespace lumenfold::test
