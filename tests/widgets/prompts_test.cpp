// The three prompts the shell asks for the model, reached as users reach
// them: a tick on a task card, and the router's accountability handler.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QtTest/QtTest>

#include "models/event.h"
#include "models/goal.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "widgets/agenda_harness.h"
#include "widgets/dialog_test_support.h"
#include "widgets/dialogs/prompt_dialogs.h"
#include "widgets/editor_intent_stubs.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

// Fixture for prompts that open without blocking the caller. A tick or a direct call of a router
// handler starts one, settle() runs the queued work until the dialog is up, prompt() finds it by
// its window title, and click() answers it and settles again. Events handed straight to a handler
// may be made after open(), since that path does not go through the lists.
class PromptsTest : public AgendaHarness {
 public:
  // After the records are made: the lists read them as they open.
  void open() {
    openAgenda();
    settle();
  }
  // A failed assertion can leave a prompt open. It is rejected here, and the work this queues is
  // run, while the base fixture still exists: a derived destructor's body runs before the members
  // and the base are destroyed.
  ~PromptsTest() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->done(QDialog::Rejected);
    settle();
  }
  static void settle() {
    // Queued work can queue more work, so one pass may not be enough. Six is a fixed bound, not a
    // wait until nothing is left.
    for (int i = 0; i < 6; ++i) runQueued();
  }
  static QDialog* prompt(const QString& title) {
    // Hidden dialogs are skipped, so a prompt that has closed but is not yet deleted counts as
    // gone. Null means no visible prompt has this title.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->windowTitle() == title)
        return d;
    return nullptr;
  }
  static QStringList texts(QWidget* dialog) {
    QStringList out;
    for (QLabel* label : dialog->findChildren<QLabel*>()) out << label->text();
    return out;
  }
  void click(QDialog* dialog, const QString& answer) {
    QAbstractButton* button = buttonReading(dialog, answer);
    // A failed ASSERT returns from this helper only; the calling test goes on with its next line.
    ASSERT_TRUE(button) << answer.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
  }
  void tick(const QString& taskId) {
    // An earlier answer may have changed the lists, so queued work runs before the card is looked
    // up. The click then goes to the centre of the check box, not of the card.
    settle();
    TaskCard* shown = card(taskId);
    ASSERT_TRUE(shown && shown->isVisible()) << taskId.toStdString();
    QTest::mouseClick(shown, Qt::LeftButton, {}, shown->checkBoxRect().center());
    settle();
  }
  // Counting by label leaves out the entries that other steps put on the stack.
  int undoEntries(const QString& label) const {
    int n = 0;
    for (const auto& entry : app.undo().undoStack())
      if (entry.label == label) ++n;
    return n;
  }

  // `app` belongs to the base class, so it is already built when this initializer runs.
  ModelRecords make{app};
};

TEST_F(PromptsTest, AccountabilityActsOnceAndClosesWhenTheEventChangesElsewhere) {
  const auto soft = make.event(QStringLiteral("Workout"), DateTime::local(2026, 3, 10, 12));
  open();
  root->router().accountabilityHandler(soft);
  settle();
  QDialog* dialog = prompt(QStringLiteral("Are you doing this?"));
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(texts(dialog).contains(QStringLiteral("\"Workout\" is starting now. Are you doing it?")));
  EXPECT_EQ(buttonTexts(dialog), (QStringList{"Cancel", "Snooze 20m", "Confirm"}));
  QTest::keyClick(dialog, Qt::Key_Escape);
  settle();
  EXPECT_TRUE(dialog->isVisible()) << "only an answer closes it";
  QAbstractButton* confirm = buttonReading(dialog, QStringLiteral("Confirm"));
  // Two clicks with no settle() between them: the second arrives before the work queued by the
  // first has been run here. The single "Confirm event" entry checked below shows that the answer
  // acted once.
  QTest::mouseClick(confirm, Qt::LeftButton);
  QTest::mouseClick(confirm, Qt::LeftButton);
  settle();
  EXPECT_FALSE(prompt(QStringLiteral("Are you doing this?")));
  EXPECT_TRUE(soft->accountabilityConfirmed);
  EXPECT_EQ(undoEntries(QStringLiteral("Confirm event")), 1);

  // Confirmed or deleted elsewhere: the prompt goes unanswered.
  struct Case {
    const char* what;
    std::function<void(const QString&)> elsewhere;
  };
  const std::vector<Case> cases = {
      {"confirmed", [this](const QString& id) { app.confirmAccountability(id); }},
      {"deleted", [this](const QString& id) { app.deleteEvent(id); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // `n` gives each round its own id, e0 and then e1, because the event of the first round is
    // confirmed but stays in the app.
    const auto event = make.event(QStringLiteral("e%1").arg(n++), DateTime::local(2026, 3, 10, 12));
    // Cleared before the handler runs, so the prompt falls back to "An event is starting now"
    // instead of quoting a name.
    event->name.clear();
    root->router().accountabilityHandler(event);
    settle();
    dialog = prompt(QStringLiteral("Are you doing this?"));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(texts(dialog).contains(QStringLiteral("An event is starting now. Are you doing it?")));
    // Only the model changes here; no button is pressed. The prompt has to notice the change and
    // close during the settle() that follows.
    c.elsewhere(event->id);
    settle();
    EXPECT_FALSE(prompt(QStringLiteral("Are you doing this?")));
  }
}

TEST_F(PromptsTest, AccountabilityCancelDeletesAndSnoozeMovesASoftEvent) {
  const auto snoozed = make.event(QStringLiteral("Reading"), DateTime::local(2026, 3, 10, 12));
  open();
  root->router().accountabilityHandler(snoozed);
  settle();
  click(prompt(QStringLiteral("Are you doing this?")), QStringLiteral("Snooze 20m"));
  // The app changes the record in place, so the pointer from make.event shows the new start: 12:00
  // plus 20 minutes is 12:20.
  EXPECT_EQ(snoozed->start, DateTime::local(2026, 3, 10, 12, 20));

  const auto cancelled = make.event(QStringLiteral("Run"), DateTime::local(2026, 3, 10, 12));
  root->router().accountabilityHandler(cancelled);
  settle();
  // "Cancel" answers that the event will not happen, so it deletes the event instead of just
  // dismissing the question. The undo label shows that the deletion can be undone.
  click(prompt(QStringLiteral("Are you doing this?")), QStringLiteral("Cancel"));
  EXPECT_FALSE(app.eventById(cancelled->id));
  EXPECT_EQ(app.undo().undoLabel(), QStringLiteral("Delete event"));
}

TEST_F(PromptsTest, TickingTheGoalsLastTaskOffersToMarkItAchieved) {
  struct Case {
    const char* what;
    QString answer;
    // Runs between the opening of the prompt and the click, on the goal the prompt is about. Null
    // means nothing happens in between.
    std::function<void(const std::shared_ptr<Goal>&)> meanwhile;
    // The goal's expected state after the answer. In "deleted meanwhile" the test's shared pointer
    // keeps the goal readable, and the late "Mark achieved" must leave it false. In "achieved
    // meanwhile" the goal is already true, and the answer must not toggle it back.
    bool accomplished;
  };
  const std::vector<Case> cases = {
      {"mark", QStringLiteral("Mark achieved"), nullptr, true},
      {"close", QStringLiteral("Close"), nullptr, false},
      {"deleted meanwhile", QStringLiteral("Mark achieved"),
       [this](const std::shared_ptr<Goal>& g) { app.deleteGoal(g); }, false},
      {"achieved meanwhile", QStringLiteral("Mark achieved"),
       [this](const std::shared_ptr<Goal>& g) { app.toggleGoalAccomplished(g); }, true},
  };
  make.canvas(QStringLiteral("Home"));
  std::vector<std::shared_ptr<Goal>> goals;
  // Each goal gets exactly one task, g0 with t0 and so on, so a single tick completes it and the
  // rounds do not disturb one another.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const QString id = QStringLiteral("g%1").arg(i);
    goals.push_back(make.goal(id, {.canvasId = QStringLiteral("Home"), .name = QStringLiteral("Paint the hall")}));
    make.task(QStringLiteral("t%1").arg(i), {.assignedDate = kDay, .goalId = id});
  }
  open();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto goal = goals[n];
    tick(QStringLiteral("t%1").arg(n++));
    QDialog* dialog = prompt(QStringLiteral("Goal complete!"));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(texts(dialog).contains(
        QStringLiteral("You've completed all tasks for \"Paint the hall\". Mark the goal achieved?")));
    EXPECT_EQ(buttonTexts(dialog), (QStringList{"Close", "Open goal", "Mark achieved"}));
    if (c.meanwhile) c.meanwhile(goal);
    click(dialog, c.answer);
    EXPECT_EQ(goal->accomplished, c.accomplished);
  }
}

TEST_F(PromptsTest, OpenGoalShowsOnceAGoalPageCanOpen) {
  QStringList opened;
  EditorIntentsCleared editors{root.get()};
  // The lambda takes the place of a goal page: it just notes the requested id, which is enough to
  // show that the button asked for the right goal.
  QObject::connect(&editors.intents(), &EditorIntents::goalPageRequested,
                   [&](QWidget*, const QString& id) { opened << id; });
  make.canvas(QStringLiteral("Home"));
  make.goal(QStringLiteral("g"), {.canvasId = QStringLiteral("Home")});
  make.task(QStringLiteral("t"), {.assignedDate = kDay, .goalId = QStringLiteral("g")});
  open();
  tick(QStringLiteral("t"));
  QDialog* dialog = prompt(QStringLiteral("Goal complete!"));
  ASSERT_TRUE(dialog);
  click(dialog, QStringLiteral("Open goal"));
  EXPECT_EQ(opened, QStringList{QStringLiteral("g")});
}

TEST_F(PromptsTest, ADoneTaskStillAheadIsTakenOffItsEvents) {
  const DateTime tomorrow9 = DateTime::local(2026, 3, 11, 9);
  // `events` is the number of upcoming events that hold the task. `shared` puts a second task into
  // them, which decides whether the answer removes the event or only takes the task out of it.
  struct Case {
    const char* what;
    int events;
    bool shared;
    QString message;
    QString confirm;
  };
  const std::vector<Case> cases = {
      {"alone", 1, false,
       "\"Mop\" is done, but it's still scheduled for Wed, Mar 11 at 9:00 AM. Remove the event?",
       "Remove event"},
      {"shared", 1, true,
       "\"Mop\" is done, but it's still scheduled for Wed, Mar 11 at 9:00 AM alongside other tasks. "
       "Remove it from that event?",
       "Remove task"},
      {"three", 3, false,
       "\"Mop\" is done, but it's still scheduled in 3 upcoming events. Remove it from them?",
       "Remove event"},
  };
  std::vector<QStringList> eventsOf;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    // Ids carry the case number, mop0 with prefix c0- and so on, so the records of the three cases
    // live side by side in one app.
    const QString taskId = QStringLiteral("mop%1").arg(k);
    const QString prefix = QStringLiteral("c%1-").arg(k);
    const auto task = make.task(taskId, {.assignedDate = kDay});
    // The ids differ but the shown name does not, so each expected message can quote "Mop".
    task->name = QStringLiteral("Mop");
    // A task that waits on this one keeps its own event.
    const auto waiting = make.task(prefix + QStringLiteral("waits"),
                                   {.eventIds = {prefix + QStringLiteral("later")}, .dependencyIds = {taskId}});
    // This event holds the waiting task and not the ticked one, so it must not be counted: the
    // last case still says 3 events, not 4.
    make.event(prefix + QStringLiteral("later"), DateTime::local(2026, 3, 12, 9), {.taskIds = {waiting->id}});
    QStringList eventIds;
    for (int i = 0; i < c.events; ++i) {
      QStringList held{taskId};
      if (c.shared) held << make.task(prefix + QStringLiteral("other"))->id;
      // addDays spreads the last case over 11, 12 and 13 March at 9:00. With several events the
      // message gives their number instead of a date.
      eventIds << make.event(prefix + QString::number(i), tomorrow9.addDays(i), {.taskIds = held})->id;
    }
    // The events already name the task; this sets the link back from the task, once the loop has
    // collected their ids.
    task->eventIds = eventIds;
    eventsOf.push_back(eventIds);
  }
  open();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString taskId = QStringLiteral("mop%1").arg(n);
    const QString prefix = QStringLiteral("c%1-").arg(n);
    const QStringList eventIds = eventsOf[n++];
    tick(taskId);
    QDialog* dialog = prompt(QStringLiteral("Task done early"));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(texts(dialog).contains(c.message)) << texts(dialog).join('|').toStdString();
    EXPECT_EQ(buttonTexts(dialog), (QStringList{"Keep", c.confirm}));
    // However many events the answer touches, it must add one undo entry, so the case with three
    // events is also undone in a single step.
    const qsizetype entries = app.undo().undoStack().size();
    click(dialog, c.confirm);
    EXPECT_EQ(app.undo().undoStack().size(), entries + 1);
    EXPECT_EQ(app.undo().undoLabel(), QStringLiteral("Clear done task"));
    for (const QString& id : eventIds) {
      const auto event = app.eventById(id);
      // A shared event survives without the task. An event that held nothing else is deleted, so
      // there a null lookup is the expected result.
      if (c.shared) {
        ASSERT_TRUE(event);
        EXPECT_FALSE(event->taskIds.contains(taskId));
      } else {
        EXPECT_FALSE(event);
      }
    }
    EXPECT_TRUE(app.eventById(prefix + QStringLiteral("later"))) << "the waiting task's event stays";
  }
}

TEST_F(PromptsTest, AReopenedTaskOrOneWithNothingAheadChangesNothing) {
  const auto task = make.task(QStringLiteral("Mop"), {.assignedDate = kDay,
                                                      .eventIds = {QStringLiteral("ahead")}});
  make.event(QStringLiteral("ahead"), DateTime::local(2026, 3, 11, 9), {.taskIds = {task->id}});
  make.task(QStringLiteral("Dust"), {.assignedDate = kDay});
  open();
  tick(QStringLiteral("Mop"));
  QDialog* dialog = prompt(QStringLiteral("Task done early"));
  ASSERT_TRUE(dialog);
  // The task is reopened while the prompt is up, so the answer comes for a task that is no longer
  // done. It must then neither remove the event nor add a "Clear done task" entry.
  app.toggleTaskComplete(task->id);
  settle();
  click(dialog, QStringLiteral("Remove event"));
  EXPECT_TRUE(app.eventById(QStringLiteral("ahead")));
  EXPECT_NE(app.undo().undoLabel(), QStringLiteral("Clear done task"));

  // "Dust" has no event, so finishing it gives nothing to ask about.
  tick(QStringLiteral("Dust"));
  EXPECT_FALSE(prompt(QStringLiteral("Task done early")));
}

TEST_F(PromptsTest, Pictures) {
  make.canvas(QStringLiteral("Home"));
  make.goal(QStringLiteral("g"), {.canvasId = QStringLiteral("Home"), .name = QStringLiteral("Paint the hall")});
  open();
  for (const bool dark : {false, true}) {
    // The returned task is not waited for; `mode` keeps it alive while settle() runs the queued
    // work.
    [[maybe_unused]] auto mode = root->settings().setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
    settle();
    const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    // The theme in the name gives each round its own event, "Workout light" and then "Workout
    // dark".
    const auto event = make.event(QStringLiteral("Workout ") + theme, DateTime::local(2026, 3, 10, 12));
    root->router().accountabilityHandler(event);
    settle();
    QDialog* dialog = prompt(QStringLiteral("Are you doing this?"));
    ASSERT_TRUE(dialog);
    saveSnapshot(dialog->grab().toImage(), QStringLiteral("prompt-accountability-") + theme);
    click(dialog, QStringLiteral("Confirm"));
    // The prompt is raised through the router, so no task has to be ticked. Answering "Close"
    // leaves the goal unachieved, and the dark round starts from the same state.
    root->router().goalCompletionHandler(app.goalById(QStringLiteral("g")));
    settle();
    dialog = prompt(QStringLiteral("Goal complete!"));
    ASSERT_TRUE(dialog);
    saveSnapshot(dialog->grab().toImage(), QStringLiteral("prompt-goal-complete-") + theme);
    click(dialog, QStringLiteral("Close"));
  }
}

}  // namespace
}  // namespace lumenfold::test
