/*
 * Wraps a libpq connection and turns its failures into PgError. exec and execPrepared lay the
 * parameters out through Values, call libpq and pass the raw result to checked, which either
 * throws or hands it to a PgResult that frees it. execScript takes the simple query path instead,
 * since only that accepts several statements in one call.
 */
#include "pg.h"

namespace lumenfold::server {
namespace {

PGconn* connect(const QByteArray& conninfo, const char* options) {
  if (!options) return PQconnectdb(conninfo.constData());
  // The conninfo text (or URI) is expanded in place of the database name;
  // the options given here come after it and win.
  const char* const keys[] = {"dbname", "options", nullptr};
  const char* const values[] = {conninfo.constData(), options, nullptr};
  // The last argument, 1, makes libpq expand dbname as a connection string; with 0 it would be
  // taken as a literal database name.
  return PQconnectdbParams(keys, values, 1);
}

}  // namespace

PgConnection::PgConnection(const QByteArray& conninfo, const char* options)
    : conn_(connect(conninfo, options)) {
  if (PQstatus(conn_) != CONNECTION_OK) {
    // Copied before PQfinish frees the text. The destructor does not run when a constructor
    // throws, so the connection has to be released here.
    const std::string message = PQerrorMessage(conn_);
    PQfinish(conn_);
    conn_ = nullptr;
    throw PgError("cannot connect to the database: " + message);
  }
  // Notices (such as "relation already exists, skipping") are not ours to print.
  PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
}

PgConnection::~PgConnection() {
  if (conn_) PQfinish(conn_);
}

bool PgConnection::ok() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

// A failed reconnect does not throw; ok() tells whether it worked.
void PgConnection::reset() {
  PQreset(conn_);
  // A new session knows none of the old one's statements.
  prepared_.clear();
}

int PgConnection::socket() const { return PQsocket(conn_); }

void PgConnection::execScript(const char* sql) {
  PGresult* raw = PQexec(conn_, sql);
  const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
  const std::string message = raw ? PQresultErrorMessage(raw) : PQerrorMessage(conn_);
  if (raw) PQclear(raw);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw PgError(message);
}

namespace {

// Holds pointers into `params`, which must outlive the call. A missing value becomes a null
// pointer, sent as SQL NULL; an empty one is sent as an empty string.
struct Values {
  explicit Values(const std::vector<PgParam>& params) {
    values.reserve(params.size());
    lengths.reserve(params.size());
    for (const PgParam& p : params) {
      values.push_back(p ? p->constData() : nullptr);
      lengths.push_back(p ? int(p->size()) : 0);
    }
  }
  std::vector<const char*> values;
  std::vector<int> lengths;
};

}  // namespace

PgResult PgConnection::exec(const char* sql, const std::vector<PgParam>& params) {
  const Values v(params);
  return checked(PQexecParams(conn_, sql, int(params.size()), nullptr, v.values.data(),
                              v.lengths.data(), nullptr, 0));
}

PgResult PgConnection::execPrepared(const char* name, const char* sql,
                                    const std::vector<PgParam>& params) {
  // Only the name is looked up, so a name must keep the same SQL for the life of the connection.
  // It is recorded after success, so a failed prepare is tried again.
  if (!prepared_.contains(name)) {
    checked(PQprepare(conn_, name, sql, int(params.size()), nullptr));
    prepared_.insert(name);
  }
  const Values v(params);
  return checked(PQexecPrepared(conn_, name, int(params.size()), v.values.data(), v.lengths.data(),
                                nullptr, 0));
}

PgResult PgConnection::checked(PGresult* raw) {
  const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    QByteArray state;
    std::string message;
    if (raw) {
      const char* code = PQresultErrorField(raw, PG_DIAG_SQLSTATE);
      if (code) state = code;
      message = PQresultErrorMessage(raw);
      PQclear(raw);
    } else {
      message = PQerrorMessage(conn_);
    }
    throw PgError(message, state);
  }
  return PgResult(raw);
}

}  // namespace lumenfold::server
