#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "models/sync_entity.h"

namespace lumenfold {

class AppState;

// Where one synced record kind lives in the cloud, and what of it waits to
// be pushed: the account's own collection, or one collection of a share.
struct FirestoreCollection {
  using Records = std::vector<std::shared_ptr<SyncEntity>>;

  QString name;
  // The kind named in acknowledgements.
  QString kind;
  std::function<Records()> dirtySource;
  std::function<Json(const SyncEntity&)> toJson;
  // "shares/<id>" for a share's collection.
  std::optional<QString> sharePath;
  bool writable = true;

  QString cursorId() const;
  QString pathFor(const QString& uid) const;
  // Where the account keeps a record kind of this name outside every share.
  static QString personalPath(const QString& uid, const QString& name);
  // The share id of a share's collection.
  std::optional<QString> shareId() const;
};

// The nine personal collections, in store order; each pushes only records
// outside every share.
std::vector<FirestoreCollection> firestoreCollectionsFor(AppState& app);

// The collections of one share: "tasks", "chapters" or "events" for a share
// of that kind, "canvases", "goals" and "tasks" for a project.
std::vector<FirestoreCollection> shareCollectionsFor(AppState& app, bool writable,
                                                     const QString& kind, const QString& shareId);

}  // namespace lumenfold
