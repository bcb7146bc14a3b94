/*
 * Checks how the planner database is opened, created, upgraded or refused, and how the worker
 * thread behind it runs jobs. The AppDatabase tests put a file in a chosen state under a temporary
 * folder, run the asynchronous open through await, and then look at the outcome and at the file
 * itself, by its raw bytes or through a separate connection. The expected layout of a new file is
 * held in one table of column declarations, so a change of schema version has to be matched there
 * and in the version numbers asserted below. The worker tests check job order, the thread that
 * runs a job, the thread that resumes, and the passing on of exceptions. The last test covers the
 * column helper directly on a bare SQLite connection.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>

#include "database_test_support.h"
#include "state/database/app_database.h"
#include "state/database/database_worker.h"
#include "state/database/schema_ladder.h"

using namespace lumenfold;
using namespace lumenfold::test;

namespace {

// The tables of a new file, column by column, with their declarations.
const std::vector<std::pair<QString, TableColumns>> kSchema45 = {
    {"events",
     {{"id", "TEXT PRIMARY KEY"},
      {"name", "TEXT NOT NULL"},
      {"description", "TEXT NOT NULL"},
      {"start", "INTEGER NOT NULL"},
      {"duration", "INTEGER NOT NULL"},
      {"is_hard", "INTEGER NOT NULL"},
      {"task_ids", "TEXT NOT NULL"},
      {"series_id", "TEXT"},
      {"recurrence", "TEXT"},
      {"notes", "TEXT"},
      {"pomodoro", "TEXT"},
      {"notification_lead", "INTEGER NOT NULL DEFAULT 0"},
      {"updated_at", "INTEGER NOT NULL DEFAULT 0"},
      {"deleted", "INTEGER NOT NULL DEFAULT 0"},
      {"dirty", "INTEGER NOT NULL DEFAULT 1"},
      {"server_seq", "INTEGER NOT NULL DEFAULT 0"},
      {"owner_id", "TEXT NOT NULL DEFAULT 'default'"},
      {"path_ids", "TEXT NOT NULL DEFAULT '[]'"},
      {"mode_id", "TEXT"},
      {"label_ids", "TEXT NOT NULL DEFAULT '[]'"},
      {"accountability_confirmed", "INTEGER NOT NULL DEFAULT 0"},
      {"calendar_id", "TEXT"},
      {"location", "TEXT"},
      {"share_id", "TEXT"},
      {"source_url", "TEXT"},
      {"ghosted", "INTEGER NOT NULL DEFAULT 0"},
      {"reminders", "TEXT"},
      {"batch_id", "TEXT"},
      {"batch_bound", "INTEGER NOT NULL DEFAULT 1"}}},
    {"tasks",
     {{"id", "TEXT PRIMARY KEY"},
      {"name", "TEXT NOT NULL"},
      {"description", "TEXT NOT NULL"},
      {"assigned_date", "INTEGER"},
      {"due_date", "INTEGER"},
      {"estimated", "INTEGER NOT NULL"},
      {"is_completed", "INTEGER NOT NULL"},
      {"is_disposable", "INTEGER NOT NULL DEFAULT 1"},
      {"carry_forward", "INTEGER NOT NULL DEFAULT 0"},
      {"created_at", "INTEGER NOT NULL DEFAULT 0"},
      {"event_ids", "TEXT NOT NULL"},
      {"dependency_ids", "TEXT NOT NULL"},
      {"tag_ids", "TEXT NOT NULL"},
      {"subtasks", "TEXT NOT NULL"},
      {"series_id", "TEXT"},
      {"parent_id", "TEXT"},
      {"recurrence", "TEXT"},
      {"habit_id", "TEXT"},
      {"cue_anchor_event_id", "TEXT"},
      {"updated_at", "INTEGER NOT NULL DEFAULT 0"},
      {"deleted", "INTEGER NOT NULL DEFAULT 0"},
      {"dirty", "INTEGER NOT NULL DEFAULT 1"},
      {"server_seq", "INTEGER NOT NULL DEFAULT 0"},
      {"owner_id", "TEXT NOT NULL DEFAULT 'default'"},
      {"path_ids", "TEXT NOT NULL DEFAULT '[]'"},
      {"mode_id", "TEXT"},
      {"label_ids", "TEXT NOT NULL DEFAULT '[]'"},
      {"goal_id", "TEXT"},
      {"location", "TEXT"},
      {"to_next_day", "INTEGER NOT NULL DEFAULT 0"},
      {"share_id", "TEXT"},
      {"claimed_by", "TEXT NOT NULL DEFAULT '[]'"},
      {"chapter_id", "TEXT"},
      {"template_id", "TEXT"},
      {"archived", "INTEGER NOT NULL DEFAULT 0"},
      {"calendar_id", "TEXT"},
      {"due_minutes", "INTEGER"},
      {"batch_id", "TEXT"},
      {"batch_order", "INTEGER NOT NULL DEFAULT 0"},
      {"batch_gap_before", "INTEGER NOT NULL DEFAULT 0"}}},
    {"tags",
     {{"id", "TEXT PRIMARY KEY"},
      {"owner_id", "TEXT NOT NULL DEFAULT 'default'"},
      {"kind", "TEXT NOT NULL"},
      {"name", "TEXT NOT NULL"},
      {"color_value", "INTEGER"},
      {"origin_goal_id", "TEXT"},
      {"created_at", "INTEGER NOT NULL DEFAULT 0"},
      {"updated_at", "INTEGER NOT NULL DEFAULT 0"},
      {"deleted", "INTEGER NOT NULL DEFAULT 0"},
      {"dirty", "INTEGER NOT NULL DEFAULT 1"},
      {"server_seq", "INTEGER NOT NULL DEFAULT 0"}}},
    {"goals",
     {{"id", "TEXT PRIMARY KEY"},
      {"owner_id", "TEXT NOT NULL DEFAULT 'default'"},
      {"canvas_id", "TEXT NOT NULL"},
      {"name", "TEXT NOT NULL"},
      {"status", "TEXT NOT NULL DEFAULT 'auto'"},
      {"accomplished", "INTEGER NOT NULL DEFAULT 0"},
      {"dependency_ids", "TEXT NOT NULL DEFAULT '[]'"},
      {"habit_id", "TEXT"},
      {"x", "REAL NOT NULL DEFAULT 0"},
      {"y", "REAL NOT NULL DEFAULT 0"},
      {"due_date", "INTEGER"},
      {"path_ids", "TEXT NOT NULL DEFAULT '[]'"},
      {"mode_id", "TEXT"},
      {"label_ids", "TEXT NOT NULL DEFAULT '[]'"},
      {"created_at", "INTEGER NOT NULL DEFAULT 0"},
      {"updated_at", "INTEGER NOT NULL DEFAULT 0"},
      {"deleted", "INTEGER NOT NULL DEFAULT 0"},
      {"dirty", "INTEGER NOT NULL DEFAULT 1"},
      {"server_seq", "INTEGER NOT NULL DEFAULT 0"},
      {"share_id", "TEXT"},
      {"description", "TEXT"},
      {"assignee_uids", "TEXT NOT NULL DEFAULT '[]'"},
      {"link_target_id", "TEXT"}}},
    {"canvases",
     {{"id", "TEXT PRIMARY KEY"},
      {"owner_id", "TEXT NOT NULL DEFAULT 'default'"},
      {"name", "TEXT NOT NULL"},
      {"created_at", "INTEGER NOT NULL DEFAULT 0"},
      {"updated_at", "INTEGER NOT NULL DEFAULT 0"},
      {"deleted", "INTEGER NOT NULL DEFAULT 0"},
      {"dirty", "INTEGER NOT NULL DEFAULT 1"},
      {"server_seq", "INTEGER NOT NULL DEFAULT 0"},
      {"parent_goal_id", "TEXT"},
      {"share_id", "TEXT"},
      {"delegated_override", "INTEGER"},
      {"is_template", "INTEGER NOT NULL DEFAULT 0"},
      {"color_value", "INTEGER"}}},
    {"calendars",
     {{"id", "TEXT PRIMARY KEY"},
      {"owner_id", "TEXT NOT NULL DEFAULT 'default'"},
      {"name", "TEXT NOT NULL"},
      {"file_name", "TEXT NOT NULL DEFAULT ''"},
      {"enabled", "INTEGER NOT NULL DEFAULT 1"},
      {"items", "TEXT NOT NULL DEFAULT '[]'"},
      {"created_at", "INTEGER NOT NULL DEFAULT 0"},
      {"updated_at", "INTEGER NOT NULL DEFAULT 0"},
      {"deleted", "INTEGER NOT NULL DEFAULT 0"},
      {"dirty", "INTEGER NOT NULL DEFAULT 1"},
      {"server_seq", "INTEGER NOT NULL DEFAULT 0"},
      {"source_url", "TEXT"},
      {"last_fetched_at", "INTEGER"},
      {"source_kind", "TEXT NOT NULL DEFAULT 'ics'"},
      {"ghost_new_events", "INTEGER NOT NULL DEFAULT 0"},
      {"default_mode_id", "TEXT"}}},
    {"weather",
     {{"id", "TEXT PRIMARY KEY"},
      {"owner_id", "TEXT NOT NULL DEFAULT 'default'"},
      {"lat", "REAL NOT NULL DEFAULT 0"},
      {"lon", "REAL NOT NULL DEFAULT 0"},
      {"day", "TEXT NOT NULL DEFAULT ''"},
      {"temps_c", "TEXT NOT NULL DEFAULT '[]'"},
      {"codes", "TEXT NOT NULL DEFAULT '[]'"},
      {"place_name", "TEXT NOT NULL DEFAULT ''"},
      {"created_at", "INTEGER NOT NULL DEFAULT 0"},
      {"updated_at", "INTEGER NOT NULL DEFAULT 0"},
      {"deleted", "INTEGER NOT NULL DEFAULT 0"},
      {"dirty", "INTEGER NOT NULL DEFAULT 1"},
      {"server_seq", "INTEGER NOT NULL DEFAULT 0"}}},
    {"chapters",
     {{"id", "TEXT PRIMARY KEY"},
      {"owner_id", "TEXT NOT NULL DEFAULT 'default'"},
      {"name", "TEXT NOT NULL DEFAULT ''"},
      {"note", "TEXT NOT NULL DEFAULT ''"},
      {"start_date", "TEXT NOT NULL DEFAULT ''"},
      {"end_date", "TEXT NOT NULL DEFAULT ''"},
      {"goal_ids", "TEXT NOT NULL DEFAULT '[]'"},
      {"path_ids", "TEXT NOT NULL DEFAULT '[]'"},
      {"mode_id", "TEXT"},
      {"label_ids", "TEXT NOT NULL DEFAULT '[]'"},
      {"share_id", "TEXT"},
      {"created_at", "INTEGER NOT NULL DEFAULT 0"},
      {"updated_at", "INTEGER NOT NULL DEFAULT 0"},
      {"deleted", "INTEGER NOT NULL DEFAULT 0"},
      {"dirty", "INTEGER NOT NULL DEFAULT 1"},
      {"server_seq", "INTEGER NOT NULL DEFAULT 0"},
      {"calendar_id", "TEXT"},
      {"recurrence", "TEXT"},
      {"series_id", "TEXT"},
      {"implied_goal_ids", "TEXT"}}},
    {"templates",
     {{"id", "TEXT PRIMARY KEY"},
      {"owner_id", "TEXT NOT NULL DEFAULT 'default'"},
      {"kind", "TEXT NOT NULL DEFAULT 'task'"},
      {"name", "TEXT NOT NULL DEFAULT ''"},
      {"description", "TEXT NOT NULL DEFAULT ''"},
      {"estimated", "INTEGER NOT NULL DEFAULT 30"},
      {"mode_id", "TEXT"},
      {"label_ids", "TEXT NOT NULL DEFAULT '[]'"},
      {"path_ids", "TEXT NOT NULL DEFAULT '[]'"},
      {"goal_id", "TEXT"},
      {"location", "TEXT NOT NULL DEFAULT ''"},
      {"to_next_day", "INTEGER NOT NULL DEFAULT 0"},
      {"is_disposable", "INTEGER NOT NULL DEFAULT 0"},
      {"to_backlog", "INTEGER NOT NULL DEFAULT 0"},
      {"subtasks", "TEXT NOT NULL DEFAULT '[]'"},
      {"companions", "TEXT NOT NULL DEFAULT '[]'"},
      {"active", "INTEGER NOT NULL DEFAULT 1"},
      {"show_stats", "INTEGER NOT NULL DEFAULT 1"},
      {"quick_access", "INTEGER NOT NULL DEFAULT 0"},
      {"share_id", "TEXT"},
      {"created_at", "INTEGER NOT NULL DEFAULT 0"},
      {"updated_at", "INTEGER NOT NULL DEFAULT 0"},
      {"deleted", "INTEGER NOT NULL DEFAULT 0"},
      {"dirty", "INTEGER NOT NULL DEFAULT 1"},
      {"server_seq", "INTEGER NOT NULL DEFAULT 0"},
      {"quick_access_starts", "INTEGER NOT NULL DEFAULT 0"}}},
    {"users",
     {{"id", "TEXT PRIMARY KEY"},
      {"name", "TEXT NOT NULL"},
      {"avatar_emoji", "TEXT"},
      {"created_at", "INTEGER NOT NULL DEFAULT 0"}}},
    {"sync_meta",
     {{"k", "TEXT PRIMARY KEY"},
      {"v", "TEXT"}}},
    {"habits",
     {{"id", "TEXT PRIMARY KEY"},
      {"name", "TEXT NOT NULL"},
      {"type", "TEXT NOT NULL"},
      {"series_id", "TEXT"},
      {"task_ids", "TEXT NOT NULL"},
      {"created_at", "INTEGER NOT NULL DEFAULT 0"},
      {"estimated", "INTEGER NOT NULL DEFAULT 30"},
      {"cue_target_ids", "TEXT NOT NULL DEFAULT '[]'"},
      {"cue_placement", "TEXT"},
      {"cue_before", "INTEGER NOT NULL DEFAULT 0"},
      {"cue_after", "INTEGER NOT NULL DEFAULT 0"},
      {"establish_days", "INTEGER NOT NULL DEFAULT 66"},
      {"disabled", "INTEGER NOT NULL DEFAULT 0"},
      {"completion_target", "INTEGER NOT NULL DEFAULT 1"},
      {"partial_target", "INTEGER NOT NULL DEFAULT 1"},
      {"owner_id", "TEXT NOT NULL DEFAULT 'default'"},
      {"path_ids", "TEXT NOT NULL DEFAULT '[]'"},
      {"mode_id", "TEXT"},
      {"label_ids", "TEXT NOT NULL DEFAULT '[]'"},
      {"goal_id", "TEXT"},
      {"updated_at", "INTEGER NOT NULL DEFAULT 0"},
      {"deleted", "INTEGER NOT NULL DEFAULT 0"},
      {"dirty", "INTEGER NOT NULL DEFAULT 1"},
      {"server_seq", "INTEGER NOT NULL DEFAULT 0"}}}
};

// GoogleTest builds a new fixture object for each test, so each one starts with its own empty
// folder and no database file is carried from one test to the next.
class AppDatabaseTest : public ::testing::Test {
 protected:
  // The "planner" subfolder is not created here. A test that writes the file by hand has to make
  // the folder first, while the new-file test relies on the open to make it.
  QString dbPath() const { return dir_.filePath(QStringLiteral("planner/planner.db")); }
  // Removes the folder and its contents when the fixture is destroyed, which comes after the
  // locals of the test body, such as open databases, are gone.
  QTemporaryDir dir_;
};

}  // namespace

// Opens with no explicit path, so the location has to come from APPDATA, and then compares the
// created file with kSchema45.
TEST_F(AppDatabaseTest, NewFileUnderAppDataHasVersion45AndTheDeclaredTables) {
  // Has to be set before databasePath() and open() are called, and stays in scope for the whole
  // test so that both see the same folder.
  ScopedEnv appData("APPDATA", dir_.path().toUtf8());
  EXPECT_EQ(AppDatabase::databasePath(), dbPath());

  const Outcome<std::unique_ptr<AppDatabase>> out = await(AppDatabase::open());
  // Stops the test here on failure, because the lines below dereference out.value.
  ASSERT_FALSE(out.error) << errorOf(out.error).message().toStdString();
  ASSERT_TRUE(out.value);
  EXPECT_EQ(out.value->path(), dbPath());

  // Reads the file through a second connection, so the checks rest on what was really stored and
  // not on what the open database object reports.
  auto db = inspect(dbPath());
  EXPECT_EQ(db->userVersion(), 45);
  const Schema schema = readSchema(*db);
  // The loop below only finds tables that are missing or differ. The equal count rules out extra
  // ones: a thirteenth table beside the twelve listed would pass the loop but fail here.
  EXPECT_EQ(schema.size(), kSchema45.size());
  for (const auto& [table, columns] : kSchema45) {
    // ASSERT rather than EXPECT, since at() on the next line needs the key to exist.
    ASSERT_TRUE(schema.count(table)) << table.toStdString();
    EXPECT_EQ(schema.at(table), columns) << table.toStdString();
  }
  // A new file has the table but no rows in it, so creation must not seed habits.
  EXPECT_EQ(db->queryValue("SELECT COUNT(*) FROM habits")->integer(), 0);

#ifdef Q_OS_UNIX
  // User, group and other bits only (Qt's owner bits follow the user's).
  const auto modeOf = [](const QString& path) { return int(QFileInfo(path).permissions()) & 0x0777; };
  // Qt keeps one hex digit per class of user, so its flags read like the octal mode. A 0600 file
  // gives 0x6600 with the owner digit, and the mask 0x0777 leaves 0x0600.
  EXPECT_EQ(modeOf(dbPath()), 0x0600);                                // 0600
  // The folder needs the execute bit as well, since without it the user could not reach the file
  // inside.
  EXPECT_EQ(modeOf(dir_.filePath(QStringLiteral("planner"))), 0x0700);  // 0700
#endif
}

// Compares paths only and opens no database, because here the path lies outside the temporary
// folder.
TEST_F(AppDatabaseTest, WithoutAppDataTheFileLiesInTheApplicationDataFolder) {
  ScopedEnv appData("APPDATA", std::nullopt);
  const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // writableLocation() returns an empty string when it finds no location, and QDir would then take
  // the path as relative to the current directory.
  ASSERT_FALSE(base.isEmpty());
  EXPECT_EQ(AppDatabase::databasePath(), QDir(base).filePath(QStringLiteral("planner/planner.db")));
}

// Opens the same file twice. The first open creates it, and the second must find nothing to do.
TEST_F(AppDatabaseTest, FileAtCurrentVersionIsOpenedWithoutChange) {
  // The connection is closed at once, so the bytes read next are those of a finished file.
  openDatabase(dbPath()).reset();
  const QByteArray before = fileBytes(dbPath());
  // Two empty arrays would compare equal, so without this check a file that was never written
  // would pass the test.
  ASSERT_FALSE(before.isEmpty());

  auto db = openDatabase(dbPath());
  ASSERT_TRUE(db);
  db.reset();
  // Comparing the whole file is stricter than comparing tables and version, as it also shows a
  // write that leaves both the same.
  EXPECT_EQ(fileBytes(dbPath()), before);
}

// The file is one step above version 45. The open has to notice this before it writes anything,
// since an older program cannot know what a later layout means.
TEST_F(AppDatabaseTest, FileOfALaterVersionIsRefusedAndLeftUntouched) {
  buildDatabase(QStringLiteral("db_v46.sql"), dbPath());
  const QByteArray before = fileBytes(dbPath());

  const auto out = await(AppDatabase::openFile(dbPath()));
  EXPECT_FALSE(out.value);
  const DatabaseError error = errorOf(out.error);
  EXPECT_EQ(error.kind(), DatabaseError::Kind::NewerVersion);
  // The kind is for code to branch on; this text is what tells a reader why the file was refused,
  // so part of its wording is fixed here.
  EXPECT_TRUE(error.message().contains(QStringLiteral("newer version of Lumenfold")))
      << error.message().toStdString();

  EXPECT_EQ(fileBytes(dbPath()), before);
  // SQLite names its rollback journal after the database with "-journal" added. One left behind
  // would point to a write transaction that was begun and not finished.
  EXPECT_FALSE(QFileInfo::exists(dbPath() + QStringLiteral("-journal")));
}

TEST_F(AppDatabaseTest, FileThatIsNotADatabaseFailsToOpenWithAMessage) {
  // QFile does not create parent folders, so the open below would fail without this.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(dbPath()).absolutePath()));
  QFile junk(dbPath());
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  // The content must not be empty, because SQLite takes a zero-length file as a new database.
  // These 4096 bytes lack the header text that SQLite expects at the start.
  junk.write(QByteArray(4096, 'x'));
  junk.close();

  const auto out = await(AppDatabase::openFile(dbPath()));
  const DatabaseError error = errorOf(out.error);
  // sqlite3_open itself reads the file lazily, so such content usually shows only at the first
  // statement. The failure must still be reported as Open.
  EXPECT_EQ(error.kind(), DatabaseError::Kind::Open);
  EXPECT_FALSE(error.message().isEmpty());
  // The unreadable file must stay as it was, not be replaced by a new database, since it may be
  // something the user wants to keep.
  EXPECT_EQ(fileBytes(dbPath()), QByteArray(4096, 'x'));
}

TEST_F(AppDatabaseTest, FolderThatCannotBeMadeFailsTheOpen) {
  // A file where the folder should be.
  QFile blocker(dir_.filePath(QStringLiteral("planner")));
  // Creating the empty file is enough: a path cannot be both a file and a folder, so "planner" can
  // no longer be made as a directory.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  const auto out = await(AppDatabase::openFile(dbPath()));
  // Reported apart from Kind::Open, so a folder problem can be told from a bad database file.
  EXPECT_EQ(errorOf(out.error).kind(), DatabaseError::Kind::Folder);
}

// While another connection holds the file locked, the open waits on the
// worker; the calling thread keeps running its event loop meanwhile.
TEST_F(AppDatabaseTest, OpeningWaitsOnTheWorkerNotOnTheCallingThread) {
  // Version 44 is one step behind, so this open has to write to the file and not just read it.
  buildDatabase(QStringLiteral("db_v44.sql"), dbPath());
  sqlite3* locker = nullptr;
  ASSERT_EQ(sqlite3_open(dbPath().toUtf8().constData(), &locker), SQLITE_OK);
  // EXCLUSIVE takes the lock immediately, where a plain BEGIN would wait for the first statement
  // and leave the file free until then.
  ASSERT_EQ(sqlite3_exec(locker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  // A QCoro task starts running when it is called, so the open is already under way here without
  // being awaited.
  QCoro::Task<std::unique_ptr<AppDatabase>> opening = AppDatabase::openFile(dbPath());
  EXPECT_FALSE(opening.isReady());

  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(10);
  // qWaitFor processes events while it polls, so the timer can fire only if this thread is not
  // blocked. Five ticks at 10 ms keep the lock for about 50 ms.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 5; }));
  ticker.stop();
  // Still pending after the ticks: the open neither got past the lock nor gave up with a busy
  // error.
  EXPECT_FALSE(opening.isReady());

  // Frees the lock without having changed the file, so the waiting open can go on. This has to
  // come before the await below, which would otherwise wait for a lock that this same thread
  // holds.
  sqlite3_exec(locker, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(locker);

  const auto out = await(std::move(opening));
  ASSERT_FALSE(out.error) << errorOf(out.error).message().toStdString();
  // Shows that the delayed open also carried out the upgrade from 44 to 45.
  EXPECT_EQ(inspect(dbPath())->userVersion(), 45);
}

// The jobs write to plain locals without a mutex. That holds because they run one after another on
// one thread and the test reads the results only after awaiting them.
TEST(DatabaseWorker, RunsJobsInOrderOnItsThreadAndResumesOnTheCaller) {
  DatabaseWorker worker;
  QThread* const caller = QThread::currentThread();
  std::vector<int> order;
  const QThread* jobThread = nullptr;
  const QThread* resumedOn = nullptr;

  // The captures live in the closure and not in the coroutine frame, so body has to outlive the
  // task. It does, as await finishes before the test leaves this scope.
  auto body = [&]() -> QCoro::Task<std::unique_ptr<int>> {
    // Queued without waiting, so the three jobs are in the queue together.
    auto first = worker.run([&] { order.push_back(1); });
    auto second = worker.run([&] { order.push_back(2); });
    auto third = worker.run([&] {
      jobThread = QThread::currentThread();
      order.push_back(3);
      // unique_ptr can only be moved, so this also checks that a result passes from the worker to
      // the caller without a copy.
      return std::make_unique<int>(7);
    });
    co_await first;
    co_await second;
    std::unique_ptr<int> result = co_await third;
    // Recorded after the last co_await, so it names the thread on which the coroutine went on once
    // the worker had finished.
    resumedOn = QThread::currentThread();
    co_return result;
  };
  const auto out = await(body());
  ASSERT_FALSE(out.error);
  EXPECT_EQ(*out.value, 7);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(jobThread, worker.thread());
  // Without this, a worker that ran its jobs directly on the calling thread could go unnoticed.
  EXPECT_NE(jobThread, caller);
  EXPECT_EQ(resumedOn, caller);
}

TEST(DatabaseWorker, WhatAJobThrowsReachesTheCaller) {
  DatabaseWorker worker;
  // The explicit int is needed because a lambda that only throws would be deduced to return void.
  // The exception must be caught on the worker and handed over, since one that escapes a thread
  // ends the process.
  auto failing = worker.run([]() -> int { throw DatabaseError(QStringLiteral("disk full")); });
  const auto out = await(std::move(failing));
  EXPECT_EQ(errorOf(out.error).message(), QStringLiteral("disk full"));
}

// SQLite reports a duplicate column and a missing table with the same general error code, so this
// checks that the helper tells them apart and does not swallow both.
TEST(SafeAddColumn, SkipsAnExistingColumnAndFailsOnAnythingElse) {
  QTemporaryDir dir;
  auto db = SqliteConnection::open(dir.filePath(QStringLiteral("t.db")));
  db->exec("CREATE TABLE tags (id TEXT PRIMARY KEY, origin_goal_id TEXT)");

  // The column is already in the CREATE TABLE above, so this call must leave the table as it is.
  // That lets an upgrade step be repeated on a file that already has the column.
  EXPECT_NO_THROW(detail::safeAddColumn(*db, "tags", "origin_goal_id TEXT"));
  EXPECT_NO_THROW(detail::safeAddColumn(*db, "tags", "color_value INTEGER"));
  // Two columns from the start, none from the first call and one from the second make three.
  EXPECT_EQ(readSchema(*db).at(QStringLiteral("tags")).size(), 3u);
  EXPECT_THROW(detail::safeAddColumn(*db, "no_such_table", "x TEXT"), DatabaseError);
}
