#pragma once

#include <libpq-fe.h>

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <stdexcept>
#include <vector>

namespace lumenfold::server {

// A failed statement or connection. `sqlState` is PostgreSQL's five-letter
// code when the server gave one.
class PgError : public std::runtime_error {
 public:
  PgError(const std::string& message, QByteArray sqlState = {})
      : std::runtime_error(message), sqlState_(std::move(sqlState)) {}
  const QByteArray& sqlState() const { return sqlState_; }
  // The connection itself is gone, as opposed to a refused statement.
  bool connectionLost() const { return sqlState_.startsWith("08") || sqlState_.isEmpty(); }

 private:
  QByteArray sqlState_;
};

// One statement's rows, text format.
class PgResult {
 public:
  explicit PgResult(PGresult* result) : result_(result, PQclear) {}
  int rows() const { return PQntuples(result_.get()); }
  int columns() const { return PQnfields(result_.get()); }
  bool isNull(int row, int column) const { return PQgetisnull(result_.get(), row, column); }
  QByteArray bytes(int row, int column) const {
    return QByteArray(PQgetvalue(result_.get(), row, column),
                      PQgetlength(result_.get(), row, column));
  }
  QString text(int row, int column) const { return QString::fromUtf8(bytes(row, column)); }
  qint64 integer(int row, int column) const { return bytes(row, column).toLongLong(); }
  bool boolean(int row, int column) const { return bytes(row, column) == "t"; }
  int affected() const { return QByteArray(PQcmdTuples(result_.get())).toInt(); }

 private:
  std::shared_ptr<PGresult> result_;
};

using PgParam = std::optional<QByteArray>;

// A connection that runs parameterised statements only: values always
// travel apart from the SQL text.
class PgConnection {
 public:
  // `options` are the session's run-time settings in the form of the
  // connection option of that name ("-c name=value ..."); they outlast a reset.
  explicit PgConnection(const QByteArray& conninfo, const char* options = nullptr);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  PgResult exec(const char* sql, const std::vector<PgParam>& params = {});
  // As `exec`, with the statement prepared once per connection under `name`:
  // a hot statement is planned once rather than on every call.
  PgResult execPrepared(const char* name, const char* sql, const std::vector<PgParam>& params);
  // Several statements of the server's own fixed text, no values.
  void execScript(const char* sql);
  bool ok() const;
  // Connects again after the server went away.
  void reset();
  int socket() const;
  PGconn* raw() const { return conn_; }

 private:
  PgResult checked(PGresult* raw);

  PGconn* conn_;
  std::set<std::string> prepared_;
};

// Runs `work` in a transaction, committed when it returns and rolled back
// when it throws.
template <typename Work>
auto inTransaction(PgConnection& db, Work&& work) {
  db.exec("BEGIN");
  try {
    if constexpr (std::is_void_v<decltype(work())>) {
      work();
      db.exec("COMMIT");
    } else {
      auto result = work();
      db.exec("COMMIT");
      return result;
    }
  } catch (...) {
    try {
      db.exec("ROLLBACK");
    } catch (...) {
    }
    throw;
  }
}

inline PgParam param(const QString& text) { return text.toUtf8(); }
inline PgParam param(const QByteArray& bytes) { return bytes; }
inline PgParam param(qint64 number) { return QByteArray::number(number); }
inline PgParam nullParam() { return std::nullopt; }

}  // namespace lumenfold::server
