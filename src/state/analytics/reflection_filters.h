#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "state/analytics/analytics_data.h"
#include "state/stores/record_store.h"

namespace lumenfold {

// The kinds of record the history search finds.
enum class HitKind { event, task, goal, chapter };

// The history search's settings. The analytics panel owns the current ones
// and seeds them from chart taps; the search panel edits them.
struct ReflectionFilters {
  QString name;
  std::optional<DateRange> dateRange;
  std::optional<DateRange> dueRange;
  Completion completion = Completion::any;
  // Empty means every kind; no kind twice, in the order they were added.
  QList<HitKind> kinds;
  // Empty sets filter nothing.
  OrderedIdSet modeIds;
  OrderedIdSet labelIds;
  OrderedIdSet pathIds;

  // Its own sets: editing the clone's leaves these as they are.
  ReflectionFilters clone() const { return *this; }
  bool isEmpty() const {
    return name.trimmed().isEmpty() && !dateRange && !dueRange &&
           completion == Completion::any && kinds.isEmpty() && modeIds.isEmpty() &&
           labelIds.isEmpty() && pathIds.isEmpty();
  }
};

}  // namespace lumenfold
