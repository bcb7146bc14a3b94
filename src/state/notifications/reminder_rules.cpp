/*
 * Holds the calculations behind the reminders: when a task is recalled, what an event reminder
 * says, which number stands for a key and which events must be confirmed. The functions change
 * nothing outside themselves and get the current time or the switch-on time from the caller.
 */
#include "state/notifications/reminder_rules.h"

#include <cstdint>

#include "models/event.h"

namespace lumenfold {

namespace {

constexpr int kEndOfDayMinutes = 23 * 60 + 59;

// The wall-clock minute of the day on the date's calendar day: adding the
// minutes to midnight as elapsed time would be an hour off across a
// daylight-saving change.
DateTime atMinute(CalendarDay day, int minutes) {
  // Expects 0 to 1439 minutes; 1439 splits into 23:59.
  return DateTime::local(day.year(), day.month(), day.day(), minutes / 60, minutes % 60);
}

}  // namespace

std::vector<TaskReminderMoment> taskReminderMoments(DateTime dueDate,
                                                    std::optional<int> dueMinutes, DateTime now,
                                                    int reminderMinutes) {
  const CalendarDay dueDay = CalendarDay::of(dueDate.toLocal());
  const TaskReminderMoment candidates[] = {
      {atMinute(dueDay.addDays(-1), reminderMinutes), QStringLiteral("before")},
      {atMinute(dueDay, reminderMinutes), QStringLiteral("day")},
      {atMinute(dueDay, dueMinutes.value_or(kEndOfDayMinutes)), QStringLiteral("due")},
  };
  std::vector<TaskReminderMoment> kept;
  for (const TaskReminderMoment& candidate : candidates) {
    if (!candidate.fireAt.isAfter(now)) continue;
    bool repeated = false;
    // The earlier slot wins a tie: with reminders at 540 and a task due at 9:00, "day" is kept and
    // "due" dropped.
    for (const TaskReminderMoment& k : kept) repeated = repeated || k.fireAt == candidate.fireAt;
    if (!repeated) kept.push_back(candidate);
  }
  return kept;
}

QString eventReminderBody(DateTime start, int minutesBefore) {
  const DateTime local = start.toLocal();
  QString body = QStringLiteral("Starts at %1:%2")
                     .arg(local.hour(), 2, 10, QLatin1Char('0'))
                     .arg(local.minute(), 2, 10, QLatin1Char('0'));
  if (minutesBefore >= 1) body += QStringLiteral(" (in %1 min)").arg(minutesBefore);
  return body;
}

int idFor(const QString& key) {
  // Jenkins' one-at-a-time hash over the UTF-16 units.
  std::uint32_t h = 0;
  for (const QChar unit : key) {
    // The sums rely on unsigned arithmetic wrapping around at 32 bits.
    h += unit.unicode();
    h += h << 10;
    h ^= h >> 6;
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  // Keeping 30 bits makes the result fit a positive int, and 0 is moved to 1. Different keys can
  // still share an id.
  h &= 0x3FFFFFFF;
  return h == 0 ? 1 : int(h);
}

bool accountabilityEligible(const Event& event, std::optional<DateTime> enabledAt, bool ghosted) {
  // The test of enabledAt must come first, as the last term dereferences it. An event starting
  // exactly at that moment is not eligible.
  return enabledAt && !event.isHard && !ghosted && event.durationMinutes > 0 &&
         !event.accountabilityConfirmed && event.start.isAfter(*enabledAt);
}

}  // namespace lumenfold
