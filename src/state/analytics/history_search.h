#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "state/analytics/reflection_filters.h"
#include "util/date_time.h"

namespace lumenfold {

class AppState;

// "HitKind.event".
QString toString(HitKind kind);

// One record the history search found, as it stood at search time.
struct SearchHit {
  HitKind kind = HitKind::event;
  QString id;
  QString title;
  std::optional<DateTime> date;
  std::optional<QString> modeId;
};

// Every live event, top-level task, goal and visible chapter that passes
// the filters: event hits first, then tasks, goals and chapters, each in
// the order its records are kept. Reads the clock once.
std::vector<SearchHit> runSearch(AppState& state, const ReflectionFilters& filters);

// The order hits are shown in: newest first, undated last. Answers whether
// `a` goes before `b`.
bool shownBefore(const SearchHit& a, const SearchHit& b);

}  // namespace lumenfold
