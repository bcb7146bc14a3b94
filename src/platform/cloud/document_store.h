#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/cloud/cloud_error.h"
#include "platform/cloud/cloud_timestamp.h"
#include "util/json.h"

namespace lumenfold {

// One document as read: its id and fields (timestamps as cloud_value maps).
struct DocumentSnapshot {
  QString id;
  Json data = Json::object();
  // Written by this client and not yet confirmed by the server.
  bool hasPendingWrites = false;
  // The server's sequence of the write that made this version; 0 when
  // unknown. A write can require the document to be still at it.
  qint64 version = 0;
};

enum class DocumentChangeType { Added, Modified, Removed };

struct DocumentChange {
  DocumentChangeType type = DocumentChangeType::Added;
  DocumentSnapshot document;
};

// What a listener is handed: the changes since its last snapshot (all of
// the matching documents, as added, in the first one).
struct QuerySnapshot {
  std::vector<DocumentChange> changes;
  // Served from a local cache rather than confirmed by the server.
  bool fromCache = false;
};

// Documents of one collection in the order of one field (then by id), with
// a strict greater-than filter on that field, a start after a given
// document and a limit.
struct DocumentQuery {
  // Where the order stands: a value of the order field and a document id.
  struct Position {
    Json value;
    QString id;
  };

  QString collection;
  QString orderBy;
  std::optional<Json> greaterThan;
  std::optional<Position> startAfter;
  // No limit when 0.
  int limit = 0;
  // Only documents whose top-level field holds exactly this value. Queries
  // only: a listener refuses it.
  struct Equals {
    QString field;
    Json value;
  };
  std::optional<Equals> where;
};

// A whole-document set, or with `merge` a set of the given top-level
// fields over what the document holds, or with `remove` a delete.
struct DocumentWrite {
  QString collection;
  QString id;
  Json data = Json::object();
  bool merge = false;
  bool remove = false;
  // The commit fails with "aborted", writing nothing, unless the document
  // is still at this version (0: it must not exist). What a read-then-write
  // uses so that a write in between is never lost.
  std::optional<qint64> ifVersion;
};

// Keeps a snapshot listener attached for as long as it lives.
class ListenerRegistration {
 public:
  virtual ~ListenerRegistration() = default;
};

// The cloud document database as the application uses it. Reads go to the
// server, never to a cache; failures are CloudErrors with the server's code.
// Listeners are called on the thread that attached them, one call per
// snapshot, until their registration is dropped; after an error they hear
// nothing more.
class DocumentStore {
 public:
  using SnapshotHandler = std::function<void(const QuerySnapshot&)>;
  using ErrorHandler = std::function<void(const CloudError&)>;

  virtual ~DocumentStore() = default;

  virtual QCoro::Task<std::vector<DocumentSnapshot>> query(const DocumentQuery& query) = 0;
  // None when no document has the id.
  virtual QCoro::Task<std::optional<DocumentSnapshot>> getDocument(const QString& collection,
                                                                   const QString& id) = 0;
  // All the writes or none; every server-timestamp marker takes the
  // commit's time.
  virtual QCoro::Task<> commit(const std::vector<DocumentWrite>& writes) = 0;
  virtual std::unique_ptr<ListenerRegistration> listen(const DocumentQuery& query,
                                                       SnapshotHandler onSnapshot,
                                                       ErrorHandler onError) = 0;
};

}  // namespace lumenfold
