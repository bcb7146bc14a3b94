#pragma once

#include <QString>
#include <optional>

#include "util/date_time.h"

namespace lumenfold {

// Local midnight of the moment's calendar day in the local zone, a UTC value
// included: the one way a moment is cut to its day.
DateTime dateOnly(DateTime moment);
std::optional<DateTime> dateOnly(const std::optional<DateTime>& moment);
// The date whose logical day holds the moment, when days start
// `dayStartMinutes` after midnight.
DateTime logicalDay(DateTime moment, int dayStartMinutes);
DateTime logicalToday(int dayStartMinutes);
bool sameDay(DateTime a, DateTime b);
// hour * 60 + minute; seconds are dropped.
int minutesOfDay(DateTime moment);
// Year-month-day without leading zeros: 2026-3-7.
QString dayKey(DateTime moment);

}  // namespace lumenfold
