/*
 * Turns task edits into labelled undo steps around the task and event services, and passes task
 * queries on to them. Edits that take a record pointer resolve it with liveRecord first and do
 * nothing if it is gone, while edits such as deleteTask hand their id straight to the service. The
 * two toggles do more: they look at the goal before the change, toggle inside the transaction,
 * then look again and emit prompts. The steps for shares call the service without opening a
 * transaction.
 */
#include "models/event.h"
#include "models/goal.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/services/event_service.h"
#include "state/services/task/task_service.h"

namespace lumenfold {

std::shared_ptr<Task> AppStateTasks::addSubtask(const std::shared_ptr<Task>& heldParent,
                                                const QString& name) {
  const auto parent = liveRecord(heldParent);
  if (!parent) return nullptr;
  return core_.undo.transact(QStringLiteral("Add subtask"),
                             [&] { return taskService().addSubtask(parent, QString(), name); });
}

void AppStateTasks::removeSubtask(const std::shared_ptr<Task>& heldSubtask) {
  const auto subtask = liveRecord(heldSubtask);
  if (!subtask) return;
  core_.undo.transact(QStringLiteral("Remove subtask"),
                      [&] { taskService().removeSubtask(subtask); });
}

void AppStateTasks::markTask(const std::shared_ptr<Task>& heldTask) {
  const auto task = liveRecord(heldTask);
  if (!task) return;
  // No field is set here; the step consists of touch alone.
  core_.undo.transact(QStringLiteral("Edit task"), [&] { touch({task}); });
}

std::shared_ptr<Task> AppStateTasks::addTask(const QString& name,
                                             std::optional<DateTime> assignedDate,
                                             const std::optional<QString>& goalId,
                                             const NewTaskOptions& options) {
  return undo().transact(QStringLiteral("Add task"), [&] {
    return taskService().addTask(assignedDate, goalId, name, options);
  });
}

void AppStateTasks::deleteTask(const QString& id) {
  undo().transact(QStringLiteral("Delete task"), [&] { taskService().deleteTask(id); });
}

// The label follows the asked-for state, so archiving an archived task is
// still "Archive task" (and changes nothing).
void AppStateTasks::setTaskArchived(const QString& id, bool archived) {
  undo().transact(
      archived ? QStringLiteral("Archive task") : QStringLiteral("Unarchive task"), [&] {
        // The service gets event deletion as a callback, so an event it deletes while archiving
        // falls inside this same transaction and belongs to the same undo step as the archive
        // change.
        taskService().setArchived(
            id, archived, [this](const QString& eventId) { eventService().deleteEvent(eventId); });
      });
}

void AppStateTasks::toggleTaskComplete(const QString& id) {
  toggleWithPrompts(QStringLiteral("Toggle task"), id);
}

void AppStateTasks::toggleSubtask(const QString& id) {
  toggleWithPrompts(QStringLiteral("Toggle subtask"), id);
}

// The order matters. The goal has to be examined while the task is still in its old state, because
// afterwards a goal that was just finished looks the same as one finished long ago. Both prompts
// wait until transact has returned, so they reflect the toggled state. For example, with two tasks
// under a goal and one already completed, completing the other takes the open count from 1 to 0
// and the goal prompt is emitted.
void AppStateTasks::toggleWithPrompts(const QString& label, const QString& id) {
  const auto goal = goalToCheckOnToggle(id);
  undo().transact(label, [&] { taskService().toggleTaskComplete(id); });
  if (goal && goalWithoutOpenTask(goal)) emit app().goalCompletionPrompt(goal);
  maybeDoneEarlyPrompt(id);
}

// Archived tasks do not hold a goal open: one completed and one archived task together leave no
// open task.
bool AppStateTasks::incompleteGoalTask(const Task& task) {
  return !task.isCompleted && !task.archived;
}

// The goal of the task, or of its parent for a subtask, when it is still
// open and not yet accomplished: a toggle may be what finishes it. Goal
// look-ups are local until the project group's queries are in.
std::shared_ptr<Goal> AppStateTasks::goalToCheckOnToggle(const QString& taskId) {
  // With the prompt unwanted, or outside recorded user changes, null comes back before any
  // look-up, and toggleWithPrompts then skips its second goal check too.
  if (!app().wantsGoalCompletionPrompt() || !undo().isRecordingUserChanges()) return nullptr;
  auto carrier = taskStore().byId(taskId);
  if (!carrier) return nullptr;
  // Only one level is climbed. A parent that cannot be found leaves carrier null, which the next
  // check catches.
  if (carrier->parentId) carrier = taskStore().byId(*carrier->parentId);
  if (!carrier || !carrier->goalId) return nullptr;
  auto goal = goalStore().byId(*carrier->goalId);
  if (!goal) return nullptr;
  const auto [accomplished, tasks] = goalProgress(*goal);
  if (accomplished) return nullptr;
  // A goal without an open task at this point is dropped, since this toggle cannot be what
  // finishes it. Reopening a task of a finished goal therefore raises no goal prompt.
  const bool anyOpen =
      std::any_of(tasks.begin(), tasks.end(), [](const auto& t) { return incompleteGoalTask(*t); });
  return anyOpen ? goal : nullptr;
}

// Meant for the state after the toggle, so progress is read afresh instead of reusing the earlier
// list. The empty case needs its own test because none_of is true for an empty range, and a goal
// with no tasks would otherwise count as finished.
bool AppStateTasks::goalWithoutOpenTask(const std::shared_ptr<Goal>& goal) {
  const auto [accomplished, tasks] = goalProgress(*goal);
  if (accomplished || tasks.empty()) return false;
  return std::none_of(tasks.begin(), tasks.end(),
                      [](const auto& t) { return incompleteGoalTask(*t); });
}

// A link goal answers with its target's flag; its tasks are the live
// top-level tasks filed under it.
std::pair<bool, std::vector<std::shared_ptr<Task>>> AppStateTasks::goalProgress(const Goal& goal) {
  bool accomplished = goal.accomplished;
  // The goal's own flag is the fallback when the target cannot be found. Only one link is
  // followed: a target that is itself a link answers with its own flag.
  if (goal.linkTargetId) {
    if (const auto target = goalStore().byId(*goal.linkTargetId))
      accomplished = target->accomplished;
  }
  std::vector<std::shared_ptr<Task>> tasks;
  for (const auto& t : taskStore().live()) {
    // A task with no goal never matches, as an empty optional is unequal to any id. Subtasks are
    // left out, which is why goalToCheckOnToggle climbs to the parent before it looks up the goal.
    if (!t->parentId && t->goalId == goal.id) tasks.push_back(t);
  }
  return {accomplished, std::move(tasks)};
}

void AppStateTasks::maybeDoneEarlyPrompt(const QString& taskId) {
  if (!app().wantsTaskDoneEarlyPrompt() || !undo().isRecordingUserChanges()) return;
  const auto task = taskStore().byId(taskId);
  if (!task) return;
  // The task is tried before its parent and the first match ends the search, so one toggle emits
  // at most one of these prompts. The parent is included because toggling a subtask can concern it
  // as well: if the subtask has no future events but its completed parent does, the prompt names
  // the parent.
  std::vector<std::shared_ptr<Task>> candidates{task};
  if (task->parentId) {
    if (auto parent = taskStore().byId(*task->parentId)) candidates.push_back(std::move(parent));
  }
  for (const auto& candidate : candidates) {
    if (candidate->isCompleted && !eventService().futureEventsForTask(*candidate).isEmpty()) {
      emit app().taskDoneEarlyPrompt(candidate);
      return;
    }
  }
}

void AppStateTasks::assignTaskToDate(const QString& id, std::optional<DateTime> day) {
  undo().transact(QStringLiteral("Assign task"), [&] { taskService().assignTaskToDate(id, day); });
}

void AppStateTasks::setTaskDueDate(const std::shared_ptr<Task>& heldTask, DateTime day) {
  const auto task = liveRecord(heldTask);
  if (!task) return;
  undo().transact(QStringLiteral("Edit task"), [&] { taskService().setDueDate(task, day); });
}

std::shared_ptr<Task> AppStateTasks::duplicateTask(const std::shared_ptr<Task>& heldTask,
                                                   bool datedToday) {
  const auto task = liveRecord(heldTask);
  if (!task) return nullptr;
  return undo().transact(QStringLiteral("Duplicate task"),
                         [&] { return taskService().duplicateTask(task, datedToday); });
}

std::shared_ptr<Task> AppStateTasks::promoteSubtask(const std::shared_ptr<Task>& heldParent,
                                                    const std::shared_ptr<Task>& heldSubtask,
                                                    std::optional<DateTime> assignedDate) {
  const auto parent = liveRecord(heldParent);
  const auto subtask = liveRecord(heldSubtask);
  // Both records are checked before the transaction opens, so a pair with one missing half leaves
  // no undo step behind.
  if (!parent || !subtask) return nullptr;
  return undo().transact(QStringLiteral("Promote subtask"), [&] {
    return taskService().promoteSubtask(assignedDate, parent, subtask);
  });
}

void AppStateTasks::absorbAsSubtask(const std::shared_ptr<Task>& heldTask,
                                    const std::shared_ptr<Task>& heldTarget) {
  const auto task = liveRecord(heldTask);
  const auto target = liveRecord(heldTarget);
  if (!task || !target) return;
  undo().transact(QStringLiteral("Absorb task"),
                  [&] { taskService().absorbAsSubtask(task, target); });
}

bool AppStateTasks::addDependency(const std::shared_ptr<Task>& heldPrerequisite,
                                  const std::shared_ptr<Task>& heldDependent) {
  const auto prerequisite = liveRecord(heldPrerequisite);
  const auto dependent = liveRecord(heldDependent);
  if (!prerequisite || !dependent) return false;
  return undo().transact(QStringLiteral("Link tasks"),
                         [&] { return taskService().addDependency(prerequisite, dependent); });
}

void AppStateTasks::removeDependency(const std::shared_ptr<Task>& heldDependent,
                                     const QString& prerequisiteId) {
  const auto dependent = liveRecord(heldDependent);
  if (!dependent) return;
  undo().transact(QStringLiteral("Unlink tasks"),
                  [&] { taskService().removeDependency(dependent, prerequisiteId); });
}

std::optional<QString> AppStateTasks::appendTaskToBatch(const std::shared_ptr<Task>& heldDragged,
                                                        int gapMinutes,
                                                        const std::shared_ptr<Task>& heldTarget) {
  const auto dragged = liveRecord(heldDragged);
  const auto target = liveRecord(heldTarget);
  // An empty result here means that nothing was attempted, whereas after the service call it means
  // that there was no refusal. Callers cannot tell the two apart from the return value.
  if (!dragged || !target) return std::nullopt;
  return undo().transact(QStringLiteral("Batch tasks"),
                         [&] { return taskService().appendToBatch(dragged, gapMinutes, target); });
}

void AppStateTasks::removeTaskFromBatch(const std::shared_ptr<Task>& heldTask) {
  const auto task = liveRecord(heldTask);
  if (!task) return;
  undo().transact(QStringLiteral("Remove from batch"),
                  [&] { taskService().removeFromBatch(task); });
}

void AppStateTasks::dissolveTaskBatch(const QString& batchId) {
  undo().transact(QStringLiteral("Unbatch"), [&] { taskService().dissolveBatch(batchId); });
}

void AppStateTasks::setTaskBatchGap(const std::shared_ptr<Task>& heldTask, int minutes) {
  const auto task = liveRecord(heldTask);
  if (!task) return;
  undo().transact(QStringLiteral("Edit batch gap"),
                  [&] { taskService().setBatchGap(task, minutes); });
}

void AppStateTasks::addTaskToEvent(const std::shared_ptr<Event>& heldEvent,
                                   const std::shared_ptr<Task>& heldTask) {
  const auto event = liveRecord(heldEvent);
  const auto task = liveRecord(heldTask);
  if (!event || !task) return;
  undo().transact(QStringLiteral("Attach task"),
                  [&] { taskService().addTaskToEvent(event, task); });
}

void AppStateTasks::removeTaskFromEvent(const std::shared_ptr<Event>& heldEvent,
                                        const std::shared_ptr<Task>& heldTask) {
  const auto event = liveRecord(heldEvent);
  const auto task = liveRecord(heldTask);
  if (!event || !task) return;
  undo().transact(QStringLiteral("Detach task"),
                  [&] { taskService().removeTaskFromEvent(event, task); });
}

// The flag is read once, ahead of the transaction, so the label and the new value agree: a bound
// event is labelled "Unlink batch events" and set to false. An unknown event, or one that is in no
// batch, is left alone without an undo step.
void AppStateTasks::toggleEventBatchBound(const QString& eventId) {
  const auto event = eventStore().byId(eventId);
  if (!event || !event->batchId) return;
  const bool bound = event->batchBound;
  undo().transact(
      bound ? QStringLiteral("Unlink batch events") : QStringLiteral("Link batch events"),
      [&] { eventService().setEventBatchBound(eventId, !bound); });
}

void AppStateTasks::claimSharedTask(const std::shared_ptr<Task>& heldTask) {
  const auto task = liveRecord(heldTask);
  if (!task) return;
  undo().transact(QStringLiteral("Edit task"), [&] { taskService().claimShared(task); });
}

void AppStateTasks::assignTaskToShare(const std::shared_ptr<Task>& heldTask,
                                      const QString& shareId) {
  const auto task = liveRecord(heldTask);
  if (!task) return;
  taskService().assignTaskToShare(task, shareId);
}

// Works from ids alone, so there is no held record to resolve first.
void AppStateTasks::scrubTaskClaims(const QString& shareId, const QString& userId) {
  taskService().scrubClaims(shareId, userId);
}

// Sorted like the task panels until the day queries' own sort is in.
std::vector<std::shared_ptr<Task>> AppStateTasks::archivedTasks() {
  std::vector<std::shared_ptr<Task>> archived;
  for (const auto& t : taskStore().live()) {
    // Archived subtasks are not listed on their own; only top-level tasks are collected.
    if (!t->parentId && t->archived) archived.push_back(t);
  }
  return TaskService::sortTasks(archived, app().dependedUpon(),
                                [this](const Task& t) { return app().taskIsScheduled(t); });
}

// Whether a task counts as scheduled is decided by the app object. The service receives that test
// as a callback, the same one archivedTasks uses for sorting, so the two share one notion of
// scheduled.
std::vector<std::shared_ptr<Task>> AppStateTasks::unmetDependencies(const Task& task) {
  return taskService().unmetDependencies(
      task, [this](const Task& t) { return app().taskIsScheduled(t); });
}

bool AppStateTasks::dependenciesComplete(const Task& task) {
  return taskService().dependenciesComplete(task);
}

std::vector<std::shared_ptr<Task>> AppStateTasks::dependenciesScheduledAfter(const Task& task,
                                                                             DateTime moment) {
  return taskService().dependenciesScheduledAfter(task, moment);
}

std::vector<std::shared_ptr<Task>> AppStateTasks::dependenciesToPull(const Task& task,
                                                                     DateTime day) {
  return taskService().dependenciesToPull(task, day);
}

std::vector<std::shared_ptr<Task>> AppStateTasks::batchOf(const std::shared_ptr<Task>& task) {
  return taskService().batchOf(task);
}

// The pointers go to the service as given, while appendTaskToBatch resolves both first. A caller
// that asks here before appending should pass live records, so that both calls judge the same
// pair.
std::optional<QString> AppStateTasks::batchAppendRefusal(const std::shared_ptr<Task>& dragged,
                                                         const std::shared_ptr<Task>& target) {
  return taskService().batchAppendRefusal(dragged, target);
}

bool AppStateTasks::shareableTask(const Task& task) { return TaskService::shareableTask(task); }

QList<std::shared_ptr<Event>> AppStateTasks::eventsForTask(const Task& task) {
  return eventService().eventsForTask(task);
}

QList<std::shared_ptr<Event>> AppStateTasks::futureEventsForTask(const Task& task) {
  return eventService().futureEventsForTask(task);
}

QList<std::shared_ptr<Event>> AppStateTasks::eventsInBatch(const QString& batchId) {
  return eventService().eventsInBatch(batchId);
}

QString AppStateTasks::displayNotesFor(const Event& event) {
  return eventService().displayNotesFor(event);
}

}  // namespace lumenfold
