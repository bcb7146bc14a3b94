/*
 * Splits a batch's events into runs by sorting them and testing neighbouring pairs. boundRunKeys()
 * names every run in one forward pass, while boundRunContaining() grows a single run outward from
 * one event. Both share the same sort and the same test, which keeps their answers in step.
 */
#include "util/batch_event_runs.h"

#include <algorithm>

namespace lumenfold {

namespace {

QList<std::shared_ptr<Event>> startSorted(const QList<std::shared_ptr<Event>>& events) {
  QList<std::shared_ptr<Event>> sorted = events;
  std::sort(sorted.begin(), sorted.end(), Event::byStartThenId);
  return sorted;
}

// Whether `next`, right after `prev` in start order, moves with it.
bool boundTo(const Event& prev, const Event& next) {
  return next.batchBound && !prev.isHard && !next.isHard;
}

}  // namespace

QHash<QString, QString> boundRunKeys(const QList<std::shared_ptr<Event>>& events) {
  const QList<std::shared_ptr<Event>> sorted = startSorted(events);
  QHash<QString, QString> keys;
  keys.reserve(sorted.size());
  const QString* key = nullptr;
  for (qsizetype i = 0; i < sorted.size(); ++i) {
    // For A, bound B, hard C and bound D the keys are A, A, C, D: a hard event breaks the link on
    // both sides. The pointer stays valid because sorted holds the events throughout the loop.
    if (i == 0 || !boundTo(*sorted[i - 1], *sorted[i])) key = &sorted[i]->id;
    keys.insert(sorted[i]->id, *key);
  }
  return keys;
}

QList<std::shared_ptr<Event>> boundRunContaining(const QList<std::shared_ptr<Event>>& events,
                                                 const QString& id) {
  const QList<std::shared_ptr<Event>> sorted = startSorted(events);
  const auto at = std::find_if(sorted.cbegin(), sorted.cend(),
                               [&id](const std::shared_ptr<Event>& e) { return e->id == id; });
  if (at == sorted.cend()) return {};
  qsizetype first = at - sorted.cbegin();
  qsizetype last = first;
  while (first > 0 && boundTo(*sorted[first - 1], *sorted[first])) --first;
  while (last + 1 < sorted.size() && boundTo(*sorted[last], *sorted[last + 1])) ++last;
  return sorted.mid(first, last - first + 1);
}

}  // namespace lumenfold
