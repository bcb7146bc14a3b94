/*
 * Moves tasks into, between and out of shared spaces, and cleans up when a member or a share goes.
 * There are two ways to move: assignTaskToShare rewrites shareId on the same records, while
 * extractFromShare builds a personal copy under a new id, redirects links to it and deletes the
 * original. Changes are gathered in one list and touched together, except in purgeShare, which
 * reports through its callback.
 */
#include <algorithm>

#include "models/event.h"
#include "models/task.h"
#include "state/base/mutation_tracker.h"
#include "state/services/task/task_copy.h"
#include "state/services/task/task_service.h"
#include "state/stores/event_store.h"
#include "state/stores/task_store.h"

namespace lumenfold {

namespace {

// Replaces every occurrence; true when there was one.
bool replaceAll(QStringList& list, const QString& from, const QString& to) {
  bool replaced = false;
  for (QString& id : list) {
    if (id == from) {
      id = to;
      replaced = true;
    }
  }
  return replaced;
}

}  // namespace

// A pure test on the task's own fields; assignTaskToShare does not repeat it, so it has to be
// asked beforehand.
bool TaskService::shareableTask(const Task& task) {
  return !task.recurrence.repeats() && !task.seriesId && !task.habitId && !task.parentId &&
         !task.batchId;
}

// Subtasks follow their parent, and a nullopt shareId takes them all out of the share. When
// `options.changed` is given, changes are only appended there and the caller must touch them.
void TaskService::assignTaskToShare(const TaskPtr& task, const std::optional<QString>& shareId,
                                    ShareMoveOptions options) {
  TouchList own;
  TouchList& changed = options.changed ? *options.changed : own;
  const std::size_t before = changed.size();
  // Keeps the task from being listed twice when both its share and its claims change. The claim is
  // still made in that case.
  bool taskCollected = false;
  if (task->shareId != shareId) {
    task->shareId = shareId;
    changed.push_back(task);
    taskCollected = true;
  }
  TaskList subtasks;
  if (options.childrenByParent) {
    subtasks = options.childrenByParent->value(task->id);
  } else {
    tasks_.forEach([&](const TaskPtr& t) {
      if (t->parentId == task->id) subtasks.push_back(t);
    });
  }
  for (const auto& sub : subtasks) {
    if (sub->shareId != shareId) {
      sub->shareId = shareId;
      changed.push_back(sub);
    }
  }
  // A new claim is a change of its own, also when the share stayed.
  if ((task->assignedDate || !task->eventIds.isEmpty()) && claimFor(*task) && !taskCollected) {
    changed.push_back(task);
  }
  if (!options.changed && changed.size() > before) tracker_.touch(changed);
}

void TaskService::scrubClaims(const QString& shareId, const QString& userId) {
  TouchList changed;
  for (const auto& t : tasks_.live()) {
    // The share is tested first because removeOne already changes the list; only tasks that really
    // lost a claim are touched.
    if (t->shareId == shareId && t->claimedBy.removeOne(userId)) changed.push_back(t);
  }
  if (!changed.empty()) tracker_.touch(changed);
}

void TaskService::purgeShare(const QString& shareId,
                             const std::function<void(const TaskPtr&)>& onRemoved) {
  for (const auto& t : tasks_.allRecords()) {
    // The callback may be empty, and it runs only for records whose removal succeeded.
    if (t->shareId == shareId && tasks_.hardRemove(*t) && onRemoved) onRemoved(t);
  }
}

// An unshared task comes back as it is, and a subtask or a task in a view-only share gives null.
// Otherwise the caller must go on with the returned copy, since the original is deleted.
TaskService::TaskPtr TaskService::extractFromShare(const TaskPtr& task) {
  if (!task->shareId) return task;
  if (!canEdit(task->shareId) || task->parentId) return nullptr;
  const QString uid = currentUid_();

  // Events of the share keep listing the old task until it is deleted, and
  // then list neither: the copy must not point back at them.
  QStringList eventIds;
  for (const QString& id : task->eventIds) {
    const auto event = events_.byId(id);
    if (!event || !event->shareId) eventIds.append(id);
  }
  Task::Args args = copiedTaskArgs(*task, MutationTracker::newId(),
                                   {.assigned = true,
                                    .due = true,
                                    .links = true,
                                    .paths = true,
                                    .modeAndLabels = true,
                                    .handling = true,
                                    .completion = true});
  // Overrides the event list that came with the copied links, leaving out events that belong to a
  // share.
  args.eventIds = eventIds;
  args.sync = {.ownerId = uid};
  auto copy = std::make_shared<Task>(std::move(args));
  tasks_.add(copy);
  TouchList changed{copy};

  for (const auto& e : events_.live()) {
    if (!e->shareId && replaceAll(e->taskIds, task->id, copy->id)) changed.push_back(e);
  }
  for (const auto& t : tasks_.live()) {
    if (replaceAll(t->dependencyIds, task->id, copy->id)) changed.push_back(t);
  }
  // Loops over a snapshot, because each pass adds a task to the same store.
  for (const auto& sub : tasks_.live().toVector()) {
    if (sub->parentId != task->id) continue;
    Task::Args subArgs = copiedTaskArgs(*sub, MutationTracker::newId(),
                                        {.assigned = true, .due = true, .completion = true});
    subArgs.parentId = copy->id;
    subArgs.sync = {.ownerId = uid};
    auto subCopy = std::make_shared<Task>(std::move(subArgs));
    tasks_.add(subCopy);
    changed.push_back(subCopy);
  }
  tracker_.touch(changed);
  // Deletion comes last: the loops above look for the old id and need its subtasks still live.
  deleteTask(task->id);
  return copy;
}

}  // namespace lumenfold
