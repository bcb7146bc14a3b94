#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <memory>

#include "models/event.h"
#include "util/overlap_layout.h"

namespace lumenfold {

// Bound runs: events of one batch that move together as one block. In start
// order, an event is bound to the one before it when it is still linked
// (batchBound) and neither of the two is hard. Callers pass the events of one
// batch; neither the batch id nor the time between events is looked at.

// Every event's id mapped to its run key: the id of its run's first event in
// start-then-id order.
QHash<QString, QString> boundRunKeys(const QList<std::shared_ptr<Event>>& events);

// The run around the event with this id, in start-then-id order (its first
// event is the run's key event); empty when no event has the id.
QList<std::shared_ptr<Event>> boundRunContaining(const QList<std::shared_ptr<Event>>& events,
                                                 const QString& id);

// Two events of one batch in time order, `below` starting at or after the
// end of `above`: a batch link runs between them.
struct BatchGapPair {
  std::shared_ptr<Event> above;
  std::shared_ptr<Event> below;
};

// Gap pairs group by group (in order of each batch id's first event), in
// time order within a group; events without a batch are left out.
QList<BatchGapPair> batchGapSpans(const QList<std::shared_ptr<Event>>& events);

// A gap interval in window minutes: where a batch gap begins and ends.
using GapInterval = std::pair<int, int>;

// Pushes tiles that start left of `minLeft` and run beside a gap to
// `minLeft`, keeping their right edge, so the batch link stays visible. A
// tile left narrower than 0.15 stays where it was.
OverlapSlots nudgeSlotsForGaps(const QList<EventSpan>& spans, const QList<GapInterval>& gaps,
                               const OverlapSlots& placement, double minLeft);

}  // namespace lumenfold
