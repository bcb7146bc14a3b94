/*
 * Logs a template as a task with a matching event, and pushes an edited template into the
 * repeating tasks made from it. Logging builds both objects directly, links them by id in both
 * directions, and only then stores, tags and touches them. The push copies fields onto each
 * matching top-level task, aligns its subtasks by name, and then lets the recurrence service carry
 * a series master's state onward.
 */
#include <algorithm>
#include <chrono>

#include "models/event.h"
#include "models/task.h"
#include "state/base/mutation_tracker.h"
#include "state/services/recurrence_service.h"
#include "state/services/tag_inheritance_service.h"
#include "state/services/task/task_service.h"
#include "state/services/template_service.h"
#include "state/stores/event_store.h"
#include "state/stores/task_store.h"
#include "util/dates.h"

namespace lumenfold {

void TemplateService::logTemplate(const TemplatePtr& tmpl) {
  const DateTime now = Clock::now().toLocal();
  const int length = std::clamp(tmpl->estimatedMinutes, 0, kMaxMinutes);
  // Decides between starting and having finished. At 14:00 with 30 minutes, a starting template
  // gives an open task and an event from 14:00 to 14:30; otherwise the task is completed and the
  // event runs from 13:30 to 14:00.
  const bool startsNow = tmpl->quickAccessStartsNow;
  const DateTime start = startsNow ? now : now - std::chrono::minutes(length);
  const QString uid = currentUid_();

  // The day is taken from now and not from the event's start: logged at 00:10 with 30 minutes, the
  // event starts at 23:40 the day before. The disposable flag stays false whatever the template
  // says.
  auto task = std::make_shared<Task>(Task::Args{.id = MutationTracker::newId(),
                                                .name = tmpl->name,
                                                .assignedDate = dateOnly(now),
                                                .estimatedMinutes = length,
                                                .isCompleted = !startsNow,
                                                .isDisposable = false,
                                                .templateId = tmpl->id,
                                                .location = tmpl->location,
                                                .sync = {.ownerId = uid}});
  auto event = std::make_shared<Event>(Event::Args{.id = MutationTracker::newId(),
                                                   .name = tmpl->name,
                                                   .start = start,
                                                   .durationMinutes = length,
                                                   .taskIds = {task->id},
                                                   .location = tmpl->location,
                                                   .sync = {.ownerId = uid}});
  task->eventIds.append(event->id);
  tasks_.add(task);
  events_.add(event);
  tagInheritance_.inheritTags(*tmpl, *task);
  tagInheritance_.inheritTags(*tmpl, *event);
  tracker_.touch({task, event});
  // Only a task that is still open gets the template's subtasks; one logged as completed has none.
  if (startsNow) addSubtasks(task, *tmpl);
}

void TemplateService::applyToSeries(const TemplatePtr& tmpl) {
  // Walks a snapshot, because aligning the subtasks can add and delete tasks during the loop.
  for (const auto& task : tasks_.live().toVector()) {
    if (task->templateId != tmpl->id || task->parentId || !task->recurrence.repeats()) continue;
    task->name = tmpl->name;
    task->description = tmpl->description;
    task->estimatedMinutes = tmpl->estimatedMinutes;
    task->isDisposable = tmpl->isDisposable;
    task->toBacklog = tmpl->toBacklog;
    task->toNextDay = tmpl->toNextDay;
    task->location = tmpl->location;
    // Comes before the series sync, so the master's children are up to date when it is handed
    // over.
    syncMasterChildren(task, *tmpl);
    if (task->seriesId) {
      recurrenceService_.syncSeriesFromMaster(task);
    } else {
      // Outside a series nothing else stamps it, and an unstamped change
      // would be neither saved, synced nor undone.
      tracker_.touch({task});
    }
  }
}

// Matches by exact name, so a subtask renamed in the template is deleted and added anew. Each
// match leaves the unmatched list, which lets duplicates pair off: two "Pack" entries against one
// existing "Pack" update that one and add another.
void TemplateService::syncMasterChildren(const TaskPtr& task, const Template& tmpl) {
  TaskService::TaskList unmatched = taskService_.plainSubtasksOf(*task);
  for (const auto& def : tmpl.subtasks) {
    if (isBlank(def.name)) continue;
    const auto found = std::find_if(unmatched.begin(), unmatched.end(),
                                    [&](const TaskPtr& t) { return t->name == def.name; });
    if (found == unmatched.end()) {
      taskService_.addSubtask(task, def.description, def.name, def.estimatedMinutes);
      continue;
    }
    // Copied out first, since erasing invalidates the iterator.
    const TaskPtr match = *found;
    unmatched.erase(found);
    if (match->description != def.description || match->estimatedMinutes != def.estimatedMinutes) {
      match->description = def.description;
      match->estimatedMinutes = def.estimatedMinutes;
      tracker_.markDirty(*match);
    }
  }
  // What is left has no entry of that name in the template.
  for (const auto& left : unmatched) taskService_.deleteTask(left->id);
}

}  // namespace lumenfold
