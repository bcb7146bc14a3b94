#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "util/date_time.h"

namespace lumenfold {

class Event;
class Task;

// A reminder shown inside the window: a banner, or a checklist of the
// event's tasks for a zero-length event that has some.
struct InAppAlert {
  QString title;
  QString body;
  QStringList checklistTaskIds;
  bool operator==(const InAppAlert&) const = default;
};

// The reminders that fell due in (windowStart, now], events first: an
// event or task changed after a moment raises nothing for it.
std::vector<InAppAlert> computeInAppAlerts(const std::vector<std::shared_ptr<Event>>& events,
                                           DateTime windowStart, bool eventRemindersOn,
                                           int reminderMinutes, bool taskRemindersOn,
                                           const std::vector<std::shared_ptr<Task>>& tasks,
                                           DateTime now);

// "Due tomorrow", "Due today" or "Due now" for a task reminder's slot.
QString taskReminderBody(const QString& slot);

}  // namespace lumenfold
