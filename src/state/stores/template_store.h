/*
 * Binds the generic record store to templates; the kind selects their table.
 */
#pragma once

#include "models/template.h"
#include "state/stores/record_store.h"

namespace lumenfold {

class TemplateStore : public RecordStore<Template> {
 public:
  explicit TemplateStore(MutationTracker& tracker) : RecordStore(tracker, RecordKind::Template) {}
};

}  // namespace lumenfold
