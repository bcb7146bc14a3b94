#pragma once

#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "models/recurrence.h"
#include "state/base/mutation_tracker.h"
#include "util/date_time.h"
#include "util/dates.h"

namespace lumenfold {

// The live records of a store that belong to a series.
template <class Store>
auto liveSeriesMembers(const Store& store, const QString& seriesId) {
  std::vector<std::decay_t<decltype(*store.live().begin())>> out;
  for (const auto& record : store.live()) {
    if (record->seriesId == seriesId) out.push_back(record);
  }
  return out;
}

// What tells one kind of series record from another when a series is
// brought in line with its master's rule.
template <class T>
struct SeriesRules {
  // The live members of a series, the master among them.
  std::function<std::vector<std::shared_ptr<T>>(const QString& seriesId)> members;
  // The day a member stands on; none for one that stands on no day.
  std::function<std::optional<DateTime>(const T&)> dayOf;
  // Whether a member may go: history stays.
  std::function<bool(const T&)> removable;
  std::function<void(const T&)> remove;
  // Makes the member for a day of the rule that has none.
  std::function<void(DateTime day)> copyOn;
};

// Without a repeating rule the removable members go and the master leaves
// its series. With one, the master keeps (or gets) a series id, removable
// members on days the rule no longer has go, and each day of the rule from
// `masterDay` on without a member gets one. The caller touches.
template <class T>
void reconcileSeries(T& master, const Recurrence& rule, DateTime masterDay,
                     const SeriesRules<T>& rules) {
  const auto others = [&](const QString& seriesId) {
    std::vector<std::shared_ptr<T>> out = rules.members(seriesId);
    std::erase_if(out, [&](const std::shared_ptr<T>& m) { return m.get() == &master; });
    return out;
  };
  if (!rule.repeats()) {
    if (master.seriesId) {
      for (const auto& member : others(*master.seriesId)) {
        if (rules.removable(*member)) rules.remove(*member);
      }
      master.seriesId.reset();
    }
    return;
  }

  if (!master.seriesId) master.seriesId = MutationTracker::newId();
  const QString seriesId = *master.seriesId;
  const std::vector<DateTime> dates = rule.occurrences(masterDay);
  QSet<QString> keys;
  for (const DateTime& d : dates) keys.insert(dayKey(d));

  for (const auto& member : others(seriesId)) {
    if (!rules.removable(*member)) continue;
    const std::optional<DateTime> day = rules.dayOf(*member);
    if (!day || !keys.contains(dayKey(*day))) rules.remove(*member);
  }
  QSet<QString> covered{dayKey(masterDay)};
  for (const auto& member : others(seriesId)) {
    if (const std::optional<DateTime> day = rules.dayOf(*member)) covered.insert(dayKey(*day));
  }
  for (const DateTime& date : dates) {
    if (!covered.contains(dayKey(date))) rules.copyOn(date);
  }
}

}  // namespace lumenfold
