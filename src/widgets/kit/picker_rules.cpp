/*
 * Works out what the date pickers offer and what a typed repeat count means, without touching a
 * widget.
 */
#include "widgets/kit/picker_rules.h"

#include <algorithm>

#include "models/recurrence.h"

namespace lumenfold {

DatePickerRange planningDateRange(std::optional<CalendarDay> initial,
                                  std::optional<CalendarDay> notBefore, CalendarDay today) {
  const CalendarDay first = notBefore.value_or(kPlanningFirstDay);
  // With no notBefore, an initial day of 2019-05-01 opens at 2020-01-01.
  const CalendarDay start = std::max(initial.value_or(today), first);
  return {first, kPlanningLastDay, start};
}

DatePickerRange journalDayRange(CalendarDay initial) {
  return {kJournalFirstDay, kJournalLastDay, initial};
}

int parseRepeatCount(const QString& text, int current) {
  bool ok = false;
  const qlonglong typed = text.trimmed().toLongLong(&ok);
  const qlonglong count = ok ? typed : current;
  // "250" gives 200 and "0" gives 1; a bad `current` is clamped too.
  return static_cast<int>(std::clamp<qlonglong>(count, 1, Recurrence::kMaxOccurrences));
}

}  // namespace lumenfold
