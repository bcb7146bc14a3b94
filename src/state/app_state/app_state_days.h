#pragma once

#include <QSet>

#include "state/app_state/app_state_context.h"

namespace lumenfold {

// Day queries and the drag preview. None notifies.
class AppStateDays : public virtual AppStateContext {
 public:
  // One asked-for day of tasksForDays: its day key and its tasks.
  struct DayTasks {
    QString dayKey;
    TaskList tasks;
  };
  // One asked-for day of eventsForDays: its day key and its events.
  struct DayEvents {
    QString dayKey;
    EventList events;
  };

  // The stores' own live lists; callers must not change them.
  const RecordList<Task>& tasks() const { return core_.tasks.live(); }
  const RecordList<Event>& events() const { return core_.events.live(); }
  const RecordList<Goal>& goals() const { return core_.goals.live(); }
  const RecordList<Canvas>& canvases() const { return core_.canvases.live(); }
  const RecordList<Calendar>& calendars() const { return core_.calendars.live(); }
  TaskPtr taskById(const QString& id) const { return core_.tasks.byId(id); }
  EventPtr eventById(const QString& id) const { return core_.events.byId(id); }
  std::shared_ptr<Calendar> calendarById(const QString& id) const {
    return core_.calendars.byId(id);
  }
  bool eventIsSynced(const Event& event) const;

  // Listed tasks are top-level and pass goalVisible.
  TaskList tasksOn(DateTime day);
  // One entry per distinct day, in the order of first appearance.
  QList<DayTasks> tasksForDays(const QList<DateTime>& days);
  TaskList assignedTasks();
  TaskList backlog();
  TaskList sortTasks(const TaskList& tasks);
  bool goalVisible(const Task& task);
  TaskList subtasksOf(const Task& task);
  TaskList plainSubtasksOf(const Task& task);

  EventList eventsOn(DateTime day);
  QList<DayEvents> eventsForDays(const QList<DateTime>& days);
  EventList eventsBetween(DateTime from, DateTime to);
  // One list per given day, events filed by the logical day of their
  // (previewed) start; a day given twice fills only its later slot.
  QList<EventList> previewedEventsForDays(const QList<DateTime>& days, int dayStartMinutes);
  EventList previewedEventsOn(DateTime day, int dayStartMinutes);
  // For a drag step that keeps the previewed starts of `before`: the events
  // whose previewed length changed since, as the day queries now give them,
  // by id. None when a start changed or one of them is gone; a view then
  // asks its day query again.
  std::optional<QHash<QString, EventPtr>> relengthened(const DragPreview& before) const;
  std::vector<std::shared_ptr<WeatherRecord>> weatherOn(DateTime day) const;
  std::shared_ptr<WeatherRecord> weatherForDay(DateTime day, double lat, double lon) const;

  // Memoised until the next change notification.
  bool taskIsScheduled(const Task& task);
  // subtasksOf from one index of every parent's subtasks, built on the
  // first call after a change: a list of cards asks once a card.
  const TaskList& shownSubtasksOf(const Task& task);
  const QSet<QString>& dependedUpon();
  bool goalHasSubcanvas(const QString& goalId);
  bool isTemplateCanvas(const QString& canvasId);
  bool projectActiveForCanvas(const QString& canvasId);
  bool goalDelegationVisible(const std::shared_ptr<Goal>& goal);
  std::optional<qint64> projectColorForCanvas(const std::optional<QString>& canvasId);

 protected:
  void dropDayCaches();

 private:
  // Top-level tasks passing goalVisible and `dated`, sorted.
  TaskList listedTasks(const std::function<bool(const Task&)>& dated);
  // Live events by start, then id, and the dated top-level tasks by date,
  // built on the first call after a change: the days asked for are found
  // without a walk over every record.
  struct DatedTask {
    DateTime date;
    // The task's place in its store, the order the day lists start from.
    std::size_t order;
    TaskPtr task;
  };
  const std::vector<EventPtr>& eventsByStart();
  const std::vector<DatedTask>& datedTasksByDate();

  // Memo caches: maps are emptied in place, the others set back to none.
  std::optional<QSet<QString>> dependedUponCache_;
  QHash<QString, bool> goalDelegationCache_;
  QHash<QString, bool> templateCanvasCache_;
  QHash<QString, bool> projectActiveCache_;
  QHash<QString, std::optional<qint64>> projectColorCache_;
  std::optional<QSet<QString>> delegatedRootIdsCache_;
  std::optional<QSet<QString>> subcanvasGoalIdsCache_;
  std::optional<QSet<QString>> scheduledTaskIdsCache_;
  std::optional<QHash<QString, TaskList>> subtasksByParentCache_;
  std::optional<std::vector<EventPtr>> eventsByStartCache_;
  std::optional<std::vector<DatedTask>> datedTasksCache_;
};

}  // namespace lumenfold
