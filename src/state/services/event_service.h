#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "models/model_object.h"
#include "state/stores/record_store.h"
#include "util/date_time.h"

namespace lumenfold {

class MutationTracker;
class EventStore;
class TaskStore;
class TagInheritanceService;
class Task;
class Event;
struct EventDraft;

// The rules for events on the time grid: creating, moving, resizing,
// deleting with their dependent chains, queries by day and window, hard and
// soft locking, making room, batches, ghosting and accountability. Every
// change goes to the tracker; the caller opens the undo transaction.
class EventService {
 public:
  using EventPtr = std::shared_ptr<Event>;
  using EventList = QList<EventPtr>;
  using TaskPtr = std::shared_ptr<Task>;
  using TaskList = std::vector<TaskPtr>;
  // Answers for a share id, a calendar id or none.
  using IdCheck = std::function<bool(const std::optional<QString>&)>;
  using GhostOverrideListener =
      std::function<void(const QStringList& ghostOn, const QStringList& ghostOff)>;

  // One asked-for day of eventsForDays: its day key and its events.
  struct DayEvents {
    QString dayKey;
    EventList events;
  };

  static constexpr int kMaxGhostOverrides = 500;
  static constexpr int kSnoozeMinutes = 20;

  // The wall-clock moment `dayStartMinutes` after midnight on the day's
  // date, `dayOffset` days on; the zone resolves it, so a daylight-saving
  // day is as long as it really is.
  static DateTime dayStartOn(DateTime day, int dayStartMinutes, int dayOffset = 0);

  EventService(MutationTracker& tracker, EventStore& events, TaskStore& tasks,
               TagInheritanceService& tagInheritance, std::function<QString()> currentUid,
               IdCheck canEditShare, IdCheck calendarVisible, IdCheck isSubscriptionCalendar);

  // Core changes.
  EventPtr addEvent(int durationMinutes, const QString& name, const QString& notes, DateTime start);
  EventPtr createEventFromTask(const TaskPtr& task, DateTime start);
  void setEventStart(const QString& id, DateTime start);
  void setEventStarts(const QHash<QString, DateTime>& starts);
  void setEventDuration(const QString& id, int minutes);
  // Writes an editor's values into the event: its reminders always, the
  // rest unless the event follows a subscription calendar.
  void applyDraft(const EventPtr& event, const EventDraft& draft);
  void startEventNow(const QString& id);
  void endEventNow(const QString& id);
  void deleteEvent(const QString& id);
  // This event alone, without the events of the tasks that wait on its
  // tasks.
  void deleteSingleEvent(const QString& id);
  void deleteEventPlacingTasks(const QString& id, std::optional<DateTime> day);
  void sendEventToBacklog(const QString& id);
  void removeHabitInstance(const TaskPtr& task, TouchList& changed);
  void setEventBatchBound(const QString& id, bool bound);
  void assignEventToShare(const EventPtr& event, const std::optional<QString>& shareId);
  void purgeShare(const QString& shareId);
  void rebaseTimezone();

  // Queries.
  EventList eventsForTask(const Task& task) const;
  EventList futureEventsForTask(const Task& task) const;
  EventList eventsOn(DateTime day) const;
  QList<DayEvents> eventsForDays(const QList<DateTime>& days) const;
  EventList eventsBetween(DateTime from, DateTime to) const;
  EventList eventsInWindow(DateTime day, int dayStartMinutes) const;
  EventList eventsInBatch(const QString& batchId) const;
  QString displayNotesFor(const Event& event) const;
  QSet<QString> computeScheduledTaskIds() const;
  bool shareEventArrived(const QString& shareId) const;

  // Chains and making room.
  void toggleHard(const QString& id);
  EventList chainFrom(const EventPtr& event, int dayStartMinutes) const;
  EventList hardEventsOverlapping(DateTime at) const;
  EventPtr addEventMakingRoom(int durationMinutes, int minGapMinutes, const QString& name,
                              DateTime start);
  EventPtr scheduleTaskChain(const TaskPtr& task, DateTime start, const TaskList& chain);

  // Ghosts, snooze and accountability.
  bool isGhosted(const Event& event) const;
  void toggleGhosted(const QString& id);
  QStringList ghostOnIds() const { return ghostOn_.ids(); }
  QStringList ghostOffIds() const { return ghostOff_.ids(); }
  void adoptGhostOverrides(const QStringList& ghostOn, const QStringList& ghostOff);
  void setGhostOverrideListener(GhostOverrideListener listener) {
    ghostListener_ = std::move(listener);
  }
  void snoozeEvent(const QString& id);
  void confirmAccountability(const QString& id);

 private:
  // Tasks whose removal is under way, so a parent loop in merged data ends.
  QSet<QString> removingTaskIds_;
  bool canEdit(const std::optional<QString>& shareId) const { return canEditShare_(shareId); }
  bool visible(const Event& event) const;
  // The live event when the user may edit it, else none.
  EventPtr editableEvent(const QString& id) const;
  QStringList dependentEventChain(const QString& id) const;
  void deleteOneEvent(const EventPtr& event, TouchList& changed);
  // Hidden from obstacle and mover searches: ghosted and not movable.
  bool ghostPassThrough(const Event& event) const;
  EventPtr makeEventForTask(const TaskPtr& task, DateTime start);
  static DateTime now();

  MutationTracker& tracker_;
  EventStore& events_;
  TaskStore& tasks_;
  TagInheritanceService& tagInheritance_;
  std::function<QString()> currentUid_;
  IdCheck canEditShare_;
  IdCheck calendarVisible_;
  IdCheck isSubscriptionCalendar_;
  OrderedIdSet ghostOn_;
  OrderedIdSet ghostOff_;
  GhostOverrideListener ghostListener_;
};

}  // namespace lumenfold
