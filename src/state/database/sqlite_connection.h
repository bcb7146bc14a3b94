#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "state/database/database_error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace lumenfold {

// One value of a column or a bound parameter: NULL, integer, real, text or
// blob, as the engine stores it.
class SqlValue {
 public:
  SqlValue() = default;
  SqlValue(std::nullptr_t) {}
  template <typename I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) SqlValue(I v) : v_(qint64(v)) {}
  SqlValue(bool v) : v_(qint64(v ? 1 : 0)) {}
  SqlValue(double v) : v_(v) {}
  SqlValue(QString v) : v_(std::move(v)) {}
  SqlValue(const char* utf8) : v_(QString::fromUtf8(utf8)) {}
  SqlValue(QByteArray blob) : v_(std::move(blob)) {}
  SqlValue(const std::optional<QString>& v) {
    if (v) v_ = *v;
  }

  bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
  bool isInteger() const { return std::holds_alternative<qint64>(v_); }
  bool isReal() const { return std::holds_alternative<double>(v_); }
  bool isText() const { return std::holds_alternative<QString>(v_); }
  bool isBlob() const { return std::holds_alternative<QByteArray>(v_); }

  // Accessors of the held alternative; asking for another one is a
  // programming error and throws std::bad_variant_access.
  qint64 integer() const { return std::get<qint64>(v_); }
  double real() const { return std::get<double>(v_); }
  const QString& text() const { return std::get<QString>(v_); }
  const QByteArray& blob() const { return std::get<QByteArray>(v_); }

  bool operator==(const SqlValue&) const = default;

  // A short description for error messages: "NULL", "integer 5", "text …".
  QString describe() const;

 private:
  std::variant<std::monostate, qint64, double, QString, QByteArray> v_;
};

// One result row: column names (shared by every row of one query) and values.
class SqlRow {
 public:
  SqlRow() = default;
  SqlRow(std::shared_ptr<const QStringList> columns, std::vector<SqlValue> values)
      : columns_(std::move(columns)), values_(std::move(values)) {}

  // The value of a column by name; a column the row does not have reads as NULL.
  const SqlValue& operator[](QAnyStringView column) const;
  bool has(QAnyStringView column) const { return indexOf(column) >= 0; }

  const QStringList& columns() const;
  const std::vector<SqlValue>& values() const { return values_; }
  std::size_t size() const { return values_.size(); }

 private:
  int indexOf(QAnyStringView column) const;

  std::shared_ptr<const QStringList> columns_;
  std::vector<SqlValue> values_;
};

class SqliteConnection;

// A prepared statement. Values are only ever bound, never spliced into the text.
class SqliteStatement {
 public:
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  ~SqliteStatement();

  // Binds `value` to the parameter at `index` (1-based).
  void bind(int index, const SqlValue& value);
  // Resets the statement and binds every parameter in order.
  void bindAll(const std::vector<SqlValue>& values);
  // Runs one step; true while a row is available.
  bool step();
  void reset();

  int columnCount() const;
  SqlValue column(int index) const;
  SqlRow row() const;
  // The result's column names, made once and shared by every row.
  const QStringList& columnNames() const;
  sqlite3_stmt* handle() const { return stmt_; }

 private:
  friend class SqliteConnection;
  SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  mutable std::shared_ptr<const QStringList> columns_;
};

// One open SQLite connection. Not thread-safe: the database worker is its
// only user once it is open.
class SqliteConnection {
 public:
  // Opens an existing file, or makes it when `create` is set; throws
  // DatabaseError (Kind::Open) on failure.
  static std::unique_ptr<SqliteConnection> open(const QString& path, bool create = true);
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Runs statements of our own (schema, pragmas, transaction control) that
  // take no values; the text may hold several statements.
  void exec(std::string_view sql);

  SqliteStatement prepare(std::string_view sql);
  // The statement of a fixed text, prepared on its first use and kept for
  // the life of the connection; reset and ready for values.
  SqliteStatement& cached(std::string_view sql);
  // Runs one statement to its end; answers the number of rows it changed.
  int execute(std::string_view sql, const std::vector<SqlValue>& params = {});
  std::vector<SqlRow> query(std::string_view sql, const std::vector<SqlValue>& params = {});
  // The first column of the first row, or none when there is no row.
  std::optional<SqlValue> queryValue(std::string_view sql,
                                     const std::vector<SqlValue>& params = {});

  int userVersion();
  void setUserVersion(int version);
  bool inTransaction() const;

  QString path() const { return path_; }
  sqlite3* handle() const { return db_; }

  // The engine's message for its last failure, as a DatabaseError.
  [[noreturn]] void fail(int code) const;

 private:
  SqliteConnection(sqlite3* db, QString path) : db_(db), path_(std::move(path)) {}

  sqlite3* db_ = nullptr;
  QString path_;
  std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> cached_;
};

// A transaction that rolls back unless committed.
class SqliteTransaction {
 public:
  enum class Mode { Deferred, Immediate, Exclusive };

  explicit SqliteTransaction(SqliteConnection& connection, Mode mode = Mode::Deferred);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;

  void commit();
  void rollback();

 private:
  SqliteConnection& connection_;
  bool open_ = true;
};

}  // namespace lumenfold
