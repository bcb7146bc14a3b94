#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "util/date_time.h"

namespace lumenfold {

// One calendar entry as read from an iCalendar feed or a provider calendar.
struct IcsEvent {
  QString id;  // the source's UID; "" when it gave none
  QString name;
  QString description;
  // Local time; local midnight of the first day for an all-day entry.
  DateTime start;
  int durationMinutes = 60;
  bool allDay = false;
  QStringList categories;
  std::optional<QString> mode;  // name of a mode tag
  std::optional<QString> url;
  std::optional<QString> location;

  bool operator==(const IcsEvent&) const = default;
};

// Whole days from the calendar date of `start` to that of the exclusive
// `end`, counted on the dates so daylight-saving shifts play no part;
// clamped to 1..36600.
int allDaySpanDays(DateTime start, DateTime end);
int allDaySpanDays(CalendarDay start, CalendarDay end);

}  // namespace lumenfold
