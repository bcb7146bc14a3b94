#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "state/analytics/analytics_data.h"

namespace lumenfold {

// The kinds of record the history search finds.
enum class HitKind { event, task, goal, chapter };

inline size_t qHash(HitKind kind, size_t seed = 0) { return ::qHash(int(kind), seed); }

// A set that reads in the order its members were added.
template <typename T>
class OrderedSet {
 public:
  OrderedSet() = default;
  OrderedSet(std::initializer_list<T> members) {
    for (const T& m : members) insert(m);
  }
  void insert(const T& member) {
    if (set_.contains(member)) return;
    set_.insert(member);
    order_.append(member);
  }
  bool remove(const T& member) {
    if (!set_.remove(member)) return false;
    order_.removeOne(member);
    return true;
  }
  bool contains(const T& member) const { return set_.contains(member); }
  const QList<T>& values() const { return order_; }
  qsizetype size() const { return order_.size(); }
  bool isEmpty() const { return order_.isEmpty(); }
  bool operator==(const OrderedSet& other) const { return order_ == other.order_; }

 private:
  QSet<T> set_;
  QList<T> order_;
};

// The history search's settings. The analytics panel owns the current ones
// and seeds them from chart taps; the search panel edits them.
struct ReflectionFilters {
  QString name;
  std::optional<DateRange> dateRange;
  std::optional<DateRange> dueRange;
  Completion completion = Completion::any;
  // Empty means every kind.
  OrderedSet<HitKind> kinds;
  // Empty sets filter nothing.
  OrderedSet<QString> modeIds;
  OrderedSet<QString> labelIds;
  OrderedSet<QString> pathIds;

  // Its own sets: editing the clone's leaves these as they are.
  ReflectionFilters clone() const { return *this; }
  bool isEmpty() const {
    return name.trimmed().isEmpty() && !dateRange && !dueRange &&
           completion == Completion::any && kinds.isEmpty() && modeIds.isEmpty() &&
           labelIds.isEmpty() && pathIds.isEmpty();
  }
};

}  // namespace lumenfold
