// The task editor in the production root, driven with the mouse and the
// keyboard as a user would.
#include "widgets/tasks/task_edit_dialog.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/event.h"
#include "models/task.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "state/database_test_support.h"
#include "widgets/agenda_harness.h"
#include "widgets/dialog_test_support.h"
#include "widgets/fake_share_session.h"
#include "widgets/kit/cloud_services_scope.h"
#include "widgets/kit/duration_units_field.h"
#include "widgets/kit/end_of_day_field.h"
#include "widgets/kit/recurrence_field.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/task_drags.h"
#include "widgets/kit/task_sharing.h"
#include "widgets/picture_sweep.h"
#include "widgets/pointer_drags.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

using TaskPtr = std::shared_ptr<Task>;

// Compared whole with the snack bar's text in AViewerCannotDeleteOrSave, so a change of wording in
// the editor has to be made here too.
const QString kViewOnly = QStringLiteral("View only — ask the owner for edit access.");

// Sharing a task answers with a share named after it.
class FakeTaskShares : public TaskSharing {
 public:
  // Ids handed to shareTask, in call order, so a case can check both which task was shared and
  // that it happened once.
  QStringList shared;
  // With no co_await in the body the coroutine runs to its end in the call, so the caller gets a
  // finished answer and no network or timer is involved.
  QCoro::Task<SharingResult> lookUpAccount(QString) override {
    co_return SharingResult{SharingStatus::ok};
  }
  // Notes the id before answering. Task "plain" adds "plain" to shared and answers ok with the
  // share id "share-plain".
  QCoro::Task<SharingResult> shareTask(std::shared_ptr<Task> task) override {
    shared << task->id;
    co_return SharingResult{SharingStatus::ok, QStringLiteral("share-") + task->id};
  }
  QCoro::Task<SharingResult> addMemberByEmail(QString, QString) override {
    co_return SharingResult{SharingStatus::ok};
  }
  QCoro::Task<> showManageShareDialog(QWidget*, QString) override { co_return; }
};

// Fixture that puts an empty host screen in the production root and opens the editor over it. A
// case makes records with make, calls open(), acts through click, press and typeInto, then reads
// the outcome from app. flow holds one editor's coroutine at a time, so an editor should be closed
// before the next is opened.
class TaskEditDialogTest : public AgendaHarness {
 public:
  // The cases of a table reach the model through the fixture.
  using AgendaHarness::app;

  // Loading comes first, so the records a case makes go into a loaded app. The uid "me" is what
  // the claim and share owner checks compare against.
  TaskEditDialogTest() {
    QCoro::waitFor(app.load());
    app.users().uid = QStringLiteral("me");
    // Every share id is editable but "viewer", so a case picks read-only access just by giving its
    // task that share id.
    app.setShareEditResolver([](const QString& id) { return id != QStringLiteral("viewer"); });
    host = new QWidget;
    new QVBoxLayout(host);
    root->setScreen(host);
    root->show();
  }
  // A case that stops at a failed assertion can leave its editor open. Rejecting it here lets its
  // coroutine finish while the fakes, the cloud scope and app still exist, since members and base
  // are destroyed after this body.
  ~TaskEditDialogTest() override {
    if (TaskEditDialog* open = shownDialog<TaskEditDialog>()) open->done(QDialog::Rejected);
    settle();
  }

  // Queued work can queue more, hence several passes. Deferred deletes are sent by name because
  // plain event processing does not run them until control is back in the right event loop, and a
  // closed dialog would otherwise linger among the children and top-level widgets that the helpers
  // search.
  static void settle() {
    for (int i = 0; i < 4; ++i) runQueued();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Starts the editor's coroutine without waiting for it, as it finishes when the dialog closes.
  // emplace replaces the previous flow, so closed() then speaks of this editor. The result is null
  // when no editor is shown, which is why callers assert it before use.
  TaskEditDialog* open(const TaskPtr& task) {
    flow.emplace(showTaskEditDialog(host, task));
    settle();
    return shownDialog<TaskEditDialog>();
  }
  // Asks whether the coroutine has finished, not whether the dialog is hidden, so work done after
  // the dialog closes is covered too. False before the first open().
  bool closed() const { return flow && flow->isReady(); }
  // The assertion returns from this helper only. A null widget is recorded as a fatal failure, but
  // the calling case runs on unless it checks for itself.
  static void click(QWidget* widget) {
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
    settle();
  }
  // The button is found by its text inside `within`, which matters when the editor and a question
  // over it both have a Cancel or Delete. The text is put in the failure message because a null
  // button says nothing about what was sought.
  static void press(QWidget* within, const QString& text) {
    QAbstractButton* button = buttonReading(within, text);
    ASSERT_TRUE(button) << text.toStdString();
    click(button);
  }
  // Skips buttons hidden inside `within`, so a control the editor has put away counts as absent.
  // The null result is left for click() to report.
  static QAbstractButton* tipped(QWidget* within, const QString& tip) {
    for (QAbstractButton* b : within->findChildren<QAbstractButton*>())
      if (b->toolTip() == tip && b->isVisibleTo(within)) return b;
    return nullptr;
  }
  // Sends real keys instead of calling setText, which would not emit textEdited and would pass by
  // the validator. Empty text stops after the Backspace and leaves the field blank.
  static void typeInto(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    if (!text.isEmpty()) QTest::keyClicks(field, text);
  }
  // Picks `day` in the date picker the button opens.
  static void pickDay(QWidget* button, QDate day) {
    click(button);
    QDialog* picker = overEditor();
    ASSERT_TRUE(picker && picker->findChild<QCalendarWidget*>());
    // Set directly and not by clicking a cell, so the result does not depend on which month the
    // calendar opens at or how its cells are laid out.
    picker->findChild<QCalendarWidget*>()->setSelectedDate(day);
    press(picker, QStringLiteral("OK"));
  }
  // The dialog open over the editor: the one shown that is not the editor.
  static QDialog* overEditor() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(widget);
      // A closed dialog stays a top-level widget until it is deleted, so visibility has to be
      // checked. The order of topLevelWidgets is not fixed, so a case should have one dialog at
      // most over the editor.
      if (dialog && dialog->isVisible() && !qobject_cast<TaskEditDialog*>(dialog)) return dialog;
    }
    return nullptr;
  }
  // Matches a label's whole text and looks at labels only. Text on a button is not found here;
  // buttonReading serves for that.
  static bool showsText(QWidget* within, const QString& text) {
    for (QLabel* label : within->findChildren<QLabel*>())
      if (label->text() == text && label->isVisibleTo(within)) return true;
    return false;
  }
  // Keeps the order of `tasks`, so comparing with a list checks the number and order of tasks as
  // well as their names.
  static QStringList names(const std::vector<TaskPtr>& tasks) {
    QStringList out;
    for (const TaskPtr& t : tasks) out << t->name;
    return out;
  }
  // Call this before open() when a case needs the share controls. Without it the host has no cloud
  // services, which is how the signed-out state is set up.
  void provideCloud() {
    cloud = std::make_unique<CloudServicesScope>(&shares, &taskShares);
    Scope<CloudServicesScope>::provide(host, cloud.get());
  }

  // Members are initialised in the order written, and appData_ reads this directory's path, so
  // dir_ has to come first. Both are ready before the constructor body calls app.load().
  QTemporaryDir dir_;
  ScopedEnv appData_{"APPDATA", dir_.path().toUtf8()};
  ModelRecords make{app};
  QWidget* host;
  // Empty until the first open(); a finished task stays here so that closed() can be asked after
  // the dialog has gone.
  std::optional<QCoro::Task<>> flow;
  FakeShareSession shares;
  FakeTaskShares taskShares;
  // Built from the addresses of shares and taskShares, so it is declared after them and destroyed
  // before them.
  std::unique_ptr<CloudServicesScope> cloud;
};

// Made in the test's zone, not at start-up.
DateTime march12() { return DateTime::local(2026, 3, 12); }

// Runs each row through the same steps: empty the store, set up, open, act, press Save, check.
// Whatever the row changes, the save has to add exactly one undo entry named "Edit task".
TEST_F(TaskEditDialogTest, SaveWritesTheWorkingValues) {
  struct Case {
    const char* what;
    // Returns the task the editor opens on. Other records a row needs, such as a subtask or a
    // batch member, are made here as well.
    std::function<TaskPtr(TaskEditDialogTest&)> setup;
    // Acts on the open dialog and leaves it open, as the loop presses Save itself.
    std::function<void(TaskEditDialogTest&, TaskEditDialog*)> act;
    std::function<void(TaskEditDialogTest&, const TaskPtr&)> check;
  };
  const std::vector<Case> cases = {
      {"an emptied name keeps the old one",
       [](TaskEditDialogTest& t) { return t.make.task(QStringLiteral("t")); },
       [](TaskEditDialogTest&, TaskEditDialog* d) {
         // One row covers two rules: an empty name is not written, while the rest of the save
         // still goes through, with "  call first  " trimmed to "call first".
         typeInto(d->nameField(), QString());
         QTest::keyClicks(d->descriptionField(), QStringLiteral("  call first  "));
       },
       [](TaskEditDialogTest&, const TaskPtr& task) {
         EXPECT_EQ(task->name, QStringLiteral("t"));
         EXPECT_EQ(task->description, QStringLiteral("call first"));
       }},
      {"a microtask hides the subtask line and drops its text",
       [](TaskEditDialogTest& t) { return t.make.task(QStringLiteral("t")); },
       [](TaskEditDialogTest&, TaskEditDialog* d) {
         // Typed before the estimate becomes 0, so there is pending text in the line when it gets
         // hidden. The save must not turn that text into a subtask.
         QTest::keyClicks(d->newSubtaskField(), QStringLiteral("never added"));
         typeInto(d->durationField()->lineEdit(), QStringLiteral("0"));
         settle();
         EXPECT_FALSE(d->newSubtaskField()->isVisibleTo(d));
         EXPECT_TRUE(showsText(d, QStringLiteral("Microtasks (0 min) can't have subtasks.")));
       },
       [](TaskEditDialogTest& t, const TaskPtr& task) {
         EXPECT_EQ(task->estimatedMinutes, 0);
         EXPECT_TRUE(t.app.subtasksOf(*task).empty());
       }},
      {"a task with subtasks saved at 0 minutes gets 5",
       [](TaskEditDialogTest& t) {
         TaskPtr task = t.make.task(QStringLiteral("t"));
         t.make.task(QStringLiteral("s"), {.parentId = QStringLiteral("t")});
         return task;
       },
       [](TaskEditDialogTest&, TaskEditDialog* d) {
         // Same input as the row above but with a subtask present: there 0 is saved as 0, here it
         // comes out as 5, because a task of 0 minutes can't have subtasks.
         typeInto(d->durationField()->lineEdit(), QStringLiteral("0"));
         settle();
         EXPECT_FALSE(showsText(d, QStringLiteral("Microtasks (0 min) can't have subtasks.")))
             << "the note is for a task without subtasks";
       },
       [](TaskEditDialogTest&, const TaskPtr& task) { EXPECT_EQ(task->estimatedMinutes, 5); }},
      {"text left in Add subtask… becomes a subtask",
       [](TaskEditDialogTest& t) { return t.make.task(QStringLiteral("t")); },
       [](TaskEditDialogTest&, TaskEditDialog* d) {
         // Enter is not pressed, so the subtask has to come from the save itself, with the spaces
         // around "Buy milk" removed.
         QTest::keyClicks(d->newSubtaskField(), QStringLiteral("  Buy milk "));
       },
       [](TaskEditDialogTest& t, const TaskPtr& task) {
         EXPECT_EQ(names(t.app.subtasksOf(*task)), QStringList{QStringLiteral("Buy milk")});
       }},
      {"a cleared due date saves no date and no minutes",
       [](TaskEditDialogTest& t) {
         // Both values are set at the start, so the row would catch minutes left behind without a
         // date.
         return t.make.task(QStringLiteral("t"), {.dueDate = march12(), .dueMinutes = 600});
       },
       [](TaskEditDialogTest&, TaskEditDialog* d) { click(tipped(d, QStringLiteral("Clear due date"))); },
       [](TaskEditDialogTest&, const TaskPtr& task) {
         EXPECT_FALSE(task->dueDate);
         EXPECT_FALSE(task->dueMinutes);
       }},
      {"an emptied estimate keeps the last valid one",
       [](TaskEditDialogTest& t) { return t.make.task(QStringLiteral("t")); },
       [](TaskEditDialogTest&, TaskEditDialog* d) {
         // 45 differs from the 30 that a task made without an estimate has, so the result shows
         // that the last valid typed value is kept and not the stored one.
         typeInto(d->durationField()->lineEdit(), QStringLiteral("45"));
         typeInto(d->durationField()->lineEdit(), QString());
       },
       [](TaskEditDialogTest&, const TaskPtr& task) { EXPECT_EQ(task->estimatedMinutes, 45); }},
      {"a batch moves to the picked day with its task",
       [](TaskEditDialogTest& t) {
         TaskPtr task = t.make.task(QStringLiteral("x"), {.batchId = QStringLiteral("B")});
         // Only x is opened in the editor. y is tied to it by batchId "B" alone, so its new day
         // must come from the batch rule.
         t.make.task(QStringLiteral("y"), {.batchId = QStringLiteral("B"), .batchOrder = 1});
         return task;
       },
       [](TaskEditDialogTest&, TaskEditDialog* d) {
         pickDay(d->findChild<QWidget*>(QStringLiteral("dayButton")), QDate(2026, 3, 12));
       },
       [](TaskEditDialogTest& t, const TaskPtr& task) {
         EXPECT_EQ(task->assignedDate, march12());
         EXPECT_EQ(t.app.taskById(QStringLiteral("y"))->assignedDate, march12());
       }},
      {"a batch moved to the backlog empties every member's day",
       [](TaskEditDialogTest& t) {
         TaskPtr task =
             t.make.task(QStringLiteral("x"), {.assignedDate = march12(), .batchId = QStringLiteral("B")});
         t.make.task(QStringLiteral("y"), {.assignedDate = march12(),
                                          .batchId = QStringLiteral("B"),
                                          .batchOrder = 1});
         return task;
       },
       [](TaskEditDialogTest&, TaskEditDialog* d) {
         click(tipped(d, QStringLiteral("Move to backlog")));
       },
       [](TaskEditDialogTest& t, const TaskPtr& task) {
         EXPECT_FALSE(task->assignedDate);
         EXPECT_FALSE(t.app.taskById(QStringLiteral("y"))->assignedDate);
       }},
      {"a shared task with its day unchanged keeps its claims",
       [](TaskEditDialogTest& t) {
         return t.make.task(QStringLiteral("t"), {.assignedDate = march12(),
                                                  .claimedBy = {QStringLiteral("ana")},
                                                  .sync = {.shareId = QStringLiteral("S")}});
       },
       [](TaskEditDialogTest&, TaskEditDialog* d) {
         // The edit leaves the day alone, so the save must not touch the claims: ana stays and
         // "me" is not added.
         QTest::keyClicks(d->descriptionField(), QStringLiteral("later"));
       },
       [](TaskEditDialogTest&, const TaskPtr& task) {
         EXPECT_EQ(task->claimedBy, QStringList{QStringLiteral("ana")});
       }},
      {"a shared task sent to the backlog is unclaimed for everyone",
       [](TaskEditDialogTest& t) {
         return t.make.task(QStringLiteral("t"), {.assignedDate = march12(),
                                                  .claimedBy = {QStringLiteral("ana")},
                                                  .sync = {.shareId = QStringLiteral("S")}});
       },
       [](TaskEditDialogTest&, TaskEditDialog* d) {
         // The claim here is ana's, not the current user's, and it still goes, since a task
         // without a day is held by nobody.
         click(tipped(d, QStringLiteral("Move to backlog")));
       },
       [](TaskEditDialogTest&, const TaskPtr& task) { EXPECT_TRUE(task->claimedBy.isEmpty()); }},
      {"a shared task given a new day is claimed for me",
       [](TaskEditDialogTest& t) {
         return t.make.task(QStringLiteral("t"), {.claimedBy = {QStringLiteral("ana")},
                                                  .sync = {.shareId = QStringLiteral("S")}});
       },
       [](TaskEditDialogTest&, TaskEditDialog* d) {
         pickDay(d->findChild<QWidget*>(QStringLiteral("dayButton")), QDate(2026, 3, 12));
       },
       [](TaskEditDialogTest&, const TaskPtr& task) {
         // "me" is added after ana, whose claim stays. The parentheses keep the comma inside the
         // braces from splitting the macro's arguments.
         EXPECT_EQ(task->claimedBy, (QStringList{QStringLiteral("ana"), QStringLiteral("me")}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Iterates over a copy, as hardRemove changes the container that app.tasks() shows. Emptying
    // the store lets rows reuse ids such as "t" and "x".
    for (const TaskPtr& t : std::vector<TaskPtr>(app.tasks().begin(), app.tasks().end()))
      app.taskStore().hardRemove(*t);
    const TaskPtr task = c.setup(*this);
    // Counted after setup, so entries from making the records do not enter the sum.
    const size_t entries = app.undo().undoStack().size();
    TaskEditDialog* dialog = open(task);
    ASSERT_TRUE(dialog);
    c.act(*this, dialog);
    press(dialog, QStringLiteral("Save"));
    // The values are read only once the editor's flow is done; before that the save may not have
    // been written.
    ASSERT_TRUE(closed());
    c.check(*this, task);
    EXPECT_EQ(app.undo().undoStack().size(), entries + 1) << "one entry for the whole save";
    EXPECT_EQ(app.undo().undoStack().back().label, QStringLiteral("Edit task"));
  }
}

// The first half leaves the editor by Cancel, the second by a save, on the same task. Together
// they separate what acts at once, the subtask tick, from what waits for the save, the fields.
TEST_F(TaskEditDialogTest, SaveIsOneEntryThatUndoesAllWhileRelationsActAtOnce) {
  const TaskPtr task = make.task(QStringLiteral("t"), {.location = QStringLiteral("Home")});
  make.task(QStringLiteral("s"), {.parentId = QStringLiteral("t")});
  TaskEditDialog* dialog = open(task);
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(app.isSyncHeld(task->id)) << "sync keeps away while the editor is open";

  // A relation acts at once, as its own entry, and stays when the editor is
  // left without saving.
  click(dialog->findChild<QWidget*>(QStringLiteral("subtaskTick-s")));
  EXPECT_TRUE(app.taskById(QStringLiteral("s"))->isCompleted);
  EXPECT_EQ(app.undo().undoStack().back().label, QStringLiteral("Toggle subtask"));
  typeInto(dialog->nameField(), QStringLiteral("renamed"));
  press(dialog, QStringLiteral("Cancel"));
  ASSERT_TRUE(closed());
  EXPECT_EQ(task->name, QStringLiteral("t"));
  EXPECT_TRUE(app.taskById(QStringLiteral("s"))->isCompleted);
  // Cancel has to release the hold as well; otherwise the task would stay out of sync after the
  // editor is gone.
  EXPECT_FALSE(app.isSyncHeld(task->id));

  dialog = open(task);
  ASSERT_TRUE(dialog);
  typeInto(dialog->nameField(), QStringLiteral("Write the report"));
  typeInto(dialog->locationField(), QStringLiteral("Office"));
  typeInto(dialog->durationField()->lineEdit(), QStringLiteral("90"));
  // The discard choice is stored as isDisposable, checked below both after the save and after the
  // undo.
  click(dialog->endOfDayField()->segment(EndOfDay::discard));
  pickDay(dialog->findChild<QWidget*>(QStringLiteral("dayButton")), QDate(2026, 3, 12));
  QTest::keyClick(dialog->nameField(), Qt::Key_Return);
  settle();
  ASSERT_TRUE(closed()) << "Enter in the name saves";
  EXPECT_EQ(task->name, QStringLiteral("Write the report"));
  EXPECT_EQ(task->location, QStringLiteral("Office"));
  EXPECT_EQ(task->estimatedMinutes, 90);
  EXPECT_TRUE(task->isDisposable);
  EXPECT_EQ(task->assignedDate, march12());

  // undo() returns the label of the entry it took back. This one call has to restore all five
  // fields, which shows that the save did not split them over several entries.
  EXPECT_EQ(app.undo().undo(), QStringLiteral("Edit task"));
  EXPECT_EQ(task->name, QStringLiteral("t"));
  EXPECT_EQ(task->location, QStringLiteral("Home"));
  // No estimate was given when the task was made, so 30 is the default coming back in place of 90.
  EXPECT_EQ(task->estimatedMinutes, 30);
  EXPECT_FALSE(task->isDisposable);
  EXPECT_FALSE(task->assignedDate);
  EXPECT_TRUE(app.taskById(QStringLiteral("s"))->isCompleted) << "the toggle is an entry of its own";
}

// A task that shares a seriesId makes Save ask how far the change reaches. The question stands
// between Save and any write, so leaving it must change nothing.
TEST_F(TaskEditDialogTest, ASeriesMemberAsksTheScopeAndItsCancelKeepsTheEditor) {
  const TaskPtr task = make.task(QStringLiteral("t"), {.seriesId = QStringLiteral("S")});
  // The record that holds the recurrence; t has only the series id in common with it.
  make.task(QStringLiteral("rule"), {.recurrence = Recurrence(RecurrenceFreq::daily),
                                     .seriesId = QStringLiteral("S")});
  TaskEditDialog* dialog = open(task);
  ASSERT_TRUE(dialog);
  typeInto(dialog->nameField(), QStringLiteral("renamed"));
  const size_t entries = app.undo().undoStack().size();

  press(dialog, QStringLiteral("Save"));
  QDialog* scope = overEditor();
  ASSERT_TRUE(scope && scope != dialog);
  press(scope, QStringLiteral("Cancel"));
  // Cancel answers the scope question only: the editor stays open with its typed name, the task
  // keeps the old one, and the undo stack has not grown.
  EXPECT_FALSE(closed());
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(task->name, QStringLiteral("t"));
  EXPECT_EQ(app.undo().undoStack().size(), entries);

  press(dialog, QStringLiteral("Save"));
  // The name is not typed again, so "renamed" reaching the task also proves that the working
  // values outlived the cancelled question.
  press(overEditor(), QStringLiteral("This task"));
  ASSERT_TRUE(closed());
  EXPECT_EQ(task->name, QStringLiteral("renamed"));
}

TEST_F(TaskEditDialogTest, TheRepeatLineFitsTheTask) {
  struct Case {
    const char* what;
    Task::Args args;
    // No value means the recurrence field itself is expected. A text means the field must be
    // missing and this note shown in its place.
    std::optional<QString> note;
  };
  const std::vector<Case> cases = {
      {"a plain task", {}, std::nullopt},
      {"a generated series member",
       {.seriesId = QStringLiteral("S")},
       QStringLiteral("Part of a repeating series.")},
      {"a shared task",
       {.recurrence = Recurrence(RecurrenceFreq::daily), .sync = {.shareId = QStringLiteral("S")}},
       QStringLiteral("Shared tasks can't repeat.")},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The store is not emptied between rows here, so each row gets an id of its own: t0, t1, t2.
    TaskEditDialog* dialog = open(make.task(QStringLiteral("t%1").arg(n++), c.args));
    ASSERT_TRUE(dialog);
    auto* field = dialog->findChild<RecurrenceField*>();
    EXPECT_EQ(field != nullptr, !c.note);
    if (c.note) {
      EXPECT_TRUE(showsText(dialog, *c.note));
    }
    press(dialog, QStringLiteral("Cancel"));
  }
}

TEST_F(TaskEditDialogTest, ARepeatingRuleTurnsNextDayOff) {
  const TaskPtr task = make.task(QStringLiteral("t"), {.toNextDay = true});
  TaskEditDialog* dialog = open(task);
  ASSERT_TRUE(dialog);
  auto* field = dialog->findChild<RecurrenceField*>();
  ASSERT_TRUE(field);
  field->frequencyBox()->setFocus();
  // Down moves the box on from its not-repeating entry, the way a user at the keyboard would, so
  // the editor's own reaction is tested and not a value set from code.
  QTest::keyClick(field->frequencyBox(), Qt::Key_Down);
  settle();
  EXPECT_TRUE(dialog->recurrence().repeats());
  // The task came in with toNextDay set. Choosing a rule moves the end-of-day choice back to keep
  // without a click on that field.
  EXPECT_EQ(dialog->endOfDayField()->selected(), EndOfDay::keep);
}

TEST_F(TaskEditDialogTest, AViewerCannotDeleteOrSave) {
  // The share id "viewer" is the one the fixture's resolver refuses.
  const TaskPtr task = make.task(QStringLiteral("t"), {.sync = {.shareId = QStringLiteral("viewer")}});
  TaskEditDialog* dialog = open(task);
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(dialog->deleteButton()->isEnabled());
  typeInto(dialog->nameField(), QStringLiteral("mine now"));
  const size_t entries = app.undo().undoStack().size();
  // Save can still be pressed, unlike Delete, and the refusal comes as a snack bar. The editor
  // stays open so that the typed text is not lost.
  press(dialog, QStringLiteral("Save"));
  EXPECT_FALSE(closed());
  EXPECT_EQ(SnackBarMessenger::instance().currentText(), kViewOnly);
  EXPECT_EQ(task->name, QStringLiteral("t"));
  EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("mine now")) << "the working values stay";
  EXPECT_EQ(app.undo().undoStack().size(), entries);
}

// Goes through four states of one control group: signed out, signed in with an unshared task,
// member of a share, owner of a share.
TEST_F(TaskEditDialogTest, TheShareLineAndDeletingAShare) {
  // Signed out: no share line at all.
  const TaskPtr plain = make.task(QStringLiteral("plain"));
  TaskEditDialog* dialog = open(plain);
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(buttonReading(dialog, QStringLiteral("Share task")));
  press(dialog, QStringLiteral("Cancel"));

  provideCloud();
  dialog = open(plain);
  ASSERT_TRUE(dialog);
  // The share line opens a dialog of its own, and the task is shared only after Share is pressed
  // there.
  press(dialog, QStringLiteral("Share task"));
  press(overEditor(), QStringLiteral("Share"));
  EXPECT_EQ(taskShares.shared, QStringList{QStringLiteral("plain")});
  press(dialog, QStringLiteral("Cancel"));

  // A member leaves without a question.
  shares.shares[QStringLiteral("M")] = {.id = QStringLiteral("M"), .ownerUid = QStringLiteral("ana"), .kind = QStringLiteral("task")};
  // Share M belongs to ana, so the current user is a member: the button reads Leave where an owner
  // would find Delete.
  const TaskPtr member = make.task(QStringLiteral("member"), {.sync = {.shareId = QStringLiteral("M")}});
  dialog = open(member);
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(buttonReading(dialog, QStringLiteral("Shared — manage members")));
  EXPECT_FALSE(buttonReading(dialog, QStringLiteral("Delete")));
  press(dialog, QStringLiteral("Leave"));
  EXPECT_EQ(shares.left, QStringList{QStringLiteral("M")});
  EXPECT_TRUE(closed());

  // The owner is asked first; Cancel keeps everything.
  shares.shares[QStringLiteral("O")] = {.id = QStringLiteral("O"), .ownerUid = QStringLiteral("me"), .kind = QStringLiteral("task")};
  // Share O has the owner "me", the fixture's uid, so Delete would take the task from everyone and
  // asks first.
  const TaskPtr owned = make.task(QStringLiteral("owned"), {.sync = {.shareId = QStringLiteral("O")}});
  dialog = open(owned);
  ASSERT_TRUE(dialog);
  press(dialog, QStringLiteral("Delete"));
  QDialog* question = overEditor();
  ASSERT_TRUE(question && question != dialog);
  EXPECT_TRUE(showsText(question, QStringLiteral("Delete for everyone?")));
  press(question, QStringLiteral("Cancel"));
  EXPECT_FALSE(closed());
  EXPECT_TRUE(shares.deleted.isEmpty());
  press(dialog, QStringLiteral("Delete"));
  // Both dialogs have a button that reads Delete. This is the question's; the editor's was pressed
  // on the line before.
  press(overEditor(), QStringLiteral("Delete"));
  EXPECT_EQ(shares.deleted, QStringList{QStringLiteral("O")});
  EXPECT_TRUE(closed());
}

TEST_F(TaskEditDialogTest, DeleteWithoutASeriesAsksNothingAndUndoBringsItBack) {
  const TaskPtr task = make.task(QStringLiteral("t"));
  TaskEditDialog* dialog = open(task);
  ASSERT_TRUE(dialog);
  press(dialog, QStringLiteral("Delete"));
  ASSERT_TRUE(closed());
  EXPECT_FALSE(app.taskById(QStringLiteral("t")));
  EXPECT_EQ(app.undo().undo(), QStringLiteral("Delete task"));
  EXPECT_TRUE(app.taskById(QStringLiteral("t")));
}

// Two drags in one window: a foreign subtask that the zone must ignore, then the task's own, which
// it must take.
TEST_F(TaskEditDialogTest, ASubtaskDraggedOntoTheDropZoneBecomesABacklogTask) {
  const TaskPtr task = make.task(QStringLiteral("t"), {.assignedDate = march12()});
  make.task(QStringLiteral("s"), {.parentId = QStringLiteral("t")});
  make.task(QStringLiteral("other"));
  make.task(QStringLiteral("os"), {.parentId = QStringLiteral("other")});
  TaskEditDialog* dialog = open(task);
  ASSERT_TRUE(dialog);
  QWidget* zone = dialog->subtaskDropZone();
  EXPECT_FALSE(zone->isVisible());

  // Another task's subtask, dragged in this window, finds no zone to take it.
  auto* foreign = new QLabel(QStringLiteral("os"), dialog);
  // A child of the dialog, so this drag differs from the real one in its payload alone: it names
  // "other" as the parent, not "t".
  foreign->setGeometry(0, 0, 40, 20);
  foreign->show();
  new DragSource(foreign, [] {
    return DragPayload::of(SubtaskDrag{QStringLiteral("other"), QStringLiteral("os")});
  }, [] { return new QLabel(QStringLiteral("os")); });
  PointerDrags drags(*root);
  drags.over(foreign, foreign, QPoint(20, 10));
  drags.settle();
  EXPECT_FALSE(zone->isVisible());
  // The hidden zone offers no place to aim at, so the drag goes to the row of s. geometry() is in
  // the parent's coordinates, which is why moveTo gets the row's parent.
  const QPoint below = dialog->findChild<QWidget*>(QStringLiteral("subtaskRow-s"))->geometry().center();
  drags.moveTo(dialog->findChild<QWidget*>(QStringLiteral("subtaskRow-s"))->parentWidget(), below);
  EXPECT_NE(drags.takingWidget(), zone);
  // Dropped all the same, to show that nothing in the dialog took the subtask away from its
  // parent.
  drags.drop();
  EXPECT_EQ(app.taskById(QStringLiteral("os"))->parentId, QStringLiteral("other"));

  QWidget* grip = dialog->findChild<QWidget*>(QStringLiteral("subtaskGrip-s"));
  ASSERT_TRUE(grip);
  drags.over(grip, grip, QPoint(9, 9));
  drags.settle();
  ASSERT_TRUE(zone->isVisible()) << "the zone shows while this task's subtask is dragged";
  // The centre is read only now, because the zone has its place in the layout once it is shown.
  drags.moveTo(zone, zone->rect().center());
  EXPECT_EQ(drags.takingWidget(), zone);
  snapshot(dialog, QStringLiteral("task_edit_drop_zone"));
  drags.drop();
  settle();
  const TaskPtr promoted = app.taskById(QStringLiteral("s"));
  EXPECT_FALSE(promoted->parentId);
  // The parent is assigned to 12 March, so an empty day here means the promoted subtask did not
  // take over its parent's.
  EXPECT_FALSE(promoted->assignedDate) << "undated, in the backlog";
  EXPECT_FALSE(zone->isVisible());
  EXPECT_TRUE(app.subtasksOf(*task).empty());
}

TEST_F(TaskEditDialogTest, AScheduledAtRowClosesTheEditorAndOpensTheEvent) {
  // The link is written on both sides, as eventIds on the task and taskIds on the event.
  const TaskPtr task = make.task(QStringLiteral("t"), {.eventIds = {QStringLiteral("e")}});
  make.event(QStringLiteral("e"), DateTime::local(2026, 3, 12, 14, 30),
             {.taskIds = {QStringLiteral("t")}});
  std::shared_ptr<Event> opened;
  // Takes the place of the event editor and records what it was asked to open. The lambda refers
  // to the local `opened`, so it has to be removed before this case returns, as the last line
  // does.
  root->router().eventEditorHandler.set(this, [&](const std::shared_ptr<Event>& e) { opened = e; });
  TaskEditDialog* dialog = open(task);
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(showsText(dialog, QStringLiteral("Scheduled at")));
  // The row joins the event's name and its local start: "e" at 14:30 on 12 March 2026, a Thursday.
  press(dialog, QStringLiteral("e · Thu, Mar 12 2:30 PM"));
  EXPECT_TRUE(closed());
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->id, QStringLiteral("e"));
  root->router().eventEditorHandler.clearIfOwnedBy(this);
}

// Gives one task a goal, a dependency, subtasks, events, dates and a batch, so that the pictures
// show these parts of the editor together.
TEST_F(TaskEditDialogTest, Pictures) {
  make.goal(QStringLiteral("g"), {.name = QStringLiteral("Ship the spring release")});
  const TaskPtr task = make.task(QStringLiteral("t"), {.description = QStringLiteral("Draft, then ask Ana to review."),
                                                       .assignedDate = march12(),
                                                       .dueDate = DateTime::local(2026, 3, 13),
                                                       .eventIds = {QStringLiteral("e1"), QStringLiteral("e2")},
                                                       .dependencyIds = {QStringLiteral("p")},
                                                       .goalId = QStringLiteral("g"),
                                                       .batchId = QStringLiteral("B"),
                                                       .location = QStringLiteral("Library")});
  // make names a record after its id, so readable names are set afterwards while the short ids
  // stay usable for links.
  task->name = QStringLiteral("Write the release notes");
  make.task(QStringLiteral("s1"), {.parentId = QStringLiteral("t")})->name = QStringLiteral("Collect the changes");
  make.task(QStringLiteral("s2"), {.isCompleted = true, .parentId = QStringLiteral("t")})->name =
      QStringLiteral("List the fixed bugs");
  make.task(QStringLiteral("p"))->name = QStringLiteral("Freeze the features");
  // The gap of 10 before b2 is what puts the chip gapChip-b2 in the batch list checked below.
  make.task(QStringLiteral("b2"), {.batchId = QStringLiteral("B"), .batchOrder = 1, .batchGapBefore = 10})->name =
      QStringLiteral("Proofread the notes");
  make.task(QStringLiteral("b3"), {.isCompleted = true, .batchId = QStringLiteral("B"), .batchOrder = 2})->name =
      QStringLiteral("Publish");
  make.event(QStringLiteral("e1"), DateTime::local(2026, 3, 12, 9), {.taskIds = {QStringLiteral("t")}})->name =
      QStringLiteral("Writing block");
  make.event(QStringLiteral("e2"), DateTime::local(2026, 3, 13, 14), {.taskIds = {QStringLiteral("t")}})->name =
      QStringLiteral("Review");
  // The body runs once per picture setting, and `suffix` keeps the saved files apart. The editor
  // is opened anew and cancelled each time, so each picture starts from the stored task.
  eachPictureSetting(*root, [&](const QString& suffix) {
    settle();
    TaskEditDialog* dialog = open(task);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(showsText(dialog, QStringLiteral("Depends on")));
    EXPECT_TRUE(showsText(dialog, QStringLiteral("Batch")));
    EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("gapChip-b2")));
    EXPECT_FALSE(dialog->findChild<QWidget*>(QStringLiteral("gapChip-t"))) << "the first member";
    EXPECT_LE(dialog->frameGeometry().height(), root->height()) << "it scrolls inside the window";
    QWidget* content = dialog->findChild<QWidget*>(QStringLiteral("taskEditContent"));
    saveSnapshot(dialog->grab().toImage(), QStringLiteral("task-edit") + suffix);
    // The dialog's picture shows what fits in the window; grabbing the content widget also draws
    // the parts that are scrolled out of sight.
    saveSnapshot(content->grab().toImage(), QStringLiteral("task-edit-content") + suffix);
    press(dialog, QStringLiteral("Cancel"));
  });
  // Ends on the light theme, whichever setting the last picture used.
  QCoro::waitFor(root->settings().setThemeMode(ThemeMode::light));
}

}  // namespace
}  // namespace lumenfold::test
