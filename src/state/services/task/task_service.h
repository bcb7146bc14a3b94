#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "models/model_object.h"
#include "state/services/task/new_task_options.h"
#include "util/date_time.h"

namespace lumenfold {

class MutationTracker;
class TaskStore;
class EventStore;
class GoalStore;
class TagInheritanceService;
class Task;
class Event;
class Goal;
struct TaskDraft;

// Chains a caller already holds, so they are not looked up again.
struct BatchChains {
  const std::vector<std::shared_ptr<Task>>* draggedChain = nullptr;
  const std::vector<std::shared_ptr<Task>>* targetChain = nullptr;
};

// For callers that move many tasks into a share at once: they collect into
// one list and touch it themselves, and hand in the subtasks by parent id.
struct ShareMoveOptions {
  TouchList* changed = nullptr;
  const QHash<QString, std::vector<std::shared_ptr<Task>>>* childrenByParent = nullptr;
};

// The rules for tasks: subtasks, completion, archiving, dates, deletion,
// event links, batches, dependencies, sorting and share moves. Every change
// goes to the tracker; the caller opens the undo transaction.
class TaskService {
 public:
  using TaskPtr = std::shared_ptr<Task>;
  using TaskList = std::vector<TaskPtr>;
  using ShareCheck = std::function<bool(const std::optional<QString>&)>;
  using ScheduledTest = std::function<bool(const Task&)>;
  using DeleteEvent = std::function<void(const QString& eventId)>;

  TaskService(MutationTracker& tracker, TaskStore& tasks, EventStore& events, GoalStore& goals,
              TagInheritanceService& tagInheritance, std::function<QString()> currentUid,
              ShareCheck canEditShare);

  bool mergeDurationOnDrop() const { return mergeDurationOnDrop_; }
  void setMergeDurationOnDrop(bool on) { mergeDurationOnDrop_ = on; }

  // Core.
  TaskPtr addTask(std::optional<DateTime> day, const std::optional<QString>& goalId,
                  const QString& name, const NewTaskOptions& options = {});
  TaskPtr addSubtask(const TaskPtr& parent, const QString& description, const QString& name,
                     int estimatedMinutes = 0);
  void deleteTask(const QString& id, bool derived = false);
  void toggleTaskComplete(const QString& id);
  bool recomputeParentCompletion(Task& parent);
  void setArchived(const QString& id, bool archived, const DeleteEvent& deleteEvent);
  void assignTaskToDate(const QString& id, std::optional<DateTime> day);
  void setDueDate(const TaskPtr& task, DateTime day);
  TaskList subtasksOf(const Task& task) const;
  TaskList plainSubtasksOf(const Task& task) const;
  TaskPtr promoteSubtask(std::optional<DateTime> day, const TaskPtr& parent,
                         const TaskPtr& subtask);
  void removeSubtask(const TaskPtr& subtask);
  void absorbAsSubtask(const TaskPtr& task, const TaskPtr& target);
  TaskPtr duplicateTask(const TaskPtr& source, bool datedToday);
  void addTaskToEvent(const std::shared_ptr<Event>& event, const TaskPtr& task);
  void removeTaskFromEvent(const std::shared_ptr<Event>& event, const TaskPtr& task);
  void claimShared(const TaskPtr& task);
  // Writes an editor's values into the task: text left for a subtask
  // becomes one unless the task is a microtask; a task with subtasks keeps
  // at least kMinutesWithSubtasks; a shared task given a new day is
  // claimed and one given none is unclaimed; a batch follows its member to
  // the new day.
  void applyDraft(const TaskPtr& task, const TaskDraft& draft);

  static constexpr int kMinutesWithSubtasks = 5;

  // Batches.
  TaskList batchMembers(const QString& batchId) const;
  TaskList batchOf(const TaskPtr& task) const;
  std::optional<QString> batchAppendRefusal(const TaskPtr& dragged, const TaskPtr& target,
                                            BatchChains chains = {}) const;
  std::optional<QString> appendToBatch(const TaskPtr& dragged, int gapMinutes,
                                       const TaskPtr& target);
  void removeFromBatch(const TaskPtr& task, bool derived = false);
  void dissolveBatch(const QString& batchId);
  void setBatchGap(const TaskPtr& task, int minutes);

  static constexpr int kMaxBatchSize = 6;

  // Dependencies.
  bool addDependency(const TaskPtr& prerequisite, const TaskPtr& dependent);
  void removeDependency(const TaskPtr& dependent, const QString& prerequisiteId);
  bool dependenciesComplete(const Task& task) const;
  TaskList unmetDependencies(const Task& task, const ScheduledTest& isScheduled) const;
  TaskList dependenciesScheduledAfter(const Task& task, DateTime moment) const;
  TaskList dependenciesToPull(const Task& task, DateTime day) const;

  // Sorting: open before done, unscheduled before scheduled, overdue and
  // due tasks (those others wait on first) by due moment, then by age;
  // dependents always below their prerequisites.
  static TaskList sortTasks(const TaskList& tasks, const QSet<QString>& dependedUpon,
                            const ScheduledTest& isScheduled);

  // Sharing.
  static bool shareableTask(const Task& task);
  void assignTaskToShare(const TaskPtr& task, const std::optional<QString>& shareId,
                         ShareMoveOptions options = {});
  void scrubClaims(const QString& shareId, const QString& userId);
  void purgeShare(const QString& shareId, const std::function<void(const TaskPtr&)>& onRemoved);
  TaskPtr extractFromShare(const TaskPtr& task);

  // Whether `task` waits on `target`, directly or through other tasks.
  bool dependsOn(const Task& task, const Task& target) const;

 private:
  // Ids whose deletion is under way: merged data can make two tasks each
  // other's parent, and the subtask walk must still end.
  QSet<QString> deletingIds_;
  struct GoalShare {
    std::shared_ptr<Goal> goal;
    std::optional<QString> goalId;
    std::optional<QString> shareId;
  };

  GoalShare resolveGoalShare(const std::optional<QString>& goalId) const;
  // Adds the current user to a shared task's claims; true when it did.
  bool claimFor(Task& task) const;
  bool canEdit(const std::optional<QString>& shareId) const { return canEditShare_(shareId); }
  // Recomputes the live parent of a subtask and adds it to `changed` when
  // its completion moved.
  void recomputeParentOf(const Task& subtask, TouchList& changed);
  static TaskList dependentsBelowPrereqs(TaskList sorted);
  static DateTime today();

  MutationTracker& tracker_;
  TaskStore& tasks_;
  EventStore& events_;
  GoalStore& goals_;
  TagInheritanceService& tagInheritance_;
  std::function<QString()> currentUid_;
  ShareCheck canEditShare_;
  bool mergeDurationOnDrop_ = false;
};

}  // namespace lumenfold
