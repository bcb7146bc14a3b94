#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <map>
#include <optional>
#include <utility>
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
  // An equality ("==") or membership ("array-contains") test of one field.
  struct Filter {
    QString field;
    QString op;
    Json value;
  };
  CollectionPath collection;
  std::vector<Filter> where;
  QString orderBy;
  // Newest first: the order field, then the id, from the highest down.
  bool descending = false;
  std::optional<Json> greaterThan;
  std::optional<Json> startAfterValue;
  QString startAfterId;
  int limit = 0;

  static Query fromJson(const Json& body, int maxDepth);
  // Equal for queries that select the same documents.
  QByteArray key() const;
};

// A change of one field inside the stored document, by its path of map
// keys: "set", "setIfPresent" (only a field the document holds already),
// "delete", "arrayUnion" (elements added once) or "arrayRemove".
struct FieldChange {
  std::vector<std::string> path;
  std::string op;
  Json value;
};
// Maps on the path that are missing, or are not maps, become maps; a
// "setIfPresent" then changes nothing.
void applyFieldChange(Json& document, const FieldChange& change);

struct Write {
  CollectionPath collection;
  QString id;
  Json data;
  bool merge = false;
  bool remove = false;
  // The document's sequence the write requires (0: absent); else "aborted".
  std::optional<qint64> ifVersion;
  // Applied after `data` on a merge, to what the document holds then.
  std::vector<FieldChange> fields;
};

// Documents with the access rules checked on every call. Failures throw
// ServerError ("permission-denied", "invalid-argument", ...).
class Documents {
 public:
  Documents(PgConnection& db, const ServerConfig& config) : db_(db), config_(config) {}

  std::optional<StoredDocument> get(const QString& uid, const CollectionPath& collection,
                                    const QString& id);
  std::vector<StoredDocument> query(const QString& uid, const Query& query);
  // A query of a collection under users/ with the account's token
  // generation, verified address and rule checked in the same statement.
  // Answers none, having read nothing, for any other query and for one those
  // checks refuse: the caller then authenticates and runs `query`, which
  // says why.
  std::optional<std::vector<StoredDocument>> queryUsersDocuments(const QString& uid, qint64 tokenEpoch,
                                                                  const Query& query);
  // One transaction; every "$serverTimestamp" marker takes the commit time.
  void commit(const QString& uid, const std::vector<Write>& writes);
  // A commit of whole documents into one collection under users/: the
  // account's token generation and verified address, the rule, the server
  // time and the writes in a single statement. Answers false, having
  // written nothing, for any other commit and for one those checks refuse:
  // the caller then authenticates and runs `commit`, which says why.
  bool commitUsersDocuments(const QString& uid, qint64 tokenEpoch, const std::vector<Write>& writes);
  // The writes of a commit inside the caller's transaction; without a uid
  // they are the server's own and no rule is checked.
  void applyWrites(const std::optional<QString>& uid, const std::vector<Write>& writes);
  // What changed in one collection after `afterSeq`, in server order, with
  // whether each document matches the query now.
  // The data stays the database's JSON text: listeners pass it on as is.
  struct Change {
    QString id;
    QByteArray quotedId;
    QByteArray data;
    qint64 seq = 0;
    bool matches = false;
    // `uid` could read some version of it: only then may it hear that the
    // document left its reach.
    bool readBefore = true;
  };
  // A listener of a collection whose rules go row by row sees only what
  // `uid` may read. Refused ("permission-denied") once `uid` may no longer
  // read the collection, as every listener's read is.
  std::vector<Change> changesSince(const QString& uid, const Query& query, qint64 afterSeq);
  // Removals up to this sequence number may be gone: a listener that stood
  // before it cannot hear of them.
  qint64 removalsKeptAfter();
  // Whether what `uid` may read of the collection depends on the documents.
  static bool readsByRow(const CollectionPath& collection);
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
  void checkVersions(const std::vector<Write>& writes);
  // Throws "invalid-argument" for a document over the size limit.
  void requireDocumentSize(const Json& data) const;
  std::optional<QByteArray> storedData(const CollectionPath& collection, const QString& id);
  // Throws "permission-denied" unless every written document passes the
  // rules that compare it with what it was.
  void checkRows(const QString& uid,
                 const std::map<std::pair<QString, QString>, std::optional<QByteArray>>& before);
  void queueInviteMail(const QString& uid, const QString& token, const Json& invite);

  static constexpr int kInviteMailsPerDay = 50;

  PgConnection& db_;
  const ServerConfig& config_;
};

}  // namespace lumenfold::server
