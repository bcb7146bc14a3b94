/*
 * Runs AppState's task and event operations on a prepared planner and checks the records, the undo
 * stack and the prompts they raise. The table-driven part dumps the model as JSON, runs one
 * operation, undoes it and compares the dumps; the later tests look at batch scheduling, shares,
 * queries and completion prompts directly. Each test builds its own OperationsFixture, which
 * enables undo only after planting its records, so the stack starts empty and nothing carries over
 * between cases.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "app_state_operations_fixture.h"

namespace lumenfold::test {
namespace {

using Op = std::function<void(OperationsFixture&)>;

struct LabelCase {
  const char* name;
  std::optional<QString> label;  // none: the operation leaves no entry
  Op op;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class TaskEventLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(TaskEventLabelTest, OneEntryWithItsLabelThatUndoesToTheStart) {
  OperationsFixture f;
  const auto start = modelJson(f.app);
  GetParam().op(f);
  const auto after = modelJson(f.app);
  // A refused operation must leave no trace at all: neither an undo entry nor a changed record.
  if (!GetParam().label) {
    EXPECT_FALSE(f.app.undo().canUndo());
    EXPECT_EQ(after, start);
    return;
  }
  // One user action is one entry, however many records it touches. The assertion stops the test
  // here, since a single undo could not be expected to restore the start otherwise.
  ASSERT_EQ(f.app.undo().undoStack().size(), 1u);
  EXPECT_EQ(f.app.undo().undoLabel(), GetParam().label);
  EXPECT_NE(after, start) << "the operation changed nothing";
  f.app.undo().undo();
  // After undoing "addTask" the new task remains as a deleted record that the start never held, so
  // it is taken out before comparing. A record that was there at the start and is still deleted
  // stays in the dump and fails the test.
  const auto undone = withoutNewTombstones(start, modelJson(f.app));
  EXPECT_EQ(undone, start) << firstDifference(start, undone).toStdString();
}

const Recurrence kWeekly(RecurrenceFreq::weekly);

// The names become test names, so they must be unique within the suite and hold only letters,
// digits and underscores. The label can depend on the record as well as on the call: scheduleTask
// gives "Schedule task" for "lone" but "Schedule batch" for "b1", which belongs to batch B.
// "unbatchedEventBound" expects no entry because e1 is in no batch.
INSTANTIATE_TEST_SUITE_P(
    Tasks, TaskEventLabelTest,
    ::testing::Values(
        LabelCase{"addTask", "Add task",
                  [](auto& f) { f.app.addTask("New", std::nullopt, QStringLiteral("g")); }},
        LabelCase{"deleteTask", "Delete task", [](auto& f) { f.app.deleteTask("a"); }},
        LabelCase{"archiveTask", "Archive task", [](auto& f) { f.app.setTaskArchived("a", true); }},
        LabelCase{"unarchiveTask", "Unarchive task",
                  [](auto& f) { f.app.setTaskArchived("arch", false); }},
        LabelCase{"toggleTask", "Toggle task", [](auto& f) { f.app.toggleTaskComplete("t1"); }},
        LabelCase{"toggleSubtask", "Toggle subtask", [](auto& f) { f.app.toggleSubtask("sub"); }},
        LabelCase{"assignTask", "Assign task",
                  [](auto& f) { f.app.assignTaskToDate("lone", f.at(12, 0)); }},
        LabelCase{"dueDate", "Edit task",
                  [](auto& f) { f.app.setTaskDueDate(f.task("lone"), f.at(20, 0)); }},
        LabelCase{"duplicate", "Duplicate task",
                  [](auto& f) { f.app.duplicateTask(f.task("a"), true); }},
        LabelCase{"promote", "Promote subtask",
                  [](auto& f) { f.app.promoteSubtask(f.task("a"), f.task("sub")); }},
        LabelCase{"absorb", "Absorb task",
                  [](auto& f) { f.app.absorbAsSubtask(f.task("lone"), f.task("a")); }},
        LabelCase{"link", "Link tasks",
                  [](auto& f) { f.app.addDependency(f.task("lone"), f.task("a")); }},
        LabelCase{"unlink", "Unlink tasks",
                  [](auto& f) { f.app.removeDependency(f.task("d"), "a"); }},
        LabelCase{"batch", "Batch tasks",
                  [](auto& f) { f.app.appendTaskToBatch(f.task("lone"), 10, f.task("b1")); }},
        LabelCase{"unbatchOne", "Remove from batch",
                  [](auto& f) { f.app.removeTaskFromBatch(f.task("b3")); }},
        LabelCase{"dissolve", "Unbatch", [](auto& f) { f.app.dissolveTaskBatch("B"); }},
        LabelCase{"gap", "Edit batch gap",
                  [](auto& f) { f.app.setTaskBatchGap(f.task("b3"), 15); }},
        LabelCase{"attach", "Attach task",
                  [](auto& f) { f.app.addTaskToEvent(f.event("e2"), f.task("lone")); }},
        LabelCase{"detach", "Detach task",
                  [](auto& f) { f.app.removeTaskFromEvent(f.event("e1"), f.task("a")); }},
        LabelCase{"unlinkBatchEvents", "Unlink batch events",
                  [](auto& f) { f.app.toggleEventBatchBound("eb1"); }},
        LabelCase{"unbatchedEventBound", std::nullopt,
                  [](auto& f) { f.app.toggleEventBatchBound("e1"); }},
        LabelCase{"claim", "Edit task", [](auto& f) { f.app.claimSharedTask(f.task("s1")); }},
        LabelCase{"scheduleTask", "Schedule task",
                  [](auto& f) { f.app.scheduleTask(f.task("lone"), f.at(12, 13)); }},
        LabelCase{"scheduleBatch", "Schedule batch",
                  [](auto& f) { f.app.scheduleTask(f.task("b1"), f.at(12, 13)); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Three rows without a label are refusals or changes kept off the record: "cal" lies in a
// subscribed feed, "vo" is in the view-only share, and ghosting the shared "sh" leaves the event
// itself as it was. "endNow" and "confirm" use "cur", which began at 11:30, half an hour before
// the fixture's clock.
INSTANTIATE_TEST_SUITE_P(
    Events, TaskEventLabelTest,
    ::testing::Values(
        LabelCase{"addEvent", "Add event",
                  [](auto& f) { f.app.addEvent(45, "Walk", f.at(12, 15), "notes"); }},
        LabelCase{"makingRoom", "Start event",
                  [](auto& f) { f.app.addEventMakingRoom(60, 10, "Focus", f.at(10, 13, 30)); }},
        LabelCase{"deleteChain", "Delete event", [](auto& f) { f.app.deleteEvent("e1"); }},
        LabelCase{"deletePlacing", "Delete event",
                  [](auto& f) { f.app.deleteEventPlacingTasks("e1", f.at(12, 0)); }},
        LabelCase{"backlog", "Send to backlog", [](auto& f) { f.app.sendEventToBacklog("e1"); }},
        LabelCase{"deleteSeries", "Delete event",
                  [](auto& f) { f.app.deleteEventScoped(f.event("es1"), SeriesScope::all); }},
        LabelCase{"deleteTaskSeries", "Delete task",
                  [](auto& f) { f.app.deleteTaskScoped(f.task("r1"), SeriesScope::future); }},
        LabelCase{"move", "Move event", [](auto& f) { f.app.setEventStart("e1", f.at(10, 15)); }},
        LabelCase{"moveMany", "Move events",
                  [](auto& f) {
                    // Both moves go through one call and must share one entry, so a single undo
                    // takes e1 back to 14:00 and e3 back to 18:00.
                    f.app.setEventStarts({{"e1", f.at(10, 15)}, {"e3", f.at(10, 19)}});
                  }},
        LabelCase{"resize", "Resize event", [](auto& f) { f.app.setEventDuration("e1", 90); }},
        LabelCase{"startNow", "Start event now", [](auto& f) { f.app.startEventNow("e1"); }},
        LabelCase{"endNow", "End event", [](auto& f) { f.app.endEventNow("cur"); }},
        LabelCase{"snooze", "Snooze event", [](auto& f) { f.app.snoozeEvent("e1"); }},
        LabelCase{"confirm", "Confirm event", [](auto& f) { f.app.confirmAccountability("cur"); }},
        LabelCase{"lock", "Change event lock", [](auto& f) { f.app.toggleHard("e1"); }},
        LabelCase{"lockFeedEvent", std::nullopt, [](auto& f) { f.app.toggleHard("cal"); }},
        LabelCase{"ghostPersonal", "Ghost event", [](auto& f) { f.app.toggleEventGhost("e1"); }},
        LabelCase{"ghostShared", std::nullopt, [](auto& f) { f.app.toggleEventGhost("sh"); }},
        LabelCase{"eventRule", "Edit event",
                  [](auto& f) { f.app.setEventRecurrence(f.event("e2"), kWeekly); }},
        LabelCase{"taskRule", "Edit task",
                  [](auto& f) { f.app.setTaskRecurrence(f.task("lone"), kWeekly); }},
        LabelCase{"eventSeriesEdit", "Edit event",
                  [](auto& f) {
                    // This is the store's own record, so the rename is already in the model before
                    // applyEventEdit runs. Undo must still bring back the old name, which means
                    // the edit can't take the record's current state as the one to restore.
                    const auto e = f.event("es1");
                    e->name = "Renamed";
                    f.app.applyEventEdit(e, SeriesScope::all, e->recurrence, false);
                  }},
        LabelCase{"taskSeriesEdit", "Edit task",
                  [](auto& f) {
                    // The same holds for tasks: r1 is renamed in place first, and undo has to
                    // return it to the name "r1".
                    const auto t = f.task("r1");
                    t->name = "Renamed";
                    f.app.applyTaskEdit(t, SeriesScope::all, t->recurrence, false);
                  }},
        LabelCase{"moveViewOnly", std::nullopt,
                  [](auto& f) { f.app.setEventStart("vo", f.at(11, 11)); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScheduleTaskTest, ABatchOfThreeWithOneCompletedPlacesTwoConsecutiveClaimedEvents) {
  OperationsFixture f;
  f.app.users().uid = "me";
  const auto b1 = f.task("b1");
  const auto b3 = f.task("b3");
  // All three tasks go into the editable share, because claiming is part of what is checked: a
  // view-only share would refuse the scheduling.
  b3->shareId = b1->shareId = "team";
  f.task("b2")->shareId = "team";
  const auto placed = f.app.scheduleTask(b1, f.at(12, 13));
  ASSERT_TRUE(placed);
  // The call returns one event; its batch id leads to the others placed with it.
  const auto batchEvents = f.app.eventsInBatch(*placed->batchId);
  ASSERT_EQ(batchEvents.size(), 2);
  EXPECT_EQ(f.app.eventsForTask(*b3).size(), 1);
  // Only b3's own gap of 5 minutes counts. The completed b2 gets no event and its gap is dropped
  // too, so if the first event ends at 13:30 the second starts at 13:35, not 13:40.
  EXPECT_EQ(f.app.eventsForTask(*b3).front()->start, placed->end() + std::chrono::minutes(5));
  EXPECT_TRUE(f.app.eventsForTask(*f.task("b2")).isEmpty());
  EXPECT_EQ(b1->claimedBy, QStringList{"me"});
  EXPECT_EQ(b3->claimedBy, QStringList{"me"});
}

TEST(ShareHooksTest, ViewOnlyEventStaysAndSharingStepsAreNotUndoable) {
  OperationsFixture f;
  const auto vo = f.event("vo");
  const DateTime before = vo->start;
  // The fixture's resolver answers false for "viewer", so this and the next two calls must return
  // without touching the event.
  f.app.setEventStart("vo", f.at(11, 11));
  f.app.toggleHard("vo");
  f.app.snoozeEvent("vo");
  EXPECT_EQ(vo->start, before);
  EXPECT_FALSE(vo->isHard);
  f.app.setEventRecurrence(vo, kWeekly);
  f.app.setTaskRecurrence(f.task("v1"), kWeekly);
  // A refused scheduling shows as a null result, not as an error.
  EXPECT_FALSE(f.app.scheduleTask(f.task("v1"), f.at(12, 9)));
  EXPECT_EQ(vo->recurrence.freq(), RecurrenceFreq::none);
  EXPECT_EQ(f.task("v1")->recurrence.freq(), RecurrenceFreq::none);
  EXPECT_TRUE(f.app.eventsForTask(*f.task("v1")).isEmpty());
  // Checked before the sharing steps, so it speaks for the refused edits alone.
  EXPECT_FALSE(f.app.undo().canUndo());

  QList<QStringList> reported;
  // Each signal appends two lists, on and then off, so the expected pair also proves that it fired
  // once.
  QObject::connect(&f.app, &AppState::ghostOverridesChanged,
                   [&](const QStringList& on, const QStringList& off) { reported << on << off; });
  f.app.toggleEventGhost("vo");
  EXPECT_EQ(reported, (QList<QStringList>{{"vo"}, {}}));
  // Ghosting a shared event is a personal override kept apart from the record: the model reports
  // it as ghosted while the event's own flag stays false. That is why a view-only share doesn't
  // block it.
  EXPECT_TRUE(f.app.isGhosted(*vo));
  EXPECT_FALSE(vo->ghosted);

  // Sharing does change the records, yet it must add no undo entry, so the stack is still empty at
  // the end.
  f.app.assignTaskToShare(f.task("lone"), "team");
  f.app.assignEventToShare(f.event("e2"), "team");
  EXPECT_EQ(f.task("lone")->shareId, "team");
  EXPECT_EQ(f.event("e2")->shareId, "team");
  EXPECT_FALSE(f.app.undo().canUndo());
}

TEST(EventQueriesTest, OnlyEventsOutsideCalendarsAreShareable) {
  OperationsFixture f;
  // Even with its calendar switched off, "cal" stays unshareable: the query is static and is given
  // just the event.
  f.app.calendarStore().byId("feed")->enabled = false;
  EXPECT_FALSE(AppState::shareableEvent(*f.event("cal")));
  EXPECT_TRUE(AppState::shareableEvent(*f.event("e1")));
  EXPECT_TRUE(f.app.eventInSeries(*f.event("es1")));
  EXPECT_TRUE(f.app.taskInSeries(*f.task("r1")));
}

TEST(TaskQueriesTest, ArchivedTasksLeaveOutSubtasksAndUnmetDependenciesSkipScheduledOnes) {
  OperationsFixture f;
  // Archived like "arch", but it has a parent, so the list must leave it out and still hold one
  // task.
  f.make.task("archivedSub", {.archived = true, .parentId = "a"});
  const auto archived = f.app.archivedTasks();
  ASSERT_EQ(archived.size(), 1u);
  EXPECT_EQ(archived.front()->id, "arch");

  // "a" is held by today's e1, so "d" waits on nothing unscheduled.
  EXPECT_TRUE(f.app.unmetDependencies(*f.task("d")).empty());
  // With e1 no longer holding it, "a" is neither completed nor scheduled, so "d" now waits on it.
  // This step also leaves the one undo entry counted at the end of the test.
  f.app.removeTaskFromEvent(f.event("e1"), f.task("a"));
  ASSERT_EQ(f.app.unmetDependencies(*f.task("d")).size(), 1u);
  EXPECT_FALSE(f.app.dependenciesComplete(*f.task("d")));
  // The completed b2 still counts as a member here, although scheduling the batch passes over it.
  EXPECT_EQ(f.app.batchOf(f.task("b2")).size(), 3u);
  // A refusal comes back as the message to show, so its exact text is part of the check.
  EXPECT_EQ(f.app.appendTaskToBatch(f.task("b1"), 0, f.task("b1")),
            "A task can't batch with itself.");
  EXPECT_EQ(f.app.undo().undoStack().size(), 1u) << "the refusal left no entry";
}

// The order of prompt requests and the tasks or goals they carry.
struct PromptLog {
  QStringList entries;
  // The connections capture this object's address, so it must not be copied or moved and has to
  // live as long as prompts may be raised.
  explicit PromptLog(AppState& app) {
    QObject::connect(&app, &AppState::goalCompletionPrompt,
                     [this](const std::shared_ptr<Goal>& g) { entries << "goal " + g->id; });
    QObject::connect(&app, &AppState::taskDoneEarlyPrompt,
                     [this](const std::shared_ptr<Task>& t) { entries << "early " + t->id; });
  }
};

TEST(CompletionPromptTest, LastOpenTaskOfAGoalAsksForTheGoalThenTheDoneEarlyPrompt) {
  OperationsFixture f;
  f.make.event("later", f.at(11, 9), {.taskIds = {"t1"}});
  // Planted records are not linked to each other, so the task's side is set by hand to match the
  // event's. The event is tomorrow at 9:00, after the fixture's clock, which makes finishing t1
  // today early.
  f.task("t1")->eventIds = {"later"};
  PromptLog log(f.app);
  // t2 is already completed, so this closes the last open task of "g".
  f.app.toggleTaskComplete("t1");
  EXPECT_EQ(log.entries, (QStringList{"goal g", "early t1"}));

  log.entries.clear();
  f.app.toggleTaskComplete("t1");
  EXPECT_TRUE(log.entries.isEmpty()) << "un-completing asks nothing";

  // The toggle before this reopened t1, so this one completes it again under the same conditions
  // as the first. The silence therefore comes from the suppression alone, while the change itself
  // still takes place.
  f.app.undo().suppress([&] { f.app.toggleTaskComplete("t1"); });
  EXPECT_TRUE(f.task("t1")->isCompleted);
  EXPECT_TRUE(log.entries.isEmpty()) << "an automatic toggle asks nothing";
}

TEST(CompletionPromptTest, GoalWithAnotherOpenTaskOrAlreadyAccomplishedAsksNothing) {
  OperationsFixture f;
  // Keeps the goal open once t1 is done. As t1 has no event here, there is no done-early prompt
  // either.
  f.make.task("t3", {.goalId = "g"});
  PromptLog log(f.app);
  f.app.toggleTaskComplete("t1");
  EXPECT_TRUE(log.entries.isEmpty());

  // t3 is now the last open task, so only this flag keeps the goal from being asked about.
  f.app.goalStore().byId("g")->accomplished = true;
  f.app.toggleTaskComplete("t3");
  EXPECT_TRUE(log.entries.isEmpty());
}

TEST(CompletionPromptTest, SubtaskThatCompletesItsParentChecksTheParentsGoalAndEvents) {
  OperationsFixture f;
  // "a" has the one subtask "sub" and its event e1 is later today.
  f.task("a")->goalId = "solo";
  f.make.goal("solo");
  PromptLog log(f.app);
  // Completing the one subtask completes "a" as well, and the prompts then follow from "a": it is
  // the sole task of "solo", and e1 at 14:00 is still ahead of the noon clock. The subtask itself
  // raises none.
  f.app.toggleSubtask("sub");
  ASSERT_TRUE(f.task("a")->isCompleted);
  EXPECT_EQ(log.entries, (QStringList{"goal solo", "early a"}));
}

}  // namespace
}  // namespace lumenfold::test
