/*
 * Gives tasks their own record store, with the generic behaviour unchanged.
 */
#pragma once

#include "models/task.h"
#include "state/stores/record_store.h"

namespace lumenfold {

class TaskStore : public RecordStore<Task> {
 public:
  explicit TaskStore(MutationTracker& tracker) : RecordStore(tracker, RecordKind::Task) {}
};

}  // namespace lumenfold
