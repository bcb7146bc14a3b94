#pragma once

#include <QString>
#include <optional>

#include "util/day_minutes.h"

namespace lumenfold {

inline constexpr int kMaxDurationMinutes = kMinutesPerDay;

// Reads a duration typed in minutes (or in hours when `hours`) as whole
// minutes, halves rounded away from zero and clamped to 0..maxMinutes.
// Empty text and anything but a finite decimal number give none.
std::optional<int> parseDurationText(const QString& text, bool hours,
                                     int maxMinutes = kMaxDurationMinutes);

// 90 -> "90" in minutes; 90 -> "1.5", 60 -> "1", 20 -> "0.33" in hours.
QString formatDurationText(int minutes, bool hours);

}  // namespace lumenfold
