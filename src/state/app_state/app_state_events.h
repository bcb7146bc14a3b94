#pragma once

#include <QStringList>

#include "models/recurrence.h"
#include "state/app_state/app_state_context.h"

namespace lumenfold {

struct EventDraft;
struct TaskDraft;

// Event operations and queries.
class AppStateEvents : public virtual AppStateContext {
 public:
  std::shared_ptr<Event> addEvent(int durationMinutes, const QString& name, DateTime start,
                                  const QString& notes = QString());
  std::shared_ptr<Event> addEventMakingRoom(int durationMinutes, int minGapMinutes,
                                            const QString& name, DateTime start);
  void deleteEvent(const QString& id);
  // Only this event: a new one taken back after its tasks changed.
  void deleteSingleEvent(const QString& id);
  void deleteEventPlacingTasks(const QString& id, std::optional<DateTime> day);
  void sendEventToBacklog(const QString& id);
  void deleteEventScoped(const std::shared_ptr<Event>& event, SeriesScope scope);
  void deleteTaskScoped(const std::shared_ptr<Task>& task, SeriesScope scope);
  void setEventStart(const QString& id, DateTime start);
  void setEventStarts(const QHash<QString, DateTime>& starts);
  void setEventDuration(const QString& id, int minutes);
  void startEventNow(const QString& id);
  void endEventNow(const QString& id);
  void snoozeEvent(const QString& id);
  void confirmAccountability(const QString& id);
  // Nothing at all for an event of a subscription calendar.
  void toggleHard(const QString& id);
  // Undoable for a personal event; a shared one flips the user's override.
  void toggleEventGhost(const QString& id);
  void setEventRecurrence(const std::shared_ptr<Event>& event, const Recurrence& rule);
  void setTaskRecurrence(const std::shared_ptr<Task>& task, const Recurrence& rule);
  void applyEventEdit(const std::shared_ptr<Event>& event, SeriesScope scope,
                      const Recurrence& rule, bool recurrenceChanged);
  void applyTaskEdit(const std::shared_ptr<Task>& task, SeriesScope scope, const Recurrence& rule,
                     bool recurrenceChanged);
  // An editor's save, one "Edit event" or "Edit task" step: the values
  // first, then the rule, carried to the series members of `scope` when
  // one is given. Refused whole where the record's share may not be edited.
  void editEvent(const std::shared_ptr<Event>& event, const EventDraft& draft,
                 std::optional<SeriesScope> scope);
  void editTask(const std::shared_ptr<Task>& task, const TaskDraft& draft,
                std::optional<SeriesScope> scope);
  // Claims the task's batch, then places its open members; returns the
  // task's own event.
  std::shared_ptr<Event> scheduleTask(const std::shared_ptr<Task>& task, DateTime start);
  // Steps of the sharing side and the profile's overrides: not undoable.
  void assignEventToShare(const std::shared_ptr<Event>& event, const QString& shareId);
  void detachEventForSharing(const std::shared_ptr<Event>& event);
  void adoptGhostOverrides(const QStringList& ghostOn, const QStringList& ghostOff);

  bool isGhosted(const Event& event);
  static bool shareableEvent(const Event& event);
  bool eventInSeries(const Event& event);
  bool taskInSeries(const Task& task);
  QList<std::shared_ptr<Event>> eventsInWindow(DateTime day, int dayStartMinutes);
  QList<std::shared_ptr<Event>> chainFrom(const std::shared_ptr<Event>& event, int dayStartMinutes);
  QList<std::shared_ptr<Event>> hardEventsOverlapping(DateTime moment);
};

}  // namespace lumenfold
