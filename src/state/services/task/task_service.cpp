/*
 * Task edits are made in place on the stored records and then reported to the tracker, usually
 * after a canEdit check on the share. Tasks and events name each other by id, so scheduling code
 * updates both sides together. A parent's completion follows its subtasks, so it is recomputed
 * after one is added, moved, archived or completed. claimFor, recomputeParentCompletion and
 * recomputeParentOf change records without reporting them, which leaves the touch to their
 * callers.
 */
#include "state/services/task/task_service.h"

#include <algorithm>
#include <chrono>

#include "models/event.h"
#include "models/goal.h"
#include "models/task.h"
#include "state/base/mutation_tracker.h"
#include "state/services/record_drafts.h"
#include "state/services/tag_inheritance_service.h"
#include "state/services/task/task_copy.h"
#include "state/stores/event_store.h"
#include "state/stores/goal_store.h"
#include "state/stores/task_store.h"
#include "util/dates.h"
#include "util/day_minutes.h"

namespace lumenfold {

namespace {

// Elapsed minutes from the start's minute to the next local midnight: the
// wall clock alone would overshoot on the day clocks spring forward.
int minutesUntilMidnight(DateTime start) {
  const DateTimeFields f = start.toLocal().fields();
  // Dropping the seconds keeps the count whole: a start at 23:10:40 gives 50 minutes, where the
  // cast would otherwise cut 49:20 down to 49.
  const DateTime minute = DateTime::local(f.year, f.month, f.day, f.hour, f.minute);
  const DateTime midnight = DateTime::local(f.year, f.month, f.day + 1);
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::minutes>(midnight - minute).count());
}

}  // namespace

TaskService::TaskService(MutationTracker& tracker, TaskStore& tasks, EventStore& events,
                         GoalStore& goals, TagInheritanceService& tagInheritance,
                         std::function<QString()> currentUid, ShareCheck canEditShare)
    : tracker_(tracker),
      tasks_(tasks),
      events_(events),
      goals_(goals),
      tagInheritance_(tagInheritance),
      currentUid_(std::move(currentUid)),
      canEditShare_(std::move(canEditShare)) {}

DateTime TaskService::today() { return dateOnly(Clock::now().toLocal()); }

// An unknown goal keeps its id but yields no goal or share. A goal the user may not edit is
// dropped entirely, id included, so the new task lands outside that goal and its share.
TaskService::GoalShare TaskService::resolveGoalShare(const std::optional<QString>& goalId) const {
  if (!goalId) return {};
  auto goal = goals_.byId(*goalId);
  if (!goal) return {nullptr, goalId, std::nullopt};
  if (!canEdit(goal->shareId)) return {};
  return {goal, goalId, goal->shareId};
}

// Adds the current user to the claimants of a shared task. True means the list changed; an
// unshared task, a missing or default profile and a repeated claim all leave it as it was.
bool TaskService::claimFor(Task& task) const {
  if (!task.shareId) return false;
  const QString uid = currentUid_();
  if (uid.isEmpty() || uid == kDefaultProfileId || task.claimedBy.contains(uid)) {
    return false;
  }
  task.claimedBy.append(uid);
  return true;
}

TaskService::TaskPtr TaskService::addTask(std::optional<DateTime> day,
                                          const std::optional<QString>& goalId, const QString& name,
                                          const NewTaskOptions& o) {
  const GoalShare resolved = resolveGoalShare(goalId);
  const std::optional<DateTime> dueDate = dateOnly(o.dueDate);
  auto task = std::make_shared<Task>(
      Task::Args{.id = MutationTracker::newId(),
                 .name = name,
                 .description = o.description,
                 .assignedDate = dateOnly(day),
                 .dueDate = dueDate,
                 .dueMinutes = dueDate ? o.dueMinutes : std::nullopt,
                 .estimatedMinutes = o.estimatedMinutes,
                 .modeId = o.modeId,
                 .labelIds = QStringList(o.labelIds),
                 .isDisposable = o.isDisposable,
                 .toBacklog = o.toBacklog,
                 .toNextDay = o.toNextDay && !o.isDisposable && !o.toBacklog,
                 .goalId = resolved.goalId,
                 .chapterId = o.chapterId,
                 .templateId = o.templateId,
                 .location = o.location,
                 .sync = {.ownerId = currentUid_(), .shareId = resolved.shareId}});
  // Claiming needs the share id, which the Args above have already set.
  if (task->assignedDate) claimFor(*task);
  tasks_.add(task);
  // Runs only for a goal that was found and is editable; an unknown goal id is stored without
  // inheriting anything.
  if (resolved.goal) tagInheritance_.inheritTags(*resolved.goal, *task);
  tracker_.touch({task});
  return task;
}

// Returns null when the parent's share can't be edited, so callers must check the result before
// using it.
TaskService::TaskPtr TaskService::addSubtask(const TaskPtr& parent, const QString& description,
                                             const QString& name, int estimatedMinutes) {
  if (!canEdit(parent->shareId)) return nullptr;
  auto subtask = std::make_shared<Task>(
      Task::Args{.id = MutationTracker::newId(),
                 .name = name,
                 .description = description,
                 .estimatedMinutes = estimatedMinutes,
                 .isDisposable = false,
                 .parentId = parent->id,
                 .sync = {.ownerId = currentUid_(), .shareId = parent->shareId}});
  tasks_.add(subtask);
  tagInheritance_.inheritTags(*parent, *subtask);
  // The new subtask must already be in the store, because the recompute reads the live list.
  recomputeParentCompletion(*parent);
  tracker_.touch({subtask, parent});
  return subtask;
}

// Completed subtasks are included and archived ones are not, which is why archiving one can change
// its parent's completion.
TaskService::TaskList TaskService::subtasksOf(const Task& task) const {
  TaskList out;
  for (const auto& t : tasks_.live()) {
    if (t->parentId == task.id && !t->archived) out.push_back(t);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const TaskPtr& a, const TaskPtr& b) { return a->createdAt < b->createdAt; });
  return out;
}

// Leaves out subtasks that carry a habitId; duplicateTask uses this so that they are not copied.
TaskService::TaskList TaskService::plainSubtasksOf(const Task& task) const {
  TaskList out = subtasksOf(task);
  std::erase_if(out, [](const TaskPtr& t) { return t->habitId.has_value(); });
  return out;
}

// A parent without subtasks keeps its own state. Otherwise it is complete exactly when all of them
// are: with 2 of 3 done, a completed parent is reopened. True means the flag flipped.
bool TaskService::recomputeParentCompletion(Task& parent) {
  const TaskList subtasks = subtasksOf(parent);
  if (subtasks.empty()) return false;
  const bool complete = std::all_of(subtasks.begin(), subtasks.end(),
                                    [](const TaskPtr& t) { return t->isCompleted; });
  if (complete == parent.isCompleted) return false;
  parent.isCompleted = complete;
  return true;
}

// Appends the parent to the caller's list, so one touch reports the subtask and parent together.
void TaskService::recomputeParentOf(const Task& subtask, TouchList& changed) {
  if (!subtask.parentId) return;
  auto parent = tasks_.byId(*subtask.parentId);
  if (parent && canEdit(parent->shareId) && recomputeParentCompletion(*parent)) {
    changed.push_back(parent);
  }
}

// Subtasks go first, then the batch link, then the task itself, and last the ids other records
// hold to it. The parent's completion is not recomputed here; removeSubtask does that.
void TaskService::deleteTask(const QString& id, bool derived) {
  auto task = tasks_.byId(id);
  // An id already being deleted is skipped, which ends the recursion if parent links form a loop.
  if (!task || !canEdit(task->shareId) || deletingIds_.contains(id)) return;
  deletingIds_.insert(id);
  // The destructor takes the id out of the set on every return path.
  struct Done {
    QSet<QString>& ids;
    QString id;
    ~Done() { ids.remove(id); }
  } done{deletingIds_, id};
  // Works on a snapshot, since the recursive calls delete from the store while the loop runs.
  for (const auto& t : tasks_.live().toVector()) {
    if (t->parentId == id) deleteTask(t->id, derived);
  }
  // Looked up again because the nested deletions may have changed the store.
  task = tasks_.byId(id);
  if (!task) return;
  if (task->batchId) removeFromBatch(task, derived);
  tasks_.softDelete(*task);

  TouchList changed{task};
  for (const auto& t : tasks_.live()) {
    if (t->dependencyIds.removeOne(id)) changed.push_back(t);
  }
  for (const auto& e : events_.live()) {
    if (e->taskIds.removeOne(id)) changed.push_back(e);
  }
  if (derived) {
    tracker_.touchDerived(changed);
  } else {
    tracker_.touch(changed);
  }
}

void TaskService::toggleTaskComplete(const QString& id) {
  auto task = tasks_.byId(id);
  if (!task || !canEdit(task->shareId)) return;
  task->isCompleted = !task->isCompleted;
  // Completing an undated top-level task files it under today. Reopening it later leaves that date
  // in place.
  if (task->isCompleted && !task->parentId && !task->assignedDate) task->assignedDate = today();
  TouchList changed{task};
  recomputeParentOf(*task, changed);
  tracker_.touch(changed);
}

void TaskService::setArchived(const QString& id, bool archived, const DeleteEvent& deleteEvent) {
  auto task = tasks_.byId(id);
  if (!task || task->archived == archived) return;
  // Archiving writes the task and deletes its coming events: a viewer of
  // the share may do neither.
  if (!canEdit(task->shareId)) return;
  if (archived) {
    const DateTime firstDay = today();
    // Iterates over a copy, because deleteEvent may edit the task's own list.
    for (const QString& eventId : QStringList(task->eventIds)) {
      const auto event = events_.byId(eventId);
      if (!event || !canEdit(event->shareId)) continue;
      // Compares whole days, so when archiving at 15:00 an event from 9:00 the same day is deleted
      // too, while yesterday's stays.
      if (dateOnly(event->start) >= firstDay) deleteEvent(eventId);
    }
    task->assignedDate.reset();
    task->unclaimAll();
  }
  // Must be set before the recompute, which skips archived subtasks: archiving the only open one
  // completes a parent whose others are done.
  task->archived = archived;
  TouchList changed{task};
  recomputeParentOf(*task, changed);
  tracker_.touch(changed);
}

// Clearing the day also drops everyone's claims. Other members of a batch are not moved;
// applyDraft calls this for each of them.
void TaskService::assignTaskToDate(const QString& id, std::optional<DateTime> day) {
  auto task = tasks_.byId(id);
  if (!task || !canEdit(task->shareId)) return;
  task->assignedDate = dateOnly(day);
  if (day) {
    claimFor(*task);
  } else {
    task->unclaimAll();
  }
  tracker_.touch({task});
}

void TaskService::setDueDate(const TaskPtr& task, DateTime day) {
  if (!canEdit(task->shareId)) return;
  // The due minute is left alone, so an existing one now applies to the new day.
  task->dueDate = dateOnly(day);
  tracker_.touch({task});
}

TaskService::TaskPtr TaskService::promoteSubtask(std::optional<DateTime> day, const TaskPtr& parent,
                                                 const TaskPtr& subtask) {
  if (!canEdit(subtask->shareId)) return subtask;
  // Detached before the recompute, so the parent is judged by the subtasks it has left.
  subtask->parentId.reset();
  subtask->assignedDate = dateOnly(day);
  if (day) claimFor(*subtask);
  TouchList changed{subtask};
  if (recomputeParentCompletion(*parent)) changed.push_back(parent);
  tracker_.touch(changed);
  return subtask;
}

void TaskService::removeSubtask(const TaskPtr& subtask) {
  // Saved before the deletion, since the parent has to be recomputed once the subtask is gone.
  const std::optional<QString> parentId = subtask->parentId;
  deleteTask(subtask->id);
  if (!parentId) return;
  if (auto parent = tasks_.byId(*parentId); parent && recomputeParentCompletion(*parent)) {
    tracker_.touch({parent});
  }
}

void TaskService::absorbAsSubtask(const TaskPtr& task, const TaskPtr& target) {
  // The target must be another top-level task with a nonzero estimate in the same share, and not
  // already the parent.
  if (target->id == task->id || target->estimatedMinutes == 0 || target->parentId ||
      task->parentId == target->id || task->shareId != target->shareId ||
      !canEdit(target->shareId)) {
    return;
  }
  if (task->batchId) removeFromBatch(task);
  TouchList changed{task, target};
  // Subtasks stay one level deep: the task's own go to the target.
  for (const auto& t : tasks_.live()) {
    if (t->parentId == task->id) {
      t->parentId = target->id;
      changed.push_back(t);
    }
  }
  for (const QString& eventId : QStringList(task->eventIds)) {
    const auto event = events_.byId(eventId);
    if (event && event->taskIds.removeOne(task->id)) changed.push_back(event);
  }
  task->eventIds.clear();
  task->parentId = target->id;
  task->assignedDate.reset();
  task->seriesId.reset();
  task->recurrence = Recurrence();
  // Follows the clearing of the day and events, so the claims are judged against the emptied plan.
  task->unclaimIfUnplanned();
  recomputeParentCompletion(*target);
  tracker_.touch(changed);
}

// The copy starts without due date, dependencies or completion, and without a day unless
// datedToday is set. Its share comes from the goal, so a goal the user can't edit leaves the copy
// outside both.
TaskService::TaskPtr TaskService::duplicateTask(const TaskPtr& source, bool datedToday) {
  const GoalShare resolved = resolveGoalShare(source->goalId);
  const QString uid = currentUid_();
  Task::Args args = copiedTaskArgs(*source, MutationTracker::newId(),
                                   {.paths = true, .modeAndLabels = true, .handling = true});
  if (datedToday) args.assignedDate = today();
  args.goalId = resolved.goalId;
  args.sync = {.ownerId = uid, .shareId = resolved.shareId};
  auto copy = std::make_shared<Task>(std::move(args));
  if (copy->assignedDate) claimFor(*copy);
  tasks_.add(copy);

  TouchList changed{copy};
  for (const auto& sub : plainSubtasksOf(*source)) {
    Task::Args subArgs =
        copiedTaskArgs(*sub, MutationTracker::newId(), {.paths = true, .modeAndLabels = true});
    subArgs.parentId = copy->id;
    // Subtasks take the copy's share rather than their source's, keeping parent and children in
    // one share.
    subArgs.sync = {.ownerId = uid, .shareId = copy->shareId};
    auto subCopy = std::make_shared<Task>(std::move(subArgs));
    tasks_.add(subCopy);
    changed.push_back(subCopy);
  }
  tracker_.touch(changed);
  return copy;
}

void TaskService::addTaskToEvent(const std::shared_ptr<Event>& event, const TaskPtr& task) {
  if (event->taskIds.contains(task->id)) return;
  // Both records are written, so both shares must allow it.
  if (!canEdit(task->shareId) || !canEdit(event->shareId)) return;
  // Read before the append: the first task fits into the event's existing length, and only later
  // ones extend it.
  const bool heldTasks = !event->taskIds.isEmpty();
  event->taskIds.append(task->id);
  task->eventIds.append(event->id);
  claimFor(*task);
  if (mergeDurationOnDrop_ && heldTasks && task->estimatedMinutes > 0) {
    // Grows up to midnight, but never shortens an event that already ran
    // past it.
    const int cap = std::max(minutesUntilMidnight(event->start), event->durationMinutes);
    // An event from 23:00 lasting 30 minutes that gains a 45-minute task stops at 60, not 75. One
    // already lasting 90 stays at 90.
    event->durationMinutes = std::clamp(event->durationMinutes + task->estimatedMinutes, 0, cap);
  }
  tracker_.touch({event, task});
}

void TaskService::removeTaskFromEvent(const std::shared_ptr<Event>& event, const TaskPtr& task) {
  if (!canEdit(event->shareId) || !canEdit(task->shareId)) return;
  if (!event->taskIds.removeOne(task->id)) return;
  task->eventIds.removeOne(event->id);
  task->unclaimIfUnplanned();
  tracker_.touch({event, task});
}

void TaskService::claimShared(const TaskPtr& task) {
  if (claimFor(*task)) tracker_.touch({task});
}

void TaskService::applyDraft(const TaskPtr& task, const TaskDraft& draft) {
  if (!canEdit(task->shareId)) return;
  const int minutes = std::clamp(draft.estimatedMinutes, 0, kMinutesPerDay);
  // Added before the estimate is set, so the subtask count below includes it. With a zero estimate
  // the typed subtask is ignored.
  if (const QString subtask = draft.newSubtask.trimmed(); minutes > 0 && !subtask.isEmpty())
    addSubtask(task, QString(), subtask);
  if (const QString name = draft.name.trimmed(); !name.isEmpty()) task->name = name;
  task->description = draft.description.trimmed();
  task->location = draft.location.trimmed();
  // A zero estimate is replaced while unarchived subtasks exist, because absorbAsSubtask treats a
  // zero-minute task as unable to hold any.
  task->estimatedMinutes =
      minutes == 0 && !subtasksOf(*task).empty() ? kMinutesWithSubtasks : minutes;
  const std::optional<DateTime> previousDay = dateOnly(task->assignedDate);
  task->assignedDate = dateOnly(draft.assignedDate);
  task->dueDate = dateOnly(draft.dueDate);
  task->dueMinutes = draft.dueDate ? draft.dueMinutes : std::nullopt;
  task->isDisposable = draft.isDisposable;
  task->toBacklog = draft.toBacklog;
  task->toNextDay = draft.toNextDay;
  const bool dayChanged = task->assignedDate != previousDay;
  if (!task->assignedDate) {
    task->unclaimAll();
  } else if (dayChanged) {
    claimFor(*task);
  }
  tracker_.touch({task});
  if (!task->batchId || !dayChanged) return;
  // The rest of the batch follows to the new day, or loses its day and claims if this task's was
  // cleared. Each member is checked and touched on its own.
  for (const TaskPtr& member : batchOf(task)) {
    if (member != task) assignTaskToDate(member->id, task->assignedDate);
  }
}

}  // namespace lumenfold
