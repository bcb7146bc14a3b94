/*
 * Runs the commands one by one against a small in-memory app, without any interface, and holds
 * them to one contract. Each table row gives a command id, a function that builds its input, and
 * the label it must announce, with a refusal or a notice where one is due. The parameterised test
 * makes a new fixture for its row, takes a snapshot of the model, runs the command and undoes it.
 * Two further tests check that the table covers the registered commands and that empty input
 * leaves no history behind.
 */
#include "state/commands/command.h"

#include <gtest/gtest.h>

#include <QSet>
#include <functional>
#include <optional>

#include "state/app_state/app_state_operations_fixture.h"

namespace lumenfold::test {
namespace {

// The operations fixture with what the remaining commands act on: a
// chapter, a mode and a label, a template, the chain g4 <- g2 <- g3 and a
// loose g5 on a canvas, and a done task with an event still ahead.
struct CommandFixture : OperationsFixture {
  // Extends what the base fixture has already created, such as task t2. Records are made before
  // others name them: the canvases before the goals, and a goal before the one that depends on it.
  CommandFixture() {
    make.chapter("ch");
    make.tag("focus", TagKind::Mode);
    make.tag("home", TagKind::Label);
    app.templateStore().add(std::make_shared<Template>(Template::Args{.id = "tp", .name = "tp"}));
    make.canvas("c1");
    make.canvas("c2");
    make.goal("g4", {.canvasId = "c1"});
    make.goal("g5", {.canvasId = "c1"});
    // The chain gives the reconnect rows their two outcomes. Since g2 depends on g4, moving the
    // far end of the link between g2 and g3 over to g4 would make the two depend on each other; g5
    // has no links and can take that end.
    make.goal("g2", {.canvasId = "c1", .dependencyIds = {"g4"}});
    make.goal("g3", {.canvasId = "c1", .dependencyIds = {"g2"}});
    make.event("ahead", at(11, 15), {.taskIds = {"t2"}});
    // The link between an event and its task is held on both sides. The event was made with the
    // task's id, so the task needs the event's id to match.
    task("t2")->eventIds = {"ahead"};
    // Has to come last: the table test expects exactly one step in the history after a command, so
    // nothing from this setup may count as one.
    app.undo().storeReplaced();
  }
  CommandTasks tasks(const QStringList& ids) {
    CommandTasks list;
    for (const QString& id : ids) list.push_back(task(id));
    return list;
  }
  CommandEvents events(const QStringList& ids) {
    CommandEvents list;
    for (const QString& id : ids) list.append(event(id));
    return list;
  }
  // Keeps the order of the ids, which matters to commands that read goals by position, such as
  // reconnecting.
  CommandGoals goals(const QStringList& ids) {
    CommandGoals list;
    for (const QString& id : ids) list.push_back(app.goalById(id));
    return list;
  }
};

// One row of the table. Several rows may share a command id when the same command has more than
// one path or label to check.
struct CommandCase {
  const char* name;
  QString id;
  // A function and not a finished value, because the input points at records of a fixture that
  // does not exist yet when the table is built. The input is one set of fields for all commands,
  // and a field's meaning depends on the command: text is a title when adding a task, but a canvas
  // id when moving goals.
  std::function<CommandInput(CommandFixture&)> input;
  // Checked twice: as the announcement before the run and as the name of the undo step after it.
  QString label;
  // Refused before running, or told after a run that changed nothing.
  std::optional<QString> refusal = std::nullopt;
  std::optional<QString> notice = std::nullopt;
};

// GoogleTest finds this by argument type, so it has to sit in the same namespace as the struct.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

// Compared word for word with what the command returns, so a change to the message has to be made
// here too.
const QString kBatchedOnEvent =
    QStringLiteral("Batched tasks schedule as their own chain — drop them on empty space instead.");

// The list is built on the first call and then shared by the parameterised test and the coverage
// test, so both see the same rows.
const std::vector<CommandCase>& commandCases() {
  using F = CommandFixture;
  // Labels count the tasks affected, not the ids passed in: moving b1 alone to a day announces
  // three tasks, because it brings its batch along. Deleting one member of a series with the scope
  // set to one is announced as a single task.
  static const std::vector<CommandCase> cases{
      {"deleteTasks", cmd::deleteTasks,
       [](F& f) { return CommandInput{.tasks = f.tasks({"r1", "lone"}), .scope = SeriesScope::one}; },
       "Delete 2 tasks"},
      {"deleteOneSeriesMember", cmd::deleteTasks,
       [](F& f) { return CommandInput{.tasks = f.tasks({"r1"}), .scope = SeriesScope::one}; },
       "Delete task"},
      {"archiveTasks", cmd::archiveTasks,
       [](F& f) { return CommandInput{.tasks = f.tasks({"lone", "a"}), .flag = true}; },
       "Archive 2 tasks"},
      {"moveBatchToDay", cmd::moveTasksToDay,
       [](F& f) { return CommandInput{.tasks = f.tasks({"b1"}), .when = F::at(12, 0)}; },
       "Assign 3 tasks"},
      {"moveOneToDay", cmd::moveTasksToDay,
       [](F& f) { return CommandInput{.tasks = f.tasks({"lone"}), .when = F::at(12, 0)}; },
       "Assign task"},
      {"assignToDay", cmd::assignTasksToDay,
       [](F& f) { return CommandInput{.tasks = f.tasks({"lone", "a"}), .when = F::at(12, 0)}; },
       "Assign 2 tasks"},
      {"setChapter", cmd::setTasksChapter,
       [](F& f) {
         return CommandInput{.tasks = f.tasks({"lone", "a"}), .chapter = f.app.chapterById("ch")};
       },
       "Add to chapter 2 tasks"},
      {"setDue", cmd::setTasksDue,
       [](F& f) { return CommandInput{.tasks = f.tasks({"lone"}), .when = F::at(20, 0)}; },
       "Edit task"},
      {"complete", cmd::completeTasks,
       [](F& f) { return CommandInput{.tasks = f.tasks({"lone", "a", "t2"}), .flag = true}; },
       "Complete 3 tasks"},
      {"duplicate", cmd::duplicateTasks,
       [](F& f) { return CommandInput{.tasks = f.tasks({"lone", "a"}), .flag = true}; },
       "Duplicate 2 tasks"},
      {"setMode", cmd::setTasksMode,
       [](F& f) { return CommandInput{.tasks = f.tasks({"lone", "a"}), .ref = "focus"}; },
       "Set mode 2 tasks"},
      {"addLabel", cmd::addTasksLabel,
       [](F& f) { return CommandInput{.tasks = f.tasks({"lone"}), .ref = "home"}; }, "Edit tags"},
      {"removeFromGoal", cmd::removeTasksFromGoal,
       [](F& f) { return CommandInput{.tasks = f.tasks({"t1", "t2"})}; },
       "Remove from goal 2 tasks"},
      {"assignToGoal", cmd::assignTasksToGoal,
       [](F& f) {
         // Three tasks go in and the label counts two, so the number is not simply the length of
         // the list.
         return CommandInput{.tasks = f.tasks({"lone", "a", "t1"}), .goals = f.goals({"g"})};
       },
       "Assign to goal 2 tasks"},
      {"clearDependencies", cmd::clearTaskDependencies,
       [](F& f) { return CommandInput{.tasks = f.tasks({"d", "lone"})}; }, "Clear dependencies"},
      {"batch", cmd::batchTasks,
       [](F& f) { return CommandInput{.tasks = f.tasks({"lone", "t1"}), .number = 10}; },
       "Batch tasks"},
      {"dropOnDay", cmd::dropTasksOnDay,
       [](F& f) { return CommandInput{.tasks = f.tasks({"d"}), .when = F::at(12, 0)}; }, "Assign"},
      {"dropOnBacklog", cmd::dropTasksOnBacklog,
       [](F& f) { return CommandInput{.tasks = f.tasks({"r1"})}; }, "Move to backlog"},
      {"moveToChapter", cmd::moveTasksToChapter,
       [](F& f) {
         return CommandInput{.tasks = f.tasks({"b1"}), .chapter = f.app.chapterById("ch")};
       },
       "Add to chapter"},
      {"promoteToChapter", cmd::promoteSubtaskToChapter,
       [](F& f) {
         return CommandInput{.tasks = f.tasks({"a", "sub"}), .chapter = f.app.chapterById("ch")};
       },
       "Promote into chapter"},
      {"addTask", cmd::addTask,
       [](F&) {
         // A weekly rule together with a first step can create a number of records. The row passes
         // only if a single undo takes all of them back.
         return CommandInput{.when = F::at(12, 0),
                             .text = "New",
                             .names = {"first step"},
                             .recurrence = Recurrence(RecurrenceFreq::weekly)};
       },
       "Add task"},
      {"useExisting", cmd::useExistingTask,
       [](F& f) {
         // Goal, chapter and day are given in one input, and all of it has to land in the same
         // undo step.
         return CommandInput{.tasks = f.tasks({"lone"}),
                             .goals = f.goals({"g"}),
                             .chapter = f.app.chapterById("ch"),
                             .when = F::at(12, 0)};
       },
       "Use existing task"},
      {"clearDone", cmd::clearDoneTask,
       [](F& f) { return CommandInput{.tasks = f.tasks({"t2"})}; }, "Clear done task"},
      {"editTask", cmd::editTask,
       [](F& f) {
         // Draft fields that are not named here keep their defaults, so the draft describes a full
         // state and not just the differences.
         return CommandInput{.tasks = f.tasks({"lone"}),
                             .taskDraft = TaskDraft{.name = "Renamed", .estimatedMinutes = 30}};
       },
       "Edit task"},
      {"scheduleTask", cmd::scheduleTask,
       [](F& f) {
         // The until value is midnight of the same day and lies before the start at nine, so it
         // cannot be read as the end of the scheduled span.
         return CommandInput{
             .tasks = f.tasks({"lone"}), .when = F::at(11, 9), .until = F::at(11, 0)};
       },
       "Schedule task"},
      {"scheduleBatch", cmd::scheduleTask,
       [](F& f) { return CommandInput{.tasks = f.tasks({"b1"}), .when = F::at(11, 9)}; },
       "Schedule batch"},
      {"addOneToEvent", cmd::addTasksToEvent,
       [](F& f) {
         return CommandInput{
             .tasks = f.tasks({"lone"}), .events = f.events({"e1"}), .until = F::at(10, 0)};
       },
       "Add task to event"},
      {"addTwoToEvent", cmd::addTasksToEvent,
       [](F& f) {
         // The wording turns on the count: a single task is announced without a number, two tasks
         // with one.
         return CommandInput{.tasks = f.tasks({"lone", "t1"}), .events = f.events({"e1"})};
       },
       "Add 2 tasks to event"},
      {"dropBatchOnEvent", cmd::addTasksToEvent,
       [](F& f) {
         // The only row that expects a refusal. The label is still worked out for it, but the run
         // must change neither the model nor the history.
         return CommandInput{.tasks = f.tasks({"b1"}), .events = f.events({"e1"}), .flag = true};
       },
       "Add task to event", kBatchedOnEvent},
      {"scheduleTogether", cmd::scheduleTasksTogether,
       [](F& f) {
         return CommandInput{.tasks = f.tasks({"lone", "t1"}),
                             .when = F::at(11, 9),
                             .text = "Group",
                             .number = 60};
       },
       "Schedule 2 tasks"},
      {"addNewToEvent", cmd::addNewTaskToEvent,
       [](F& f) {
         return CommandInput{.events = f.events({"e1"}), .when = F::at(10, 0), .text = "New"};
       },
       "Add task to event"},
      {"addFromTemplateToEvent", cmd::addNewTaskToEvent,
       [](F& f) {
         // The same command as in the row above, but given a template in place of a text, which
         // covers its second way of making a task.
         return CommandInput{.events = f.events({"e1"}),
                             .taskTemplate = f.app.templateById("tp"),
                             .when = F::at(10, 0)};
       },
       "Add task to event"},
      {"deleteEvents", cmd::deleteEvents,
       [](F& f) { return CommandInput{.events = f.events({"e1", "cur"})}; }, "Delete 2 events"},
      {"deleteOneSeriesEvent", cmd::deleteEvents,
       [](F& f) { return CommandInput{.events = f.events({"es1"}), .scope = SeriesScope::one}; },
       "Delete event"},
      {"deleteEventFromItsMenu", cmd::deleteEvents,
       [](F& f) { return CommandInput{.events = f.events({"cur"}), .flag = true}; },
       "Delete event"},
      {"deletePlacingOne", cmd::deleteEventsPlacingTasks,
       [](F& f) { return CommandInput{.events = f.events({"e1"}), .when = F::at(12, 0)}; },
       "Delete event"},
      {"deletePlacingTwo", cmd::deleteEventsPlacingTasks,
       [](F& f) { return CommandInput{.events = f.events({"e1", "cur"})}; }, "Delete 2 events"},
      {"moveEvents", cmd::moveEvents,
       [](F&) {
         // The new starts are keyed by event id, so no event records are passed and the fixture is
         // not needed. Both moves share one step.
         return CommandInput{.starts = {{"e1", F::at(10, 15)}, {"cur", F::at(10, 9)}}};
       },
       "Move 2 events"},
      {"dragOne", cmd::dragEvents,
       [](F&) { return CommandInput{.starts = {{"cur", F::at(10, 9)}}}; }, "Move event"},
      {"dragResize", cmd::dragEvents,
       [](F&) { return CommandInput{.flag = true, .durations = {{"cur", 90}}}; },
       "Resize event"},
      {"lock", cmd::lockEvents,
       [](F& f) { return CommandInput{.events = f.events({"e1", "cur"}), .flag = true}; },
       "Lock events"},
      {"unlock", cmd::lockEvents, [](F& f) { return CommandInput{.events = f.events({"e2"})}; },
       "Unlock events"},
      {"sendToBacklog", cmd::sendEventsToBacklog,
       [](F& f) { return CommandInput{.events = f.events({"e1"})}; }, "Send 1 to backlog"},
      {"eventsMode", cmd::setEventsMode,
       [](F& f) { return CommandInput{.events = f.events({"e1", "cur"}), .ref = "focus"}; },
       "Set mode 2 events"},
      {"eventLabel", cmd::addEventsLabel,
       [](F& f) { return CommandInput{.events = f.events({"e1"}), .ref = "home"}; }, "Edit tags"},
      {"editEvent", cmd::editEvent,
       [](F& f) {
         // Name and start are copied from the event so that the draft differs from it in the
         // duration. With those fields left at their defaults, the edit would rename and move the
         // event as well.
         const auto cur = f.app.eventById("cur");
         return CommandInput{.events = f.events({"cur"}),
                             .eventDraft = EventDraft{.name = cur->name,
                                                      .start = cur->start,
                                                      .durationMinutes = 90}};
       },
       "Edit event"},
      {"newCalendar", cmd::addToCalendar,
       [](F& f) { return CommandInput{.tasks = f.tasks({"lone"}), .text = "Mine"}; },
       "Add to calendar"},
      {"deleteGoals", cmd::deleteGoals, [](F& f) { return CommandInput{.goals = f.goals({"g"})}; },
       "Delete 1 goals"},
      {"accomplish", cmd::accomplishGoals,
       [](F& f) { return CommandInput{.goals = f.goals({"g"}), .flag = true}; }, "Toggle goal"},
      {"goalStatus", cmd::setGoalsStatus,
       [](F& f) {
         // The status travels in the general number field, hence the cast from the enum.
         return CommandInput{.goals = f.goals({"g", "g2"}),
                             .number = static_cast<int>(GoalStatus::Inactive)};
       },
       "Change status of 2 goals"},
      {"goalDue", cmd::setGoalsDue,
       [](F& f) { return CommandInput{.goals = f.goals({"g"}), .when = F::at(20, 0)}; },
       "Change goal date"},
      {"goalMode", cmd::setGoalsMode,
       [](F& f) { return CommandInput{.goals = f.goals({"g"}), .ref = "focus"}; },
       "Edit goal tags"},
      {"goalLabel", cmd::addGoalsLabel,
       [](F& f) { return CommandInput{.goals = f.goals({"g", "g2"}), .ref = "home"}; },
       "Add label to 2 goals"},
      {"goalToCanvas", cmd::moveGoalsToCanvas,
       [](F& f) { return CommandInput{.goals = f.goals({"g2"}), .text = "c2"}; }, "Move goal"},
      {"cancelNewGoal", cmd::cancelNewGoal,
       [](F& f) { return CommandInput{.goals = f.goals({"g"}), .names = {"g3", "g"}}; },
       "Cancel goal"},
      {"moveGoals", cmd::moveGoals,
       [](F&) { return CommandInput{.positions = {{"g2", QPointF(40, 80)}}}; }, "Move goals"},
      {"createLinked", cmd::createLinkedGoal,
       [](F& f) {
         // The text field holds the id of the canvas, the same one that g2 lies on, and the point
         // is the place for the new goal.
         return CommandInput{
             .goals = f.goals({"g2"}), .text = "c1", .flag = true, .point = QPointF(10, 300)};
       },
       "Create linked goal"},
      {"reconnect", cmd::reconnectGoals,
       [](F& f) { return CommandInput{.goals = f.goals({"g3", "g2", "g5"})}; }, "Reconnect goals"},
      {"reconnectIntoALoop", cmd::reconnectGoals,
       [](F& f) { return CommandInput{.goals = f.goals({"g3", "g2", "g4"})}; }, "Reconnect goals",
       std::nullopt, QStringLiteral("Can't reconnect there (it would loop)")},
      {"newLabel", cmd::newLabel,
       [](F& f) { return CommandInput{.record = f.task("lone"), .text = "fresh"}; }, "New label"},
      {"editTag", cmd::editTag,
       [](F& f) {
         return CommandInput{.tag = f.app.tagById("home"), .text = "Home", .color = 0xff336699};
       },
       "Edit tag"},
      {"addChapter", cmd::addChapter,
       [](F&) {
         // The two dates are the first and last day of the chapter, the 15th and the 20th.
         return CommandInput{
             .when = F::at(15, 0), .until = F::at(20, 0), .text = "Sprint", .notes = "go"};
       },
       "Add chapter"},
      {"editChapter", cmd::editChapter,
       [](F& f) {
         // The default rule does not repeat, so the edit changes the name and the span without
         // starting a series.
         return CommandInput{.chapter = f.app.chapterById("ch"),
                             .when = F::at(2, 0),
                             .until = F::at(9, 0),
                             .text = "Renamed",
                             .recurrence = Recurrence()};
       },
       "Edit chapter"},
      {"editTemplate", cmd::editTemplate,
       [](F& f) {
         return CommandInput{.taskTemplate = f.app.templateById("tp"),
                             .templateDraft = TemplateDraft{.name = "Renamed"}};
       },
       "Edit template"},
  };
  return cases;
}

// Carries nothing but the row. The app is built inside the test body, so a row starts from the
// same state whichever rows ran before it.
class CommandTableTest : public ::testing::TestWithParam<CommandCase> {};

// Run headless: the label it announces is the one its step gets; a
// refusal or a notice of no change leaves the model and the history as
// they were; otherwise one step that undoes back to the start.
TEST_P(CommandTableTest, LabelRefusalAndUndoRoundTrip) {
  const CommandCase& row = GetParam();
  CommandFixture f;
  // Built once and used for the label, the refusal and the run, so all three judge the same
  // records.
  const CommandInput input = row.input(f);
  const auto start = modelJson(f.app);
  // Asked before the run, as a menu would do. Afterwards the records may be deleted or changed,
  // and the counts could come out differently.
  EXPECT_EQ(commandLabel(f.app, row.id, input), row.label);
  EXPECT_EQ(commandRefusal(f.app, row.id, input), row.refusal);

  const CommandOutcome outcome = runCommand(f.app, row.id, input);
  // A refused command reports its refusal as the notice. An ordinary row has neither, so the
  // outcome must then carry no notice at all.
  EXPECT_EQ(outcome.notice, row.refusal ? row.refusal : row.notice);
  const auto after = modelJson(f.app);
  // Both cases must leave no trace, and the test ends here because there is no step to undo.
  if (row.refusal || row.notice) {
    EXPECT_EQ(after, start) << firstDifference(start, after).toStdString();
    EXPECT_FALSE(f.app.undo().canUndo());
    return;
  }
  // An assertion that stops the test, since undoing an empty or longer history would only produce
  // misleading differences further down.
  ASSERT_EQ(f.app.undo().undoStack().size(), 1u);
  EXPECT_EQ(f.app.undo().undoLabel(), row.label);
  // Catches a command that records a step without doing anything; such a row would pass the undo
  // check below without proving anything.
  EXPECT_NE(after, start) << "the command changed nothing";
  f.app.undo().undo();
  // Undoing a creation can leave a deletion mark for a record that was absent at the start. Those
  // marks are taken out before comparing, while any that were there from the beginning still
  // count.
  const auto undone = withoutNewTombstones(start, modelJson(f.app));
  EXPECT_EQ(undone, start) << firstDifference(start, undone).toStdString();
}

// The row's name becomes part of the test's name, so names must be unique and consist of letters
// and digits, even where rows share a command id.
INSTANTIATE_TEST_SUITE_P(Commands, CommandTableTest, ::testing::ValuesIn(commandCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Compares the table with the full list of commands, so a newly added command fails here until it
// gets a row of its own.
TEST(CommandTable, EveryCommandHasARow) {
  QSet<QString> covered;
  for (const CommandCase& row : commandCases()) covered.insert(row.id);
  for (const Command& command : allCommands())
    EXPECT_TRUE(covered.contains(command.id)) << command.id.toStdString();
  // An unknown id is treated as a programming error and throws, instead of handing back an empty
  // command.
  EXPECT_THROW(commandById(QStringLiteral("no.such")), std::logic_error);
}

// Runs commands with an empty input, which must be accepted without an exception and without a
// step in the history.
TEST(CommandTable, NothingToActOnMakesNoStep) {
  CommandFixture f;
  // All the runs share one fixture. That works because none of them may leave a step behind, so a
  // failure can also show up under the ids that follow it.
  for (const QString& id : {cmd::deleteTasks, cmd::archiveTasks, cmd::deleteEvents,
                            cmd::deleteGoals, cmd::moveTasksToDay, cmd::dropTasksOnDay}) {
    // Selected anew in each round, so that a command which wrongly clears the selection does not
    // make the next one fail too.
    f.app.selection().replace(SelectionKind::Task, {"lone"});
    runCommand(f.app, id, {});
    EXPECT_FALSE(f.app.undo().canUndo()) << id.toStdString();
    // The selection is cleared only by a deletion that ran.
    EXPECT_TRUE(f.app.selection().isNotEmpty()) << id.toStdString();
  }
}

}  // namespace
}  // namespace lumenfold::test
