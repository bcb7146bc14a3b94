// The event editor's sections, each on a screen of the production root and
// driven with the mouse and keyboard.
#include "widgets/events/event_editor_sections.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/calendar.h"
#include "models/template.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "widgets/agenda_harness.h"
#include "widgets/dialog_test_support.h"
#include "widgets/editor_intent_stubs.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/task_name_autocomplete.h"
#include "widgets/menu_test_support.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

using TaskPtr = std::shared_ptr<Task>;
// Marks the divider in the expected row lists of the menu tests, so it has to match the text that
// menuRowTexts gives for one.
const QString d = QStringLiteral("—");

QStringList rowTexts(QMenu* menu) { return menuRowTexts(menu); }

// Reads the first QLabel found in each row, so the offset's text has to be the label that
// findChild meets first. The order is the one on screen, which lets a comparison check the sorting
// too.
QStringList reminderTexts(const RemindersSection& section) {
  QStringList texts;
  for (QWidget* row : section.rows()) texts << row->findChild<QLabel*>()->text();
  return texts;
}

QList<int> minutesOf(const QList<Reminder>& reminders) {
  QList<int> minutes;
  for (const Reminder& r : reminders) minutes << r.minutesBefore;
  return minutes;
}

// A screen on the root that holds the sections under test; "today" is
// Tuesday 10 March 2026.
class EventEditorSectionsTest : public AgendaHarness {
 protected:
  // The column is aligned to the top so that placed widgets keep their own height instead of
  // sharing out the whole screen. The root is shown here because mouse positions, focus and
  // isVisible need a window that is really up.
  EventEditorSectionsTest() {
    host = new QWidget;
    column = new QVBoxLayout(host);
    column->setAlignment(Qt::AlignTop);
    root->setScreen(host);
    root->show();
  }
  // This body runs before the members and the base class are destroyed, so open popups are closed
  // while the root they hang on still exists.
  ~EventEditorSectionsTest() override { closeDialogsAndMenus(); }

  // Runs several rounds because work done in one may queue more for the next, as when a model
  // change leads to new rows and those to a new layout.
  static void settle() {
    for (int i = 0; i < 4; ++i) runQueued();
  }
  // Adding to the column hands the widget to the host as its Qt parent. Widgets from earlier calls
  // stay in the column, so a test that places one per turn of a loop has them all alive at once.
  template <class T>
  T* place(T* widget) {
    column->addWidget(widget);
    widget->show();
    settle();
    return widget;
  }
  // The lambda reads workingDay each time it is called, not once here, so a test can move the day
  // after the section is built and the section will see the new one.
  EventTasksSection* tasksOf(const std::shared_ptr<Event>& event) {
    return place(new EventTasksSection(event, [this] { return workingDay; }));
  }
  std::shared_ptr<Event> event(const QString& id, Event::Args args = {}, int day = 10,
                               int hour = 9) {
    return make.event(id, DateTime::local(2026, 3, day, hour), std::move(args));
  }
  // The field gets the focus first, as a user's click would give it, and the text is added to what
  // the field already holds. Settling afterwards lets the suggestions catch up before a test
  // presses Return or Tab.
  void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    QTest::keyClicks(field, text);
    settle();
  }
  // An empty string means there is nothing to undo, so a comparison with an expected label fails
  // plainly instead of reading an empty optional.
  QString undoLabel() const { return app.undo().undoLabel().value_or(QString()); }
  qsizetype undoDepth() const { return app.undo().undoStack().size(); }
  // waitFor blocks until the setter's coroutine has finished, so the new preference is in force
  // when the next line of a test runs.
  void dropAssignsDay(bool on) {
    QCoro::waitFor(root->settings().setDropSchedulingAssignsDay(on));
  }
  void ghostToggle(bool on) { QCoro::waitFor(root->settings().setGhostToggleEnabled(on)); }
  // ASSERT_TRUE returns from this helper only: a null button is recorded as a failure, no click is
  // sent, and the calling test carries on.
  void click(QAbstractButton* button) {
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
  }

  ModelRecords make{app};
  QWidget* host;
  QVBoxLayout* column;
  // Made once the zone is Berlin's.
  const DateTime tuesday = DateTime::local(2026, 3, 10);
  // Starts as a copy of tuesday, which has to be declared above it because members are initialised
  // in the order of their declaration.
  DateTime workingDay = tuesday;
};

// --- Reminders

TEST_F(EventEditorSectionsTest, RemindersShowSortedAndTheMenuOffersTheMissingOffsets) {
  // The reminders go in as 10, then 0, so the order of the texts below shows that the section
  // sorts them itself.
  auto* section = place(new RemindersSection(QList<Reminder>{{10}, {0}}));
  EXPECT_EQ(section->headerLabel()->text(), QStringLiteral("Reminders"));
  EXPECT_EQ(reminderTexts(*section), (QStringList{"At start time", "10 min before"}));
  EXPECT_EQ(section->addButton()->toolTip(), QStringLiteral("Add reminder"));

  QTest::mouseClick(section->addButton(), Qt::LeftButton);
  QMenu* menu = shownMenu();
  ASSERT_TRUE(menu);
  // Eight offsets are on offer in all. With 0 and 10 already taken, these six are left.
  EXPECT_EQ(rowTexts(menu), (QStringList{"5 min before", "15 min before", "30 min before",
                                         "1 hr before", "2 hrs before", "1 day before"}));
  EXPECT_EQ(menu->actionGeometry(menu->actions().first()).height(), kDefaultMenuRowHeight);
  // Under the button; the screen's edge moves it to the left.
  EXPECT_EQ(menu->pos().y(), section->addButton()->mapToGlobal(
                                 QPoint(0, section->addButton()->height())).y());

  // Connected only now, so the count starts at the first choice from the menu: one for the
  // addition below, then one for each of the three removals, which makes 4 at the end.
  int changes = 0;
  QObject::connect(section, &RemindersSection::changed, [&] { ++changes; });
  chooseRow(menu, QStringLiteral("5 min before"));
  // The new 5 has to land between 0 and 10, not at the end where a plain append would put it.
  EXPECT_EQ(minutesOf(section->reminders()), (QList<int>{0, 5, 10}));
  EXPECT_EQ(reminderTexts(*section),
            (QStringList{"At start time", "5 min before", "10 min before"}));
  EXPECT_EQ(changes, 1);

  // Each row's close button removes that one.
  for (const QString text : {"10 min before", "At start time", "5 min before"}) {
    // Looked up again on each turn, because a removal may rebuild the rows and leave earlier
    // pointers dangling. The texts are ordered to take the last row, then the first, then the only
    // one left.
    QWidget* row = nullptr;
    for (QWidget* r : section->rows())
      if (r->findChild<QLabel*>()->text() == text) row = r;
    ASSERT_TRUE(row) << text.toStdString();
    EXPECT_EQ(row->findChild<QLabel*>()->geometry().left(), RemindersSection::kRowIndent);
    auto* remove = row->findChild<QToolButton*>();
    EXPECT_EQ(remove->toolTip(), QStringLiteral("Remove reminder"));
    click(remove);
  }
  EXPECT_TRUE(section->reminders().isEmpty());
  EXPECT_EQ(section->headerLabel()->text(), QStringLiteral("No reminders"));
  EXPECT_EQ(changes, 4);
}

TEST_F(EventEditorSectionsTest, ReminderLabels) {
  // Whole hours turn into hours and 1440 into a day, while anything between stays in minutes: 60
  // gives "1 hr", 120 gives "2 hrs", but 90 is not a whole number of hours and stays "90 min".
  const std::pair<int, const char*> cases[] = {
      {0, "At start time"}, {5, "5 min before"},  {45, "45 min before"}, {60, "1 hr before"},
      {90, "90 min before"}, {120, "2 hrs before"}, {1440, "1 day before"},
  };
  for (const auto& [minutes, label] : cases)
    EXPECT_EQ(reminderLabel(minutes), QString::fromUtf8(label)) << minutes;

  // An offset from elsewhere shows as it is; with all eight offered ones
  // present the menu has nothing left to offer.
  QList<Reminder> all;
  for (const int offset : kReminderOffsets) all << Reminder{offset};
  all << Reminder{45};
  auto* section = place(new RemindersSection(all));
  EXPECT_TRUE(reminderTexts(*section).contains(QStringLiteral("45 min before")));
  QTest::mouseClick(section->addButton(), Qt::LeftButton);
  settle();
  // With nothing to offer, the click must open no menu at all, not an empty one.
  EXPECT_EQ(shownMenu(), nullptr);
}

// --- Tasks

TEST_F(EventEditorSectionsTest, TaskRowsToggleAndRemoveAsTheyShould) {
  // The name given to make.task is also the task's id, which is why parentId, taskIds and taskById
  // can all use it below.
  TaskPtr a = make.task("Pack");
  TaskPtr sub = make.task("Socks", {.parentId = "Pack"});
  TaskPtr b = make.task("Book taxi");
  // No task has the id "gone". The two live ids are listed in the reverse of the order the tasks
  // were made in, so the rows can only match by following the event's list.
  auto e = event("e", {.taskIds = {"gone", "Book taxi", "Pack"}});
  // The link between a task and an event is held on both sides, the event's taskIds and the task's
  // eventIds, so the setup fills in the second as well.
  a->eventIds << e->id;
  b->eventIds << e->id;
  EventTasksSection* section = tasksOf(e);

  QStringList shown;
  for (EventTaskRow* row : section->rows()) shown << row->titleLabel()->text();
  EXPECT_EQ(shown, (QStringList{"Book taxi", "Pack", "Socks"}))
      << "the event's order, a dead id skipped, the subtask under its task";
  // Searches the current rows on every call, so it stays right after a rebuild, where a kept row
  // pointer might not. It gives null when no row has the name, which the check after the undo
  // relies on.
  const auto rowOf = [&](const QString& name) -> EventTaskRow* {
    for (EventTaskRow* row : section->rows())
      if (row->titleLabel()->text() == name) return row;
    return nullptr;
  };
  // A child's geometry is relative to its parent, so this compares positions inside two different
  // rows: the indent has to come from within the subtask's row, not from moving the row itself.
  EXPECT_EQ(rowOf("Socks")->checkBox()->geometry().left(),
            rowOf("Pack")->checkBox()->geometry().left() + EventTasksSection::kSubtaskIndent);
  EXPECT_EQ(rowOf("Pack")->removeButton()->toolTip(), QStringLiteral("Remove from event"));
  EXPECT_EQ(rowOf("Socks")->removeButton()->toolTip(), QStringLiteral("Remove subtask"));

  click(rowOf("Book taxi")->checkBox());
  EXPECT_TRUE(b->isCompleted);
  EXPECT_EQ(undoLabel(), QStringLiteral("Toggle task"));
  // Socks is the only subtask of Pack, so this one click also completes the parent.
  click(rowOf("Socks")->checkBox());
  EXPECT_TRUE(sub->isCompleted);
  EXPECT_EQ(undoLabel(), QStringLiteral("Toggle subtask"));
  // Its last subtask done, the task is done too; the rows show it.
  EXPECT_TRUE(a->isCompleted);
  EXPECT_TRUE(rowOf("Pack")->checkBox()->isChecked());
  EXPECT_TRUE(rowOf("Pack")->titleLabel()->font().strikeOut());
  EXPECT_TRUE(rowOf("Book taxi")->titleLabel()->font().strikeOut());

  click(rowOf("Socks")->removeButton());
  EXPECT_EQ(app.taskById("Socks"), nullptr) << "removing a subtask deletes it";
  EXPECT_EQ(undoLabel(), QStringLiteral("Remove subtask"));
  click(rowOf("Book taxi")->removeButton());
  EXPECT_NE(app.taskById("Book taxi"), nullptr) << "removing a task only detaches it";
  // Detaching takes out just the removed id. The dead "gone" stays in the list, as the section
  // skips such ids when showing rows and does not tidy them away.
  EXPECT_EQ(e->taskIds, (QStringList{"gone", "Pack"}));
  EXPECT_EQ(undoLabel(), QStringLiteral("Detach task"));
  shown.clear();
  for (EventTaskRow* row : section->rows()) shown << row->titleLabel()->text();
  EXPECT_EQ(shown, QStringList{"Pack"});

  // Undo brings the row back: the section follows the model.
  app.undo().undo();
  settle();
  EXPECT_TRUE(rowOf("Book taxi"));
}

TEST_F(EventEditorSectionsTest, EachWayOfAddingIsOneStepOnTheWorkingDay) {
  // The template and the task are put in place before typing so that the field can suggest them.
  // They cover the two ways of adding that do not start from a new name.
  app.templateStore().add(std::make_shared<Template>(
      Template::Args{.id = "tp", .name = "Water plants"}));
  make.task("Return parcel");
  auto e = event("e");
  EventTasksSection* section = tasksOf(e);
  QLineEdit* field = section->addField();
  EXPECT_EQ(field->placeholderText(), QStringLiteral("Add task…"));
  // The editor's day moved on before the event was saved.
  workingDay = DateTime::local(2026, 3, 12);

  struct Case {
    const char* what;
    QString typed;
    Qt::Key key;
    QString made;
  };
  // Return takes the typed text, trimmed, so "  Buy milk " becomes "Buy milk". Tab takes the
  // suggestion instead, so "Water" alone ends up as "Water plants".
  const Case cases[] = {
      {"typed and Enter", "  Buy milk ", Qt::Key_Return, "Buy milk"},
      {"a template picked", "Water", Qt::Key_Tab, "Water plants"},
      {"an existing task picked", "Return", Qt::Key_Tab, "Return parcel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An addition may make a task, date it and link it to the event, yet the undo stack may grow
    // by one entry only, or a single undo would leave half of it behind.
    const qsizetype depth = undoDepth();
    type(field, c.typed);
    QTest::keyClick(field, c.key);
    settle();
    EXPECT_EQ(undoDepth(), depth + 1);
    EXPECT_EQ(undoLabel(), QStringLiteral("Add task to event"));
    ASSERT_FALSE(e->taskIds.isEmpty());
    const TaskPtr task = app.taskById(e->taskIds.last());
    ASSERT_TRUE(task);
    EXPECT_EQ(task->name, c.made);
    // This is the 12th, as the section's callback gives it now, and not the 10th, on which the
    // event itself starts.
    EXPECT_EQ(task->assignedDate, workingDay);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(section->rows().last()->titleLabel()->text(), c.made);
  }

  // A blank entry does nothing.
  const qsizetype depth = undoDepth();
  // Trimming leaves nothing of this entry, so neither a task nor an undo step may come of it.
  type(field, QStringLiteral("   "));
  QTest::keyClick(field, Qt::Key_Return);
  settle();
  EXPECT_EQ(undoDepth(), depth);
  EXPECT_EQ(e->taskIds.size(), 3);

  // One undo takes a whole addition back.
  app.undo().undo();
  settle();
  // Return parcel was the last one added, so it is what the undo reaches. Its date and its place
  // in the event both go in that one step, and the list shrinks from 3 to 2.
  EXPECT_EQ(app.taskById("Return parcel")->assignedDate, std::nullopt);
  EXPECT_EQ(e->taskIds.size(), 2);
}

TEST_F(EventEditorSectionsTest, AnExistingTaskGetsTheDayOnlyWhenUndatedUnchapteredAndAsked) {
  make.chapter("ch");
  struct Case {
    const char* what;
    Task::Args args;
    bool preference;
    std::optional<DateTime> day;
  };
  // The day is given only if all the conditions hold at once: the second case fails on the
  // preference alone and the third on the chapter alone.
  const Case cases[] = {
      {"undated, the preference on", {}, true, tuesday},
      {"undated, the preference off", {}, false, std::nullopt},
      {"in a chapter", {.chapterId = "ch"}, true, std::nullopt},
  };
  // Numbers the task, the event and the typed text, as the records and sections of earlier turns
  // are still there when the next one runs.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dropAssignsDay(c.preference);
    const QString id = QStringLiteral("Errand ") + QString::number(++n);
    const TaskPtr task = make.task(id, c.args);
    auto e = event(QStringLiteral("e") + QString::number(n));
    EventTasksSection* section = tasksOf(e);
    type(section->addField(), id);
    QTest::keyClick(section->addField(), Qt::Key_Tab);
    settle();
    EXPECT_EQ(e->taskIds, QStringList{id});
    EXPECT_EQ(task->assignedDate, c.day);
    // The task is linked to the event in all three cases. Only the date depends on the conditions.
    EXPECT_EQ(undoLabel(), QStringLiteral("Add task to event"));
  }
}

TEST_F(EventEditorSectionsTest, SuggestionsLeaveOutTheEventsTasksAndRepeatNone) {
  make.task("Call mum");
  make.task("Call dad", {.assignedDate = tuesday});
  make.task("Call bank", {.assignedDate = tuesday});
  make.task("Call plumber", {.assignedDate = DateTime::local(2026, 3, 12)});
  auto e = event("e", {.taskIds = {"Call bank"}});
  EventTasksSection* section = tasksOf(e);
  // Collects the names of the visible suggestion rows, or none when there is no panel. Sorting
  // makes the comparison independent of the order on screen, while duplicates are kept, so a task
  // suggested twice would show up as a failure.
  const auto suggested = [&] {
    QStringList names;
    QWidget* panel = section->suggestions()->panel();
    if (!panel) return names;
    for (QWidget* row : panel->findChildren<QWidget*>()) {
      if (row->isVisible() && row->objectName().startsWith(QStringLiteral("taskSuggestion-")))
        names << row->accessibleName();
    }
    names.sort();
    return names;
  };
  type(section->addField(), QStringLiteral("Call"));
  EXPECT_EQ(suggested(), (QStringList{"Call dad", "Call mum"}))
      << suggested().join(" | ").toStdString() << ": today's task once, the event's own never, another day's not";

  // On another working day, that day's tasks come too.
  section->addField()->clear();
  workingDay = DateTime::local(2026, 3, 12);
  type(section->addField(), QStringLiteral("Call"));
  // Call dad is still here although the working day is now the 12th, since the 10th remains today.
  // Call plumber, dated the 12th, joins it, and Call bank stays out as the event's own.
  EXPECT_EQ(suggested(), (QStringList{"Call dad", "Call mum", "Call plumber"}))
      << suggested().join(" | ").toStdString();
}

TEST_F(EventEditorSectionsTest, TheFieldKeepsItsTextAndFocusAcrossRebuilds) {
  TaskPtr a = make.task("Pack");
  auto e = event("e", {.taskIds = {"Pack"}});
  EventTasksSection* section = tasksOf(e);
  QLineEdit* field = section->addField();
  type(field, QStringLiteral("Half a na"));
  // Changed through the model and not by a click on the row, so nothing but the rebuild itself
  // could take the focus from the field.
  app.toggleTaskComplete("Pack");
  settle();
  EXPECT_TRUE(section->rows().first()->checkBox()->isChecked()) << "the rows were rebuilt";
  // The same pointer as before: the rows are replaced around the field, which is kept and not made
  // again with its text copied over.
  EXPECT_EQ(section->addField(), field);
  EXPECT_EQ(field->text(), QStringLiteral("Half a na"));
  EXPECT_TRUE(field->hasFocus());
}

// --- Batch link row

TEST_F(EventEditorSectionsTest, TheBatchRowLinksOnlyLaterEvents) {
  // Both events share batch "B" and the day. Only the hour, 9 against 11, makes the second the
  // later one.
  auto first = event("b1", {.batchId = "B"}, 10, 9);
  auto second = event("b2", {.batchId = "B"}, 10, 11);
  auto* leading = place(new BatchLinkRow(first));
  auto* following = place(new BatchLinkRow(second));
  for (BatchLinkRow* row : {leading, following}) {
    const QList<QLabel*> labels = row->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
      return l->text() == QStringLiteral("Part of a scheduled batch");
    }));
  }
  EXPECT_EQ(leading->linkButton(), nullptr) << "the batch's first event";
  ASSERT_TRUE(following->linkButton());
  EXPECT_EQ(visibleText(following->linkButton()), QStringLiteral("Unlink from the one above"));

  click(following->linkButton());
  // The state of the link is kept on the later event, so unlinking clears batchBound there.
  EXPECT_FALSE(second->batchBound);
  EXPECT_EQ(undoLabel(), QStringLiteral("Unlink batch events"));
  // The button is asked for anew after each click, so the test holds no pointer that a rebuilt row
  // would leave dangling.
  EXPECT_EQ(visibleText(following->linkButton()), QStringLiteral("Relink to the one above"));
  click(following->linkButton());
  EXPECT_TRUE(second->batchBound);
  EXPECT_EQ(undoLabel(), QStringLiteral("Link batch events"));
}

// --- Ghost toggle and "More actions"

class EventEditorMenuTest : public EventEditorSectionsTest {
 protected:
  // The default member initialisers run before this body, so editors_ already exists when its
  // intents are connected, although it is declared last.
  EventEditorMenuTest() {
    QObject::connect(&editors_->intents(), &EditorIntents::taskEditorRequested,
                     [this](QWidget* context, const TaskPtr& task) {
                       opened = task;
                       openedOver = context;
                       eventAliveWhenOpened = app.eventById("e") != nullptr;
                     });
    QObject::connect(&editors_->intents(), &EditorIntents::goalPageRequested,
                     [this](QWidget* context, const QString& goalId) {
                       openedGoal = goalId;
                       openedOver = context;
                     });
    // Gives "Add to calendar…" a calendar to list, and the events with calendarId "cal" a real
    // record to refer to.
    app.calendarStore().add(
        std::make_shared<Calendar>(Calendar::Args{.id = "cal", .name = "Home"}));
    auto* button = new QToolButton;
    button->setText(QStringLiteral("More actions"));
    more = place(button);
  }

  // Sets closes back to 0, so a test's count covers only what happened since the latest menu was
  // opened.
  QMenu* openMenu(const std::shared_ptr<Event>& e) {
    closes = 0;
    showEventEditorMenu(more, app, e, [this] {
      ++closes;
      // Looked up at the moment of closing, which lets a test prove that the editor closed before
      // the event was deleted. It finds only an event with the id "e".
      eventAliveWhenClosed = app.eventById("e") != nullptr;
    });
    settle();
    return shownMenu();
  }

  QToolButton* more;
  int closes = 0;
  bool eventAliveWhenClosed = false;
  bool eventAliveWhenOpened = false;
  TaskPtr opened;
  QString openedGoal;
  QWidget* openedOver = nullptr;
  // Held in an optional so that a test can end it before the fixture does, as the last part of
  // TheEntriesFollowTheEvent needs.
  std::optional<EditorIntentsCleared> editors_{std::in_place, root.get()};
};

TEST_F(EventEditorMenuTest, TheEntriesFollowTheEvent) {
  make.task("t");
  make.goal("g");
  make.task("under", {.goalId = "g"});
  // Names a goal that has no record, to show that a goal id by itself is not enough for "Go to
  // goal".
  make.task("lost", {.goalId = "gone"});
  struct Case {
    const char* what;
    Event::Args args;
    bool ghostToggle;
    std::optional<QString> shareId;
    QStringList rows;
  };
  // The first live task decides the last rows. With "gone" and "t" that is t, so "Go to task"
  // appears. With "t" and "under" it is again t, which has no goal, so "Go to goal" stays out
  // although under has one.
  const Case cases[] = {
      {"no tasks: no backlog, divider or task", {}, false, {}, {"Add to calendar…"}},
      {"a live task after a dead one", {.taskIds = {"gone", "t"}}, false, {},
       {"Send to backlog", "Add to calendar…", d, "Go to task"}},
      {"only a dead task", {.taskIds = {"gone"}}, false, {}, {"Add to calendar…"}},
      {"the first task's goal", {.taskIds = {"under", "t"}}, false, {},
       {"Send to backlog", "Add to calendar…", d, "Go to task", "Go to goal"}},
      {"only a later task has a goal", {.taskIds = {"t", "under"}}, false, {},
       {"Send to backlog", "Add to calendar…", d, "Go to task"}},
      {"the first task's goal is gone", {.taskIds = {"lost"}}, false, {},
       {"Send to backlog", "Add to calendar…", d, "Go to task"}},
      {"in a calendar", {.calendarId = "cal"}, false, {},
       {"Add to calendar…", "Remove from calendar"}},
      {"shared: never to a calendar", {.taskIds = {"t"}}, false, "share1",
       {"Send to backlog", d, "Go to task"}},
      {"ghosting on", {}, true, {}, {"Ghost (nice to know)", "Add to calendar…"}},
      {"ghosted", {.ghosted = true}, true, {}, {"Restore from ghost", "Add to calendar…"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ghostToggle(c.ghostToggle);
    auto e = event(QStringLiteral("ev") + QString::number(++n), c.args);
    e->shareId = c.shareId;
    QMenu* menu = openMenu(e);
    ASSERT_TRUE(menu);
    EXPECT_EQ(rowTexts(menu), c.rows) << rowTexts(menu).join(" | ").toStdString();
    EXPECT_EQ(menu->pos(), more->mapToGlobal(QPoint(0, more->height())))
        << "under the button's lower-left corner";
    // Closed before the next turn, so that shownMenu cannot pick up the menu of the case before.
    closeDialogsAndMenus();
  }

  // Without a task editor there is no "Go to task".
  ghostToggle(false);
  editors_.reset();
  EditorIntentsCleared none{root.get()};
  auto e = event("ev-hookless", {.taskIds = {"t"}});
  // The divider goes together with the rows it sets apart. Sending to the backlog needs no editor,
  // so that row stays.
  EXPECT_EQ(rowTexts(openMenu(e)), (QStringList{"Send to backlog", "Add to calendar…"}));
}

TEST_F(EventEditorMenuTest, LeavingEntriesCloseTheEditorFirst) {
  TaskPtr t = make.task("t", {.assignedDate = tuesday});
  TaskPtr u = make.task("u", {.assignedDate = tuesday});
  // The dead id comes first, so both "Go to" rows have to pass over it to reach t.
  auto e = event("e", {.taskIds = {"dead", "t", "u"}});
  t->eventIds << e->id;
  u->eventIds << e->id;

  chooseRow(openMenu(e), QStringLiteral("Go to task"));
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(opened, t) << "the first live task";
  EXPECT_EQ(openedOver, root.get()) << "over the view the editor came from";

  make.goal("g");
  // Set after the first menu was used, so the goal row can appear only if the next menu is built
  // from the task as it is now.
  t->goalId = QStringLiteral("g");
  // Emptied so that the value left by "Go to task" cannot satisfy the check after "Go to goal".
  openedOver = nullptr;
  chooseRow(openMenu(e), QStringLiteral("Go to goal"));
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(openedGoal, QStringLiteral("g")) << "the first live task's goal";
  EXPECT_EQ(openedOver, root.get()) << "over the view the editor came from";

  chooseRow(openMenu(e), QStringLiteral("Send to backlog"));
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(eventAliveWhenClosed) << "closed before the event went";
  EXPECT_EQ(app.eventById("e"), nullptr);
  // Both tasks lose their day along with the event, not only the first one, which the "Go to" rows
  // use.
  EXPECT_EQ(t->assignedDate, std::nullopt);
  EXPECT_EQ(u->assignedDate, std::nullopt);
  EXPECT_EQ(undoLabel(), QStringLiteral("Send to backlog"));
}

TEST_F(EventEditorMenuTest, CalendarEntriesActOnTheEvent) {
  auto e = event("e");
  // This row leads to a second menu, which chooseRow hands back. It has to open at the same point
  // as the first.
  QMenu* calendars = chooseRow(openMenu(e), QStringLiteral("Add to calendar…"));
  ASSERT_TRUE(calendars);
  EXPECT_EQ(calendars->pos(), more->mapToGlobal(QPoint(0, more->height())));
  chooseRow(calendars, QStringLiteral("Home"));
  EXPECT_EQ(e->calendarId, QStringLiteral("cal"));
  chooseRow(openMenu(e), QStringLiteral("Remove from calendar"));
  EXPECT_EQ(e->calendarId, std::nullopt);
  EXPECT_EQ(closes, 0) << "the editor stays open";
}

TEST_F(EventEditorMenuTest, TheGhostToggleSaysWhatItDid) {
  ghostToggle(true);
  auto e = event("e");
  SnackBarMessenger& messenger = SnackBarMessenger::instance();
  // The first message is showing and the second is waiting behind it. The ghost notice has to get
  // past both to be the current text right after the choice.
  messenger.showSnackBar(QStringLiteral("Something earlier"));
  messenger.showSnackBar(QStringLiteral("Something queued"));

  chooseRow(openMenu(e), QStringLiteral("Ghost (nice to know)"));
  EXPECT_TRUE(app.isGhosted(*e));
  EXPECT_EQ(undoLabel(), QStringLiteral("Ghost event"));
  EXPECT_EQ(messenger.currentText(),
            QStringLiteral("Ghosted (nice to know) — outline only, skipped by Do Now"));

  // Called directly this time, without the menu. The same function turns the ghosting off again
  // because it goes by the event's present state.
  toggleEventGhostWithNotice(more, app, e);
  EXPECT_FALSE(app.isGhosted(*e));
  EXPECT_EQ(messenger.currentText(), QStringLiteral("Restored from ghost"));
  EXPECT_EQ(closes, 0);
}

TEST_F(EventEditorMenuTest, MenuPictures) {
  ghostToggle(true);
  make.task("t");
  // The task, the calendar and the ghost toggle together bring the ghost, backlog, task and both
  // calendar rows into one picture.
  auto e = event("e", {.taskIds = {"t"}, .calendarId = "cal"});
  auto* reminders = place(new RemindersSection(QList<Reminder>{{10}}));
  for (const bool dark : {false, true}) {
    QCoro::waitFor(root->settings().setThemeMode(dark ? ThemeMode::dark : ThemeMode::light));
    settle();
    const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
    QMenu* menu = openMenu(e);
    ASSERT_TRUE(menu);
    saveSnapshot(menu->grab().toImage(), QStringLiteral("event-editor-menu-") + mode);
    closeDialogsAndMenus();
    QTest::mouseClick(reminders->addButton(), Qt::LeftButton);
    ASSERT_TRUE(shownMenu());
    saveSnapshot(shownMenu()->grab().toImage(), QStringLiteral("event-editor-reminder-menu-") + mode);
    closeDialogsAndMenus();
  }
}

// --- Pictures

TEST_F(EventEditorSectionsTest, Pictures) {
  make.task("Pack the bags");
  make.task("Socks", {.parentId = "Pack the bags"});
  make.task("Book a taxi", {.isCompleted = true});
  // Starts an hour before the event in the picture, which makes that one a later member of batch
  // "B" and so gives its row the link button.
  auto first = event("b1", {.batchId = "B"}, 10, 8);
  auto e = event("e", {.taskIds = {"Pack the bags", "Book a taxi"}, .batchId = "B"});
  auto* panel = new QWidget;
  panel->setFixedWidth(440);
  auto* inner = new QVBoxLayout(panel);
  inner->setSpacing(12);
  inner->addWidget(new EventTasksSection(e, [this] { return tuesday; }));
  inner->addWidget(new BatchLinkRow(e));
  inner->addWidget(new RemindersSection(QList<Reminder>{{0}, {10}}));
  place(panel);
  for (const int width : {320, 440}) {
    panel->setFixedWidth(width);
    for (const bool dark : {false, true}) {
      QCoro::waitFor(root->settings().setThemeMode(dark ? ThemeMode::dark : ThemeMode::light));
      settle();
      // Width and theme go into the name, as in "event-editor-sections-320-dark", so the four
      // pictures do not overwrite one another.
      saveSnapshot(panel->grab().toImage(),
                   QStringLiteral("event-editor-sections-%1-%2")
                       .arg(width)
                       .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
  }
  // Two tasks from the event's list plus the one subtask, which the event does not list itself.
  EXPECT_EQ(panel->findChildren<EventTaskRow*>().size(), 3);
}

}  // namespace
}  // namespace lumenfold::test
