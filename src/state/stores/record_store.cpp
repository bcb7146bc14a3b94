#include "state/stores/record_store.h"

#include "state/undo_service.h"

namespace lumenfold {

void RecordStoreBase::reportObserved(const SyncEntity& record) {
  if (undo_) undo_->observe(record);
}

void RecordStoreBase::reportPut(const SyncEntity& record) {
  if (undo_) undo_->recordPut(record);
}

void RecordStoreBase::reportHardRemoved(const SyncEntity& record) {
  if (undo_) undo_->recordHardRemoved(record);
}

void RecordStoreBase::reportReplaced() {
  if (undo_) undo_->storeReplaced();
}

}  // namespace lumenfold
