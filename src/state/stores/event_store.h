/*
 * Binds RecordStore to Event records and their record kind; all behaviour comes from the base.
 */
#pragma once

#include "models/event.h"
#include "state/stores/record_store.h"

namespace lumenfold {

class EventStore : public RecordStore<Event> {
 public:
  explicit EventStore(MutationTracker& tracker) : RecordStore(tracker, RecordKind::Event) {}
};

}  // namespace lumenfold
