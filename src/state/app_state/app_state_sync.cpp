#include <QMetaObject>

#include "models/event.h"
#include "state/app_state/app_state.h"
#include "state/persistence_coordinator.h"
#include "state/services/task/task_service.h"

namespace lumenfold {

QCoro::Task<> AppState::load() {
  selection.clear();
  // Never throws: a failure is printed and the load goes on with what came.
  co_await persistence().load();
  const bool mergeDuration = co_await persistence().getMergeDurationOnDrop();
  taskService().setMergeDurationOnDrop(mergeDuration);
  co_await reloadProjectHeal();
  pruneTombstones();
  notifyAll();
}

QCoro::Task<> AppState::save() { return persistence().save(); }

QCoro::Task<> AppState::flush() { return persistence().flush(); }

QCoro::Task<> AppState::saveFull() { return persistence().saveFull(); }

void AppState::startSafetyNet() { persistence().startSafetyNet(); }

int AppState::holdSync(const QString& id) { return ++syncHolds[id]; }

void AppState::releaseSync(const QString& id) {
  const auto it = syncHolds.find(id);
  if (it == syncHolds.end()) return;
  if (*it > 1) {
    --*it;
    return;
  }
  syncHolds.erase(it);
  // After the editor's own closing work, its last save included.
  QMetaObject::invokeMethod(
      this, [this] { tracker_.pokeSync(); }, Qt::QueuedConnection);
}

void AppState::applySyncResponse(const std::vector<Json>& acknowledgements,
                                 const PushedEditCounts& pushedEditCounts,
                                 const RemoteDocuments& remote) {
  syncCoordinator().applySyncResponse(acknowledgements, pushedEditCounts, remote);
  if (!remote.goals.empty()) healGoalGraph();
  // Pulled tasks may be dated before today: they roll over at once,
  // whatever the rollover hold says.
  if (!remote.tasks.empty() && rolloverAfterPull) rolloverAfterPull();
}

int AppState::pruneTombstones() {
  const DateTime cutoff = Clock::now().toLocal().addDays(-kTombstoneMaxAgeDays);
  const int removed = undo_.suppress([&] {
    int total = 0;
    for (RecordStoreBase* store : allStores_) total += store->pruneTombstones(cutoff);
    return total;
  });
  if (removed > 0) tracker_.saveSoon();
  return removed;
}

bool AppState::purgeUnsyncedTombstone(const QString& id) {
  for (RecordStoreBase* store : allStores_) {
    const auto record = store->anyEntityById(id);
    if (!record || !record->deleted || record->serverSeq >= 1) continue;
    const bool removed = undo_.suppress([&] { return store->hardRemoveEntity(*record); });
    if (removed) tracker_.saveSoon();
    return removed;
  }
  return false;
}

void AppState::markQuiet(SyncEntity& record) {
  if (!canEditShare(record.shareId)) return;
  tracker_.markDirty(record);
  tracker_.saveSoon();
}

// A viewer's stamp would be pushed to every member of the share, so an
// event asks for edit access as a chapter does.
void AppState::markEventQuiet(Event& event) { markQuiet(event); }

void AppState::markChapterQuiet(SyncEntity& record) { markQuiet(record); }

int AppState::unsyncedCount() const {
  int count = 0;
  for (const RecordStoreBase* store : allStores_) {
    store->forEachEntity([&](const std::shared_ptr<SyncEntity>& r) { count += r->dirty; });
  }
  return count;
}

}  // namespace lumenfold
