#include "util/dates.h"

#include <algorithm>
#include <charconv>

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

QString dateKeyText(int year, int month, int day, bool padded) {
  // Day queries key every record in range by its day: QString::arg costs
  // several times the whole of this.
  char text[40];
  char* at = text;
  char* const end = text + sizeof text;
  const auto put = [&](int value, int width) {
    if (padded && value >= 0) {
      int digits = 1;
      for (int v = value; v >= 10; v /= 10) ++digits;
      for (; digits < width; ++digits) *at++ = '0';
    }
    at = std::to_chars(at, end, value).ptr;
  };
  put(year, 4);
  *at++ = '-';
  put(month, 2);
  *at++ = '-';
  put(day, 2);
  return QString::fromLatin1(text, at - text);
}

QString dayKey(DateTime moment) {
  const DateTimeFields f = moment.fields();
  return dateKeyText(f.year, f.month, f.day, false);
}

std::pair<DateTime, DateTime> instantsAround(const QList<DateTime>& days) {
  const auto [first, last] = std::minmax_element(days.cbegin(), days.cend());
  return {first->addDays(-2), last->addDays(2)};
}

}  // namespace lumenfold
