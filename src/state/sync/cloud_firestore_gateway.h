#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/cloud/document_store.h"
#include "state/sync/fs_cursor.h"

namespace lumenfold {

class CostMeter;

// The sync engine's three ways into the document store: a paged pull since
// a cursor, a push in batches, and a watch of what changes later. Every
// read and write is counted on the meter.
class CloudFirestoreGateway {
 public:
  static constexpr int kPageSize = 500;
  static constexpr int kBatchSize = 450;
  // How long the server keeps a deleted record's document.
  static constexpr qint64 kTombstoneExpirySeconds = 7'776'000;

  CloudFirestoreGateway(CostMeter& meter, DocumentStore& db) : meter_(meter), db_(db) {}

  CostMeter& meter() const { return meter_; }
  DocumentStore& store() const { return db_; }

  // In server-time order: 500 documents after the cursor, plus every later
  // one that shares the 500th's timestamp, so the next cursor skips none.
  QCoro::Task<std::vector<RemoteDoc>> pull(const QString& path, std::optional<FsCursor> cursor);
  // Where a pushed record's earlier cloud copy goes in the same commit: out
  // of a personal collection, or, in a share's, a tombstone in its place.
  struct Leaving {
    QString path;
    std::optional<Json> tombstone;
  };

  // Whole documents in runs of at most 450 writes, each run committed
  // before the next; deleted records carry their expiry. A payload and what
  // it leaves (`leaving`, by position, where given) share a commit. Writes
  // are counted once all runs are in.
  QCoro::Task<> push(const QString& path, const std::vector<Json>& payloads,
                     const std::vector<std::optional<Leaving>>& leaving = {});
  // Takes documents out of collections, in runs of 450; counted as deletes.
  QCoro::Task<> remove(const std::vector<std::pair<QString, QString>>& pathsAndIds);

  using DocsHandler = std::function<void(std::vector<RemoteDoc>)>;
  // Documents written after the cursor (after now without one), confirmed
  // by the server, in non-empty lists.
  std::unique_ptr<ListenerRegistration> watch(const QString& path,
                                              const std::optional<FsCursor>& cursor,
                                              DocsHandler onDocs,
                                              DocumentStore::ErrorHandler onError);

  static RemoteDoc toRemoteDoc(DocumentSnapshot doc);

 private:
  DocumentQuery queryAfter(const QString& path, const std::optional<FsCursor>& cursor) const;

  CostMeter& meter_;
  DocumentStore& db_;
};

}  // namespace lumenfold
