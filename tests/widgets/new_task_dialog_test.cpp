// The new-task dialogs, typed into as a user would, in the production root.
#include "widgets/dialogs/new_task_dialog.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/goal.h"
#include "models/task.h"
#include "models/template.h"
#include "state/app_state/app_state.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "state/database_test_support.h"
#include "util/dates.h"
#include "util/format.h"
#include "widgets/agenda_harness.h"
#include "widgets/dialog_test_support.h"
#include "widgets/editor_intent_stubs.h"
#include "widgets/kit/duration_units_field.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/end_of_day_field.h"
#include "widgets/kit/queued_subtasks_field.h"
#include "widgets/kit/recurrence_field.h"
#include "widgets/kit/task_name_autocomplete.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

using TaskPtr = std::shared_ptr<Task>;

// Fixture for the quick dialog: a model backed by a throwaway database, a host widget on screen as
// the dialogs' parent, and the running dialog coroutine. NewTaskDialogTest derives from it and
// reuses the same host, flow and settle().
class QuickTaskDialogTest : public AgendaHarness {
 public:
  // The body runs after the members are initialised, so appData_ has already pointed APPDATA at
  // the temporary directory by the time the model loads. Loading from an earlier point would use
  // the real environment.
  QuickTaskDialogTest() {
    // The choice is kept in the settings table, so the model has a file.
    QCoro::waitFor(app.load());
    host = new QWidget;
    new QVBoxLayout(host);
    root->setScreen(host);
    root->show();
  }
  // Runs the queued work in four rounds, since work done in one round may queue more for the next.
  // The count is fixed, not a wait for idle: a flow with a longer chain of hand-offs needs more
  // rounds.
  static void settle() {
    for (int i = 0; i < 4; ++i) runQueued();
  }
  // Blocks until the asynchronous read has finished, so callers can compare a plain optional.
  std::optional<QString> stored() {
    auto read = app.getSetting(QStringLiteral("quick_task_target"));
    return QCoro::waitFor(read);
  }
  // Starts the dialog's coroutine and keeps it in `flow` instead of waiting for it, because it
  // cannot finish until the test answers the dialog. Returns null when the dialog on show is of
  // another type or there is none, so callers assert on it first.
  QuickTaskDialog* open() {
    flow.emplace(showQuickBacklogTaskDialog(host));
    settle();
    return qobject_cast<QuickTaskDialog*>(shownDialog<QDialog>());
  }
  // Clicks the button with this text, then settles so that the waiting coroutine can resume and
  // act on the answer before the caller checks results.
  void press(QDialog* dialog, const QString& text) {
    QTest::mouseClick(buttonReading(dialog, text), Qt::LeftButton);
    settle();
  }

  // Order matters here: appData_ reads dir_.path() while being initialised, and members are
  // destroyed in reverse, so the directory outlives the variable that points to it.
  QTemporaryDir dir_;
  ScopedEnv appData_{"APPDATA", dir_.path().toUtf8()};
  ModelRecords make{app};
  QWidget* host;
  // Empty until a dialog is opened. Each emplace drops the previous coroutine, and isReady()
  // turning true is how the tests know that a dialog has been answered and its flow has ended.
  std::optional<QCoro::Task<>> flow;
};

// Runs one dialog per row against a shared model, then checks what all the rows together left
// behind. Rows are not independent: the tasks made or moved by one are still there for the next.
TEST_F(QuickTaskDialogTest, TheTargetIsStoredOnEveryAnswerButCancel) {
  TaskPtr existing = make.task(QStringLiteral("Pay the rent"));
  auto tmpl = std::make_shared<Template>(
      Template::Args{.id = QStringLiteral("tp"), .name = QStringLiteral("Pay bills")});
  app.templateStore().add(tmpl);
  struct Case {
    const char* what;
    // Whether the Today segment is clicked before `act` runs; otherwise the dialog stays on its
    // initial Backlog.
    bool today;
    // The lambdas capture nothing, so the table can be built once and the fixture is handed in at
    // the call.
    std::function<void(QuickTaskDialogTest&, QuickTaskDialog*)> act;
    // The setting expected afterwards; nullopt means the answer must leave it as the reset did,
    // empty.
    std::optional<QString> target;
  };
  const std::vector<Case> cases = {
      {"cancel", true,
       [](QuickTaskDialogTest& t, QuickTaskDialog* d) { t.press(d, QStringLiteral("Cancel")); },
       std::nullopt},
      {"add with a blank name", true,
       [](QuickTaskDialogTest& t, QuickTaskDialog* d) { t.press(d, QStringLiteral("Add")); },
       QStringLiteral("today")},
      {"add a name to the backlog", false,
       [](QuickTaskDialogTest& t, QuickTaskDialog* d) {
         QTest::keyClicks(d->nameField(), QStringLiteral("Buy stamps"));
         QTest::keyClick(d->nameField(), Qt::Key_Return);
         t.settle();
       },
       QStringLiteral("backlog")},
      {"pick an existing task for today", true,
       [](QuickTaskDialogTest& t, QuickTaskDialog* d) {
         // "rent" is the end of "Pay the rent", so this also covers a match inside the name. The
         // settle before Tab lets the suggestions arrive; without it Tab might have nothing to
         // take.
         QTest::keyClicks(d->nameField(), QStringLiteral("rent"));
         t.settle();
         QTest::keyClick(d->nameField(), Qt::Key_Tab);
         t.settle();
       },
       QStringLiteral("today")},
      {"take the template", false,
       [](QuickTaskDialogTest& t, QuickTaskDialog* d) {
         // "Pay" begins both the template's name and the existing task's. The checks after the
         // loop expect this Tab to have made a "Pay bills" task with no date.
         QTest::keyClicks(d->nameField(), QStringLiteral("Pay"));
         t.settle();
         QTest::keyClick(d->nameField(), Qt::Key_Tab);
         t.settle();
       },
       QStringLiteral("backlog")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Blanks the choice left by the previous row, so that a value found later was written by this
    // row's answer. The call is asynchronous and the settle below lets it run.
    [[maybe_unused]] auto reset = app.setSetting(QStringLiteral("quick_task_target"), QString());
    settle();
    QuickTaskDialog* dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->backlogSegment()->isChecked()) << "anything but today means the backlog";
    // Moves away from the default, so the cancel row shows that a segment merely clicked is not
    // stored.
    if (c.today) QTest::mouseClick(dialog->todaySegment(), Qt::LeftButton);
    c.act(*this, dialog);
    ASSERT_TRUE(flow && flow->isReady());
    settle();
    // A missing setting and an empty one count as equal here, because the reset above writes an
    // empty string instead of removing the entry.
    EXPECT_EQ(stored().value_or(QString()), c.target.value_or(QString()));
  }
  // What each answer made.
  const DateTime today = dateOnly(Clock::now());
  EXPECT_EQ(existing->assignedDate, today) << "the picked task went to today";
  bool stamps = false, bills = false;
  for (const TaskPtr& t : app.tasks()) {
    // Only the name was typed, so 30 minutes is the estimate a quick task gets by itself.
    if (t->name == QStringLiteral("Buy stamps")) stamps = !t->assignedDate && t->estimatedMinutes == 30;
    if (t->name == QStringLiteral("Pay bills")) bills = !t->assignedDate;
  }
  EXPECT_TRUE(stamps);
  EXPECT_TRUE(bills);
  // The three are the existing task, "Buy stamps" and "Pay bills". Cancelling, adding a blank name
  // and picking an existing task add none.
  EXPECT_EQ(app.tasks().size(), 3u) << "a blank name makes nothing";

  // The next dialog starts where the last one went.
  [[maybe_unused]] auto today_ = app.setSetting(QStringLiteral("quick_task_target"), QStringLiteral("today"));
  settle();
  QuickTaskDialog* again = open();
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->todaySegment()->isChecked());
  press(again, QStringLiteral("Cancel"));
}

// Nothing has been stored, so the dialog opens on Backlog. Picking an existing task there must
// leave its date alone and ask for its editor, unlike a pick for today, which assigns the date.
TEST_F(QuickTaskDialogTest, AnExistingTaskPickedForTheBacklogOpensItsEditor) {
  TaskPtr existing = make.task(QStringLiteral("Pay the rent"));
  TaskPtr opened;
  EditorIntentsCleared editors{root.get()};
  // Stands in for the real editor: it records which task was requested, so the test can compare it
  // with the one picked.
  QObject::connect(&editors.intents(), &EditorIntents::taskEditorRequested,
                   [&](QWidget*, const TaskPtr& t) { opened = t; });
  QuickTaskDialog* dialog = open();
  ASSERT_TRUE(dialog);
  QTest::keyClicks(dialog->nameField(), QStringLiteral("rent"));
  settle();
  QTest::keyClick(dialog->nameField(), Qt::Key_Tab);
  settle();
  EXPECT_EQ(opened, existing);
  EXPECT_FALSE(existing->assignedDate);
}

// Saves one image per theme for people to look at; the only assertion is that the dialog opens.
// The theme is set and settled before opening, so the dialog is built under it.
TEST_F(QuickTaskDialogTest, Pictures) {
  for (const bool dark : {false, true}) {
    [[maybe_unused]] auto mode = root->settings().setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
    settle();
    QuickTaskDialog* dialog = open();
    ASSERT_TRUE(dialog);
    QTest::keyClicks(dialog->nameField(), QStringLiteral("Call the dentist"));
    saveSnapshot(dialog->grab().toImage(),
                 QStringLiteral("quick-task-") + (dark ? QStringLiteral("dark") : QStringLiteral("light")));
    press(dialog, QStringLiteral("Cancel"));
  }
}

// --- The full dialog

class NewTaskDialogTest : public QuickTaskDialogTest {
 public:
  // Connected once per test, so `opened` holds the latest task whose editor was requested. It
  // stays null in tests that never cause a request.
  NewTaskDialogTest() {
    QObject::connect(&editors_.intents(), &EditorIntents::taskEditorRequested,
                     [this](QWidget*, const TaskPtr& t) { opened = t; });
  }

  // Same scheme as open(), but for the full dialog. The presets say what the task is created for,
  // such as a day, a goal or a chapter; the default has none.
  NewTaskDialog* openFull(NewTaskPresets presets = {}) {
    flow.emplace(showNewTaskDialog(host, presets));
    settle();
    return qobject_cast<NewTaskDialog*>(shownDialog<QDialog>());
  }
  // The dialog after a press on its "All options" / "Fewer options".
  NewTaskDialog* toggle(NewTaskDialog* dialog) {
    QTest::mouseClick(dialog->toggleButton(), Qt::LeftButton);
    settle();
    return dialog;
  }
  // Types at the cursor without clearing what is there. To replace a value, as with the estimate's
  // "30", call selectAll() on the field first.
  void type(QLineEdit* field, const QString& text) {
    QTest::keyClicks(field, text);
    settle();
  }
  // Walks the box with arrow keys as a user would, so the rows in between are selected on the way.
  // The enum value serves as the row index, so the rows must follow the order of RecurrenceFreq.
  // If the box is already on `freq`, no key is sent and nothing changes.
  void chooseFrequency(NewTaskDialog* dialog, RecurrenceFreq freq) {
    QComboBox* box = dialog->repeatField()->frequencyBox();
    box->setFocus();
    while (box->currentIndex() != static_cast<int>(freq)) {
      QTest::keyClick(box, box->currentIndex() < static_cast<int>(freq) ? Qt::Key_Down : Qt::Key_Up);
    }
    settle();
  }
  // Answers the picker the button opens with OK, after `adjust`.
  template <class Picker>
  void pick(QAbstractButton* button, std::function<void(Picker*)> adjust = {}) {
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    // The picker is now the dialog on show, in front of the new-task dialog.
    QDialog* picker = shownDialog<QDialog>();
    // A failed assertion leaves only this helper, not the calling test.
    ASSERT_TRUE(picker);
    if (adjust) adjust(picker->findChild<Picker*>());
    QTest::mouseClick(buttonReading(picker, QStringLiteral("OK")), Qt::LeftButton);
    settle();
  }
  // app.tasks() lists subtasks alongside their parents, so counts of created tasks have to skip
  // those with a parent.
  std::vector<TaskPtr> topLevel() {
    std::vector<TaskPtr> found;
    for (const TaskPtr& t : app.tasks())
      if (!t->parentId) found.push_back(t);
    return found;
  }
  // Returns the first match, or null when there is none, so the tests give each task they look up
  // a name of its own.
  TaskPtr named(const QString& name) {
    for (const TaskPtr& t : app.tasks())
      if (t->name == name) return t;
    return nullptr;
  }

  // Declared before editors_, so it is still alive while that is being destroyed.
  TaskPtr opened;
  EditorIntentsCleared editors_{root.get()};
};

// Follows one task from the compact form through the expanded one to Add and then a single undo.
// It also checks how the Repeat choice drives the end-of-day choice along the way.
TEST_F(NewTaskDialogTest, SubtasksAndAWeeklyRuleAreOneAddTaskEntry) {
  const DateTime day = DateTime::local(2026, 3, 10);
  NewTaskDialog* dialog = openFull({.assignedDate = day});
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("New task · ") + fmtDate(day));
  EXPECT_FALSE(dialog->expanded()) << "compact until the user asks for more";
  // The field does not exist in the compact form, so the dialog must be expanded before
  // subtasksField() is used.
  EXPECT_EQ(dialog->subtasksField(), nullptr);
  type(dialog->nameField(), QStringLiteral("Water the plants"));
  QTest::keyClick(dialog->nameField(), Qt::Key_Return);
  settle();
  ASSERT_TRUE(shownDialog<QDialog>() == dialog) << "Enter in the name does not save";

  toggle(dialog);
  ASSERT_TRUE(dialog->expanded());
  // Switching forms must carry over what was already typed.
  EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("Water the plants"));
  QLineEdit* newLine = dialog->subtasksField()->newSubtaskLine();
  type(newLine, QStringLiteral("Fill the can"));
  QTest::keyClick(newLine, Qt::Key_Return);
  type(newLine, QStringLiteral("Check the soil"));  // left in the line
  // With no repeat rule the choice starts on Next day; picking a rule below is what flips it to
  // Keep.
  EXPECT_EQ(dialog->endOfDayField()->selected(), EndOfDay::nextDay);
  chooseFrequency(dialog, RecurrenceFreq::weekly);
  EXPECT_EQ(dialog->endOfDayField()->selected(), EndOfDay::keep) << "a repeating task keeps";
  // Back to Next day, then another repeating rule: Keep again.
  QTest::mouseClick(dialog->endOfDayField()->segment(EndOfDay::nextDay), Qt::LeftButton);
  // Goes by way of daily because the box is already on weekly: asking for weekly again would send
  // no key, so no change would reach the end-of-day field.
  chooseFrequency(dialog, RecurrenceFreq::daily);
  chooseFrequency(dialog, RecurrenceFreq::weekly);
  EXPECT_EQ(dialog->endOfDayField()->selected(), EndOfDay::keep);

  // Taken just before Add, so the difference counts only what Add itself records.
  const auto entries = app.undo().undoStack().size();
  press(dialog, QStringLiteral("Add"));
  ASSERT_TRUE(flow->isReady());
  const TaskPtr task = named(QStringLiteral("Water the plants"));
  ASSERT_TRUE(task);
  EXPECT_EQ(task->assignedDate, day);
  EXPECT_EQ(task->recurrence.freq(), RecurrenceFreq::weekly);
  EXPECT_FALSE(task->toNextDay);
  QStringList subtasks;
  for (const TaskPtr& sub : app.subtasksOf(*task)) subtasks << sub->name;
  // "Check the soil" was never confirmed with Enter, so Add must take the text still in the line,
  // and put it after the confirmed subtask.
  EXPECT_EQ(subtasks, (QStringList{QStringLiteral("Fill the can"), QStringLiteral("Check the soil")}));
  EXPECT_EQ(app.undo().undoStack().size(), entries + 1);
  EXPECT_EQ(app.undo().undoLabel(), QStringLiteral("Add task"));
  app.undo().undo();
  EXPECT_TRUE(app.tasks().empty()) << "the task, its subtasks and its series went in one undo";
}

// Each row fills in the dialog, presses Add and compares the saved minutes. Add closes the dialog
// even when it creates nothing.
TEST_F(NewTaskDialogTest, WhatAddSavesFromTheNameAndTheEstimate) {
  struct Case {
    const char* what;
    QString name;
    QString estimate;  // typed over "30"; none leaves it
    // Typed over the field in a second step, after `estimate`. Row D needs both: 45 goes in first,
    // then "x" replaces it, and 45 is still what gets saved.
    std::optional<QString> estimateTyped;
    QStringList subtasks;
    std::optional<int> saved;  // none: nothing is created
  };
  // Zero is kept for a plain task but becomes 5 once there is a subtask. Text that is no number
  // falls back to the last good value, 30 or 45. 5000 is cut to 1440, the minutes in 24 hours.
  const std::vector<Case> cases = {
      {"a blank name", QStringLiteral("   "), {}, std::nullopt, {}, std::nullopt},
      {"0 minutes with a subtask", QStringLiteral("A"), {}, QStringLiteral("0"),
       {QStringLiteral("step")}, 5},
      {"0 minutes without one", QStringLiteral("B"), {}, QStringLiteral("0"), {}, 0},
      {"letters, never changed", QStringLiteral("C"), {}, QStringLiteral("abc"), {}, 30},
      {"letters after 45", QStringLiteral("D"), QStringLiteral("45"), QStringLiteral("x"), {}, 45},
      {"more than a day", QStringLiteral("E"), {}, QStringLiteral("5000"), {}, 1440},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = topLevel().size();
    NewTaskDialog* dialog = openFull();
    ASSERT_TRUE(dialog);
    // The expanded state is remembered between dialogs, so only the first row has to toggle; an
    // unconditional press would collapse the form for the second.
    if (!dialog->expanded()) toggle(dialog);
    type(dialog->nameField(), c.name);
    QLineEdit* estimate = dialog->estimateField()->lineEdit();
    if (!c.estimate.isEmpty()) {
      estimate->selectAll();
      type(estimate, c.estimate);
    }
    if (c.estimateTyped) {
      estimate->selectAll();
      type(estimate, *c.estimateTyped);
    }
    for (const QString& sub : c.subtasks) {
      type(dialog->subtasksField()->newSubtaskLine(), sub);
      QTest::keyClick(dialog->subtasksField()->newSubtaskLine(), Qt::Key_Return);
    }
    press(dialog, QStringLiteral("Add"));
    ASSERT_TRUE(flow->isReady()) << "Add closes the dialog in every case";
    // The blank row has no task to look up by name, so an unchanged count of top-level tasks is
    // the evidence.
    if (!c.saved) {
      EXPECT_EQ(topLevel().size(), before);
      continue;
    }
    const TaskPtr task = named(c.name);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->estimatedMinutes, *c.saved);
  }
}

// Plain Enter in the name only moves the focus, leaving the flow waiting; Ctrl+Enter in the same
// field then adds the task.
TEST_F(NewTaskDialogTest, EnterMovesOnAndCtrlEnterAdds) {
  NewTaskDialog* dialog = openFull();
  ASSERT_TRUE(dialog);
  type(dialog->nameField(), QStringLiteral("Water the beds"));
  QTest::keyClick(dialog->nameField(), Qt::Key_Return);
  settle();
  EXPECT_FALSE(flow->isReady());
  EXPECT_FALSE(dialog->nameField()->hasFocus());
  ctrlEnter(dialog, dialog->nameField());
  settle();
  ASSERT_TRUE(flow->isReady());
  EXPECT_TRUE(named(QStringLiteral("Water the beds")));
}

// Enter in the other one-line fields adds the task as it stands.
TEST_F(NewTaskDialogTest, EnterInTheEstimateOrTheLocationAdds) {
  struct Case {
    const char* name;
    bool expanded;
  };
  for (const Case c : {Case{"Mow the lawn", false}, Case{"Fix the gate", true}}) {
    SCOPED_TRACE(c.name);
    NewTaskDialog* dialog = openFull();
    ASSERT_TRUE(dialog);
    // Compares both ways, because the form opens in whichever state the previous row left it.
    if (dialog->expanded() != c.expanded) toggle(dialog);
    type(dialog->nameField(), QString::fromUtf8(c.name));
    QLineEdit* estimate = dialog->estimateField()->lineEdit();
    estimate->selectAll();
    type(estimate, QStringLiteral("45"));
    // Enter is pressed in the estimate on the compact form, and in the location on the expanded
    // one.
    QLineEdit* field = estimate;
    if (c.expanded) {
      field = dialog->findChild<QLineEdit*>(QStringLiteral("newTaskLocation"));
      ASSERT_TRUE(field);
      type(field, QStringLiteral("Back yard"));
    }
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    ASSERT_TRUE(flow->isReady()) << "Enter adds and closes";
    const TaskPtr task = named(QString::fromUtf8(c.name));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->estimatedMinutes, 45);
    if (c.expanded) {
      EXPECT_EQ(task->location, QStringLiteral("Back yard"));
    }
  }
}

// Over a window low on a small screen, the dialog with all options opens
// and grows inside the screen's free area, its buttons in reach.
TEST_F(NewTaskDialogTest, TheDialogStaysOnTheScreensFreeArea) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // The window's top is 200 pixels above the bottom of the free area and it is 180 high, so a
  // dialog placed by the window alone could run off the screen.
  root->setGeometry(area.left() + 40, area.bottom() - 200, 700, 180);
  NewTaskDialog* dialog = openFull();
  ASSERT_TRUE(dialog);
  // Checks the whole frame, title bar included, and then the Add button by itself: the dialog
  // could fit while its button was hidden.
  const auto inside = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_TRUE(area.contains(dialog->frameGeometry()))
        << dialog->frameGeometry().y() << "+" << dialog->frameGeometry().height();
    QAbstractButton* add = buttonReading(dialog, QStringLiteral("Add"));
    // The button's position is relative to its parent, while `area` is in screen coordinates, so
    // it has to be mapped before the two are compared.
    const QRect button(add->mapToGlobal(QPoint(0, 0)), add->size());
    EXPECT_TRUE(add->isVisible() && area.contains(button));
  };
  inside("compact");
  toggle(dialog);
  settle();
  inside("with all options");
  type(dialog->nameField(), QStringLiteral("Plan the garden"));
  QAbstractButton* add = buttonReading(dialog, QStringLiteral("Add"));
  // A real click on the button, followed by a look for the task, shows that Add still works after
  // the dialog has grown.
  QTest::mouseClick(add, Qt::LeftButton);
  settle();
  EXPECT_TRUE(named(QStringLiteral("Plan the garden")));
}

// Sets a date and a time, clears both with one button, then sets only a date. The 17:45 chosen
// earlier must not reach the saved task.
TEST_F(NewTaskDialogTest, ADueTimeNeverOutlivesItsDate) {
  NewTaskDialog* dialog = openFull();
  ASSERT_TRUE(dialog);
  type(dialog->nameField(), QStringLiteral("File taxes"));
  // The shown one: replaced buttons linger hidden until deleted.
  const auto button = [&](const char* name) -> QAbstractButton* {
    for (auto* b : dialog->findChildren<QAbstractButton*>(QString::fromLatin1(name)))
      if (b->isVisible()) return b;
    return nullptr;
  };
  pick<QCalendarWidget>(button("dueDateButton"),
                        [](QCalendarWidget* c) { c->setSelectedDate(QDate(2026, 3, 20)); });
  // The time button appears only once there is a date. It reads 11:59 PM until a time is picked.
  ASSERT_TRUE(button("dueTimeButton"));
  EXPECT_EQ(visibleText(button("dueTimeButton")), QStringLiteral("11:59 PM"));
  pick<QTimeEdit>(button("dueTimeButton"), [](QTimeEdit* t) { t->setTime(QTime(17, 45)); });
  EXPECT_EQ(visibleText(button("dueTimeButton")), QStringLiteral("5:45 PM"));
  QTest::mouseClick(button("clearDueButton"), Qt::LeftButton);
  settle();
  EXPECT_EQ(visibleText(button("dueDateButton")), QStringLiteral("No due date"));
  EXPECT_EQ(button("dueTimeButton"), nullptr);
  // A date again: the cleared time does not come back with it.
  pick<QCalendarWidget>(button("dueDateButton"),
                        [](QCalendarWidget* c) { c->setSelectedDate(QDate(2026, 3, 21)); });
  press(dialog, QStringLiteral("Add"));
  const TaskPtr task = named(QStringLiteral("File taxes"));
  ASSERT_TRUE(task);
  EXPECT_EQ(task->dueDate, DateTime::local(2026, 3, 21));
  // No time was chosen for the second date, so nothing is stored, even though a fresh date shows
  // 11:59 PM on its button.
  EXPECT_EQ(task->dueMinutes, std::nullopt);
}

// With a day preset the picked task is given that day, as one undo entry. Without one its editor
// is requested and the task stays unchanged. A goal id that matches no goal behaves like having no
// preset.
TEST_F(NewTaskDialogTest, AnExistingTaskIsUsedForTheDayOrOpenedInItsEditor) {
  const DateTime day = DateTime::local(2026, 3, 12);
  struct Case {
    const char* what;
    NewTaskPresets presets;
    bool opensEditor;
  };
  const std::vector<Case> cases = {
      {"for a day", {.assignedDate = day}, false},
      {"plain", {}, true},
      {"for a goal that is gone", {.goalId = QStringLiteral("nowhere")}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The row's label is part of the name, so typing "passport plain" cannot match the task left
    // by the "for a day" row.
    const TaskPtr existing = make.task(QStringLiteral("Renew passport ") + c.what);
    // Forgets the previous row's request, which could otherwise be mistaken for one from this row.
    opened.reset();
    const auto entries = app.undo().undoStack().size();
    NewTaskDialog* dialog = openFull(c.presets);
    ASSERT_TRUE(dialog);
    type(dialog->nameField(), QStringLiteral("passport ") + c.what);
    QTest::keyClick(dialog->nameField(), Qt::Key_Tab);
    settle();
    ASSERT_TRUE(flow->isReady());
    // Checks both directions: the editor is requested for this very task when expected, and not
    // when the day preset applies.
    EXPECT_EQ(opened == existing, c.opensEditor);
    if (c.opensEditor) {
      EXPECT_EQ(app.undo().undoStack().size(), entries);
      EXPECT_FALSE(existing->assignedDate);
    } else {
      EXPECT_EQ(app.undo().undoStack().size(), entries + 1);
      EXPECT_EQ(app.undo().undoLabel(), QStringLiteral("Use existing task"));
      EXPECT_EQ(existing->assignedDate, day);
    }
  }
}

// Presets narrow what the form offers: a goal or a chapter hides template suggestions, and a goal
// with a share id also loses the Repeat field.
TEST_F(NewTaskDialogTest, AGoalOrChapterDialogOffersNoTemplatesAndASharedGoalNoRepeat) {
  app.templateStore().add(std::make_shared<Template>(
      Template::Args{.id = QStringLiteral("tp"), .name = QStringLiteral("Weekly review")}));
  make.goal(QStringLiteral("own"));
  make.goal(QStringLiteral("shared"), {.sync = {.shareId = QStringLiteral("s1")}});
  make.chapter(QStringLiteral("spring"));
  struct Case {
    const char* what;
    NewTaskPresets presets;
    bool templates;
    bool repeat;
  };
  const std::vector<Case> cases = {
      {"plain", {}, true, true},
      {"own goal", {.goalId = QStringLiteral("own")}, false, true},
      {"shared goal", {.goalId = QStringLiteral("shared")}, false, false},
      {"chapter", {.chapterId = QStringLiteral("spring")}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewTaskDialog* dialog = openFull(c.presets);
    ASSERT_TRUE(dialog);
    // Expanded first, so that a missing Repeat field is down to the preset and not to the compact
    // form.
    if (!dialog->expanded()) toggle(dialog);
    // "review" is part of "Weekly review", so the template would be suggested wherever templates
    // are allowed.
    type(dialog->nameField(), QStringLiteral("review"));
    auto* suggestions = dialog->nameField()->findChild<TaskNameAutocomplete*>();
    ASSERT_TRUE(suggestions);
    EXPECT_EQ(!suggestions->matches().templates.empty(), c.templates);
    EXPECT_EQ(dialog->repeatField() != nullptr, c.repeat);
    press(dialog, QStringLiteral("Cancel"));
  }
  EXPECT_TRUE(topLevel().empty()) << "Cancel makes nothing";
}

// The state is stored by the toggle itself, not by Add: the dialog is cancelled and the setting
// still reads "1".
TEST_F(NewTaskDialogTest, TheExpandedFormOutlivesARestart) {
  NewTaskDialog* dialog = openFull();
  ASSERT_TRUE(dialog);
  ASSERT_FALSE(dialog->expanded());
  toggle(dialog);
  press(dialog, QStringLiteral("Cancel"));
  // A second model over the same database, as after a restart.
  AppState restarted;
  QCoro::waitFor(restarted.load());
  auto read = restarted.getSetting(QStringLiteral("new_task_expanded"));
  EXPECT_EQ(QCoro::waitFor(read), QStringLiteral("1"));
  // Opened from the fixture's own model, not from `restarted`, which served only to read the
  // setting back from the database.
  NewTaskDialog* next = openFull();
  ASSERT_TRUE(next);
  EXPECT_TRUE(next->expanded());
  EXPECT_EQ(visibleText(next->toggleButton()), QStringLiteral("Fewer options"));
  // Collapsing must be stored as well, so the setting goes from "1" to "0".
  toggle(next);
  press(next, QStringLiteral("Cancel"));
  EXPECT_EQ(QCoro::waitFor(app.getSetting(QStringLiteral("new_task_expanded"))), QStringLiteral("0"));
}

// Saves the compact and the expanded form in both themes, at a wide and a narrow window: eight
// images, told apart by suffixes such as "dark-560".
TEST_F(NewTaskDialogTest, Pictures) {
  make.tag(QStringLiteral("Deep"), TagKind::Mode);
  make.tag(QStringLiteral("errand"));
  for (const auto& [dark, width] : {std::pair{false, 1280}, std::pair{true, 1280},
                                    std::pair{false, 560}, std::pair{true, 560}}) {
    [[maybe_unused]] auto mode =
        root->settings().setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
    root->resize(width, 800);
    settle();
    const QString suffix =
        QStringLiteral("%1-%2").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")).arg(width);
    NewTaskDialog* dialog = openFull({.assignedDate = DateTime::local(2026, 3, 10)});
    ASSERT_TRUE(dialog);
    // The previous pass left the form expanded and that is remembered, so it has to be collapsed
    // before the compact picture.
    if (dialog->expanded()) toggle(dialog);
    type(dialog->nameField(), QStringLiteral("Plan the garden"));
    saveSnapshot(dialog->grab().toImage(), QStringLiteral("new-task-compact-") + suffix);
    toggle(dialog);
    type(dialog->subtasksField()->newSubtaskLine(), QStringLiteral("Buy seeds"));
    QTest::keyClick(dialog->subtasksField()->newSubtaskLine(), Qt::Key_Return);
    chooseFrequency(dialog, RecurrenceFreq::weekly);
    saveSnapshot(dialog->grab().toImage(), QStringLiteral("new-task-expanded-") + suffix);
    press(dialog, QStringLiteral("Cancel"));
  }
}

}  // namespace
}  // namespace lumenfold::test
