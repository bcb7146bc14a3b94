/*
 * Opens the planner database and brings its schema to kSchemaVersion before handing it out.
 * openFile() starts a worker and runs one job on it: make the folder and file, connect, migrate
 * and, if a profile pick was given, do the early read. The connection, the early read and the
 * worker then move together into the AppDatabase. Failures in these steps surface as
 * DatabaseError, whose kind tells a folder, open, upgrade or newer-version problem apart.
 */
#include "state/database/app_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "state/database/schema_ladder.h"
#include "util/json.h"

namespace lumenfold {

namespace {

const QString kFolderName = QStringLiteral("planner");
const QString kFileName = QStringLiteral("planner.db");

// Makes the file's folder (and any missing parents); the folder itself is
// private to the user on POSIX.
void ensureFolder(const QString& folder) {
  const QFileInfo info(folder);
  // An existing folder is left as it is, permissions included.
  if (info.isDir()) return;
  // Missing parents get default permissions; only the last folder is made with owner-only access.
  const QString parent = info.absolutePath();
  bool made = QDir().mkpath(parent);
#ifdef Q_OS_UNIX
  made = made && QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#else
  made = made && QDir().mkdir(folder);
#endif
  // mkdir also fails when another process has just made the folder, so only a folder that is still
  // absent is an error.
  if (!made && !QFileInfo(folder).isDir()) {
    throw DatabaseError(
        QStringLiteral("Could not create the folder for the planner database (%1).").arg(folder),
        DatabaseError::Kind::Folder);
  }
}

// Makes an empty file (a valid empty database) readable by the user alone,
// so the engine never creates it with wider permissions.
void ensureFile(const QString& path) {
  if (QFileInfo::exists(path)) return;
  QFile file(path);
#ifdef Q_OS_UNIX
  // NewOnly refuses an existing file instead of truncating it, so a database that appears after
  // the check above keeps its contents. The second existence test below then accepts it.
  const bool made =
      file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner);
#else
  const bool made = file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
#endif
  if (!made && !QFileInfo::exists(path)) {
    throw DatabaseError(QStringLiteral("Could not create the planner database %1: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()),
                        DatabaseError::Kind::Open);
  }
}

// Has its own kind so that migrate() can let it through without wrapping it as a failed upgrade.
DatabaseError newerVersionError(const QString& path, int version) {
  return DatabaseError(
      QStringLiteral("The planner database %1 was saved by a newer version of Lumenfold "
                     "(database version %2; this version reads up to %3). Update Lumenfold to "
                     "open it. The file has not been changed.")
          .arg(QDir::toNativeSeparators(path))
          .arg(version)
          .arg(AppDatabase::kSchemaVersion),
      DatabaseError::Kind::NewerVersion);
}

}  // namespace

AppDatabase::AppDatabase(QString path, std::unique_ptr<SqliteConnection> connection,
                         std::unique_ptr<EarlyRead> early, std::unique_ptr<DatabaseWorker> worker)
    : path_(std::move(path)),
      connection_(std::move(connection)),
      early_(std::move(early)),
      worker_(std::move(worker)) {}

AppDatabase::~AppDatabase() = default;

// Takes the first base that is not empty: APPDATA, Qt's data location, then the current directory.
// A base of /data gives /data/planner/planner.db.
QString AppDatabase::databasePath() {
  QString base = qEnvironmentVariable("APPDATA");
  if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (base.isEmpty()) base = QDir::currentPath();
  return QDir(base).filePath(kFolderName + QLatin1Char('/') + kFileName);
}

// Resolves links in the folder only, so it also works for a file that does not exist yet.
// canonicalFilePath() is empty for a missing folder, and the cleaned absolute path is used then.
QString AppDatabase::canonicalPath(const QString& path) {
  const QFileInfo file(path);
  QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
  if (folder.isEmpty()) folder = QDir::cleanPath(file.absolutePath());
  return folder + QLatin1Char('/') + file.fileName();
}

void AppDatabase::ensureFolderOf(const QString& path) {
  ensureFolder(QFileInfo(path).absolutePath());
}

QCoro::Task<std::unique_ptr<AppDatabase>> AppDatabase::open(ProfilePick pick) {
  return openFile(databasePath(), std::move(pick));
}

// `pathArgument` is copied before the first suspension, while the caller's
// argument is still alive; see DatabaseWorker::run on by-value arguments.
QCoro::Task<std::unique_ptr<AppDatabase>> AppDatabase::openFile(const QString& pathArgument,
                                                               ProfilePick pickArgument) {
  QString path = pathArgument;
  ProfilePick pick = std::move(pickArgument);
  auto worker = std::make_unique<DatabaseWorker>();
  struct Opened {
    std::unique_ptr<SqliteConnection> connection;
    std::unique_ptr<EarlyRead> early;
  };
  // Captures copies, since the job runs on the worker while this coroutine is suspended and `path`
  // is still needed afterwards.
  auto openJob = [path, pick] {
    Opened opened{openOnWorker(path), nullptr};
    // Part of the same job, so it reads the schema already migrated. Without a pick the early read
    // stays null.
    if (pick) opened.early = readEarly(*opened.connection, pick);
    return opened;
  };
  Opened opened = co_await worker->run(std::move(openJob));
  co_return std::unique_ptr<AppDatabase>(new AppDatabase(
      std::move(path), std::move(opened.connection), std::move(opened.early), std::move(worker)));
}

// The order matters: the folder must exist before the file, and the file before the connection,
// which is told not to create one.
std::unique_ptr<SqliteConnection> AppDatabase::openOnWorker(const QString& path) {
  ensureFolder(QFileInfo(path).absolutePath());
  ensureFile(path);
  std::unique_ptr<SqliteConnection> db;
  try {
    db = SqliteConnection::open(path, /*create*/ false);
  } catch (const DatabaseError& e) {
    throw DatabaseError(QStringLiteral("Could not open the planner database %1: %2")
                            .arg(QDir::toNativeSeparators(path), e.message()),
                        DatabaseError::Kind::Open, e.sqliteCode());
  }
  // Outside the try block, so that errors from migrate() keep their own kind and text.
  migrate(*db);
  return db;
}

// Checks the version twice: once without the lock, so an up-to-date file is opened without an
// exclusive transaction, and again under it, because another process may have migrated the file in
// between.
void AppDatabase::migrate(SqliteConnection& db) {
  int version = 0;
  try {
    version = db.userVersion();
  } catch (const DatabaseError& e) {
    // Not a database, or not readable: reported like a failed open.
    throw DatabaseError(QStringLiteral("Could not open the planner database %1: %2")
                            .arg(QDir::toNativeSeparators(db.path()), e.message()),
                        DatabaseError::Kind::Open, e.sqliteCode());
  }
  if (version == kSchemaVersion) return;
  // Lowering a later version would let the next save drop what that build
  // keeps in its newer columns, so such a file is left alone.
  if (version > kSchemaVersion) throw newerVersionError(db.path(), version);

  // Declared outside the try block because the handler picks its message by it. If the transaction
  // cannot start, it still holds the first reading.
  int from = version;
  try {
    SqliteTransaction transaction(db, SqliteTransaction::Mode::Exclusive);
    from = db.userVersion();
    if (from == kSchemaVersion) return;  // another process finished it meanwhile
    if (from > kSchemaVersion) throw newerVersionError(db.path(), from);
    // Thrown to the handler below, which reports it as a failed upgrade from that negative
    // version.
    if (from < 0) {
      throw DatabaseError(QStringLiteral("unknown database version %1").arg(from));
    }
    // SQLite reports version 0 for a database that never set one, such as the empty file from
    // ensureFile().
    if (from == 0) {
      detail::createSchema(db, kSchemaVersion);
    } else {
      detail::upgradeSchema(db, from, kSchemaVersion);
    }
    // Set inside the transaction, so the new schema and its number are committed together or not
    // at all.
    db.setUserVersion(kSchemaVersion);
    transaction.commit();
  } catch (const std::exception& e) {
    // A newer-version error goes on unchanged; anything else is wrapped with the file's name. An
    // exception that is not a DatabaseError has no SQLite code and gets 0.
    const auto* dbError = dynamic_cast<const DatabaseError*>(&e);
    if (dbError && dbError->kind() == DatabaseError::Kind::NewerVersion) throw;
    const QString file = QDir::toNativeSeparators(db.path());
    throw DatabaseError(
        from == 0 ? QStringLiteral("Could not set up the planner database %1: %2")
                        .arg(file, errorMessage(e))
                  : QStringLiteral("Could not upgrade the planner database %1 from version %2: "
                                   "%3. The file has not been changed.")
                        .arg(file)
                        .arg(from)
                        .arg(errorMessage(e)),
        DatabaseError::Kind::Upgrade, dbError ? dbError->sqliteCode() : 0);
  }
}

}  // namespace lumenfold
