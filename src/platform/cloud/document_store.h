#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>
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

// Documents of one collection in the order of one field (then by id),
// ascending or descending, with field tests, a strict greater-than filter on the order field, a start
// after a given document and a limit.
struct DocumentQuery {
  // Where the order stands: a value of the order field and a document id.
  struct Position {
    Json value;
    QString id;
  };

  // A field equal to a value, or a list field holding it.
  struct Filter {
    enum class Op { Equal, ArrayContains };
    QString field;
    Op op = Op::Equal;
    Json value;
  };

  QString collection;
  QString orderBy;
  // Highest first, and a start after a position goes on downwards.
  bool descending = false;
  std::optional<Json> greaterThan;
  std::optional<Position> startAfter;
  // No limit when 0.
  int limit = 0;
  std::vector<Filter> where;
};

// One change of a field inside a stored document, by its path of map keys:
// the field set or deleted, or elements added to a list field once or taken
// out of it. Writers that share a document change only their own fields.
// `SetIfPresent` sets a field only where the document already holds it, so
// a change made from an older copy cannot bring back what was removed since.
struct FieldChange {
  enum class Kind { Set, Delete, ArrayUnion, ArrayRemove, SetIfPresent };
  QStringList path;
  Kind kind = Kind::Set;
  // The value set, or the list of elements added or taken out.
  Json value;
};

// A whole-document set, or with `merge` a set of the given top-level
// fields over what the document holds and then the field changes, or with
// `remove` a deletion.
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
  std::vector<FieldChange> fields;
};

// Applies one field change to a document's map; maps on the path that are
// missing (or are not maps) become maps, except for `SetIfPresent`, which
// then changes nothing.
void applyFieldChange(Json& document, const FieldChange& change);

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
