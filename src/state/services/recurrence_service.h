#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "models/recurrence.h"
#include "util/date_time.h"

namespace lumenfold {

class MutationTracker;
class EventStore;
class TaskStore;
class TagInheritanceService;
class TaskService;
class EventService;
class Task;
class Event;

// The rule with an `until` before `day` moved up to it, so a series still
// holds the day it starts on.
Recurrence withUntilNotBefore(const Recurrence& rule, DateTime day);

// Repeating tasks and events, materialised: every occurrence is a record of
// its own, the members of a series share one seriesId and only the master
// holds a repeating rule. Deletions go through the task and event services,
// which ask the share-edit check; the caller opens the undo transaction.
class RecurrenceService {
 public:
  using TaskPtr = std::shared_ptr<Task>;
  using TaskList = std::vector<TaskPtr>;
  using EventPtr = std::shared_ptr<Event>;
  using EventList = std::vector<EventPtr>;

  RecurrenceService(MutationTracker& tracker, EventStore& events, TaskStore& tasks,
                    TagInheritanceService& tagInheritance, TaskService& taskService,
                    EventService& eventService);

  // Task series.
  void setTaskRecurrence(const TaskPtr& task, const Recurrence& rule);
  // Without `children` the task's current subtasks are copied.
  TaskPtr copyTaskForOccurrence(const TaskPtr& task, DateTime day, const QString& seriesId,
                                const std::optional<TaskList>& children = std::nullopt);
  bool taskInSeries(const Task& task) const;
  void applyTaskEdit(const TaskPtr& task, SeriesScope scope, const Recurrence& rule,
                     bool ruleChanged);
  void deleteTaskScoped(const TaskPtr& task, SeriesScope scope);
  void syncSeriesFromMaster(const TaskPtr& master);

  // Event series.
  void setEventRecurrence(const EventPtr& event, const Recurrence& rule);
  bool eventInSeries(const Event& event) const;
  void applyEventEdit(const EventPtr& event, SeriesScope scope, const Recurrence& rule,
                      bool ruleChanged);
  void deleteEventScoped(const EventPtr& event, SeriesScope scope);
  void detachEventForSharing(const EventPtr& event);

 private:
  TaskList taskMembers(const QString& seriesId) const;
  EventList eventMembers(const QString& seriesId) const;
  TaskList taskScope(const TaskPtr& task, SeriesScope scope) const;
  EventList eventScope(const EventPtr& event, SeriesScope scope) const;
  void applyTaskTemplate(Task& target, const Task& source, const TaskList& children);
  void syncSubtasks(Task& target, const Task& source, const TaskList& children);
  void copyChildren(const TaskList& children, const Task& parent);
  TaskPtr copyChild(const Task& child, const Task& parent);
  EventPtr createEventInstance(const Event& source, const QString& seriesId, DateTime day);
  void removeSeriesEvent(const Event& event);
  void applyEventTemplate(Event& target, const Event& source);
  // Local midnight of the current local date.
  static DateTime today();

  MutationTracker& tracker_;
  EventStore& events_;
  TaskStore& tasks_;
  TagInheritanceService& tagInheritance_;
  TaskService& taskService_;
  EventService& eventService_;
};

}  // namespace lumenfold
