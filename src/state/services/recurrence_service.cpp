/*
 * Turns a repeating rule on a task into real task records and keeps the members of a series alike.
 * Setting a rule hands the work to reconcileSeries, which removes open members on days the rule no
 * longer has and asks for copies on uncovered days. Edits instead push the edited task's fields
 * and subtasks onto the members in scope. Members are found through their shared seriesId, and
 * changed records are marked dirty before a closing touch.
 */
#include "state/services/recurrence_service.h"

#include <QHash>
#include <QSet>
#include <algorithm>

#include "models/event.h"
#include "models/task.h"
#include "state/base/mutation_tracker.h"
#include "state/services/event_service.h"
#include "state/services/series_reconciliation.h"
#include "state/services/tag_inheritance_service.h"
#include "state/services/task/task_copy.h"
#include "state/services/task/task_service.h"
#include "state/stores/event_store.h"
#include "state/stores/task_store.h"
#include "util/dates.h"

namespace lumenfold {

Recurrence withUntilNotBefore(const Recurrence& rule, DateTime day) {
  if (!rule.until() || !rule.until()->isBefore(day)) return rule;
  // Only the end date moves: with an until of 3 March and a day of 10 March, the new rule ends on
  // 10 March and keeps its frequency, weekdays and count.
  return Recurrence(rule.freq(), rule.weekdays(), day, rule.count());
}

RecurrenceService::RecurrenceService(MutationTracker& tracker, EventStore& events, TaskStore& tasks,
                                     TagInheritanceService& tagInheritance,
                                     TaskService& taskService, EventService& eventService)
    : tracker_(tracker),
      events_(events),
      tasks_(tasks),
      tagInheritance_(tagInheritance),
      taskService_(taskService),
      eventService_(eventService) {}

DateTime RecurrenceService::today() { return dateOnly(Clock::now().toLocal()); }

RecurrenceService::TaskList RecurrenceService::taskMembers(const QString& seriesId) const {
  return liveSeriesMembers(tasks_, seriesId);
}

void RecurrenceService::setTaskRecurrence(const TaskPtr& task, const Recurrence& given) {
  if (task->shareId && given.repeats()) {
    // A shared task never repeats; the step still marks it, as it does
    // every other record it is given.
    tracker_.touch({task});
    return;
  }
  const DateTime anchor = task->assignedDate ? dateOnly(*task->assignedDate) : today();
  const Recurrence rule = withUntilNotBefore(given, anchor);
  task->recurrence = rule;
  tracker_.markDirty(*task);
  const DateTime firstOpenDay = today();

  // A repeating task needs a day to count from, so an undated one is put on today before the
  // series is worked out.
  if (rule.repeats() && !task->assignedDate) task->assignedDate = firstOpenDay;
  const TaskList children = rule.repeats() ? taskService_.plainSubtasksOf(*task) : TaskList();
  // reconcileSeries gives the task a seriesId, if it has none, before it calls copyOn, which is
  // why copyOn can dereference it.
  reconcileSeries<Task>(
      *task, rule, task->assignedDate ? dateOnly(*task->assignedDate) : firstOpenDay,
      {.members = [this](const QString& seriesId) { return taskMembers(seriesId); },
       .dayOf = [](const Task& t) { return dateOnly(t.assignedDate); },
       // Open members from today on may go; past and completed ones are history.
       .removable =
           [&](const Task& t) {
             // With today at 10 March, an open copy on 9 March stays, an open one on 12 March may
             // go, and a completed one on 12 March stays. An open member without a date may go
             // too.
             return !t.isCompleted &&
                    (!t.assignedDate || dateOnly(*t.assignedDate) >= firstOpenDay);
           },
       .remove = [this](const Task& t) { taskService_.deleteTask(t.id); },
       .copyOn =
           [&](DateTime date) { copyTaskForOccurrence(task, date, *task->seriesId, children); }});
  tracker_.touch();
}

RecurrenceService::TaskPtr RecurrenceService::copyTaskForOccurrence(
    const TaskPtr& task, DateTime day, const QString& seriesId,
    const std::optional<TaskList>& children) {
  Task::Args args = copiedTaskArgs(*task, MutationTracker::newId(),
                                   {.due = true, .links = true, .handling = true});
  args.assignedDate = dateOnly(day);
  args.seriesId = seriesId;
  args.sync = {.ownerId = task->ownerId};
  auto copy = std::make_shared<Task>(std::move(args));
  tasks_.add(copy);
  // Brings over the mode and the paths; inheritTags does not handle labels.
  tagInheritance_.inheritTags(*task, *copy);
  tracker_.markDirty(*copy);
  copyChildren(children ? *children : taskService_.subtasksOf(*task), *copy);
  return copy;
}

void RecurrenceService::copyChildren(const TaskList& children, const Task& parent) {
  for (const auto& child : children) {
    if (!child->habitId) copyChild(*child, parent);
  }
}

// Copies one level only: subtasks of the child are not followed. The copy gets a new id and keeps
// the child's owner.
RecurrenceService::TaskPtr RecurrenceService::copyChild(const Task& child, const Task& parent) {
  Task::Args args = copiedTaskArgs(child, MutationTracker::newId(), {});
  args.parentId = parent.id;
  args.sync = {.ownerId = child.ownerId};
  auto copy = std::make_shared<Task>(std::move(args));
  tasks_.add(copy);
  tagInheritance_.inheritTags(child, *copy);
  tracker_.markDirty(*copy);
  return copy;
}

bool RecurrenceService::taskInSeries(const Task& task) const {
  // A seriesId alone is not enough: once the other members are deleted, the one left no longer
  // counts as being in a series.
  return task.seriesId && taskMembers(*task.seriesId).size() >= 2;
}

RecurrenceService::TaskList RecurrenceService::taskScope(const TaskPtr& task,
                                                         SeriesScope scope) const {
  if (!task->seriesId || scope == SeriesScope::one) return {task};
  TaskList members = taskMembers(*task->seriesId);
  if (scope == SeriesScope::future) {
    // With an undated task the cut is today, and undated members drop out whatever the cut.
    const DateTime from = task->assignedDate ? dateOnly(*task->assignedDate) : today();
    std::erase_if(members, [&](const TaskPtr& t) {
      return !t->assignedDate || dateOnly(*t->assignedDate) < from;
    });
  }
  return members;
}

void RecurrenceService::applyTaskEdit(const TaskPtr& task, SeriesScope scope,
                                      const Recurrence& rule, bool ruleChanged) {
  // Outside a series there are no other members to update, so the rule is applied whether or not
  // ruleChanged is set.
  if (!task->seriesId) {
    setTaskRecurrence(task, rule);
    return;
  }
  const TaskList targets = taskScope(task, scope);
  const TaskList children = taskService_.plainSubtasksOf(*task);
  for (const auto& target : targets) {
    if (target != task) applyTaskTemplate(*target, *task, children);
  }
  for (const auto& target : targets) tracker_.markDirty(*target);
  // The editor wrote the task in place, so it is stamped even where the
  // scope leaves it out ("future" from an undated member).
  if (std::find(targets.begin(), targets.end(), task) == targets.end()) tracker_.markDirty(*task);
  if (scope == SeriesScope::one) {
    // A copy edited alone leaves its series; the master stays its holder.
    if (!task->recurrence.repeats()) task->seriesId.reset();
  } else if (ruleChanged) {
    // Runs after the edit is in place, so copies for new days are made from the task as edited.
    setTaskRecurrence(task, rule);
  }
  tracker_.touch();
}

void RecurrenceService::applyTaskTemplate(Task& target, const Task& source,
                                          const TaskList& children) {
  copyTaskFields(source, target, {.due = true, .modeAndLabels = true, .handling = true});
  syncSubtasks(target, source, children);
}

// Pairs subtasks by name, using each of the target's once. With Pack, Pack and Call in the source
// and Pack and Book in the target, one Pack pairs up, the second Pack and Call are copied, and
// Book is deleted. A renamed subtask therefore arrives as a new copy.
void RecurrenceService::syncSubtasks(Task& target, const Task& source, const TaskList& children) {
  if (&target == &source) return;
  TaskList own = taskService_.plainSubtasksOf(target);
  for (const auto& child : children) {
    const auto found = std::find_if(own.begin(), own.end(),
                                    [&](const TaskPtr& t) { return t->name == child->name; });
    if (found == own.end()) {
      copyChild(*child, target);
      continue;
    }
    const TaskPtr match = *found;
    own.erase(found);
    // Only the description and the estimate are carried over, so a subtask already completed in
    // the target stays completed.
    if (match->description != child->description ||
        match->estimatedMinutes != child->estimatedMinutes) {
      match->description = child->description;
      match->estimatedMinutes = child->estimatedMinutes;
      tracker_.markDirty(*match);
    }
  }
  for (const auto& left : own) taskService_.deleteTask(left->id);
  // Adding or deleting subtasks can change whether the parent counts as done, so this comes after
  // both.
  if (taskService_.recomputeParentCompletion(target)) tracker_.markDirty(target);
}

void RecurrenceService::deleteTaskScoped(const TaskPtr& task, SeriesScope scope) {
  // taskScope returns its own list, so deleting members does not disturb the loop.
  for (const auto& target : taskScope(task, scope)) taskService_.deleteTask(target->id);
  tracker_.touch();
}

void RecurrenceService::syncSeriesFromMaster(const TaskPtr& master) {
  if (!master->seriesId) return;
  const DateTime firstDay = today();
  const TaskList children = taskService_.plainSubtasksOf(*master);
  TaskList changed;
  for (const auto& member : taskMembers(*master->seriesId)) {
    // Past and undated members keep their content; a completed member from today on is updated
    // like an open one.
    if (member == master || member->parentId || !member->assignedDate ||
        dateOnly(*member->assignedDate) < firstDay) {
      continue;
    }
    applyTaskTemplate(*member, *master, children);
    changed.push_back(member);
  }
  tracker_.markDirty(*master);
  for (const auto& member : changed) tracker_.markDirty(*member);
  tracker_.touch();
}

}  // namespace lumenfold
