#include "state/app_state/sync_coordinator.h"

#include "state/mutation_tracker.h"

namespace lumenfold {

std::shared_ptr<SyncEntity> SyncCoordinator::ackRecord(const Json& kind, const QString& id) const {
  const std::string name = kind.is_string() ? kind.get<std::string>() : std::string();
  const RecordStoreBase* store = &core_.tasks;
  if (name == "event") {
    store = &core_.events;
  } else if (name == "tag") {
    store = &core_.tags;
  } else if (name == "goal") {
    store = &core_.goals;
  } else if (name == "canvas") {
    store = &core_.canvases;
  } else if (name == "calendar") {
    store = &core_.calendars;
  } else if (name == "weather") {
    store = &core_.weather;
  } else if (name == "chapter") {
    store = &core_.chapters;
  } else if (name == "template") {
    store = &core_.templates;
  }
  return store->anyEntityById(id);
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
  const auto lists = remote.inStoreOrder();
  for (std::size_t i = 0; i < lists.size(); ++i) core_.stores()[i]->mergeRemote(*lists[i]);
  core_.tracker.touch();
}

}  // namespace lumenfold
