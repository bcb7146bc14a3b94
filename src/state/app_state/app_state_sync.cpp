/*
 * Loads and saves the model and keeps its records in step with the server. Pulled documents go
 * through the sync coordinator and may then set off repairs of goals and tasks, while holds kept
 * by id are counted so that sync is poked when an id's last one ends. Housekeeping on tombstones
 * runs with undo suppressed and asks for a save only if something was removed.
 */
#include <QMetaObject>

#include "models/event.h"
#include "state/app_state/app_state.h"
#include "state/persistence_coordinator.h"
#include "state/rollover_service.h"
#include "state/services/task/task_service.h"

namespace lumenfold {

QCoro::Task<std::optional<DatabaseError>> AppState::load() {
  const auto alive = alive_;
  selection_.clear();
  // Never throws: a failure is printed and the load goes on with what came.
  std::optional<DatabaseError> failure = co_await persistence().load();
  if (!*alive) co_return failure;
  const bool mergeDuration = co_await persistence().getMergeDurationOnDrop();
  if (!*alive) co_return failure;
  // Set before notifyAll(), so listeners find the stored choice in place.
  taskService().setMergeDurationOnDrop(mergeDuration);
  co_await reloadProjectHeal();
  if (!*alive) co_return failure;
  pruneTombstones();
  notifyAll();
  co_return failure;
}

QCoro::Task<> AppState::save() { return persistence().save(); }

QCoro::Task<> AppState::flush() { return persistence().flush(); }

QCoro::Task<> AppState::saveFull() { return persistence().saveFull(); }

void AppState::startSafetyNet() { persistence().startSafetyNet(); }

// A new id starts at 0, so the first hold returns 1; each hold needs its own release.
int AppStateSync::holdSync(const QString& id) { return ++syncHolds_[id]; }

void AppStateSync::releaseSync(const QString& id) {
  const auto it = syncHolds_.find(id);
  if (it == syncHolds_.end()) return;
  // With two holds the first release only lowers the count to 1; the second removes the entry and
  // pokes sync. An unknown id is ignored above.
  if (*it > 1) {
    --*it;
    return;
  }
  syncHolds_.erase(it);
  // After the editor's own closing work, its last save included.
  QMetaObject::invokeMethod(
      &app(), [this] { core_.tracker.pokeSync(); }, Qt::QueuedConnection);
}

void AppStateSync::applySyncResponse(const std::vector<Json>& acknowledgements,
                                     const PushedEditCounts& pushedEditCounts,
                                     const RemoteDocuments& remote) {
  syncCoordinator().applySyncResponse(acknowledgements, pushedEditCounts, remote);
  // Run after the response is applied, so the repair sees the pulled goals.
  if (!remote.goals.empty()) app().healGoalGraph();
  // Pulled tasks may be open on a day that has ended; the hold does not apply.
  if (!remote.tasks.empty()) rollover().reconcileAfterPull();
}

int AppStateSync::pruneTombstones() {
  const DateTime cutoff = Clock::now().toLocal().addDays(-kTombstoneMaxAgeDays);
  const int removed = core_.undo.suppress([&] {
    int total = 0;
    for (RecordStoreBase* store : core_.stores()) total += store->pruneTombstones(cutoff);
    return total;
  });
  if (removed > 0) core_.tracker.saveSoon();
  return removed;
}

bool AppStateSync::purgeUnsyncedTombstone(const QString& id) {
  for (RecordStoreBase* store : core_.stores()) {
    const auto record = store->anyEntityById(id);
    // Skips live records and those with a serverSeq of 1 or more; the search then goes on through
    // the remaining stores.
    if (!record || !record->deleted || record->serverSeq >= 1) continue;
    const bool removed = core_.undo.suppress([&] { return store->hardRemoveEntity(*record); });
    if (removed) core_.tracker.saveSoon();
    return removed;
  }
  return false;
}

// Looks the record up again by kind and id and marks the stored one, not the object passed in. An
// index outside the stores counts as not found. No transaction or notification is started here.
void AppStateSync::markQuiet(SyncEntity& held) {
  const std::size_t at = storeIndex(held.recordKind());
  const auto record =
      at < Core::kStoreCount ? core_.stores()[at]->anyEntityById(held.recordId()) : nullptr;
  if (!record || !canEditShare(record->shareId)) return;
  core_.tracker.markDirty(*record);
  core_.tracker.saveSoon();
}

// A viewer's stamp would be pushed to every member of the share, so an
// event asks for edit access as a chapter does.
void AppStateSync::markEventQuiet(Event& event) { markQuiet(event); }

void AppStateSync::markChapterQuiet(SyncEntity& record) { markQuiet(record); }

void AppStateSync::holdWrites() { persistence().holdWrites(); }

int AppStateSync::unsyncedCount() const {
  int count = 0;
  for (const RecordStoreBase* store : core_.stores()) {
    store->forEachEntity([&](const std::shared_ptr<SyncEntity>& r) { count += r->dirty; });
  }
  return count;
}

int AppStateSync::unsyncedSharedCount() const {
  int count = 0;
  for (const RecordStoreBase* store : core_.stores()) {
    // The && binds tighter than +=, so a record adds 1 only if it is dirty and has a share; a
    // dirty private one counts in unsyncedCount() alone.
    store->forEachEntity([&](const std::shared_ptr<SyncEntity>& r) { count += r->dirty && r->shareId; });
  }
  return count;
}

QStringList AppStateSync::localShareIds() const {
  QStringList ids;
  for (const RecordStoreBase* store : core_.stores()) {
    store->forEachEntity([&](const std::shared_ptr<SyncEntity>& r) {
      if (r->shareId && !ids.contains(*r->shareId)) ids.append(*r->shareId);
    });
  }
  return ids;
}

}  // namespace lumenfold
