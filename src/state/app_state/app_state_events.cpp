/*
 * Turns event edits and the scheduling of tasks into named undo steps: an edit runs its service
 * call inside undo().transact, so all it changes there is taken back as one. Methods that edit
 * through a held pointer first swap it for the live record and do nothing when there is none.
 * Where a share can forbid the edit, canEditShare is asked before the transaction opens, so a
 * refusal leaves no step behind. Sharing steps and ghost overrides go to the services directly,
 * outside the undo history, and the queries at the end pass straight through.
 */
#include "models/event.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/services/event_service.h"
#include "state/services/record_drafts.h"
#include "state/services/recurrence_service.h"
#include "state/services/task/task_service.h"

namespace lumenfold {

std::shared_ptr<Event> AppStateEvents::addEvent(int durationMinutes, const QString& name,
                                                DateTime start, const QString& notes) {
  return undo().transact(QStringLiteral("Add event"), [&] {
    // The service takes the notes before the start, the reverse of this method's own parameters.
    // The event it creates comes back through transact as the result.
    return eventService().addEvent(durationMinutes, name, notes, start);
  });
}

std::shared_ptr<Event> AppStateEvents::addEventMakingRoom(int durationMinutes, int minGapMinutes,
                                                          const QString& name, DateTime start) {
  return undo().transact(QStringLiteral("Start event"), [&] {
    return eventService().addEventMakingRoom(durationMinutes, minGapMinutes, name, start);
  });
}

void AppStateEvents::deleteEvent(const QString& id) {
  undo().transact(QStringLiteral("Delete event"), [&] { eventService().deleteEvent(id); });
}

void AppStateEvents::deleteSingleEvent(const QString& id) {
  // Carries the same label as deleteEvent, so the two read alike in the undo history although this
  // one removes a single event.
  undo().transact(QStringLiteral("Delete event"), [&] { eventService().deleteSingleEvent(id); });
}

void AppStateEvents::deleteEventPlacingTasks(const QString& id, std::optional<DateTime> day) {
  undo().transact(QStringLiteral("Delete event"),
                  [&] { eventService().deleteEventPlacingTasks(id, day); });
}

void AppStateEvents::sendEventToBacklog(const QString& id) {
  undo().transact(QStringLiteral("Send to backlog"),
                  [&] { eventService().sendEventToBacklog(id); });
}

void AppStateEvents::deleteEventScoped(const std::shared_ptr<Event>& heldEvent, SeriesScope scope) {
  // A caller such as an open editor may hold a pointer to a record that has since been replaced or
  // removed. Resolving it before transact means a vanished event adds no undo step.
  const auto event = liveRecord(heldEvent);
  if (!event) return;
  undo().transact(QStringLiteral("Delete event"),
                  [&] { recurrence().deleteEventScoped(event, scope); });
}

void AppStateEvents::deleteTaskScoped(const std::shared_ptr<Task>& heldTask, SeriesScope scope) {
  const auto task = liveRecord(heldTask);
  if (!task) return;
  undo().transact(QStringLiteral("Delete task"),
                  [&] { recurrence().deleteTaskScoped(task, scope); });
}

void AppStateEvents::setEventStart(const QString& id, DateTime start) {
  undo().transact(QStringLiteral("Move event"), [&] { eventService().setEventStart(id, start); });
}

void AppStateEvents::setEventStarts(const QHash<QString, DateTime>& starts) {
  // The whole map goes through one transaction, so a single undo moves all the events back.
  // Calling setEventStart for each one would leave a step per event.
  undo().transact(QStringLiteral("Move events"), [&] { eventService().setEventStarts(starts); });
}

void AppStateEvents::setEventDuration(const QString& id, int minutes) {
  undo().transact(QStringLiteral("Resize event"),
                  [&] { eventService().setEventDuration(id, minutes); });
}

void AppStateEvents::startEventNow(const QString& id) {
  undo().transact(QStringLiteral("Start event now"), [&] { eventService().startEventNow(id); });
}

void AppStateEvents::endEventNow(const QString& id) {
  undo().transact(QStringLiteral("End event"), [&] { eventService().endEventNow(id); });
}

void AppStateEvents::snoozeEvent(const QString& id) {
  undo().transact(QStringLiteral("Snooze event"), [&] { eventService().snoozeEvent(id); });
}

void AppStateEvents::confirmAccountability(const QString& id) {
  undo().transact(QStringLiteral("Confirm event"),
                  [&] { eventService().confirmAccountability(id); });
}

// A subscription's events keep the feed's lock.
void AppStateEvents::toggleHard(const QString& id) {
  // Only an event that is found and belongs to a subscription is stopped here; an unknown id goes
  // on to the service.
  const auto event = eventStore().byId(id);
  if (event && isSubscriptionCalendar(event->calendarId)) return;
  undo().transact(QStringLiteral("Change event lock"), [&] { eventService().toggleHard(id); });
}

// Ghosting a shared event is the user's private override, kept out of the
// undo history.
void AppStateEvents::toggleEventGhost(const QString& id) {
  const auto event = eventStore().byId(id);
  if (!event) return;
  // Both branches make the same service call, and only the undo step around it differs. The event
  // must be looked up first, since its shareId picks the branch.
  if (event->shareId) {
    eventService().toggleGhosted(id);
    return;
  }
  undo().transact(QStringLiteral("Ghost event"), [&] { eventService().toggleGhosted(id); });
}

// The recurrence service writes the rule without asking about the share.
void AppStateEvents::setEventRecurrence(const std::shared_ptr<Event>& heldEvent,
                                        const Recurrence& rule) {
  const auto event = liveRecord(heldEvent);
  if (!event) return;
  // This check has to stay ahead of the call below, as nothing after it in this method asks about
  // the share.
  if (!canEditShare(event->shareId)) return;
  undo().transact(QStringLiteral("Edit event"),
                  [&] { recurrence().setEventRecurrence(event, rule); });
}

void AppStateEvents::setTaskRecurrence(const std::shared_ptr<Task>& heldTask,
                                       const Recurrence& rule) {
  const auto task = liveRecord(heldTask);
  if (!task) return;
  if (!canEditShare(task->shareId)) return;
  undo().transact(QStringLiteral("Edit task"), [&] { recurrence().setTaskRecurrence(task, rule); });
}

void AppStateEvents::applyEventEdit(const std::shared_ptr<Event>& heldEvent, SeriesScope scope,
                                    const Recurrence& rule, bool recurrenceChanged) {
  const auto event = liveRecord(heldEvent);
  if (!event) return;
  // Here the caller says whether the rule changed; editEvent works that out itself with
  // ruleChangedBy.
  undo().transact(QStringLiteral("Edit event"),
                  [&] { recurrence().applyEventEdit(event, scope, rule, recurrenceChanged); });
}

void AppStateEvents::applyTaskEdit(const std::shared_ptr<Task>& heldTask, SeriesScope scope,
                                   const Recurrence& rule, bool recurrenceChanged) {
  const auto task = liveRecord(heldTask);
  if (!task) return;
  undo().transact(QStringLiteral("Edit task"),
                  [&] { recurrence().applyTaskEdit(task, scope, rule, recurrenceChanged); });
}

namespace {

// A series member that does not carry the rule: its save never changes it.
template <class R>
bool ruleChangedBy(const R& record, const Recurrence& rule) {
  // A record with a seriesId whose own rule does not repeat is such a member. A draft with any
  // rule then gives false. A lone event that does not repeat, saved with a weekly rule, gives
  // true, and a record that carries a weekly rule gives true only if the draft's rule differs from
  // it.
  const bool instance = record.seriesId && !record.recurrence.repeats();
  return !instance && !(rule == record.recurrence);
}

}  // namespace

void AppStateEvents::editEvent(const std::shared_ptr<Event>& heldEvent, const EventDraft& draft,
                               std::optional<SeriesScope> scope) {
  const auto event = liveRecord(heldEvent);
  if (!event || !canEditShare(event->shareId)) return;
  // Compared before applyDraft runs, so the answer rests on the rule the event had when the save
  // began, whatever applying the draft does to the record.
  const bool ruleChanged = ruleChangedBy(*event, draft.recurrence);
  undo().transact(QStringLiteral("Edit event"), [&] {
    eventService().applyDraft(event, draft);
    // Without a scope the draft's rule is set on this event alone and ruleChanged plays no part.
    // With one, the flag tells the recurrence service whether the rule itself is part of the edit.
    if (scope) {
      recurrence().applyEventEdit(event, *scope, draft.recurrence, ruleChanged);
    } else {
      recurrence().setEventRecurrence(event, draft.recurrence);
    }
  });
}

void AppStateEvents::editTask(const std::shared_ptr<Task>& heldTask, const TaskDraft& draft,
                              std::optional<SeriesScope> scope) {
  const auto task = liveRecord(heldTask);
  if (!task || !canEditShare(task->shareId)) return;
  // As in editEvent, this must come before the draft is applied, or the old rule may no longer be
  // there to compare with.
  const bool ruleChanged = ruleChangedBy(*task, draft.recurrence);
  // Values and rule are written in the same transaction, so one undo restores both and cannot
  // leave the new values with the old rule.
  undo().transact(QStringLiteral("Edit task"), [&] {
    taskService().applyDraft(task, draft);
    if (scope) {
      recurrence().applyTaskEdit(task, *scope, draft.recurrence, ruleChanged);
    } else {
      recurrence().setTaskRecurrence(task, draft.recurrence);
    }
  });
}

// Placing events does not ask about the task's share, so a view-only task
// is refused here.
std::shared_ptr<Event> AppStateEvents::scheduleTask(const std::shared_ptr<Task>& heldTask,
                                                    DateTime start) {
  const auto task = liveRecord(heldTask);
  if (!task) return nullptr;
  if (!canEditShare(task->shareId)) return nullptr;
  // The batch is read once, before the transaction, so the label, the claims and the placing all
  // work from the same list. A batch of one is labelled "Schedule task", and two or more "Schedule
  // batch".
  const auto members = app().batchOf(task);
  const QString label =
      members.size() >= 2 ? QStringLiteral("Schedule batch") : QStringLiteral("Schedule task");
  return undo().transact(label, [&] {
    // Every member is claimed before any event is placed, and inside the same transaction, so the
    // claims and the new events form one undo step.
    for (const auto& member : members) taskService().claimShared(member);
    return eventService().scheduleTaskChain(task, start, members);
  });
}

void AppStateEvents::assignEventToShare(const std::shared_ptr<Event>& heldEvent,
                                        const QString& shareId) {
  const auto event = liveRecord(heldEvent);
  if (!event) return;
  // There is no transact here on purpose: wrapping it would let an undo reverse a step of the
  // sharing side.
  eventService().assignEventToShare(event, shareId);
}

void AppStateEvents::detachEventForSharing(const std::shared_ptr<Event>& heldEvent) {
  const auto event = liveRecord(heldEvent);
  if (!event) return;
  recurrence().detachEventForSharing(event);
}

void AppStateEvents::adoptGhostOverrides(const QStringList& ghostOn, const QStringList& ghostOff) {
  eventService().adoptGhostOverrides(ghostOn, ghostOff);
}

// A shared event can be ghosted by the user's own override, so callers should ask here instead of
// judging from the event alone.
bool AppStateEvents::isGhosted(const Event& event) { return eventService().isGhosted(event); }

// An event of a calendar (imported, subscribed or a local list) is never
// shared.
bool AppStateEvents::shareableEvent(const Event& event) { return !event.calendarId; }

bool AppStateEvents::eventInSeries(const Event& event) { return recurrence().eventInSeries(event); }

bool AppStateEvents::taskInSeries(const Task& task) { return recurrence().taskInSeries(task); }

QList<std::shared_ptr<Event>> AppStateEvents::eventsInWindow(DateTime day, int dayStartMinutes) {
  return eventService().eventsInWindow(day, dayStartMinutes);
}

QList<std::shared_ptr<Event>> AppStateEvents::chainFrom(const std::shared_ptr<Event>& event,
                                                        int dayStartMinutes) {
  // The event is passed on as held, without the liveRecord step the edits take, so the caller
  // should bring a current one.
  return eventService().chainFrom(event, dayStartMinutes);
}

QList<std::shared_ptr<Event>> AppStateEvents::hardEventsOverlapping(DateTime moment) {
  return eventService().hardEventsOverlapping(moment);
}

}  // namespace lumenfold
