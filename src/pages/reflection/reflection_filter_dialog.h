#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>

#include "state/analytics/reflection_filters.h"

class QLayout;
class QWidget;

namespace lumenfold {

class AppState;

// Empties a layout that is refilled at once. Its widgets stay under their
// parent, hidden, until they go later: a painted view polished on the way
// out still finds the theme above it, and the button whose click led here
// lives to the end of its handler.
void dropLater(QLayout* layout);

// "Events", "Tasks", "Goals", "Chapters".
QString kindLabel(HitKind kind);

// "Mon, Jan 5" for one day, "Mon, Jan 5 – Wed, Jan 7" for more. The end is
// the midnight after the last day.
QString rangeChipLabel(const DateRange& range);

// Whole days from 2015 to 2100, opening on the days of `current`; from the
// first chosen day's midnight to the midnight after the last. None when
// cancelled.
QCoro::Task<std::optional<DateRange>> pickRange(QWidget* context,
                                                std::optional<DateRange> current);

// Edits a copy of the filters; answers them on "Apply", new default filters
// on "Clear", none on "Cancel" or dismissal.
QCoro::Task<std::optional<ReflectionFilters>> showReflectionFilterDialog(
    QWidget* context, AppState& app, ReflectionFilters filters);

}  // namespace lumenfold
