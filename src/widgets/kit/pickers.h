#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <optional>

#include "util/date_time.h"

class QCalendarWidget;

namespace lumenfold {

// A month calendar dressed as the pickers' own, offering `first` to `last`.
QCalendarWidget* pickerCalendar(CalendarDay first, CalendarDay last, CalendarDay selected);

// A planning day between `notBefore` (default 2020-01-01) and 2040-01-01,
// opening at the date part of `initial` (today when none), raised to the
// earliest day offered. None when cancelled.
QCoro::Task<std::optional<CalendarDay>> pickPlanningDate(
    QWidget* context, std::optional<DateTime> initial,
    std::optional<DateTime> notBefore = std::nullopt);

// A journal day between 2015-01-01 and 2100-01-01.
QCoro::Task<std::optional<CalendarDay>> pickJournalDay(QWidget* context, DateTime initial);

// A time of day as hour * 60 + minute, opening at `minutes` (23:59 when
// none). None when dismissed.
QCoro::Task<std::optional<int>> pickDueMinutes(QWidget* context, std::optional<int> minutes);

}  // namespace lumenfold
