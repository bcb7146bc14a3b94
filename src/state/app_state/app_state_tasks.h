/*
 * Declares the task side of the app state: edits that become undo steps, sharing steps that do
 * not, and queries answered by the task and event services. Edits taking a shared pointer accept
 * one the caller has held for a while, because they look up the live record first and give back
 * null, false or nothing when it is gone. The private helpers serve the two toggles and must run
 * in a fixed order around the change.
 */
#pragma once

#include <QList>
#include <QString>

#include "state/app_state/app_state_context.h"
#include "state/services/task/new_task_options.h"

namespace lumenfold {

// Task operations and queries.
class AppStateTasks : public virtual AppStateContext {
 public:
  std::shared_ptr<Task> addSubtask(const std::shared_ptr<Task>& parent, const QString& name);
  void removeSubtask(const std::shared_ptr<Task>& subtask);
  void markTask(const std::shared_ptr<Task>& task);

  // With the defaults the task is created with neither a day nor a goal.
  std::shared_ptr<Task> addTask(const QString& name, std::optional<DateTime> assignedDate = {},
                                const std::optional<QString>& goalId = {},
                                const NewTaskOptions& options = {});
  void deleteTask(const QString& id);
  void setTaskArchived(const QString& id, bool archived);
  // Both toggles may then ask for the goal-completion prompt and, after
  // it, the done-early prompt.
  void toggleTaskComplete(const QString& id);
  void toggleSubtask(const QString& id);
  void assignTaskToDate(const QString& id, std::optional<DateTime> day);
  void setTaskDueDate(const std::shared_ptr<Task>& task, DateTime day);
  std::shared_ptr<Task> duplicateTask(const std::shared_ptr<Task>& task, bool datedToday);
  std::shared_ptr<Task> promoteSubtask(const std::shared_ptr<Task>& parent,
                                       const std::shared_ptr<Task>& subtask,
                                       std::optional<DateTime> assignedDate = std::nullopt);
  void absorbAsSubtask(const std::shared_ptr<Task>& task, const std::shared_ptr<Task>& target);
  // False also when either task is no longer live, so it does not by itself say that the service
  // turned the link down.
  bool addDependency(const std::shared_ptr<Task>& prerequisite,
                     const std::shared_ptr<Task>& dependent);
  void removeDependency(const std::shared_ptr<Task>& dependent, const QString& prerequisiteId);
  // The refusal sentence when the batch rules refuse, else none.
  std::optional<QString> appendTaskToBatch(const std::shared_ptr<Task>& dragged, int gapMinutes,
                                           const std::shared_ptr<Task>& target);
  void removeTaskFromBatch(const std::shared_ptr<Task>& task);
  void dissolveTaskBatch(const QString& batchId);
  void setTaskBatchGap(const std::shared_ptr<Task>& task, int minutes);
  void addTaskToEvent(const std::shared_ptr<Event>& event, const std::shared_ptr<Task>& task);
  void removeTaskFromEvent(const std::shared_ptr<Event>& event, const std::shared_ptr<Task>& task);
  void toggleEventBatchBound(const QString& eventId);
  void claimSharedTask(const std::shared_ptr<Task>& task);
  // Steps of the sharing side: saved and synced, never undoable.
  void assignTaskToShare(const std::shared_ptr<Task>& task, const QString& shareId);
  void scrubTaskClaims(const QString& shareId, const QString& userId);

  std::vector<std::shared_ptr<Task>> archivedTasks();
  std::vector<std::shared_ptr<Task>> unmetDependencies(const Task& task);
  bool dependenciesComplete(const Task& task);
  std::vector<std::shared_ptr<Task>> dependenciesScheduledAfter(const Task& task, DateTime moment);
  std::vector<std::shared_ptr<Task>> dependenciesToPull(const Task& task, DateTime day);
  std::vector<std::shared_ptr<Task>> batchOf(const std::shared_ptr<Task>& task);
  std::optional<QString> batchAppendRefusal(const std::shared_ptr<Task>& dragged,
                                            const std::shared_ptr<Task>& target);
  // Needs no app state, so it can be asked without an instance.
  static bool shareableTask(const Task& task);
  QList<std::shared_ptr<Event>> eventsForTask(const Task& task);
  QList<std::shared_ptr<Event>> futureEventsForTask(const Task& task);
  QList<std::shared_ptr<Event>> eventsInBatch(const QString& batchId);
  QString displayNotesFor(const Event& event);

 private:
  // Shared body of both toggles; only the undo label differs between them.
  void toggleWithPrompts(const QString& label, const QString& id);
  // Call before the toggle. Null means that no goal prompt can follow.
  std::shared_ptr<Goal> goalToCheckOnToggle(const QString& taskId);
  // Call after the toggle, with the goal that goalToCheckOnToggle returned. False for a goal that
  // has no tasks or is already accomplished.
  bool goalWithoutOpenTask(const std::shared_ptr<Goal>& goal);
  // Call after the toggle, as it tests the completion flag the toggle leaves behind.
  void maybeDoneEarlyPrompt(const QString& taskId);
  static bool incompleteGoalTask(const Task& task);
  // Whether the goal counts as accomplished, and its tasks.
  std::pair<bool, std::vector<std::shared_ptr<Task>>> goalProgress(const Goal& goal);
};

}  // namespace lumenfold
