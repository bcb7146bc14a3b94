/*
 * Keeps repeating events as real event records: setting a rule reconciles the series, edits copy
 * the event's fields to the members in scope, and deletions run member by member. An occurrence
 * gets its own copies of the tasks linked to its source. Event and task copies carry the same
 * seriesId, which is how a later removal finds those tasks. Detaching an event for sharing takes
 * it out of its series and hands its rule on.
 */
#include <QSet>

#include "models/event.h"
#include "models/task.h"
#include "state/base/mutation_tracker.h"
#include "state/services/event_service.h"
#include "state/services/recurrence_service.h"
#include "state/services/series_reconciliation.h"
#include "state/services/tag_inheritance_service.h"
#include "state/services/task/task_service.h"
#include "state/stores/event_store.h"
#include "state/stores/task_store.h"
#include "util/dates.h"

namespace lumenfold {

namespace {

// The source's wall-clock hour and minute on the day's date, so an instance
// keeps its local time across daylight-saving changes.
DateTime wallClockOn(DateTime day, DateTime source) {
  const DateTimeFields d = day.toLocal().fields();
  const DateTimeFields s = source.toLocal().fields();
  // A source at 09:30 and a day of 10 March give 10 March, 09:30 local time; seconds are not
  // carried over.
  return DateTime::local(d.year, d.month, d.day, s.hour, s.minute);
}

QList<Reminder> copyReminders(const QList<Reminder>& reminders) {
  QList<Reminder> out;
  // Only minutesBefore is passed on to the copy.
  for (const Reminder& r : reminders) out.append(Reminder{r.minutesBefore});
  return out;
}

}  // namespace

RecurrenceService::EventList RecurrenceService::eventMembers(const QString& seriesId) const {
  return liveSeriesMembers(events_, seriesId);
}

void RecurrenceService::setEventRecurrence(const EventPtr& event, const Recurrence& given) {
  if (event->shareId && given.repeats()) {
    // A shared event never repeats; the step still marks it, as it does
    // every other record it is given.
    tracker_.touch({event});
    return;
  }
  const DateTime startDay = dateOnly(event->start);
  const Recurrence rule = withUntilNotBefore(given, startDay);
  event->recurrence = rule;
  tracker_.markDirty(*event);
  const DateTime firstDay = today();
  // Members that started before today stay as history. An event has no undated state, so dayOf
  // returns a day for each member.
  reconcileSeries<Event>(
      *event, rule, startDay,
      {.members = [this](const QString& seriesId) { return eventMembers(seriesId); },
       .dayOf = [](const Event& e) { return std::optional(dateOnly(e.start)); },
       .removable = [&](const Event& e) { return !e.deleted && dateOnly(e.start) >= firstDay; },
       .remove = [this](const Event& e) { removeSeriesEvent(e); },
       .copyOn = [&](DateTime date) { createEventInstance(*event, *event->seriesId, date); }});
  tracker_.touch();
}

RecurrenceService::EventPtr RecurrenceService::createEventInstance(const Event& source,
                                                                   const QString& seriesId,
                                                                   DateTime day) {
  // The source's rule is not passed on, since the master alone holds it. The mode and the paths
  // come from inheritTags below.
  auto instance = std::make_shared<Event>(Event::Args{.id = MutationTracker::newId(),
                                                      .name = source.name,
                                                      .notes = source.notes,
                                                      .start = wallClockOn(day, source.start),
                                                      .durationMinutes = source.durationMinutes,
                                                      .isHard = source.isHard,
                                                      .seriesId = seriesId,
                                                      .reminders = copyReminders(source.reminders),
                                                      .calendarId = source.calendarId,
                                                      .location = source.location,
                                                      .sync = {.ownerId = source.ownerId}});
  events_.add(instance);
  tagInheritance_.inheritTags(source, *instance);
  tracker_.markDirty(*instance);
  // Loops over its own copy of the list, so a change to the source's taskIds during the copying
  // cannot disturb it.
  for (const QString& taskId : QStringList(source.taskIds)) {
    const auto task = tasks_.byId(taskId);
    if (!task) continue;
    // Gives the task copy the event's seriesId, the mark removeSeriesEvent looks for. With no
    // child list passed, the task's current subtasks are copied along.
    const auto copy = copyTaskForOccurrence(task, day, seriesId);
    copy->eventIds.append(instance->id);
    instance->taskIds.append(copy->id);
  }
  return instance;
}

void RecurrenceService::removeSeriesEvent(const Event& event) {
  QStringList seriesTasks;
  for (const QString& taskId : event.taskIds) {
    const auto task = tasks_.byId(taskId);
    // The first seriesId test is needed because two empty optionals compare equal: without it, an
    // event outside a series would take its tasks without a series along. Tasks with no series or
    // a different one are kept.
    if (task && task->seriesId && task->seriesId == event.seriesId) seriesTasks.append(taskId);
  }
  // The event goes first: its dependent chain is found through these tasks.
  eventService_.deleteEvent(event.id);
  for (const QString& taskId : seriesTasks) taskService_.deleteTask(taskId);
}

bool RecurrenceService::eventInSeries(const Event& event) const {
  return event.seriesId && eventMembers(*event.seriesId).size() >= 2;
}

RecurrenceService::EventList RecurrenceService::eventScope(const EventPtr& event,
                                                           SeriesScope scope) const {
  if (!event->seriesId || scope == SeriesScope::one) return {event};
  EventList members = eventMembers(*event->seriesId);
  if (scope == SeriesScope::future) {
    // Compares days, not times, so a member earlier on the same day is still in scope.
    const DateTime from = dateOnly(event->start);
    std::erase_if(members, [&](const EventPtr& e) { return dateOnly(e->start) < from; });
  }
  return members;
}

void RecurrenceService::applyEventEdit(const EventPtr& event, SeriesScope scope,
                                       const Recurrence& rule, bool ruleChanged) {
  if (!event->seriesId) {
    setEventRecurrence(event, rule);
    return;
  }
  const EventList targets = eventScope(event, scope);
  for (const auto& target : targets) {
    if (target != event) applyEventTemplate(*target, *event);
  }
  for (const auto& target : targets) tracker_.markDirty(*target);
  if (scope == SeriesScope::one) {
    // An occurrence edited alone leaves the series, so later edits to the others no longer reach
    // it; an event that holds the rule stays in.
    if (!event->recurrence.repeats()) event->seriesId.reset();
  } else if (ruleChanged) {
    setEventRecurrence(event, rule);
  }
  tracker_.touch();
}

void RecurrenceService::applyEventTemplate(Event& target, const Event& source) {
  target.name = source.name;
  target.notes = source.notes;
  target.durationMinutes = source.durationMinutes;
  target.isHard = source.isHard;
  target.reminders = copyReminders(source.reminders);
  target.location = source.location;
  target.modeId = source.modeId;
  target.labelIds = QStringList(source.labelIds);
  // Only the time of day is taken. With the source now at 14:00, a member on Friday at 09:00 moves
  // to Friday at 14:00; a new date on the source is not passed on.
  target.start = wallClockOn(target.start, source.start);
}

void RecurrenceService::deleteEventScoped(const EventPtr& event, SeriesScope scope) {
  for (const auto& target : eventScope(event, scope)) removeSeriesEvent(*target);
  tracker_.touch();
}

void RecurrenceService::detachEventForSharing(const EventPtr& event) {
  if (!event->seriesId) {
    // An event with neither series nor rule needs no change and is not reported.
    if (!event->recurrence.repeats()) return;
    event->recurrence = Recurrence();
  } else {
    if (event->recurrence.repeats()) {
      // Hands the rule to the earliest member that starts later. With members on 3, 10 and 17
      // March and the rule on 3 March, 10 March takes it over; with no later member the rule ends
      // here. The search needs seriesId, so it comes before the reset.
      EventPtr next;
      for (const auto& member : eventMembers(*event->seriesId)) {
        if (member == event || !member->start.isAfter(event->start)) continue;
        if (!next || member->start < next->start) next = member;
      }
      if (next) {
        next->recurrence = event->recurrence;
        tracker_.markDirty(*next);
      }
      event->recurrence = Recurrence();
    }
    event->seriesId.reset();
  }
  tracker_.markDirty(*event);
  tracker_.touch();
}

}  // namespace lumenfold
