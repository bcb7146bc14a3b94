/*
 * Answers which tasks and events fall on a day and whether they are visible, reading the stores'
 * live lists and keeping derived indexes so that repeated questions stay cheap. Task lists are
 * filtered through goalVisible and finish in sortTasks. The queries for several days give each
 * asked-for day a slot, search a sorted index for the range and file each record by its local day
 * key. Indexes and memos are filled on first use and kept until dropDayCaches empties them
 * together, so a store change reaches them only after that call. The preview queries walk the live
 * events and lay the drag's starts and lengths over them.
 */
#include <algorithm>

#include "models/calendar.h"
#include "models/canvas.h"
#include "models/event.h"
#include "models/goal.h"
#include "models/task.h"
#include "models/weather_record.h"
#include "state/app_state/app_state.h"
#include "state/services/event_service.h"
#include "state/services/project/project_service.h"
#include "state/services/task/task_service.h"
#include "util/dates.h"

namespace lumenfold {

bool AppStateDays::eventIsSynced(const Event& event) const {
  return isSubscriptionCalendar(event.calendarId);
}

bool AppStateDays::goalVisible(const Task& task) {
  if (task.archived || !calendarVisible(task.calendarId)) return false;
  if (!task.goalId) return true;
  const GoalPtr goal = app().goalById(*task.goalId);
  // A goal id that finds no goal does not hide the task: it is listed as if it had none.
  if (!goal) return true;
  if (isTemplateCanvas(goal->canvasId)) return false;
  return app().isGoalActive(goal) && goalDelegationVisible(goal) &&
         projectActiveForCanvas(goal->canvasId);
}

// The cheap tests come first, so goalVisible with its goal and project look-ups runs only for
// top-level tasks that pass `dated`.
AppStateContext::TaskList AppStateDays::listedTasks(const std::function<bool(const Task&)>& dated) {
  TaskList out;
  for (const TaskPtr& task : core_.tasks.live()) {
    if (!task->parentId && dated(*task) && goalVisible(*task)) out.push_back(task);
  }
  return sortTasks(out);
}

AppStateContext::TaskList AppStateDays::tasksOn(DateTime day) {
  // Only tasks dated within a few days of `day` can share its fields'
  // date, whatever zone either reads in; the rest are never looked at.
  const std::vector<DatedTask>& dated = datedTasksByDate();
  // For a `day` on the 10th the walk runs from the 7th up to, but not including, the 13th, each at
  // the same time of day. The range only narrows the search; sameDay makes the actual choice.
  const DateTime from = day.addDays(-3);
  const DateTime to = day.addDays(3);
  auto it = std::lower_bound(dated.begin(), dated.end(), from,
                             [](const DatedTask& t, DateTime at) { return t.date < at; });
  // These pointers reach into the cached index, so they hold only while datedTasksCache_ is
  // neither dropped nor rebuilt. Copying the task pointers into `out` ends that dependence.
  std::vector<const DatedTask*> found;
  for (; it != dated.end() && it->date < to; ++it) {
    if (sameDay(it->date, day) && goalVisible(*it->task)) found.push_back(&*it);
  }
  // In store order, as a walk over the store would list them.
  std::sort(found.begin(), found.end(),
            [](const DatedTask* a, const DatedTask* b) { return a->order < b->order; });
  TaskList out;
  out.reserve(found.size());
  for (const DatedTask* t : found) out.push_back(t->task);
  return sortTasks(out);
}

AppStateContext::TaskList AppStateDays::assignedTasks() {
  return listedTasks([](const Task& t) { return t.assignedDate.has_value(); });
}

AppStateContext::TaskList AppStateDays::backlog() {
  return listedTasks([](const Task& t) { return !t.assignedDate; });
}

QList<AppStateDays::DayTasks> AppStateDays::tasksForDays(const QList<DateTime>& days) {
  QList<DayTasks> out;
  // appendDaySlots fills `out` with the distinct days and returns each day key's index in it.
  // Asking for Monday, Tuesday and Monday again gives two entries, and Monday's tasks go to index
  // 0.
  const QHash<QString, qsizetype> slotOf = appendDaySlots(days, out);
  if (out.isEmpty()) return out;
  const auto [from, to] = instantsAround(days);
  const std::vector<DatedTask>& dated = datedTasksByDate();
  auto it = std::lower_bound(dated.begin(), dated.end(), from,
                             [](const DatedTask& t, DateTime at) { return t.date < at; });
  QList<std::vector<const DatedTask*>> found(out.size());
  for (; it != dated.end() && it->date < to; ++it) {
    // The range is one unbroken stretch, so days nobody asked for turn up in it: asked for the 1st
    // and the 5th, the walk also meets tasks of the 3rd. They have no slot and are skipped before
    // the dearer goalVisible test.
    const auto slot = slotOf.constFind(dayKey(it->date.toLocal()));
    if (slot == slotOf.cend() || !goalVisible(*it->task)) continue;
    found[*slot].push_back(&*it);
  }
  for (qsizetype d = 0; d < out.size(); ++d) {
    // The index runs by date, so tasks of one day with different times arrive in time order.
    // Sorting by `order` gives sortTasks the same input order that tasksOn gives it.
    std::sort(found[d].begin(), found[d].end(),
              [](const DatedTask* a, const DatedTask* b) { return a->order < b->order; });
    TaskList tasks;
    tasks.reserve(found[d].size());
    for (const DatedTask* t : found[d]) tasks.push_back(t->task);
    out[d].tasks = sortTasks(tasks);
  }
  return out;
}

// Both the dependency set and the scheduled test come from memos, so sorting one list per day for
// a whole range computes each of them once.
AppStateContext::TaskList AppStateDays::sortTasks(const TaskList& tasks) {
  return TaskService::sortTasks(tasks, dependedUpon(),
                                [this](const Task& task) { return taskIsScheduled(task); });
}

AppStateContext::TaskList AppStateDays::subtasksOf(const Task& task) {
  return taskService().subtasksOf(task);
}

AppStateContext::TaskList AppStateDays::plainSubtasksOf(const Task& task) {
  return taskService().plainSubtasksOf(task);
}

AppStateContext::EventList AppStateDays::eventsOn(DateTime day) {
  return eventService().eventsOn(day);
}

// Only an event's start decides its day: one that runs past midnight is listed on the day it
// starts and not on the next.
QList<AppStateDays::DayEvents> AppStateDays::eventsForDays(const QList<DateTime>& days) {
  QList<DayEvents> out;
  const QHash<QString, qsizetype> slotOf = appendDaySlots(days, out);
  if (out.isEmpty()) return out;
  const auto [from, to] = instantsAround(days);
  const std::vector<EventPtr>& byStart = eventsByStart();
  auto it = std::lower_bound(byStart.begin(), byStart.end(), from,
                             [](const EventPtr& e, DateTime at) { return e->start < at; });
  // In start order, so each day's list comes out sorted.
  for (; it != byStart.end() && (*it)->start < to; ++it) {
    const EventPtr& event = *it;
    if (!calendarVisible(event->calendarId)) continue;
    const auto slot = slotOf.constFind(dayKey(event->start.toLocal()));
    if (slot != slotOf.cend()) out[*slot].events.append(event);
  }
  return out;
}

const std::vector<AppStateContext::EventPtr>& AppStateDays::eventsByStart() {
  if (!eventsByStartCache_) {
    std::vector<EventPtr> events = core_.events.live().toVector();
    // The start has to be the leading sort key, because eventsForDays runs its binary search on
    // the start alone.
    std::sort(events.begin(), events.end(), Event::byStartThenId);
    eventsByStartCache_ = std::move(events);
  }
  return *eventsByStartCache_;
}

const std::vector<AppStateDays::DatedTask>& AppStateDays::datedTasksByDate() {
  if (!datedTasksCache_) {
    std::vector<DatedTask> tasks;
    // Most tasks of a large planner are dated: one allocation, no regrowth.
    tasks.reserve(std::size_t(core_.tasks.live().size()));
    // `order` counts every live task, the skipped ones too, so it is the true place in the store.
    // With a subtask, a dated task, an undated one and another dated one, the two index entries
    // get 1 and 3.
    std::size_t order = 0;
    for (const TaskPtr& task : core_.tasks.live()) {
      if (!task->parentId && task->assignedDate) tasks.push_back({*task->assignedDate, order, task});
      ++order;
    }
    // std::sort does not keep equal elements in place, so `order` breaks ties between equal dates
    // and makes the result definite.
    std::sort(tasks.begin(), tasks.end(), [](const DatedTask& a, const DatedTask& b) {
      return a.date < b.date || (a.date == b.date && a.order < b.order);
    });
    datedTasksCache_ = std::move(tasks);
  }
  return *datedTasksCache_;
}

AppStateContext::EventList AppStateDays::eventsBetween(DateTime from, DateTime to) {
  return eventService().eventsBetween(from, to);
}

QList<AppStateContext::EventList> AppStateDays::previewedEventsForDays(const QList<DateTime>& days,
                                                                       int dayStartMinutes) {
  const std::optional<DragPreview>& preview = dragPreview_.value();
  QHash<QString, qsizetype> slotOf;
  // insert overwrites an earlier entry, so for Monday, Tuesday, Monday the key of Monday points to
  // index 2 and the list at index 0 stays empty. The given days are keyed as they are; only event
  // starts go through logicalDay.
  for (qsizetype i = 0; i < days.size(); ++i) slotOf.insert(dayKey(days[i].toLocal()), i);
  QList<EventList> out(days.size());
  if (days.isEmpty()) return out;

  // The return for an empty list has to come before this, since both iterators are dereferenced
  // below.
  const auto [earliest, latest] = std::minmax_element(days.cbegin(), days.cend());
  // From the day start before the earliest day to the one two days after
  // the latest.
  const DateTime from = EventService::dayStartOn(*earliest, dayStartMinutes, -1);
  const DateTime to = EventService::dayStartOn(*latest, dayStartMinutes, 2);
  for (const EventPtr& event : core_.events.live()) {
    std::optional<DateTime> previewStart;
    std::optional<int> previewDuration;
    if (preview) {
      if (const auto it = preview->starts.constFind(event->id); it != preview->starts.cend()) {
        previewStart = *it;
      }
      if (const auto it = preview->durations.constFind(event->id);
          it != preview->durations.cend()) {
        previewDuration = *it;
      }
    }
    // The previewed start replaces the stored one before the range test, so an event dragged in
    // from outside the range is found. The index behind eventsByStart knows only stored starts and
    // would miss it, hence the walk over all live events.
    const DateTime start = previewStart.value_or(event->start);
    if (start < from || start >= to || !calendarVisible(event->calendarId)) continue;
    // With a day start of 240 minutes, 04:00, an event starting at 02:00 on the 5th is filed under
    // the 4th.
    const auto slot = slotOf.constFind(dayKey(logicalDay(start.toLocal(), dayStartMinutes)));
    if (slot == slotOf.cend()) continue;
    // An event outside the drag is handed out as the stored object itself, a previewed one as a
    // copy. previewCopy takes the length first and the start second.
    out[*slot].append(previewStart || previewDuration
                          ? event->previewCopy(previewDuration, previewStart)
                          : event);
  }
  // The lists were filled in store order, and previewed starts can change the sequence, so each is
  // sorted at the end.
  for (EventList& list : out) std::sort(list.begin(), list.end(), Event::byStartThenId);
  return out;
}

std::optional<QHash<QString, AppStateContext::EventPtr>> AppStateDays::relengthened(
    const DragPreview& before) const {
  // No drag counts as an empty preview. When a drag that only changed lengths ends, its events are
  // therefore reported once more with their stored lengths.
  const DragPreview now = dragPreview_.value().value_or(DragPreview{});
  if (now.starts != before.starts) return std::nullopt;
  QSet<QString> changed;
  // Here -1 means that `before` had no length for the id, so no real preview length may be -1.
  // With a:30 and b:45 before and a:30, b:60 and c:15 now, b and c are changed.
  for (auto it = now.durations.cbegin(); it != now.durations.cend(); ++it)
    if (before.durations.value(it.key(), -1) != it.value()) changed.insert(it.key());
  // Ids that left the preview are missed by the loop above and are added here, so that they fall
  // back to their stored length.
  for (auto it = before.durations.cbegin(); it != before.durations.cend(); ++it)
    if (!now.durations.contains(it.key())) changed.insert(it.key());
  QHash<QString, EventPtr> fresh;
  for (const QString& id : std::as_const(changed)) {
    const EventPtr event = core_.events.byId(id);
    if (!event) return std::nullopt;
    const auto start = now.starts.constFind(id);
    const auto length = now.durations.constFind(id);
    const std::optional<DateTime> newStart =
        start != now.starts.cend() ? std::optional(*start) : std::nullopt;
    const std::optional<int> newLength =
        length != now.durations.cend() ? std::optional(*length) : std::nullopt;
    // The starts are equal in both previews but may still be set, so the copy carries the
    // previewed start along with the new length.
    fresh.insert(id, newStart || newLength ? event->previewCopy(newLength, newStart) : event);
  }
  return fresh;
}

AppStateContext::EventList AppStateDays::previewedEventsOn(DateTime day, int dayStartMinutes) {
  // The result has one list for each given day, so front() exists even when the day has no events.
  return previewedEventsForDays({day}, dayStartMinutes).front();
}

std::vector<std::shared_ptr<WeatherRecord>> AppStateDays::weatherOn(DateTime day) const {
  return core_.weather.onDay(day);
}

std::shared_ptr<WeatherRecord> AppStateDays::weatherForDay(DateTime day, double lat,
                                                           double lon) const {
  return core_.weather.forDay(day, lat, lon);
}

bool AppStateDays::taskIsScheduled(const Task& task) {
  if (!scheduledTaskIdsCache_) scheduledTaskIdsCache_ = eventService().computeScheduledTaskIds();
  return scheduledTaskIdsCache_->contains(task.id);
}

// Collects the ids that live tasks name as dependencies. They are not checked against the store,
// so an id in the set need not belong to a live task.
const QSet<QString>& AppStateDays::dependedUpon() {
  if (!dependedUponCache_) {
    QSet<QString> ids;
    for (const TaskPtr& task : core_.tasks.live()) {
      for (const QString& id : task->dependencyIds) ids.insert(id);
    }
    dependedUponCache_ = std::move(ids);
  }
  return *dependedUponCache_;
}

// Turns the canvases' parentGoalId links round into one set, so asking for many goals walks the
// canvases once.
bool AppStateDays::goalHasSubcanvas(const QString& goalId) {
  if (!subcanvasGoalIdsCache_) {
    QSet<QString> ids;
    for (const CanvasPtr& canvas : core_.canvases.live()) {
      if (canvas->parentGoalId) ids.insert(*canvas->parentGoalId);
    }
    subcanvasGoalIdsCache_ = std::move(ids);
  }
  return subcanvasGoalIdsCache_->contains(goalId);
}

bool AppStateDays::isTemplateCanvas(const QString& canvasId) {
  return memoised(templateCanvasCache_, canvasId,
                  [&] { return projects().isTemplateCanvas(canvasId); });
}

bool AppStateDays::projectActiveForCanvas(const QString& canvasId) {
  return memoised(projectActiveCache_, canvasId,
                  [&] { return projects().projectActiveForCanvas(canvasId); });
}

bool AppStateDays::goalDelegationVisible(const GoalPtr& goal) {
  return memoised(goalDelegationCache_, goal->id, [&] {
    // Two layers of cache: the delegated root ids are worked out once and shared by all goals,
    // while the answer is kept per goal id. Both must be dropped together, or fresh answers would
    // rest on old roots.
    if (!delegatedRootIdsCache_) delegatedRootIdsCache_ = projects().delegatedRootIds();
    return projects().goalDelegationVisible(goal, *delegatedRootIdsCache_);
  });
}

std::optional<qint64> AppStateDays::projectColorForCanvas(const std::optional<QString>& canvasId) {
  if (!canvasId) return std::nullopt;
  // The cached value is itself optional, so a canvas without a root project or colour is
  // remembered as none.
  return memoised(projectColorCache_, *canvasId, [&]() -> std::optional<qint64> {
    const CanvasPtr root = projects().rootProjectOf(*canvasId);
    return root ? root->colorValue : std::nullopt;
  });
}

// A new cache in this class has to be cleared here as well, or it will keep answering from old
// records. References handed out by dependedUpon and shownSubtasksOf must not be used past this
// call.
void AppStateDays::dropDayCaches() {
  dependedUponCache_.reset();
  goalDelegationCache_.clear();
  templateCanvasCache_.clear();
  projectActiveCache_.clear();
  projectColorCache_.clear();
  delegatedRootIdsCache_.reset();
  subcanvasGoalIdsCache_.reset();
  scheduledTaskIdsCache_.reset();
  subtasksByParentCache_.reset();
  eventsByStartCache_.reset();
  datedTasksCache_.reset();
}

const AppStateContext::TaskList& AppStateDays::shownSubtasksOf(const Task& task) {
  // The method returns a reference, so a task without subtasks needs an empty list that outlives
  // the call.
  static const TaskList kNone;
  if (!subtasksByParentCache_) {
    QHash<QString, TaskList> byParent;
    for (const auto& t : taskStore().live()) {
      // Archived subtasks are left out of the index, so a parent whose subtasks are all archived
      // gets the empty list.
      if (t->parentId && !t->archived) byParent[*t->parentId].push_back(t);
    }
    // In the order subtasksOf answers.
    for (TaskList& list : byParent)
      std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        // Subtasks created at the same instant compare equal and keep their store order, because
        // the sort is stable.
        return a->createdAt < b->createdAt;
      });
    subtasksByParentCache_ = std::move(byParent);
  }
  const auto found = subtasksByParentCache_->constFind(task.id);
  return found != subtasksByParentCache_->cend() ? *found : kNone;
}

}  // namespace lumenfold
