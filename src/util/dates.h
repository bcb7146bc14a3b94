#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include "util/date_time.h"

namespace lumenfold {

// Local midnight of the year, month and day the value holds, with no zone
// conversion: a UTC value keeps its UTC date, as peers read it. A caller
// after the local day of an instant converts it first (`x.toLocal()`).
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
// The same text for given fields; `padded` writes 2026-03-07.
QString dateKeyText(int year, int month, int day, bool padded);

// Instants around the local days of `days` (not empty), a day either side:
// whatever falls on one of those days lies in [first, second), so a scan
// skips the rest before working out a day key.
std::pair<DateTime, DateTime> instantsAround(const QList<DateTime>& days);

// Appends one `{key, {}}` slot per distinct local day of `days`, in their
// order, and answers where each day key's slot is.
template <typename Slot>
QHash<QString, qsizetype> appendDaySlots(const QList<DateTime>& days, QList<Slot>& out) {
  QHash<QString, qsizetype> slotOf;
  for (const DateTime& day : days) {
    const QString key = dayKey(day.toLocal());
    if (slotOf.contains(key)) continue;
    slotOf.insert(key, out.size());
    out.append({key, {}});
  }
  return slotOf;
}

}  // namespace lumenfold
