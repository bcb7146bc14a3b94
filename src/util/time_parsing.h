#pragma once

#include <QString>
#include <optional>

#include "util/date_time.h"

namespace lumenfold {

// A wall-clock time: hour 0..23, minute 0..59.
struct TimeOfDay {
  int hour = 0;
  int minute = 0;

  constexpr bool operator==(const TimeOfDay&) const = default;
};

// Reads a typed time: 9, 9:15, 9.15, 9h15, 915, 9pm, 12:30 am, 0:30.
// A bare hour of 1..12 takes the reference's half of the day.
std::optional<TimeOfDay> parseTimeOfDay(const QString& text, TimeOfDay reference);
std::optional<TimeOfDay> parseTimeOfDay(const QString& text, DateTime reference);

// Reads a typed date, month first: today/tomorrow/yesterday, 2026-3-7, 3/7,
// 3.7.26, Mar 7th 2026, 7 march, with an optional leading weekday that is
// ignored. The reference supplies today and the default year. Answers local
// midnight of the day, or none.
std::optional<DateTime> parseLooseDate(const QString& text, DateTime reference);

}  // namespace lumenfold
