#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "server_config.h"

namespace lumenfold::server {

class PgConnection;
using Json = nlohmann::json;

// A top-level collection and the table that holds its documents.
struct DocumentFamily {
  const char* name;
  QByteArray table;
};
const std::vector<DocumentFamily>& documentFamilies();

// A checked collection path: an odd number of segments, each a plain name.
struct CollectionPath {
  QString text;
  const DocumentFamily* family = nullptr;

  // Throws ServerError "invalid-argument" for a malformed path and
  // "not-found" for a collection family the server does not keep.
  static CollectionPath parse(const QString& path);
  // Its documents may be read by an account whose address is unverified.
  bool readableUnverified() const;
};

// Throws "invalid-argument" unless the id is a plain document id.
void checkDocumentId(const QString& id);

// A client's JSON text as a value; "invalid-argument" for text that is not
// JSON or nests deeper than `maxDepth`, found by a flat scan before the
// parser builds anything that later code would walk recursively.
Json parseClientJson(const QByteArray& text, int maxDepth);
// Throws "invalid-argument" for a value nested deeper than `maxDepth` (a
// map or list counts one level) or holding a NUL character, which the
// database cannot keep.
void checkClientValue(const Json& value, int maxDepth, const QString& what);

struct StoredDocument {
  QString id;
  Json data;
  qint64 seq = 0;
  bool removed = false;
};

struct Query {
  CollectionPath collection;
  QString orderBy;
  std::optional<Json> greaterThan;
  std::optional<Json> startAfterValue;
  QString startAfterId;
  int limit = 0;
  // Only documents whose top-level field holds this plain value.
  struct Equals {
    QString field;
    Json value;
  };
  std::optional<Equals> where;

  static Query fromJson(const Json& body, int maxDepth);
  // Equal for queries that select the same documents.
  QByteArray key() const;
};

struct Write {
  CollectionPath collection;
  QString id;
  Json data;
  bool merge = false;
  bool remove = false;
  // The document's sequence the write requires (0: absent); else "aborted".
  std::optional<qint64> ifVersion;
};

// Documents with the access rules checked on every call. Failures throw
// ServerError ("permission-denied", "invalid-argument", ...).
class Documents {
 public:
  Documents(PgConnection& db, const ServerConfig& config) : db_(db), config_(config) {}

  std::optional<StoredDocument> get(const QString& uid, const CollectionPath& collection,
                                    const QString& id);
  std::vector<StoredDocument> query(const QString& uid, const Query& query);
  // One transaction; every "$serverTimestamp" marker takes the commit time.
  void commit(const QString& uid, const std::vector<Write>& writes);
  // What changed in one collection after `afterSeq`, in server order, with
  // whether each document matches the query now.
  // The data stays the database's JSON text: listeners pass it on as is.
  struct Change {
    QString id;
    QByteArray quotedId;
    QByteArray data;
    qint64 seq = 0;
    bool matches = false;
  };
  std::vector<Change> changesSince(const Query& query, qint64 afterSeq);
  // The greatest sequence number written to the collection so far.
  qint64 lastSeq(const CollectionPath& collection);
  void requireAccess(const QString& uid, const CollectionPath& collection, const QString& id,
                     bool write);
  // A query by an equality filter that the rules allow where a plain
  // query of the collection is refused.
  void requireQueryAccess(const QString& uid, const Query& query);
  // Removes documents whose expiry has passed; answers how many.
  int removeExpired();

  static std::vector<Write> writesFromJson(const Json& body, const ServerConfig& limits);
  // A document's size as the limit counts it: texts by their UTF-8 bytes,
  // not by their escaped JSON form.
  static qint64 documentSize(const Json& data);

 private:
  // The published-template rules that look at the stored and the written
  // document, inside the commit's transaction.
  void checkPublishedWrites(const QString& uid, const std::vector<Write>& writes);
  void checkVersions(const std::vector<Write>& writes);

  PgConnection& db_;
  const ServerConfig& config_;
};

}  // namespace lumenfold::server
