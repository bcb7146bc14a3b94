/*
 * Forwards a store's changes to the undo service and logs remote documents that could not be read.
 * The service pointer is tested on each report, so a store works without undo.
 */
#include "state/stores/record_store.h"

#include <QDebug>

#include "state/base/undo_service.h"

namespace lumenfold {

void RecordStoreBase::warnSkipped(const Json& document, const std::exception& e) const {
  // The lookup runs only on an object; an array or a scalar is logged as "no id".
  const Json* id = document.is_object() ? json::find(document, "id") : nullptr;
  qWarning().noquote() << QStringLiteral(
                              "Skipped a remote document of %1 that could not be read (%2): %3")
                              .arg(table(), id ? json::dump(*id) : QStringLiteral("no id"),
                                   errorMessage(e));
}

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
