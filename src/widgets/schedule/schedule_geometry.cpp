/*
 * Converts between moments, window minutes and the day columns of the grid. Window minutes count
 * from dayStartMinutes instead of midnight: logical and winMinutes split a moment into day and
 * minute, and dateAt joins them again. layoutColumns has to run again after a change of width,
 * days or fractions, because the column lookups read the lists it fills.
 */
#include "widgets/schedule/schedule_geometry.h"

#include <algorithm>
#include <cmath>

#include "util/dates.h"
#include "util/day_minutes.h"

namespace lumenfold {

int ScheduleGeometry::winMinutes(DateTime moment) const {
  // With a day start of 240, 01:00 gives 60 - 240 = -180, which the next line wraps to 1260.
  const int m = (minutesOfDay(moment.toLocal()) - dayStartMinutes) % kMinutesPerDay;
  return m < 0 ? m + kMinutesPerDay : m;
}

DateTime ScheduleGeometry::logical(DateTime moment) const {
  return logicalDay(moment.toLocal(), dayStartMinutes);
}

int ScheduleGeometry::snap(double minutes) {
  // Rounds to the nearest five: 62 becomes 60 and 63 becomes 65.
  return std::clamp(static_cast<int>(std::round(minutes / 5)) * 5, 0, kMinutesPerDay);
}

QList<double> ScheduleGeometry::columnWidths(double totalWidth, int dayCount,
                                             const std::optional<QList<double>>& fractions) {
  QList<double> widths;
  const double usable = totalWidth - kGutter;
  // Fractions whose count differs from the day count are ignored, and the columns share the width
  // equally.
  for (int i = 0; i < dayCount; ++i)
    widths.append(fractions && fractions->size() == dayCount ? fractions->at(i) * usable
                                                             : usable / dayCount);
  return widths;
}

void ScheduleGeometry::layoutColumns(double totalWidth) {
  colWidths = columnWidths(totalWidth, columnCount(), columnFractions);
  colLefts.clear();
  double x = kGutter;
  for (double w : colWidths) {
    colLefts.append(x);
    x += w;
  }
}

double ScheduleGeometry::colWX(int i) const {
  if (isVisibleColumn(i)) return colWidths[i];
  return colWidths.isEmpty() ? 0 : colWidths.first();
}

double ScheduleGeometry::colLeftX(int i) const {
  if (isVisibleColumn(i)) return colLefts[i];
  if (colLefts.isEmpty()) return kGutter;
  // Columns outside the visible ones are placed as if all were as wide as the first.
  return colLefts.first() + i * colWidths.first();
}

int ScheduleGeometry::colFromDx(double x) const {
  int col = 0;
  // A point left of the first column gives 0, one past the last column gives the last.
  for (int i = 0; i < colLefts.size(); ++i)
    if (colLefts[i] <= x) col = i;
  return col;
}

DateTime ScheduleGeometry::dateOfCol(int i) const {
  if (i >= 0 && i < days.size()) return days[i];
  return days.first().addDays(i);
}

DateTime ScheduleGeometry::dateAt(DateTime date, int minutes) const {
  // Built from the wall clock: elapsed minutes after midnight would land an
  // hour off on a daylight-saving day.
  return DateTime::local(date.year(), date.month(), date.day(), 0, dayStartMinutes + minutes);
}

int ScheduleGeometry::ov() const {
  if (!panned || columnFractions) return 0;
  return std::max(0, overscanDays);
}

QList<DateTime> ScheduleGeometry::extendedDays() const {
  const int o = ov();
  QList<DateTime> list;
  // Runs to o + 1, so one day before the first is included even without overscan.
  for (int i = o + 1; i >= 1; --i) list.append(days.first().addDays(-i));
  list.append(days);
  for (int i = 1; i <= o; ++i) list.append(days.last().addDays(i));
  return list;
}

int ScheduleGeometry::indexOfDay(DateTime date) const {
  for (int i = 0; i < days.size(); ++i)
    if (sameDay(days[i], date)) return i;
  return -1;
}

std::optional<int> ScheduleGeometry::focusWinMinutes(std::optional<DateTime> focusTime) const {
  if (!focusTime || indexOfDay(logical(*focusTime)) < 0) return std::nullopt;
  return winMinutes(*focusTime);
}

double ScheduleGeometry::initialOffset(DateTime now, std::optional<DateTime> focusTime) const {
  if (const auto m = focusWinMinutes(focusTime)) return std::max(0.0, (*m / 60.0 - 1) * hourHeight);
  // Whole hours, one before now: minute 630 gives 10 - 1 = 9 hour heights.
  if (indexOfDay(logical(now)) >= 0)
    return std::clamp(winMinutes(now) / 60 - 1, 0, 20) * hourHeight;
  return 7 * hourHeight;
}

}  // namespace lumenfold
