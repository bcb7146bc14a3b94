#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "util/date_time.h"

namespace lumenfold {

class Event;

// When a due task is recalled: the day before, the day itself and the due
// moment.
struct TaskReminderMoment {
  DateTime fireAt;
  // "before", "day" or "due".
  QString slot;
  bool operator==(const TaskReminderMoment&) const = default;
};

// The moments after `now`, in slot order, without repeats: the day before
// and the due day at `reminderMinutes`, and the due time (23:59 without
// one). Times of day are wall-clock times on their dates.
std::vector<TaskReminderMoment> taskReminderMoments(DateTime dueDate,
                                                    std::optional<int> dueMinutes, DateTime now,
                                                    int reminderMinutes);

// "Starts at 09:30", with " (in 10 min)" for a lead of a minute or more.
QString eventReminderBody(DateTime start, int minutesBefore);

// A notification id for a key: stable within the process, 1..2^30-1.
int idFor(const QString& key);

// Whether an event asks to be confirmed under accountability mode switched
// on at `enabledAt`: a soft, unghosted, unconfirmed event of some length
// that starts after that moment.
bool accountabilityEligible(const Event& event, std::optional<DateTime> enabledAt, bool ghosted);

}  // namespace lumenfold
