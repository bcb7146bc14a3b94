/*
 * Makes SQLite files for tests, drives coroutine tasks to their end and reads files back for
 * comparison. Exceptions leave a task as a stored exception_ptr: captureError catches them inside
 * the coroutine, and complete throws them again once the event loop has stopped. openDatabase goes
 * through the app's own open, while inspect and readSchema look at the file through a plain
 * connection.
 */
#include "database_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "support/test_support.h"

namespace lumenfold::test {

void buildDatabase(const QString& fixture, const QString& dbPath) {
  QFile sql(fixturePath(fixture));
  ASSERT_TRUE(sql.open(QIODevice::ReadOnly)) << fixture.toStdString();
  const QByteArray text = sql.readAll();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(dbPath).absolutePath()));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dbPath.toUtf8().constData(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, text.constData(), nullptr, nullptr, &error);
  // Copied before sqlite3_free releases the text. The handle is closed before the result is
  // asserted, since a failed ASSERT returns from the function at once.
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << fixture.toStdString() << ": " << message;
}

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

QCoro::Task<Caught> captureError(QCoro::Task<>&& taskArgument) {
  QCoro::Task<> task = std::move(taskArgument);
  Caught caught;
  try {
    co_await task;
  } catch (...) {
    caught.error = std::current_exception();
  }
  co_return caught;
}

void complete(QCoro::Task<> task) {
  const Caught caught = QCoro::waitFor(captureError(std::move(task)));
  if (caught.error) std::rethrow_exception(caught.error);
}

DatabaseError errorOf(const std::exception_ptr& error) {
  if (!error) {
    ADD_FAILURE() << "expected the open to fail";
    return DatabaseError(QString());
  }
  try {
    std::rethrow_exception(error);
  } catch (const DatabaseError& e) {
    return e;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "not a DatabaseError: " << e.what();
  }
  // The failure is already recorded here; the empty error lets the calling test go on.
  return DatabaseError(QString());
}

std::unique_ptr<AppDatabase> openDatabase(const QString& path) {
  Outcome<std::unique_ptr<AppDatabase>> out = await(AppDatabase::openFile(path));
  if (out.error) {
    ADD_FAILURE() << "open failed: " << errorOf(out.error).message().toStdString();
  }
  // Null after a failed open, because value keeps its default, so a caller must check it before
  // use.
  return std::move(out.value);
}

std::unique_ptr<SqliteConnection> inspect(const QString& path) {
  return SqliteConnection::open(path, /*create*/ false);
}

Schema readSchema(SqliteConnection& db) {
  Schema schema;
  for (const SqlRow& table : db.query("SELECT name FROM sqlite_master WHERE type = 'table'")) {
    const QString name = table["name"].text();
    TableColumns& columns = schema[name];
    for (const SqlRow& c : db.query("SELECT name, type, \"notnull\", dflt_value, pk "
                                    "FROM pragma_table_info(?)",
                                    {name})) {
      QString declaration = c["type"].text();
      // pk is the column's 1-based place in the key, so in a two-column key both columns get the
      // suffix.
      if (c["pk"].integer() != 0) declaration += QStringLiteral(" PRIMARY KEY");
      if (c["notnull"].integer() != 0) declaration += QStringLiteral(" NOT NULL");
      if (!c["dflt_value"].isNull()) declaration += QStringLiteral(" DEFAULT ") + c["dflt_value"].text();
      columns.emplace_back(c["name"].text(), declaration);
    }
  }
  return schema;
}

}  // namespace lumenfold::test
