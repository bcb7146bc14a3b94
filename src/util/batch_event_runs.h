#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <memory>

#include "models/event.h"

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

}  // namespace lumenfold
