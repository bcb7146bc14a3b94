#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "state/database/app_database.h"
#include "state/database/sqlite_connection.h"

namespace lumenfold {

// Readable values in test failure output.
inline void PrintTo(const SqlValue& value, std::ostream* os) { *os << value.describe().toStdString(); }

}  // namespace lumenfold

namespace lumenfold::test {

// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<QByteArray> value) : name_(name) {
    if (qEnvironmentVariableIsSet(name)) previous_ = qgetenv(name);
    if (value) {
      qputenv(name, *value);
    } else {
      qunsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (previous_) {
      qputenv(name_, *previous_);
    } else {
      qunsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<QByteArray> previous_;
};

// Builds a database file at `dbPath` (making its folder) from a hand-written
// .sql file in tests/fixtures, through the plain SQLite C API.
void buildDatabase(const QString& fixture, const QString& dbPath);

QByteArray fileBytes(const QString& path);

// The result of a task, or what it threw.
template <typename T>
struct Outcome {
  T value{};
  std::exception_ptr error;
};

// Takes the task by reference and moves it in before suspending: GCC 12
// destroys by-value coroutine arguments made from temporaries twice.
template <typename T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T>&& taskArgument) {
  QCoro::Task<T> task = std::move(taskArgument);
  Outcome<T> out;
  try {
    out.value = co_await task;
  } catch (...) {
    out.error = std::current_exception();
  }
  co_return out;
}

// Runs a local event loop until the task completes.
template <typename T>
Outcome<T> await(QCoro::Task<T> task) {
  return QCoro::waitFor(capture(std::move(task)));
}

// What a void task threw (a Task cannot hold an exception_ptr itself).
struct Caught {
  std::exception_ptr error;
};
QCoro::Task<Caught> captureError(QCoro::Task<>&& taskArgument);

// Runs a local event loop until the task completes and rethrows what it
// threw (QCoro::waitFor never returns from a task that throws).
void complete(QCoro::Task<> task);
template <typename T>
T complete(QCoro::Task<T> task) {
  Outcome<T> out = await(std::move(task));
  if (out.error) std::rethrow_exception(out.error);
  return std::move(out.value);
}

// The DatabaseError an outcome holds; fails the test when it holds none.
DatabaseError errorOf(const std::exception_ptr& error);

// Opens a file with AppDatabase and expects success.
std::unique_ptr<AppDatabase> openDatabase(const QString& path);

// A plain connection for looking at a file after the code under test is done.
std::unique_ptr<SqliteConnection> inspect(const QString& path);

// Column name and declaration ("TEXT NOT NULL DEFAULT '[]'"), in file order.
using TableColumns = std::vector<std::pair<QString, QString>>;
using Schema = std::map<QString, TableColumns>;

// Every table of the file with its columns as PRAGMA table_info reports them.
Schema readSchema(SqliteConnection& db);

// The real file behind a wrapper; a test overrides what it changes.
class ForwardingDatabase : public RecordDatabase {
 public:
  explicit ForwardingDatabase(std::unique_ptr<AppDatabase> real) : real_(std::move(real)) {}

  QCoro::Task<LoadedRecords> loadAll(const QString& ownerId) override {
    return real_->loadAll(ownerId);
  }
  QCoro::Task<LoadedUsers> loadUsers() override { return real_->loadUsers(); }
  QCoro::Task<> saveChanges(const QString& ownerId, const RecordLists& records,
                            const RemovedIds& removed) override {
    return real_->saveChanges(ownerId, records, removed);
  }
  QCoro::Task<> saveAll(const QString& ownerId, const RecordLists& records,
                        const std::vector<SkippedRow>& keep) override {
    return real_->saveAll(ownerId, records, keep);
  }
  QCoro::Task<> saveUsers(const std::vector<std::shared_ptr<AppUser>>& users,
                          const std::vector<SkippedRow>& keep) override {
    return real_->saveUsers(users, keep);
  }
  QCoro::Task<> deleteOwnRows(const QString& ownerId) override {
    return real_->deleteOwnRows(ownerId);
  }
  QCoro::Task<> clearLocalCache() override { return real_->clearLocalCache(); }
  QCoro::Task<> setMeta(const QString& key, const QString& value) override {
    return real_->setMeta(key, value);
  }
  QCoro::Task<std::optional<QString>> getMeta(const QString& key) override {
    return real_->getMeta(key);
  }
  QCoro::Task<> deleteMetaWithPrefixes(const QStringList& prefixes) override {
    return real_->deleteMetaWithPrefixes(prefixes);
  }

 protected:
  AppDatabase& real() { return *real_; }

 private:
  std::unique_ptr<AppDatabase> real_;
};

}  // namespace lumenfold::test
