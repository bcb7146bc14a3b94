/*
 * Wraps the SQLite C API in objects that own its handles and turns engine errors into
 * DatabaseError. A connection compiles text into a statement; bindAll gives it values, step moves
 * it along, and row or column copies results out as SqlValue, so rows outlive the statement they
 * came from. execute, query and queryValue do that whole round with a statement of their own,
 * while cached lends one that the connection keeps. A transaction object issues BEGIN when built
 * and ROLLBACK when destroyed uncommitted.
 */
#include "state/database/sqlite_connection.h"

#include <sqlite3.h>

#include <limits>
#include <unordered_map>

namespace lumenfold {

namespace {

// Waiting this long for another connection's lock beats failing at once;
// the wait happens on the worker, never on the UI thread.
constexpr int kBusyTimeoutMs = 5000;

int checkedLength(std::string_view sql) {
  if (sql.size() > std::size_t(std::numeric_limits<int>::max())) {
    throw DatabaseError(QStringLiteral("Statement text is too long."));
  }
  return int(sql.size());
}

}  // namespace

QString SqlValue::describe() const {
  if (isNull()) return QStringLiteral("NULL");
  if (isInteger()) return QStringLiteral("integer %1").arg(integer());
  if (isReal()) return QStringLiteral("real %1").arg(real());
  if (isText()) {
    const QString& t = text();
    return QStringLiteral("text \"%1\"").arg(t.size() > 40 ? t.left(40) + QChar(0x2026) : t);
  }
  return QStringLiteral("blob of %1 bytes").arg(blob().size());
}

// ---- SqlRow ----

const QStringList& SqlRow::columns() const {
  static const QStringList none;
  return columns_ ? *columns_ : none;
}

// Names compare with case, and the first match wins: when a join yields two columns named id, the
// later one is reachable only through values().
int SqlRow::indexOf(QAnyStringView column) const {
  if (!columns_) return -1;
  for (int i = 0; i < columns_->size(); ++i) {
    if (QAnyStringView::equal(columns_->at(i), column)) return i;
  }
  return -1;
}

const SqlValue& SqlRow::operator[](QAnyStringView column) const {
  static const SqlValue null;
  const int i = indexOf(column);
  return i < 0 || std::size_t(i) >= values_.size() ? null : values_[std::size_t(i)];
}

// ---- SqliteStatement ----

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), columns_(std::move(other.columns_)) {
  other.stmt_ = nullptr;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = other.db_;
    stmt_ = other.stmt_;
    columns_ = std::move(other.columns_);
    other.stmt_ = nullptr;
  }
  return *this;
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

void SqliteStatement::bind(int index, const SqlValue& value) {
  int rc;
  if (value.isNull()) {
    rc = sqlite3_bind_null(stmt_, index);
  } else if (value.isInteger()) {
    rc = sqlite3_bind_int64(stmt_, index, value.integer());
  } else if (value.isReal()) {
    rc = sqlite3_bind_double(stmt_, index, value.real());
  } else if (value.isText()) {
    const QByteArray utf8 = value.text().toUtf8();
    // SQLITE_TRANSIENT makes the engine copy the bytes during the call, since utf8 is gone at the
    // end of this block. A null QString binds as empty text, not as NULL.
    rc = sqlite3_bind_text64(stmt_, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                             SQLITE_TRANSIENT, SQLITE_UTF8);
  } else {
    const QByteArray& blob = value.blob();
    rc = sqlite3_bind_blob64(stmt_, index, blob.constData(), sqlite3_uint64(blob.size()),
                             SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK) {
    throw DatabaseError(QString::fromUtf8(sqlite3_errstr(rc)), DatabaseError::Kind::Statement, rc);
  }
}

void SqliteStatement::bindAll(const std::vector<SqlValue>& values) {
  // A statement that is partway through its rows refuses new bindings until it is reset, so this
  // comes first.
  reset();
  sqlite3_clear_bindings(stmt_);
  // This is the highest parameter number, not the count of markers: a text using ?1 twice takes
  // one value.
  const int expected = sqlite3_bind_parameter_count(stmt_);
  if (int(values.size()) != expected) {
    throw DatabaseError(QStringLiteral("Statement takes %1 values but was given %2.")
                            .arg(expected)
                            .arg(values.size()));
  }
  for (std::size_t i = 0; i < values.size(); ++i) bind(int(i) + 1, values[i]);
}

bool SqliteStatement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Clear the statement's error state; the connection keeps the message.
  const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
  const int code = sqlite3_extended_errcode(db_);
  sqlite3_reset(stmt_);
  throw DatabaseError(message, DatabaseError::Kind::Statement, code);
}

void SqliteStatement::reset() { sqlite3_reset(stmt_); }

int SqliteStatement::columnCount() const { return sqlite3_column_count(stmt_); }

SqlValue SqliteStatement::column(int index) const {
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER:
      return SqlValue(qint64(sqlite3_column_int64(stmt_, index)));
    case SQLITE_FLOAT:
      return SqlValue(sqlite3_column_double(stmt_, index));
    case SQLITE_TEXT: {
      // The text call comes before the length call: it converts to UTF-8 if needed, and the byte
      // count then fits that form.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
      return SqlValue(QString::fromUtf8(text, sqlite3_column_bytes(stmt_, index)));
    }
    case SQLITE_BLOB: {
      const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, index));
      // An empty blob arrives as a null pointer with length 0, which still makes a blob value and
      // not NULL.
      return SqlValue(QByteArray(data, sqlite3_column_bytes(stmt_, index)));
    }
    default:
      return SqlValue();
  }
}

const QStringList& SqliteStatement::columnNames() const {
  if (!columns_) {
    const int n = columnCount();
    QStringList names;
    names.reserve(n);
    for (int i = 0; i < n; ++i) names.append(QString::fromUtf8(sqlite3_column_name(stmt_, i)));
    columns_ = std::make_shared<const QStringList>(std::move(names));
  }
  return *columns_;
}

SqlRow SqliteStatement::row() const {
  const int n = columnCount();
  columnNames();
  std::vector<SqlValue> values;
  values.reserve(std::size_t(n));
  for (int i = 0; i < n; ++i) values.push_back(column(i));
  return SqlRow(columns_, std::move(values));
}

// ---- SqliteConnection ----

std::unique_ptr<SqliteConnection> SqliteConnection::open(const QString& path, bool create) {
  sqlite3* db = nullptr;
  // The connection is only ever used by one thread at a time, so the
  // engine's own locking on every call is wasted.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    const QString message =
        db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    // A failed open can still hand back a handle, which must be closed; its message is copied
    // first because closing frees it. Closing null does nothing.
    sqlite3_close_v2(db);
    throw DatabaseError(message, DatabaseError::Kind::Open, rc);
  }
  // From here codes carry their detail, for example 2067 for a broken UNIQUE constraint instead of
  // the general 19.
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  return std::unique_ptr<SqliteConnection>(new SqliteConnection(db, path));
}

SqliteConnection::~SqliteConnection() {
  // Members are destroyed only after this body, so the cached statements are finalized here first;
  // otherwise the close would be put off until the last of them went.
  cached_.clear();
  sqlite3_close_v2(db_);
}

// Reads the connection's latest error, so call it before another engine call replaces that.
void SqliteConnection::fail(int code) const {
  throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db_)), DatabaseError::Kind::Statement, code);
}

void SqliteConnection::exec(std::string_view sql) {
  // sqlite3_exec needs a terminated text.
  const std::string text(sql);
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    const QString message =
        error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_free(error);
    throw DatabaseError(message, DatabaseError::Kind::Statement, rc);
  }
}

// Only the first statement of the text is compiled; what follows it is ignored. Blank or
// comment-only text succeeds with a null handle, hence the separate check.
SqliteStatement SqliteConnection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.data(), checkedLength(sql), &stmt, nullptr);
  if (rc != SQLITE_OK) fail(rc);
  if (!stmt) throw DatabaseError(QStringLiteral("Empty statement."));
  return SqliteStatement(db_, stmt);
}

// The map holds pointers, so a returned reference survives later additions. Callers using the same
// text share one statement: asking again resets it and cuts short a loop still reading from it.
// Old bindings stay until bindAll clears them.
SqliteStatement& SqliteConnection::cached(std::string_view sql) {
  auto it = cached_.find(std::string(sql));
  if (it == cached_.end()) {
    it = cached_.emplace(std::string(sql), std::make_unique<SqliteStatement>(prepare(sql))).first;
  } else {
    it->second->reset();
  }
  return *it->second;
}

int SqliteConnection::execute(std::string_view sql, const std::vector<SqlValue>& params) {
  SqliteStatement stmt = prepare(sql);
  stmt.bindAll(params);
  while (stmt.step()) {
  }
  return sqlite3_changes(db_);
}

std::vector<SqlRow> SqliteConnection::query(std::string_view sql,
                                            const std::vector<SqlValue>& params) {
  SqliteStatement stmt = prepare(sql);
  stmt.bindAll(params);
  std::vector<SqlRow> rows;
  while (stmt.step()) rows.push_back(stmt.row());
  return rows;
}

std::optional<SqlValue> SqliteConnection::queryValue(std::string_view sql,
                                                     const std::vector<SqlValue>& params) {
  SqliteStatement stmt = prepare(sql);
  stmt.bindAll(params);
  // No row gives nullopt, while a row whose cell is NULL gives a value for which isNull is true.
  if (!stmt.step() || stmt.columnCount() == 0) return std::nullopt;
  return stmt.column(0);
}

int SqliteConnection::userVersion() {
  const auto v = queryValue("PRAGMA user_version");
  return v && v->isInteger() ? int(v->integer()) : 0;
}

void SqliteConnection::setUserVersion(int version) {
  // A pragma takes no bound values; the number is ours, not outside input.
  exec("PRAGMA user_version = " + std::to_string(version));
}

bool SqliteConnection::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

// ---- SqliteTransaction ----

SqliteTransaction::SqliteTransaction(SqliteConnection& connection, Mode mode)
    : connection_(connection) {
  // Deferred takes no lock until the first access; Immediate claims the write lock now, waiting up
  // to the busy timeout. BEGIN inside an open transaction throws, and as this object was then
  // never built, its destructor cannot roll back the outer one.
  switch (mode) {
    case Mode::Deferred:
      connection_.exec("BEGIN DEFERRED");
      break;
    case Mode::Immediate:
      connection_.exec("BEGIN IMMEDIATE");
      break;
    case Mode::Exclusive:
      connection_.exec("BEGIN EXCLUSIVE");
      break;
  }
}

SqliteTransaction::~SqliteTransaction() {
  // The engine may have rolled back by itself after some errors, so its own state is asked too.
  // The plain C call ignores failure, where exec would throw out of a destructor.
  if (open_ && connection_.inTransaction()) {
    // Nothing useful can be done with a failed rollback here.
    sqlite3_exec(connection_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

void SqliteTransaction::commit() {
  connection_.exec("COMMIT");
  // Cleared only after success: if COMMIT throws, the destructor still rolls back.
  open_ = false;
}

void SqliteTransaction::rollback() {
  // Cleared first, so a ROLLBACK that throws is not tried again by the destructor.
  open_ = false;
  if (connection_.inTransaction()) connection_.exec("ROLLBACK");
}

}  // namespace lumenfold
