/*
 * Creates, edits, deletes and looks up events in the event store, and keeps the tasks they
 * schedule in step. A change by id first gets its record through editableEvent, writes the fields
 * in place and then hands the changed records to the tracker. The delete helpers share one
 * TouchList instead, which deleteEvent or deleteSingleEvent reports once at the end. Events and
 * tasks point at each other by id, so a delete must also clean the tasks' side. Day and window
 * queries walk the live events, drop those on hidden calendars and go by an event's start alone.
 */
#include "state/services/event_service.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>

#include "models/event.h"
#include "models/task.h"
#include "state/base/mutation_tracker.h"
#include "state/services/record_drafts.h"
#include "state/services/tag_inheritance_service.h"
#include "state/stores/event_store.h"
#include "state/stores/task_store.h"
#include "util/dates.h"
#include "util/day_minutes.h"

namespace lumenfold {

namespace {

void sortByStartThenId(EventService::EventList& list) {
  std::sort(list.begin(), list.end(), Event::byStartThenId);
}

// Each record once, first place kept, so a task reached through several
// deleted events is stamped once.
TouchList withoutRepeats(const TouchList& records) {
  TouchList out;
  out.reserve(records.size());
  std::unordered_set<const ModelObject*> seen;
  for (const auto& r : records) {
    // Identity is the record's address: insert reports true only on the first meeting of a
    // pointer.
    if (seen.insert(r.get()).second) out.push_back(r);
  }
  return out;
}

}  // namespace

DateTime EventService::dayStartOn(DateTime day, int dayStartMinutes, int dayOffset) {
  const DateTimeFields f = day.toLocal().fields();
  // The offset is added to the day number as it is, so the 31st with an offset of 1 is passed as
  // day 32 and DateTime::local must carry it into the next month. A day start of 270 minutes
  // becomes 4:30.
  return DateTime::local(f.year, f.month, f.day + dayOffset, dayStartMinutes / 60,
                         dayStartMinutes % 60);
}

// The tracker, stores and tag service are kept by reference and must outlive this object. The
// callbacks are asked on each use, and no answer is cached here.
EventService::EventService(MutationTracker& tracker, EventStore& events, TaskStore& tasks,
                           TagInheritanceService& tagInheritance,
                           std::function<QString()> currentUid, IdCheck canEditShare,
                           IdCheck calendarVisible, IdCheck isSubscriptionCalendar)
    : tracker_(tracker),
      events_(events),
      tasks_(tasks),
      tagInheritance_(tagInheritance),
      currentUid_(std::move(currentUid)),
      canEditShare_(std::move(canEditShare)),
      calendarVisible_(std::move(calendarVisible)),
      isSubscriptionCalendar_(std::move(isSubscriptionCalendar)) {}

DateTime EventService::now() { return Clock::now().toLocal(); }

bool EventService::visible(const Event& event) const { return calendarVisible_(event.calendarId); }

// Callers can't tell a missing event from one whose share is closed to the user: both give null,
// and the changes built on this then quietly do nothing.
EventService::EventPtr EventService::editableEvent(const QString& id) const {
  auto event = events_.byId(id);
  return event && canEdit(event->shareId) ? event : nullptr;
}

EventService::EventPtr EventService::addEvent(int durationMinutes, const QString& name,
                                              const QString& notes, DateTime start) {
  auto event = std::make_shared<Event>(Event::Args{.id = MutationTracker::newId(),
                                                   .name = name,
                                                   .notes = notes,
                                                   .start = start,
                                                   .durationMinutes = durationMinutes,
                                                   .sync = {.ownerId = currentUid_()}});
  events_.add(event);
  tracker_.touch({event});
  return event;
}

// Leaves the tracker untold, so the caller must touch the event together with the task, as
// createEventFromTask and scheduleTaskChain do.
EventService::EventPtr EventService::makeEventForTask(const TaskPtr& task, DateTime start) {
  auto event = task->createEvent(MutationTracker::newId(), start);
  events_.add(event);
  tagInheritance_.inheritTags(*task, *event);
  return event;
}

EventService::EventPtr EventService::createEventFromTask(const TaskPtr& task, DateTime start) {
  auto event = makeEventForTask(task, start);
  tracker_.touch({event, task});
  return event;
}

void EventService::setEventStart(const QString& id, DateTime start) {
  auto event = editableEvent(id);
  if (!event) return;
  event->start = start;
  tracker_.touch({event});
}

// An id that has no editable event is skipped while the others still move. All moved events go to
// the tracker in one touch.
void EventService::setEventStarts(const QHash<QString, DateTime>& starts) {
  TouchList changed;
  for (auto it = starts.cbegin(); it != starts.cend(); ++it) {
    if (auto event = editableEvent(it.key())) {
      event->start = it.value();
      changed.push_back(event);
    }
  }
  tracker_.touch(changed);
}

void EventService::setEventDuration(const QString& id, int minutes) {
  auto event = editableEvent(id);
  if (!event) return;
  event->durationMinutes = minutes;
  tracker_.touch({event});
}

void EventService::applyDraft(const EventPtr& event, const EventDraft& draft) {
  if (!canEdit(event->shareId)) return;
  if (!isSubscriptionCalendar_(event->calendarId)) {
    // A blank name keeps the old one, but a blank location clears the field. Notes have three
    // cases: absent leaves them alone, blank empties them, and text replaces them.
    if (const QString name = draft.name.trimmed(); !name.isEmpty()) event->name = name;
    if (draft.notes) event->notes = draft.notes->trimmed();
    // Out-of-range lengths are pulled to the nearest bound rather than refused, so -5 becomes 0.
    event->durationMinutes = std::clamp(draft.durationMinutes, 0, kMinutesPerDay);
    event->start = draft.start;
    event->isHard = draft.isHard;
    event->location = draft.location.trimmed();
  }
  event->reminders = draft.reminders;
  tracker_.touch({event});
}

// Only pulls a future event forward; one that has already begun keeps its start. The duration is
// not changed.
void EventService::startEventNow(const QString& id) {
  auto event = editableEvent(id);
  if (!event || event->isHard || isSubscriptionCalendar_(event->calendarId)) return;
  const DateTime at = now();
  if (event->start > at) setEventStart(id, at);
}

void EventService::endEventNow(const QString& id) {
  auto event = editableEvent(id);
  if (!event || event->isHard) return;
  // The cast drops the odd seconds, and the clamp keeps ending from ever lengthening the event. A
  // 60-minute event ended after 25 minutes 40 seconds gets 25, after 90 minutes it keeps 60, and
  // before its start it gets 0. The inner max is needed because std::clamp requires an upper bound
  // not below the lower one.
  const auto elapsed = std::chrono::duration_cast<std::chrono::minutes>(now() - event->start);
  const int minutes =
      static_cast<int>(std::clamp<qint64>(elapsed.count(), 0, std::max(event->durationMinutes, 0)));
  setEventDuration(id, minutes);
}

// Walks from an event to its tasks, to the tasks that wait on those, and on to their events. If
// event A schedules a task that another task waits on, and that one has event B, the result is A,
// B. The first entry is `id` itself, and ids of missing or uneditable events can be in the list,
// so the caller has to filter.
QStringList EventService::dependentEventChain(const QString& id) const {
  // Tasks by the prerequisites they wait on, in store order; built once so
  // the walk does not rescan every task for every task it meets.
  QHash<QString, TaskList> dependentsOf;
  for (const auto& t : tasks_.live()) {
    for (const QString& prerequisite : t->dependencyIds) dependentsOf[prerequisite].push_back(t);
  }

  QStringList visited;
  QSet<QString> seen;
  QStringList stack{id};
  while (!stack.isEmpty()) {
    const QString current = stack.takeLast();
    // An id can be stacked several times before its turn comes. Checking here lists it once and
    // ends the walk when dependencies form a loop.
    if (seen.contains(current)) continue;
    seen.insert(current);
    visited.append(current);
    const auto event = events_.byId(current);
    if (!event) continue;
    // Events the user may not edit stay, and with them the prerequisites
    // they schedule, so the walk does not go on through them.
    if (current != id && !canEdit(event->shareId)) continue;
    for (const QString& taskId : event->taskIds) {
      const auto found = dependentsOf.constFind(taskId);
      if (found == dependentsOf.cend()) continue;
      for (const auto& dependent : *found) stack.append(dependent->eventIds);
    }
  }
  return visited;
}

void EventService::deleteEvent(const QString& id) {
  if (!editableEvent(id)) return;
  TouchList changed;
  // The whole chain is worked out before the first delete, because deleteOneEvent strips the very
  // eventIds the walk follows.
  for (const QString& chainId : dependentEventChain(id)) {
    // Looked up afresh for each id, as deleting an earlier event can take others along through
    // removeHabitInstance.
    auto event = events_.byId(chainId);
    // A dependent in a share the user may not edit is left alone: deleting
    // it would push a change the share does not allow.
    if (!event || !canEdit(event->shareId)) continue;
    deleteOneEvent(event, changed);
  }
  tracker_.touch(withoutRepeats(changed));
}

void EventService::deleteSingleEvent(const QString& id) {
  const EventPtr event = editableEvent(id);
  if (!event) return;
  TouchList changed;
  deleteOneEvent(event, changed);
  tracker_.touch(withoutRepeats(changed));
}

// Soft-deletes the event, unlinks it from the live tasks and removes the habit tasks anchored to
// it. It neither checks edit rights nor touches the tracker; the caller does both.
void EventService::deleteOneEvent(const EventPtr& event, TouchList& changed) {
  const QString id = event->id;
  events_.softDelete(*event);
  changed.push_back(event);
  for (const auto& t : tasks_.live()) {
    if (!t->eventIds.removeOne(id)) continue;
    // Dropping the anchor here also keeps this task out of the anchored search below: a habit task
    // that was scheduled by the event survives without a day, while one merely anchored to it is
    // removed.
    if (t->habitId) {
      t->assignedDate.reset();
      t->cueAnchorEventId.reset();
    }
    // Claims go only when nothing schedules the task any more. A day or another event is enough to
    // keep them.
    if (!t->assignedDate && t->eventIds.isEmpty()) t->unclaimAll();
    changed.push_back(t);
  }
  // Collected first, since removeHabitInstance soft-deletes tasks and would change the live set
  // during the walk.
  TaskList anchored;
  for (const auto& t : tasks_.live()) {
    if (t->cueAnchorEventId == id) anchored.push_back(t);
  }
  for (const auto& t : anchored) removeHabitInstance(t, changed);
}

// Removes a task with its subtasks, deepest first, and their events, adding each deleted record to
// `changed` for the caller to report.
void EventService::removeHabitInstance(const TaskPtr& task, TouchList& changed) {
  if (removingTaskIds_.contains(task->id)) return;
  removingTaskIds_.insert(task->id);
  // Takes the id out again on every way out, exceptions included. An id left behind would make
  // later calls for that task return at once.
  struct Done {
    QSet<QString>& ids;
    QString id;
    ~Done() { ids.remove(id); }
  } done{removingTaskIds_, task->id};
  TaskList children;
  for (const auto& t : tasks_.live()) {
    if (t->parentId == task->id) children.push_back(t);
  }
  for (const auto& child : children) removeHabitInstance(child, changed);
  // Walks a copy of the list, so a change to the task's own eventIds cannot disturb the loop.
  for (const QString& eventId : QStringList(task->eventIds)) {
    if (auto event = events_.byId(eventId)) {
      events_.softDelete(*event);
      changed.push_back(event);
    }
  }
  if (tasks_.softDelete(*task)) changed.push_back(task);
}

// The day is written before the delete because deleteOneEvent drops the claims of a task left with
// neither day nor event. A habit task loses its day in that delete whatever was set, so its day is
// written a second time afterwards. Without a day the tasks end up undated.
void EventService::deleteEventPlacingTasks(const QString& id, std::optional<DateTime> day) {
  if (!editableEvent(id)) return;
  const std::optional<DateTime> placed = day ? std::optional(dateOnly(*day)) : std::nullopt;
  TaskList collected;
  for (const auto& t : tasks_.live()) {
    if (!t->eventIds.contains(id)) continue;
    t->assignedDate = placed;
    t->chapterId.reset();
    collected.push_back(t);
  }
  deleteEvent(id);
  if (!placed) return;
  for (const auto& t : collected) {
    if (t->habitId) t->assignedDate = placed;
  }
}

void EventService::sendEventToBacklog(const QString& id) {
  deleteEventPlacingTasks(id, std::nullopt);
}

void EventService::setEventBatchBound(const QString& id, bool bound) {
  auto event = editableEvent(id);
  if (!event || !event->batchId) return;
  event->batchBound = bound;
  tracker_.touch({event});
}

void EventService::assignEventToShare(const EventPtr& event,
                                      const std::optional<QString>& shareId) {
  if (event->shareId == shareId) return;
  event->shareId = shareId;
  tracker_.touch({event});
}

// Goes through allRecords and removes the matches outright. No event is left to name, so the
// tracker gets a bare touch, and none when nothing was removed.
void EventService::purgeShare(const QString& shareId) {
  bool removed = false;
  for (const auto& event : events_.allRecords()) {
    if (event->shareId == shareId && events_.hardRemove(*event)) removed = true;
  }
  if (removed) tracker_.touch();
}

void EventService::rebaseTimezone() {
  // The instant stays; only its local reading is rebuilt.
  for (const auto& event : events_.live()) {
    event->start = DateTime::fromMillisSinceEpoch(event->start.millisSinceEpoch());
  }
  // Names no record, as each event keeps its instant.
  tracker_.touch();
}

// Repeated ids give one entry and ids without an event are skipped. The stable sort leaves events
// with the same start in the order of the task's own list. Hidden calendars are not filtered out.
EventService::EventList EventService::eventsForTask(const Task& task) const {
  EventList out;
  QSet<QString> seen;
  for (const QString& id : task.eventIds) {
    if (seen.contains(id)) continue;
    seen.insert(id);
    if (auto event = events_.byId(id)) out.append(event);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const EventPtr& a, const EventPtr& b) { return a->start < b->start; });
  return out;
}

EventService::EventList EventService::futureEventsForTask(const Task& task) const {
  const DateTime at = now();
  EventList out;
  for (const auto& event : eventsForTask(task)) {
    if (event->start > at && canEdit(event->shareId)) out.append(event);
  }
  return out;
}

// An event that began at 23:30 the evening before and runs past midnight is not listed, since only
// the start counts.
EventService::EventList EventService::eventsOn(DateTime day) const {
  const DateTime localDay = day.toLocal();
  EventList out;
  for (const auto& event : events_.live()) {
    if (visible(*event) && sameDay(event->start.toLocal(), localDay)) out.append(event);
  }
  sortByStartThenId(out);
  return out;
}

QList<EventService::DayEvents> EventService::eventsForDays(const QList<DateTime>& days) const {
  QList<DayEvents> out;
  const QHash<QString, qsizetype> slotOf = appendDaySlots(days, out);
  if (out.isEmpty()) return out;
  const auto [from, to] = instantsAround(days);
  for (const auto& event : events_.live()) {
    // The instant bounds throw out distant events before the dearer local conversion and key
    // lookup. They must cover every asked day in full, or events would be lost. An event between
    // two asked days passes them but finds no slot.
    if (event->start < from || event->start >= to || !visible(*event)) continue;
    const auto slot = slotOf.constFind(dayKey(event->start.toLocal()));
    if (slot != slotOf.cend()) out[*slot].events.append(event);
  }
  for (DayEvents& d : out) sortByStartThenId(d.events);
  return out;
}

// The range is half open, so an event exactly on a border falls into just one of two adjoining
// windows. The result is in store order; callers that need it sorted do so themselves.
EventService::EventList EventService::eventsBetween(DateTime from, DateTime to) const {
  EventList out;
  for (const auto& event : events_.live()) {
    if (visible(*event) && event->start >= from && event->start < to) out.append(event);
  }
  return out;
}

// With a day start of 240 the window runs from 4:00 to 4:00 the next day, so an event at 1:30 at
// night still belongs to the day before.
EventService::EventList EventService::eventsInWindow(DateTime day, int dayStartMinutes) const {
  if (dayStartMinutes == 0) return eventsOn(day);
  // From the day start on the wall clock to the next day's: on a
  // daylight-saving day that is 23 or 25 hours, not midnight plus elapsed time.
  EventList out =
      eventsBetween(dayStartOn(day, dayStartMinutes), dayStartOn(day, dayStartMinutes, 1));
  sortByStartThenId(out);
  return out;
}

// Includes members on hidden calendars and does not sort.
EventService::EventList EventService::eventsInBatch(const QString& batchId) const {
  EventList out;
  for (const auto& event : events_.live()) {
    if (event->batchId == batchId) out.append(event);
  }
  return out;
}

// The event's own notes win and come back untrimmed. The task's description steps in only when
// there is exactly one task; with several the result is empty.
QString EventService::displayNotesFor(const Event& event) const {
  if (!event.notes.trimmed().isEmpty()) return event.notes;
  if (event.taskIds.size() == 1) {
    if (const auto task = tasks_.byId(event.taskIds.first())) return task->description;
  }
  return QString();
}

QSet<QString> EventService::computeScheduledTaskIds() const {
  const DateTime today = dateOnly(now());
  QSet<QString> ids;
  for (const auto& event : events_.live()) {
    if (event->taskIds.isEmpty()) continue;
    // Compares dates, not times, so an event from this morning still counts in the evening.
    if (dateOnly(event->start) < today || !visible(*event)) continue;
    for (const QString& id : event->taskIds) ids.insert(id);
  }
  return ids;
}

bool EventService::shareEventArrived(const QString& shareId) const {
  bool found = false;
  // The callback returns nothing, so a match cannot stop the walk and a flag carries the answer
  // out.
  events_.forEach([&](const EventPtr& event) {
    if (event->shareId == shareId) found = true;
  });
  return found;
}

}  // namespace lumenfold
