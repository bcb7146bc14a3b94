#include "util/dates.h"

#include <algorithm>

namespace lumenfold {

DateTime dateOnly(DateTime moment) {
  const DateTimeFields f = moment.fields();
  return DateTime::local(f.year, f.month, f.day);
}

std::optional<DateTime> dateOnly(const std::optional<DateTime>& moment) {
  return moment ? std::optional(dateOnly(*moment)) : std::nullopt;
}

// Compares the wall-clock time with the day start instead of subtracting
// elapsed minutes, which lands an hour off on daylight-saving nights.
DateTime logicalDay(DateTime moment, int dayStartMinutes) {
  const DateTimeFields f = moment.fields();
  const bool beforeDayStart = f.hour * 60 + f.minute < dayStartMinutes;
  return DateTime::local(f.year, f.month, f.day - (beforeDayStart ? 1 : 0));
}

DateTime logicalToday(int dayStartMinutes) {
  return logicalDay(Clock::now().toLocal(), dayStartMinutes);
}

bool sameDay(DateTime a, DateTime b) {
  const DateTimeFields fa = a.fields();
  const DateTimeFields fb = b.fields();
  return fa.year == fb.year && fa.month == fb.month && fa.day == fb.day;
}

int minutesOfDay(DateTime moment) {
  const DateTimeFields f = moment.fields();
  return f.hour * 60 + f.minute;
}

QString dayKey(DateTime moment) {
  const DateTimeFields f = moment.fields();
  return QStringLiteral("%1-%2-%3").arg(f.year).arg(f.month).arg(f.day);
}

std::pair<DateTime, DateTime> instantsAround(const QList<DateTime>& days) {
  const auto [first, last] = std::minmax_element(days.cbegin(), days.cend());
  return {first->addDays(-2), last->addDays(2)};
}

}  // namespace lumenfold
