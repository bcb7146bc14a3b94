#pragma once

#include <QString>
#include <optional>

#include "util/date_time.h"

namespace lumenfold {

// The days a date picker offers and the one it opens at.
struct DatePickerRange {
  CalendarDay first;
  CalendarDay last;
  CalendarDay initial;
  bool operator==(const DatePickerRange&) const = default;
};

inline constexpr CalendarDay kPlanningFirstDay{2020, 1, 1};
inline constexpr CalendarDay kPlanningLastDay{2040, 1, 1};
inline constexpr CalendarDay kJournalFirstDay{2015, 1, 1};
inline constexpr CalendarDay kJournalLastDay{2100, 1, 1};

// Opens at `initial` (today when none), raised to the earliest offered day.
DatePickerRange planningDateRange(std::optional<CalendarDay> initial,
                                  std::optional<CalendarDay> notBefore, CalendarDay today);
DatePickerRange journalDayRange(CalendarDay initial);

// The repeat count typed in the repeat field: unparsable text keeps
// `current`; the result is clamped to 1..200.
int parseRepeatCount(const QString& text, int current);

}  // namespace lumenfold
