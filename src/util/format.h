#pragma once

#include <QString>

#include "util/date_time.h"

// Fixed English, 12-hour texts for times, dates and durations. Date-times
// are read in the zone they hold.
namespace lumenfold {

// 0 -> "12 AM", 13 -> "1 PM".
QString fmtHourLabel(int hour);
// 9:05 AM, 12:30 PM, 12:15 AM.
QString fmtTime(DateTime t);
// 1:00 PM – 2:30 PM (en dash).
QString fmtTimeRange(DateTime start, DateTime end);
// Mon .. Sun.
QString weekdayShort(DateTime t);
// Sat, Mar 7
QString fmtDate(DateTime t);
// Saturday, Mar 7, 2026
QString fmtFullDate(DateTime t);
// Saturday, March 7, 2026
QString fmtJournalDate(DateTime t);
// Week of Mar 2 (callers pass the week's first day).
QString fmtWeekOf(DateTime weekStart);
// March 2026
QString fmtMonthYear(DateTime t);
// 03/07/2026, the form the date field shows and reads.
QString fmtMdy(DateTime t);
// 45m, 0m, 2h 05m, 26h 40m; negative counts as zero, seconds are dropped.
QString fmtDurationShort(Duration d);
// 00:00:07, 01:05:09, 100:00:00; negative counts as zero.
QString fmtCountdown(Duration d);

}  // namespace lumenfold
