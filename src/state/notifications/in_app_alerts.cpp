/*
 * Works out which reminders the window itself should show for a stretch of time. It recomputes
 * each moment from the events and tasks it is given and keeps no state between calls, so the
 * caller's choice of windows decides that nothing is shown twice or missed.
 */
#include "state/notifications/in_app_alerts.h"

#include <QSet>
#include <chrono>

#include "models/event.h"
#include "models/task.h"
#include "state/notifications/reminder_rules.h"

namespace lumenfold {

QString taskReminderBody(const QString& slot) {
  if (slot == QStringLiteral("before")) return QStringLiteral("Due tomorrow");
  if (slot == QStringLiteral("day")) return QStringLiteral("Due today");
  // Any slot other than the two above reads as due now.
  return QStringLiteral("Due now");
}

std::vector<InAppAlert> computeInAppAlerts(const std::vector<std::shared_ptr<Event>>& events,
                                           DateTime windowStart, bool eventRemindersOn,
                                           int reminderMinutes, bool taskRemindersOn,
                                           const std::vector<std::shared_ptr<Task>>& tasks,
                                           DateTime now) {
  std::vector<InAppAlert> alerts;
  QSet<QString> keys;
  if (eventRemindersOn) {
    for (const std::shared_ptr<Event>& event : events) {
      for (const Reminder& reminder : event->reminders) {
        const DateTime moment = event->start - std::chrono::minutes(reminder.minutesBefore);
        // The start is excluded and the end included, so adjoining windows share no moment: a
        // reminder 10 minutes before 09:00 is raised by a window ending at 08:50, not by the one
        // starting there.
        if (!moment.isAfter(windowStart) || moment.isAfter(now) ||
            !moment.isAfter(event->updatedAt))
          continue;
        const QString key = event->id + QLatin1Char('#') + QString::number(reminder.minutesBefore);
        // The same lead listed twice on an event raises one alert.
        if (keys.contains(key)) continue;
        keys.insert(key);
        const bool checklist = event->durationMinutes == 0 && !event->taskIds.isEmpty();
        alerts.push_back({event->name.isEmpty() ? QStringLiteral("Event") : event->name,
                          eventReminderBody(event->start, reminder.minutesBefore),
                          checklist ? event->taskIds : QStringList()});
      }
    }
  }
  if (taskRemindersOn) {
    for (const std::shared_ptr<Task>& task : tasks) {
      if (!task->dueDate || task->isCompleted || task->archived) continue;
      for (const TaskReminderMoment& moment :
           taskReminderMoments(*task->dueDate, task->dueMinutes, windowStart, reminderMinutes)) {
        // Only the window's end is tested here; its start was handed to taskReminderMoments. A
        // task changed at the very moment raises nothing, as with events.
        if (moment.fireAt.isAfter(now) || !task->updatedAt.isBefore(moment.fireAt)) continue;
        const QString key = QStringLiteral("due:") + task->id + QLatin1Char(':') + moment.slot;
        if (keys.contains(key)) continue;
        keys.insert(key);
        alerts.push_back({task->name.isEmpty() ? QStringLiteral("Task") : task->name,
                          taskReminderBody(moment.slot), {}});
      }
    }
  }
  return alerts;
}

}  // namespace lumenfold
