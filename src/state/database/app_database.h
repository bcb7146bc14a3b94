#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "state/database/database_error.h"
#include "state/database/database_worker.h"
#include "state/database/record_database.h"
#include "state/database/sqlite_connection.h"

namespace lumenfold {

// The one connection to the local database file. Made only by `open`, which
// leaves the file at the current schema version; every statement runs on the
// database worker and every operation completes on the calling thread.
class AppDatabase : public RecordDatabase {
 public:
  static constexpr int kSchemaVersion = 45;

  // Which profile a start loads, from the stored profiles and settings;
  // none when it cannot tell yet.
  using ProfilePick = std::function<std::optional<QString>(
      const std::vector<std::shared_ptr<AppUser>>& users, const QHash<QString, QString>& meta)>;

  // Opens (creating or upgrading) the file at `databasePath()`. Fails with a
  // DatabaseError whose message can be shown to the user; a failed create or
  // upgrade leaves the file as it was, and a file of a later schema version
  // is refused untouched.
  //
  // With `pick`, the worker goes on at once to read the profiles, the
  // settings and the picked profile's records, without waiting for the
  // caller to ask: a start then reads while the window is being made. The
  // first loadUsers, getAllMeta and loadAll (for that profile) are answered
  // from that read; any other call drops what is left of it.
  static QCoro::Task<std::unique_ptr<AppDatabase>> open(ProfilePick pick = {});
  // The same for a file at `path`; its folder is made when missing.
  static QCoro::Task<std::unique_ptr<AppDatabase>> openFile(const QString& path,
                                                            ProfilePick pick = {});

  // "planner/planner.db" under APPDATA when that is set, else under the
  // platform's application-data folder.
  static QString databasePath();
  // The file at `path` named one way, whichever way `path` names it: the
  // folder canonical where it exists.
  static QString canonicalPath(const QString& path);
  // Makes the folder of the file at `path` as `open` does: missing parents
  // too, the folder itself private to the user on POSIX. Throws a
  // DatabaseError when it cannot.
  static void ensureFolderOf(const QString& path);

  ~AppDatabase() override;
  AppDatabase(const AppDatabase&) = delete;
  AppDatabase& operator=(const AppDatabase&) = delete;

  const QString& path() const { return path_; }
  // The text that loads one profile's rows of `table`, rowid first.
  static const std::string& loadStatement(RecordKind table);
  const DatabaseWorker& worker() const { return *worker_; }

  // RecordDatabase (app_database_load_save.cpp)
  QCoro::Task<LoadedRecords> loadAll(const QString& ownerId) override;
  QCoro::Task<LoadedUsers> loadUsers() override;
  QCoro::Task<> saveChanges(const QString& ownerId, const RecordLists& records,
                            const RemovedIds& removed) override;
  QCoro::Task<> saveAll(const QString& ownerId, const RecordLists& records,
                        const std::vector<SkippedRow>& keep) override;
  QCoro::Task<> saveUsers(const std::vector<std::shared_ptr<AppUser>>& users,
                          const std::vector<SkippedRow>& keep) override;
  QCoro::Task<> deleteOwnRows(const QString& ownerId) override;
  QCoro::Task<> clearLocalCache() override;
  QCoro::Task<> setMeta(const QString& key, const QString& value) override;
  QCoro::Task<> deleteMetaWithPrefixes(const QStringList& prefixes) override;
  QCoro::Task<std::optional<QString>> getMeta(const QString& key) override;
  QCoro::Task<std::optional<QHash<QString, QString>>> getAllMeta() override;

 private:
  // What the worker read right after opening; each part is taken once.
  struct EarlyRead {
    std::optional<LoadedUsers> users;
    std::optional<QHash<QString, QString>> meta;
    QString uid;
    std::optional<LoadedRecords> records;

    void forget() { *this = {}; }
  };

  AppDatabase(QString path, std::unique_ptr<SqliteConnection> connection,
              std::unique_ptr<EarlyRead> early, std::unique_ptr<DatabaseWorker> worker);

  // Runs `job(connection)` on the worker. What was read early no longer
  // stands once anything else has run.
  template <typename F>
  auto run(F&& job) -> QCoro::Task<std::invoke_result_t<std::decay_t<F>&, SqliteConnection&>> {
    return worker_->run([connection = connection_.get(), early = early_.get(),
                         job = std::decay_t<F>(std::forward<F>(job))]() mutable {
      if (early) early->forget();
      return job(*connection);
    });
  }
  // Runs `job(connection, early)` on the worker, for the reads that can be
  // answered from the early read.
  template <typename F>
  auto runReading(F&& job)
      -> QCoro::Task<std::invoke_result_t<std::decay_t<F>&, SqliteConnection&, EarlyRead*>> {
    return worker_->run([connection = connection_.get(), early = early_.get(),
                         job = std::decay_t<F>(std::forward<F>(job))]() mutable {
      return job(*connection, early);
    });
  }

  // On the worker: makes the folder and the file, opens it and brings its
  // schema to kSchemaVersion in one exclusive transaction.
  static std::unique_ptr<SqliteConnection> openOnWorker(const QString& path);
  static void migrate(SqliteConnection& db);
  // On the worker, right after the open: none when any of it fails, so that
  // the asked-for read fails as it would have and is reported.
  static std::unique_ptr<EarlyRead> readEarly(SqliteConnection& db, const ProfilePick& pick);

  QString path_;
  // Declared before the worker so the worker, destroyed first, has finished
  // every job before the connection closes.
  std::unique_ptr<SqliteConnection> connection_;
  // Touched only by jobs, on the worker.
  std::unique_ptr<EarlyRead> early_;
  std::unique_ptr<DatabaseWorker> worker_;
};

}  // namespace lumenfold
