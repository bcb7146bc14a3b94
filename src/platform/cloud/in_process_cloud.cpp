/*
 * Keeps documents and accounts in one SQLite database and plays the server for the document and
 * auth clients at the end. A commit checks and writes everything in one transaction, then hands
 * the written documents to the listeners, whose calls are queued on the event loop instead of
 * being made in place. The last timestamp and the highest sequence number are read back on
 * opening, so that later writes go on from there. The clients check the signed-in user and call
 * the cloud object directly; their coroutines never wait in between.
 */
#include "platform/cloud/in_process_cloud.h"

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

namespace lumenfold {

namespace {

CloudTimestamp wallClock() {
  return CloudTimestamp::fromDateTime(
      DateTime::fromMicrosSinceEpoch(QDateTime::currentMSecsSinceEpoch() * 1000, true));
}

// A field name goes into the text of a statement, so only plain names pass.
bool plainField(const QString& field) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  return plain.match(field).hasMatch();
}

// A collection path has an odd number of non-empty segments.
bool collectionPath(const QString& path) {
  // "users/u1/tasks" has three segments and passes; "users/u1" has two, names a document and
  // fails. An empty path gives one empty segment and fails as well.
  const QStringList parts = path.split(u'/');
  if (parts.size() % 2 == 0) return false;
  return std::none_of(parts.begin(), parts.end(), [](const QString& p) { return p.isEmpty(); });
}

// The text that orders documents by `field` in SQL: a timestamp as its
// nanoseconds, any other value as it is; by id without a field.
QString orderExpression(const QString& field) {
  if (field.isEmpty()) return QStringLiteral("id");
  // Arithmetic on NULL gives NULL, so coalesce falls back to the plain value when the field holds
  // no timestamp. A timestamp of 2 s and 5 ns gives 2000000005. The index and the queries must
  // share this text, because SQLite uses an index on an expression only for the same expression.
  return QStringLiteral(
             "coalesce(json_extract(data,'$.%1.\"$timestamp\".seconds')*1000000000"
             "+json_extract(data,'$.%1.\"$timestamp\".nanoseconds'),json_extract(data,'$.%1'))")
      .arg(field);
}

// The same order for one document's value, compared in C++.
Json orderValue(const Json& data, const QString& field) {
  if (field.isEmpty()) return Json();
  const auto it = data.find(field.toStdString());
  if (it == data.end()) return Json();
  if (const auto at = cloud_value::timestampOf(*it)) return at->orderKey();
  // A map tagged as a timestamp that timestampOf cannot read gets no order value, so matches()
  // turns it down under a greater-than filter.
  if (it->is_object() && it->contains("$timestamp")) return Json();
  return *it;
}

Json orderValueOf(const Json& value) {
  if (const auto at = cloud_value::timestampOf(value)) return at->orderKey();
  return value;
}

// Numbers before texts before everything else; nulls first.
int rank(const Json& v) {
  if (v.is_null()) return 0;
  if (v.is_boolean() || v.is_number()) return 1;
  if (v.is_string()) return 2;
  return 3;
}

int compareValues(const Json& a, const Json& b) {
  const int ra = rank(a), rb = rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 1) {
    const double x = a.get<double>(), y = b.get<double>();
    // Integers are compared as such because the nanosecond keys of present-day times lie beyond
    // 2^53, where a double can no longer tell neighbours apart.
    if (a.is_number_integer() && b.is_number_integer()) {
      const qint64 i = a.get<qint64>(), j = b.get<qint64>();
      return i < j ? -1 : i > j;
    }
    return x < y ? -1 : x > y;
  }
  if (ra == 2) {
    const std::string& x = a.get_ref<const std::string&>();
    const std::string& y = b.get_ref<const std::string&>();
    return x < y ? -1 : x > y;
  }
  return 0;
}

bool passesTests(const DocumentQuery& query, const Json& data) {
  for (const DocumentQuery::Filter& f : query.where) {
    const auto field = data.find(f.field.toStdString());
    // A missing field fails the test, even one for equality with null.
    if (field == data.end()) return false;
    if (f.op == DocumentQuery::Filter::Op::Equal) {
      if (*field != f.value) return false;
    } else if (!field->is_array() || std::find(field->begin(), field->end(), f.value) == field->end()) {
      return false;
    }
  }
  return true;
}

// The counterpart in C++ of the conditions runQuery puts into SQL, used by fire() on documents
// just written. A null order value never passes the greater-than filter, just as a comparison with
// NULL is never true in SQL. The start position and the limit are not looked at; addListener
// clears both.
bool matches(const DocumentQuery& query, const DocumentSnapshot& doc) {
  if (!passesTests(query, doc.data)) return false;
  if (!query.greaterThan) return true;
  if (query.orderBy.isEmpty()) return doc.id > query.greaterThan->get<std::string>().c_str();
  const Json value = orderValue(doc.data, query.orderBy);
  return !value.is_null() && compareValues(value, orderValueOf(*query.greaterThan)) > 0;
}

// The callers pass the uid as salt, so one password gives different hashes for two accounts. The
// results are stored and compared as text, so a change to this format would make the stored
// passwords fail.
QString hashed(const QString& salt, const QString& password) {
  return QString::fromLatin1(
      QCryptographicHash::hash((salt + u':' + password).toUtf8(), QCryptographicHash::Sha256)
          .toHex());
}

[[noreturn]] void refuse(const char* code, const QString& message = {}) {
  throw CloudError(QString::fromLatin1(code), message);
}

}  // namespace

// One prepared statement, kept for the life of the file.
struct InProcessCloud::Statement {
  sqlite3_stmt* stmt = nullptr;
  // Must run before the connection is closed. Finalizing a null statement does nothing, which
  // covers a statement that failed to prepare.
  ~Statement() { sqlite3_finalize(stmt); }

  Statement& bind(int index, const Json& value) {
    if (value.is_null()) {
      sqlite3_bind_null(stmt, index);
    } else if (value.is_boolean()) {
      sqlite3_bind_int64(stmt, index, value.get<bool>() ? 1 : 0);
    } else if (value.is_number_integer()) {
      sqlite3_bind_int64(stmt, index, value.get<qint64>());
    } else if (value.is_number()) {
      sqlite3_bind_double(stmt, index, value.get<double>());
    } else {
      const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
      // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `text` is gone
      // before the statement runs. Lists and maps arrive here as their JSON text.
      sqlite3_bind_text(stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
    }
    return *this;
  }
  Statement& bind(int index, const QString& text) { return bind(index, Json(text.toStdString())); }
  Statement& bind(int index, qint64 value) { return bind(index, Json(value)); }
  bool step() {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The message is copied before the reset, as later calls on the connection may replace it.
    const QString message = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt)));
    sqlite3_reset(stmt);
    refuse("internal", message);
  }
  void reset() {
    sqlite3_reset(stmt);
    // sqlite3_reset alone keeps the bound values, and since statements are cached they would carry
    // over into the next use.
    sqlite3_clear_bindings(stmt);
  }
  QString text(int column) const {
    // The text is fetched before its length, so that sqlite3_column_bytes counts the UTF-8 form
    // just produced.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(stmt, column)) : QString();
  }
  std::string utf8(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return bytes ? std::string(bytes, std::size_t(sqlite3_column_bytes(stmt, column)))
                 : std::string();
  }
  qint64 integer(int column) const { return sqlite3_column_int64(stmt, column); }
  bool isNull(int column) const { return sqlite3_column_type(stmt, column) == SQLITE_NULL; }
};

// The state shared by a registration and its queued deliveries; the cloud itself holds it only
// weakly. `seen` has the ids the listener was told of and decides between Added, Modified and
// Removed.
struct InProcessCloud::ListenerEntry {
  DocumentQuery query;
  Listener listener;
  QSet<QString> seen;
  bool attached = true;
};

class InProcessCloud::Registration : public ListenerRegistration {
 public:
  explicit Registration(std::shared_ptr<ListenerEntry> entry) : entry_(std::move(entry)) {}
  // Deliveries already queued share the entry, find this flag cleared and stay silent.
  ~Registration() override { entry_->attached = false; }

 private:
  std::shared_ptr<ListenerEntry> entry_;
};

InProcessCloud::InProcessCloud(const QString& path, QObject* parent)
    : QObject(parent), clock_(wallClock) {
  // Without a path the database lives in memory and is gone with this object.
  const QByteArray file = path.isEmpty() ? QByteArray(":memory:") : path.toUtf8();
  if (sqlite3_open(file.constData(), &db_) != SQLITE_OK) {
    // A failed open normally still yields a handle, which holds the message and has to be closed.
    // It is closed here because the destructor does not run when a constructor throws.
    const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
    sqlite3_close(db_);
    db_ = nullptr;
    refuse("internal", message);
  }
  exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
       "CREATE TABLE IF NOT EXISTS documents(collection TEXT NOT NULL, id TEXT NOT NULL,"
       " data TEXT NOT NULL, seq INTEGER NOT NULL, PRIMARY KEY(collection, id));"
       "CREATE TABLE IF NOT EXISTS accounts(uid TEXT PRIMARY KEY, email TEXT UNIQUE,"
       " password TEXT, display_name TEXT NOT NULL DEFAULT '', verified INTEGER NOT NULL,"
       " providers TEXT NOT NULL, pending_email TEXT NOT NULL DEFAULT '');"
       "CREATE TABLE IF NOT EXISTS server(key TEXT PRIMARY KEY, value INTEGER NOT NULL);");
  // Both counters resume from what the file holds: with 41 as the highest stored sequence, the
  // next write gets 42.
  Statement& seq = prepared(QStringLiteral("SELECT coalesce(max(seq), 0) FROM documents"));
  if (seq.step()) sequence_ = seq.integer(0);
  seq.reset();
  Statement& last = prepared(QStringLiteral("SELECT value FROM server WHERE key = 'last'"));
  if (last.step()) last_ = CloudTimestamp::fromOrderKey(last.integer(0));
  last.reset();
}

InProcessCloud::~InProcessCloud() {
  // The statements go first, since sqlite3_close refuses to close a connection that still has
  // some.
  statements_.clear();
  sqlite3_close(db_);
}

void InProcessCloud::exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const QString message = QString::fromUtf8(error);
    sqlite3_free(error);
    refuse("internal", message);
  }
}

InProcessCloud::Statement& InProcessCloud::prepared(const QString& sql) {
  // The SQL text is the cache key, so values belong in bindings; written into the text, they would
  // add a statement per value. The statement itself does not move when the cache grows, which lets
  // commit() hold one while it prepares others.
  std::shared_ptr<Statement>& slot = statements_[sql];
  if (!slot) {
    auto made = std::make_shared<Statement>();
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v3(db_, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT,
                           &made->stmt, nullptr) != SQLITE_OK) {
      statements_.remove(sql);
      refuse("internal", QString::fromUtf8(sqlite3_errmsg(db_)));
    }
    slot = std::move(made);
  }
  return *slot;
}

CloudTimestamp InProcessCloud::nextTimestamp() {
  CloudTimestamp now = clock_();
  // Keeps timestamps strictly rising when the clock stands still or steps back. The wall clock
  // counts in milliseconds, so a second call within the same one gets the last time plus 1 ns.
  if (now <= last_) now = CloudTimestamp::fromOrderKey(last_.orderKey() + 1);
  last_ = now;
  return now;
}

void InProcessCloud::ensureOrderIndex(const QString& field) {
  // `indexedFields_` only spares repeated statements; IF NOT EXISTS covers an index already in the
  // file. The field name goes into the SQL as it stands, so it has to pass plainField first, as it
  // does in runQuery.
  if (field.isEmpty() || indexedFields_.contains(field)) return;
  const QByteArray sql = QStringLiteral("CREATE INDEX IF NOT EXISTS documents_by_%1 ON "
                                        "documents(collection, %2, id)")
                             .arg(field, orderExpression(field))
                             .toUtf8();
  exec(sql.constData());
  indexedFields_.append(field);
}

std::vector<DocumentSnapshot> InProcessCloud::runQuery(const DocumentQuery& query) {
  if (!collectionPath(query.collection)) refuse("invalid-argument", query.collection);
  if (!query.orderBy.isEmpty() && !plainField(query.orderBy))
    refuse("invalid-argument", query.orderBy);
  ensureOrderIndex(query.orderBy);
  const QString key = orderExpression(query.orderBy);
  // The parameters have fixed numbers, ?1 to ?5, so that optional parts can be left out without
  // renumbering the rest.
  QString sql = QStringLiteral("SELECT id, data, seq FROM documents WHERE collection = ?1");
  if (query.greaterThan) sql += QStringLiteral(" AND %1 > ?2").arg(key);
  const QString after = query.descending ? QStringLiteral("<") : QStringLiteral(">");
  if (query.startAfter) {
    // The id breaks ties between equal order values. After (5, "b") come (5, "c") and (6, "a");
    // descending, (5, "a") and (4, "z") follow instead.
    sql += QStringLiteral(" AND (%1 %2 ?3 OR (%1 = ?3 AND id %2 ?4))").arg(key, after);
  }
  sql += query.descending ? QStringLiteral(" ORDER BY %1 DESC, id DESC").arg(key)
                          : QStringLiteral(" ORDER BY %1, id").arg(key);
  // Field tests run after the read, and the limit after them.
  const bool limitInSql = query.limit > 0 && query.where.empty();
  if (limitInSql) sql += QStringLiteral(" LIMIT ?5");
  Statement& st = prepared(sql);
  st.bind(1, query.collection);
  if (query.greaterThan) st.bind(2, orderValueOf(*query.greaterThan));
  if (query.startAfter) {
    st.bind(3, orderValueOf(query.startAfter->value)).bind(4, query.startAfter->id);
  }
  if (limitInSql) st.bind(5, qint64(query.limit));
  std::vector<DocumentSnapshot> out;
  try {
    while (st.step()) {
      DocumentSnapshot doc{st.text(0), Json::parse(st.utf8(1)), false, st.integer(2)};
      if (passesTests(query, doc.data)) out.push_back(std::move(doc));
    }
  } catch (...) {
    // Reading a row or parsing its JSON can throw, and without the reset the cached statement
    // would stay open in the middle of its read.
    st.reset();
    throw;
  }
  st.reset();
  // Shortens the list only when field tests kept the limit out of the SQL.
  if (query.limit > 0 && int(out.size()) > query.limit) out.resize(size_t(query.limit));
  return out;
}

std::optional<DocumentSnapshot> InProcessCloud::document(const QString& collection,
                                                         const QString& id) {
  if (!collectionPath(collection)) refuse("invalid-argument", collection);
  Statement& st = prepared(
      QStringLiteral("SELECT data, seq FROM documents WHERE collection = ?1 AND id = ?2"));
  st.bind(1, collection).bind(2, id);
  std::optional<DocumentSnapshot> out;
  if (st.step()) out = DocumentSnapshot{id, Json::parse(st.utf8(0)), false, st.integer(1)};
  st.reset();
  return out;
}

qint64 InProcessCloud::documentCount(const QString& collection) {
  Statement& st = prepared(QStringLiteral("SELECT count(*) FROM documents WHERE collection = ?1"));
  st.bind(1, collection);
  const qint64 count = st.step() ? st.integer(0) : 0;
  st.reset();
  return count;
}

void InProcessCloud::commit(const std::vector<DocumentWrite>& writes) {
  for (const DocumentWrite& w : writes) {
    // Refused before the transaction starts, so a malformed write leaves nothing to undo. A slash
    // in an id would read as further path segments, and field changes are accepted only together
    // with `merge`.
    if (!collectionPath(w.collection) || w.id.isEmpty() || w.id.contains(u'/') ||
        !w.data.is_object() || (!w.fields.empty() && !w.merge)) {
      refuse("invalid-argument", w.collection + u'/' + w.id);
    }
  }
  if (writes.empty()) return;
  // The counters live in memory, where ROLLBACK does not reach, so the catch block restores them
  // from these copies.
  const CloudTimestamp before = last_;
  const qint64 sequenceBefore = sequence_;
  QHash<QString, std::vector<DocumentSnapshot>> written;
  // IMMEDIATE takes the write lock at once, so no other connection can write between the version
  // checks and the writes.
  exec("BEGIN IMMEDIATE");
  try {
    // All conditions are checked before the first write, so they refer to the state before this
    // commit even if an earlier write in the list touches the same document.
    for (const DocumentWrite& w : writes) {
      if (!w.ifVersion) continue;
      const std::optional<DocumentSnapshot> held = document(w.collection, w.id);
      // A missing document counts as version 0, so a condition of 0 means "create only" and one of
      // 7 fails if the document is gone.
      if ((held ? held->version : 0) != *w.ifVersion) refuse("aborted", w.collection + u'/' + w.id);
    }
    Statement& put = prepared(QStringLiteral(
        "INSERT OR REPLACE INTO documents(collection, id, data, seq) VALUES (?1, ?2, ?3, ?4)"));
    for (const DocumentWrite& w : writes) {
      if (w.remove) {
        Statement& drop =
            prepared(QStringLiteral("DELETE FROM documents WHERE collection = ?1 AND id = ?2"));
        drop.bind(1, w.collection).bind(2, w.id);
        drop.step();
        drop.reset();
        ++sequence_;
        // A null document tells the listeners of a removal.
        written[w.collection].push_back({w.id, Json()});
        continue;
      }
      // Taken once per stored document: the markers in its data share one time, and the next
      // document of the same commit gets a later one.
      const CloudTimestamp at = nextTimestamp();
      Json data = Json::object();
      if (w.merge) {
        // Read inside the transaction, so a second merge into the same document builds on the
        // first.
        if (auto held = document(w.collection, w.id)) data = std::move(held->data);
      }
      // The given fields go in before the field changes, so a change to the same field has the
      // last word.
      for (auto it = w.data.begin(); it != w.data.end(); ++it) {
        data[it.key()] =
            cloud_value::isServerTimestamp(it.value()) ? cloud_value::timestamp(at) : it.value();
      }
      for (const FieldChange& change : w.fields) applyFieldChange(data, change);
      // The new sequence number becomes the document's version, the one later `ifVersion`
      // conditions are compared with.
      put.bind(1, w.collection).bind(2, w.id).bind(3, Json(data.dump())).bind(4, ++sequence_);
      put.step();
      put.reset();
      written[w.collection].push_back({w.id, std::move(data), false, sequence_});
    }
    // Saved in the same transaction as the documents, so the stored time never falls behind them.
    Statement& last =
        prepared(QStringLiteral("INSERT OR REPLACE INTO server(key, value) VALUES ('last', ?1)"));
    last.bind(1, last_.orderKey());
    last.step();
    last.reset();
    exec("COMMIT");
  } catch (...) {
    exec("ROLLBACK");
    last_ = before;
    sequence_ = sequenceBefore;
    throw;
  }
  // Runs after COMMIT, so listeners never hear of writes that were rolled back. The writes to one
  // collection reach a listener together in one snapshot.
  for (auto it = written.begin(); it != written.end(); ++it) fire(it.key(), it.value());
}

std::unique_ptr<ListenerRegistration> InProcessCloud::addListener(const DocumentQuery& query,
                                                                  Listener listener) {
  auto entry = std::make_shared<ListenerEntry>();
  entry->query = query;
  // matches() knows neither limit nor start position, so both are dropped here; otherwise the
  // first snapshot would cover fewer documents than the later ones.
  entry->query.limit = 0;
  entry->query.startAfter.reset();
  entry->listener = std::move(listener);
  QuerySnapshot first;
  for (DocumentSnapshot& doc : runQuery(entry->query)) {
    entry->seen.insert(doc.id);
    first.changes.push_back({DocumentChangeType::Added, std::move(doc)});
  }
  listeners_.push_back(entry);
  // Sent even when nothing matches, so the listener learns that the first read is done.
  deliver(entry, std::move(first));
  return std::make_unique<Registration>(entry);
}

void InProcessCloud::fire(const QString& collection, const std::vector<DocumentSnapshot>& written) {
  // A registration only clears its flag and has no link to this list, so dead entries are swept
  // out at the next write.
  std::erase_if(listeners_, [](const std::weak_ptr<ListenerEntry>& w) {
    const auto entry = w.lock();
    return !entry || !entry->attached;
  });
  for (const std::weak_ptr<ListenerEntry>& weak : listeners_) {
    const auto entry = weak.lock();
    if (!entry || entry->query.collection != collection) continue;
    QuerySnapshot snapshot;
    for (const DocumentSnapshot& doc : written) {
      if (doc.data.is_null()) {
        // remove() answers whether the id was there, so a listener hears only of the loss of
        // documents it was given.
        if (entry->seen.remove(doc.id)) {
          snapshot.changes.push_back({DocumentChangeType::Removed, {doc.id, Json::object()}});
        }
        continue;
      }
      // Leaving the view is reported for queries with field tests; with a greater-than filter
      // alone, a document that falls out is passed over.
      if (!matches(entry->query, doc)) {
        // A document that no longer matches leaves the listener's view.
        if (!entry->query.where.empty() && entry->seen.remove(doc.id)) {
          snapshot.changes.push_back({DocumentChangeType::Removed, {doc.id, Json::object()}});
        }
        continue;
      }
      // A new document written twice in one commit arrives as Added and then Modified within the
      // same snapshot.
      const bool known = entry->seen.contains(doc.id);
      entry->seen.insert(doc.id);
      snapshot.changes.push_back(
          {known ? DocumentChangeType::Modified : DocumentChangeType::Added, doc});
    }
    if (!snapshot.changes.empty()) deliver(entry, std::move(snapshot));
  }
}

void InProcessCloud::deliver(const std::shared_ptr<ListenerEntry>& entry, QuerySnapshot snapshot) {
  // Queued, so a listener never runs inside commit() or addListener(), where it could change the
  // list being walked. `attached` is read when the call runs, not when it is queued, and Qt drops
  // the call if this object is destroyed first.
  QMetaObject::invokeMethod(
      this,
      [entry, snapshot = std::move(snapshot)] {
        if (entry->attached) entry->listener(snapshot);
      },
      Qt::QueuedConnection);
}

// --- Accounts.

std::optional<QString> InProcessCloud::uidByEmail(const QString& email) {
  // Ignores case and surrounding spaces, while createAccount and signIn look for the address
  // exactly as given.
  const std::optional<Account> found = accountBy("lower(email)", email.trimmed().toLower());
  if (!found) return std::nullopt;
  return found->user.uid;
}

std::optional<InProcessCloud::Account> InProcessCloud::accountBy(const char* column,
                                                                 const QString& value) {
  // `column` becomes part of the SQL text, so it must be a fixed expression from the code, never
  // input.
  Statement& st = prepared(
      QStringLiteral("SELECT uid, email, password, display_name, verified, providers, "
                     "pending_email FROM accounts WHERE %1 = ?1")
          .arg(QString::fromLatin1(column)));
  st.bind(1, value);
  std::optional<Account> out;
  if (st.step()) {
    Account a;
    a.user.uid = st.text(0);
    // NULL becomes "no address", which is kept apart from an empty one.
    if (!st.isNull(1)) a.user.email = st.text(1);
    a.passwordHash = st.text(2);
    a.user.displayName = st.text(3);
    a.user.emailVerified = st.integer(4) != 0;
    a.user.providerIds = st.text(5).split(u',', Qt::SkipEmptyParts);
    a.pendingEmail = st.text(6);
    out = std::move(a);
  }
  st.reset();
  return out;
}

void InProcessCloud::storeAccount(const Account& a) {
  // Replaces the whole row, so callers load the account, change it and store all of it back.
  Statement& st = prepared(QStringLiteral(
      "INSERT OR REPLACE INTO accounts(uid, email, password, display_name, verified, providers,"
      " pending_email) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
  st.bind(1, a.user.uid)
      .bind(2, a.user.email ? Json(a.user.email->toStdString()) : Json())
      .bind(3, a.passwordHash)
      .bind(4, a.user.displayName)
      .bind(5, qint64(a.user.emailVerified))
      .bind(6, a.user.providerIds.join(u','))
      .bind(7, a.pendingEmail);
  try {
    st.step();
  } catch (...) {
    // step() has already reset the statement when it throws, but the bindings are still there and
    // are cleared here.
    st.reset();
    throw;
  }
  st.reset();
}

AuthSignIn InProcessCloud::createAccount(const QString& email, const QString& password) {
  if (!email.contains(u'@')) refuse("invalid-email");
  if (password.size() < 6) refuse("weak-password");
  if (accountBy("email", email)) refuse("email-already-in-use");
  Account a;
  // Id128 gives 32 hex digits without braces or dashes, of which 28 are kept.
  a.user.uid = QUuid::createUuid().toString(QUuid::Id128).left(28);
  a.user.email = email;
  a.user.providerIds = {QStringLiteral("password")};
  // The uid is the salt, so it has to be set before the hash is made.
  a.passwordHash = hashed(a.user.uid, password);
  storeAccount(a);
  return {a.user, true};
}

AuthSignIn InProcessCloud::signIn(const QString& email, const QString& password) {
  const auto a = accountBy("email", email);
  if (!a) refuse("user-not-found");
  // An empty hash means that the account has no password; it is refused with the same code as a
  // wrong one.
  if (a->passwordHash.isEmpty() || a->passwordHash != hashed(a->user.uid, password))
    refuse("wrong-password");
  return {a->user, false};
}

std::optional<AuthUser> InProcessCloud::account(const QString& uid) {
  const auto a = accountBy("uid", uid);
  if (!a) return std::nullopt;
  return a->user;
}

namespace {
InProcessCloud::Account requireAccount(std::optional<InProcessCloud::Account> a) {
  if (!a) refuse("user-not-found");
  return std::move(*a);
}
}  // namespace

void InProcessCloud::setDisplayName(const QString& uid, const QString& name) {
  Account a = requireAccount(accountBy("uid", uid));
  a.user.displayName = name;
  storeAccount(a);
}

void InProcessCloud::setPassword(const QString& uid, const QString& password) {
  if (password.size() < 6) refuse("weak-password");
  Account a = requireAccount(accountBy("uid", uid));
  a.passwordHash = hashed(uid, password);
  // Setting a first password also links the provider, which is how linkPassword gets its entry.
  if (!a.user.providerIds.contains(QStringLiteral("password")))
    a.user.providerIds.append(QStringLiteral("password"));
  storeAccount(a);
}

void InProcessCloud::linkPassword(const QString& uid, const QString& email,
                                  const QString& password) {
  Account a = requireAccount(accountBy("uid", uid));
  if (a.user.providerIds.contains(QStringLiteral("password"))) refuse("provider-already-linked");
  // An account without an address differs from every string, so it is refused here too.
  if (a.user.email != email) refuse("invalid-credential");
  setPassword(uid, password);
}

void InProcessCloud::checkPassword(const QString& uid, const QString& email,
                                   const QString& password) {
  const Account a = requireAccount(accountBy("uid", uid));
  if (a.user.email != email) refuse("user-mismatch");
  if (a.passwordHash.isEmpty() || a.passwordHash != hashed(uid, password))
    refuse("wrong-password");
}

void InProcessCloud::requestEmailChange(const QString& uid, const QString& email) {
  if (!email.contains(u'@')) refuse("invalid-email");
  Account a = requireAccount(accountBy("uid", uid));
  // The current address stays in force until confirmEmail puts this one in its place; a second
  // request overwrites the first.
  a.pendingEmail = email;
  storeAccount(a);
  recordMail(QStringLiteral("change-email"), email);
}

void InProcessCloud::deleteAccount(const QString& uid) {
  Statement& st = prepared(QStringLiteral("DELETE FROM accounts WHERE uid = ?1"));
  st.bind(1, uid);
  st.step();
  st.reset();
  // The account's documents go with it, as on the server.
  Statement& docs = prepared(QStringLiteral(
      "DELETE FROM documents WHERE (collection = 'users' AND id = ?1) OR "
      "substr(collection, 1, length(?2)) = ?2"));
  docs.bind(1, uid);
  // The closing slash keeps users/ab out when users/a is deleted. substr compares literally, where
  // LIKE would read % and _ as wildcards.
  docs.bind(2, QStringLiteral("users/") + uid + u'/');
  docs.step();
  docs.reset();
  for (auto it = tokens_.begin(); it != tokens_.end();) {
    // erase() answers the next entry, so the loop moves on either way. With its tokens gone,
    // uidOfToken no longer finds the account.
    it = *it == uid ? tokens_.erase(it) : std::next(it);
  }
}

void InProcessCloud::recordMail(const QString& kind, const QString& address) {
  // Nothing is sent; the mail is only noted as its kind and address in one text.
  mails_.append(kind + u' ' + address);
}

QString InProcessCloud::tokenFor(const QString& uid) {
  // Each call adds a fresh token and leaves the earlier ones in place.
  const QString token = QUuid::createUuid().toString(QUuid::Id128);
  tokens_.insert(token, uid);
  return token;
}

std::optional<QString> InProcessCloud::uidOfToken(const QString& token) const {
  const auto it = tokens_.constFind(token);
  if (it == tokens_.cend()) return std::nullopt;
  return *it;
}

void InProcessCloud::confirmEmail(const QString& uid) {
  Account a = requireAccount(accountBy("uid", uid));
  // Serves both a first verification and an address change. The exchange empties the pending
  // address, so confirming again leaves the address alone.
  if (!a.pendingEmail.isEmpty()) a.user.email = std::exchange(a.pendingEmail, QString());
  a.user.emailVerified = true;
  storeAccount(a);
}

// --- The document client.

void InProcessDocumentStore::authorize(const QString& collection) const {
  // Without an auth client there is no user to check against, and every path passes.
  if (!auth_) return;
  const auto user = auth_->currentUser();
  if (!user) refuse("unauthenticated");
  const QStringList parts = collection.split(u'/');
  // Below users/<uid>/ only that user gets through: users/a/tasks is refused to b.
  if (parts.size() >= 2 && parts[0] == u"users" && parts[1] != user->uid)
    refuse("permission-denied");
}

QCoro::Task<std::vector<DocumentSnapshot>> InProcessDocumentStore::query(
    const DocumentQuery& query) {
  // Thrown inside a coroutine, a refusal is kept in the task and comes out where the caller awaits
  // it.
  authorize(query.collection);
  co_return cloud_.runQuery(query);
}

QCoro::Task<std::optional<DocumentSnapshot>> InProcessDocumentStore::getDocument(
    const QString& collection, const QString& id) {
  authorize(collection);
  cloud_.countGet(collection);
  co_return cloud_.document(collection, id);
}

QCoro::Task<> InProcessDocumentStore::commit(const std::vector<DocumentWrite>& writes) {
  // Every collection is checked first, so one forbidden write stops the whole commit.
  for (const DocumentWrite& w : writes) authorize(w.collection);
  cloud_.commit(writes);
  co_return;
}

namespace {
// Stands in when listen() fails, so the caller has a registration to hold in either case.
class NoRegistration : public ListenerRegistration {};
}  // namespace

std::unique_ptr<ListenerRegistration> InProcessDocumentStore::listen(const DocumentQuery& query,
                                                                     SnapshotHandler onSnapshot,
                                                                     ErrorHandler onError) {
  // Also catches what the query itself is refused for, such as a malformed collection path.
  try {
    authorize(query.collection);
    return cloud_.addListener(query, std::move(onSnapshot));
  } catch (const CloudError& e) {
    // Errors reach a listener as snapshots do: later, on the event loop.
    QMetaObject::invokeMethod(
        &cloud_, [onError = std::move(onError), e] { onError(e); }, Qt::QueuedConnection);
    return std::make_unique<NoRegistration>();
  }
}

// --- The auth client.

const AuthUser& InProcessAuthClient::requireUser() const {
  // The result refers into `user_`, so reloadUser copies the uid before it calls become(), which
  // replaces the user.
  if (!user_) refuse("no-current-user");
  return *user_;
}

void InProcessAuthClient::become(std::optional<AuthUser> user) {
  // Set before the signal, so slots run with the new state in place.
  user_ = std::move(user);
  emit userChanged();
}

QCoro::Task<AuthSignIn> InProcessAuthClient::signInWithEmail(const QString& email,
                                                             const QString& password) {
  // A refusal throws here, before become(), and leaves the current user as it was.
  AuthSignIn in = cloud_.signIn(email, password);
  become(in.user);
  co_return in;
}

QCoro::Task<AuthSignIn> InProcessAuthClient::createUserWithEmail(const QString& email,
                                                                 const QString& password) {
  AuthSignIn in = cloud_.createAccount(email, password);
  become(in.user);
  co_return in;
}

QCoro::Task<> InProcessAuthClient::signOut() {
  // No signal goes out when nobody was signed in.
  if (user_) become(std::nullopt);
  co_return;
}

QCoro::Task<> InProcessAuthClient::updateDisplayName(const QString& name) {
  const QString uid = requireUser().uid;
  // The cloud comes first: if it refuses, the local copy is unchanged and no signal is sent.
  cloud_.setDisplayName(uid, name);
  user_->displayName = name;
  emit userChanged();
  co_return;
}

QCoro::Task<> InProcessAuthClient::sendEmailVerification() {
  const AuthUser& user = requireUser();
  if (user.email) cloud_.recordMail(QStringLiteral("verify"), *user.email);
  co_return;
}

QCoro::Task<> InProcessAuthClient::reloadUser() {
  const QString uid = requireUser().uid;
  auto fresh = cloud_.account(uid);
  if (!fresh) {
    // The account no longer exists, so the client signs out before it reports the failure.
    become(std::nullopt);
    refuse("user-not-found");
  }
  become(std::move(fresh));
  co_return;
}

QCoro::Task<> InProcessAuthClient::sendPasswordReset(const QString& email) {
  if (!email.contains(u'@')) refuse("invalid-email");
  cloud_.recordMail(QStringLiteral("reset"), email);
  co_return;
}

QCoro::Task<> InProcessAuthClient::updatePassword(const QString& password) {
  cloud_.setPassword(requireUser().uid, password);
  co_return;
}

QCoro::Task<> InProcessAuthClient::linkEmailCredential(const QString& email,
                                                       const QString& password) {
  const QString uid = requireUser().uid;
  cloud_.linkPassword(uid, email, password);
  // Loaded again because linking adds "password" to the provider ids.
  user_ = cloud_.account(uid);
  emit userChanged();
  co_return;
}

QCoro::Task<> InProcessAuthClient::verifyBeforeUpdateEmail(const QString& email) {
  // `user_` keeps the old address; once the change is confirmed, reloadUser brings in the new one.
  cloud_.requestEmailChange(requireUser().uid, email);
  co_return;
}

QCoro::Task<> InProcessAuthClient::reauthenticateWithEmail(const QString& email,
                                                           const QString& password) {
  cloud_.checkPassword(requireUser().uid, email, password);
  co_return;
}

QCoro::Task<> InProcessAuthClient::deleteUser() {
  cloud_.deleteAccount(requireUser().uid);
  become(std::nullopt);
  co_return;
}

QCoro::Task<std::optional<QString>> InProcessAuthClient::lookupUidByEmail(const QString& email) {
  // Judged by the client's own copy of the user, so a fresh verification counts only after
  // reloadUser.
  if (!requireUser().emailVerified) throw CloudError(QStringLiteral("permission-denied"));
  co_return cloud_.uidByEmail(email);
}

QCoro::Task<QString> InProcessAuthClient::idToken(bool) {
  // The refresh flag has no effect, since every call makes a new token anyway.
  co_return cloud_.tokenFor(requireUser().uid);
}

}  // namespace lumenfold
