#include "state/stores/record_store.h"

#include "state/undo_service.h"

namespace lumenfold {

void RecordStoreBase::reportObserved(const SyncEntity& record) {
  if (undo) undo->observe(record);
}

void RecordStoreBase::reportPut(const SyncEntity& record) {
  if (undo) undo->recordPut(record);
}

void RecordStoreBase::reportHardRemoved(const SyncEntity& record) {
  if (undo) undo->recordHardRemoved(record);
}

void RecordStoreBase::reportReplaced() {
  if (undo) undo->storeReplaced();
}

}  // namespace lumenfold
