/*
 * Works out which events of a batch belong together and where links between them need room on
 * screen. The run functions sort a copy by start and id, then test neighbours for binding; the gap
 * function groups by batch first and compares neighbours in each group. The nudge step works on a
 * finished tile layout and takes the gaps as minute intervals.
 */
#include "state/services/batch_event_runs.h"

#include <algorithm>
#include <optional>

namespace lumenfold {

namespace {

// Sorts a copy, so the caller's list keeps its order; the id settles equal starts and keeps run
// keys stable.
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
    // The pointer stays valid because sorted is const and is never reallocated. For A, B bound to
    // A, and C not bound, the keys are A, A and C.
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

QList<BatchGapPair> batchGapSpans(const QList<std::shared_ptr<Event>>& events) {
  // QHash has no dependable order, so the batch ids are listed apart as they first appear.
  QList<QString> order;
  QHash<QString, QList<std::shared_ptr<Event>>> groups;
  for (const auto& e : events) {
    if (!e->batchId) continue;
    auto it = groups.find(*e->batchId);
    if (it == groups.end()) {
      order.append(*e->batchId);
      it = groups.insert(*e->batchId, {});
    }
    it->append(e);
  }
  QList<BatchGapPair> pairs;
  for (const QString& id : order) {
    const QList<std::shared_ptr<Event>> sorted = startSorted(groups.value(id));
    // Only neighbours are compared. An event starting at 10:00 after one ending at 10:00 makes a
    // pair, while one starting at 9:59 does not.
    for (qsizetype i = 1; i < sorted.size(); ++i)
      if (!sorted[i]->start.isBefore(sorted[i - 1]->end()))
        pairs.append({sorted[i - 1], sorted[i]});
  }
  return pairs;
}

OverlapSlots nudgeSlotsForGaps(const QList<EventSpan>& spans, const QList<GapInterval>& gaps,
                               const OverlapSlots& placement, double minLeft) {
  if (gaps.isEmpty() || minLeft <= 0) return placement;
  std::optional<OverlapSlots> moved;
  for (const EventSpan& span : spans) {
    const auto it = placement.constFind(span.id);
    if (it == placement.cend() || it->left >= minLeft) continue;
    const bool besideGap = std::any_of(gaps.begin(), gaps.end(), [&](const GapInterval& g) {
      // Strict on both sides: a tile covering minutes 60 to 90 does not run beside a gap from 90
      // to 120.
      return span.start < g.second && g.first < span.end;
    });
    if (!besideGap) continue;
    // With minLeft 0.1, a tile at left 0 and width 0.5 becomes 0.4 wide; one of width 0.2 would
    // shrink to 0.1 and is left alone.
    const double width = it->width - (minLeft - it->left);
    if (width < 0.15) continue;
    // The layout is copied at the first change only, so a call that moves nothing returns the
    // given placement.
    if (!moved) moved = placement;
    moved->insert(span.id, OverlapSlot{minLeft, width});
  }
  return moved ? *moved : placement;
}

}  // namespace lumenfold
