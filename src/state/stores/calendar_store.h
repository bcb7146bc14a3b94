/*
 * Binds RecordStore to Calendar records and their record kind; all behaviour comes from the base.
 */
#pragma once

#include "models/calendar.h"
#include "state/stores/record_store.h"

namespace lumenfold {

class CalendarStore : public RecordStore<Calendar> {
 public:
  explicit CalendarStore(MutationTracker& tracker) : RecordStore(tracker, RecordKind::Calendar) {}
};

}  // namespace lumenfold
