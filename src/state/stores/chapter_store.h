/*
 * Binds RecordStore to Chapter records and their record kind; all behaviour comes from the base.
 */
#pragma once

#include "models/chapter.h"
#include "state/stores/record_store.h"

namespace lumenfold {

class ChapterStore : public RecordStore<Chapter> {
 public:
  explicit ChapterStore(MutationTracker& tracker) : RecordStore(tracker, RecordKind::Chapter) {}
};

}  // namespace lumenfold
