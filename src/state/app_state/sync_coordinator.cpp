/*
 * Settles local records after a sync exchange. Acknowledgements come first and mark pushed records
 * clean unless they were edited meanwhile; then the pulled documents are merged store by store,
 * and the tracker is touched once for the whole exchange.
 */
#include "state/app_state/sync_coordinator.h"

#include "state/base/mutation_tracker.h"

namespace lumenfold {

std::shared_ptr<SyncEntity> SyncCoordinator::ackRecord(const Json& kind, const QString& id) const {
  const std::string name = kind.is_string() ? kind.get<std::string>() : std::string();
  return core_.store(kindForSyncName(name).value_or(RecordKind::Task)).anyEntityById(id);
}

void SyncCoordinator::acknowledge(const Json& ack, const PushedEditCounts& pushedEditCounts) {
  const std::optional<QString> id = json::optText(ack, "id");
  if (!id) return;
  const qint64 serverSeq = json::optInteger(ack, "serverSeq").value_or(0);
  const Json* kind = json::find(ack, "kind");
  const std::shared_ptr<SyncEntity> record = ackRecord(kind ? *kind : Json(), *id);
  if (!record) return;
  // Edited after the push was prepared: it stays dirty and goes again.
  if (const auto pushed = pushedEditCounts.constFind(*id);
      pushed != pushedEditCounts.constEnd() && *pushed != record->editCount) {
    // For example, a push prepared at edit count 4 with the record now at 5 changes neither flag
    // nor serverSeq.
    return;
  }
  record->dirty = false;
  record->serverSeq = serverSeq;
  // The new sync state has to reach the database.
  record->setUnsaved(true);
}

void SyncCoordinator::applySyncResponse(const std::vector<Json>& acknowledgements,
                                        const PushedEditCounts& pushedEditCounts,
                                        const RemoteDocuments& remote) {
  for (const Json& ack : acknowledgements) acknowledge(ack, pushedEditCounts);
  forEachKind([&](auto kind) { core_.storeOf<kind>().mergeRemote(remote.of<kind>()); });
  // Passes no records on purpose: naming them would stamp them dirty again and undo the
  // acknowledgements.
  core_.tracker.touch();
}

}  // namespace lumenfold
