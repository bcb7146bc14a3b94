/*
 * Counts the days an all-day entry covers, reducing times to calendar days first.
 */
#include "util/ics/ics_model.h"

#include <algorithm>

namespace lumenfold {

namespace {
constexpr int kMaxSpanDays = 36600;
}

int allDaySpanDays(CalendarDay start, CalendarDay end) {
  const std::int64_t days = end.toDayNumber() - start.toDayNumber();
  // An end on or before the start still counts as one day.
  return static_cast<int>(std::clamp<std::int64_t>(days, 1, kMaxSpanDays));
}

int allDaySpanDays(DateTime start, DateTime end) {
  return allDaySpanDays(CalendarDay::of(start), CalendarDay::of(end));
}

}  // namespace lumenfold
