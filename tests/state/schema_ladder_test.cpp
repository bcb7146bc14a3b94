/*
 * Builds planner databases at older schema versions from SQL fixtures, lets AppDatabase upgrade
 * them to version 45 on opening, and checks the stored result through a separate plain connection.
 * In each round the fixture is written first, the application's handle is opened and dropped, and
 * the file is then inspected, so the checks see what reached the disk. The cases cover equality
 * with a fresh schema, the conversions of subtasks, notes and habits, and upgrades that fail and
 * must leave the file alone.
 */
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include "database_test_support.h"
#include "state/database/app_database.h"
#include "util/date_time.h"

using namespace lumenfold;
using namespace lumenfold::test;

namespace {

// Differs from the timestamps the tests expect to survive, such as 1767222000000, so a stamped
// value can be told from a kept one.
constexpr qint64 kNow = 1767600000000;  // the moment of every upgrade below
// Compared as stored text, so key order and the absence of spaces count.
constexpr const char* kNoRecurrence = R"({"freq":"none","weekdays":[],"until":null,"count":null})";

// GoogleTest constructs a new object for each TEST_F, so every test starts with an empty directory
// and its own clock.
class UpgradeTest : public ::testing::Test {
 protected:
  // Only joins names: neither the planner folder nor the file exists until something builds or
  // opens a database there.
  QString dbPath() const { return dir_.filePath(QStringLiteral("planner/planner.db")); }

  // Builds the fixture, lets AppDatabase open (and upgrade) it, and hands
  // back a plain connection for looking at the result.
  std::unique_ptr<SqliteConnection> upgrade(const char* fixture) {
    buildDatabase(QString::fromUtf8(fixture), dbPath());
    auto opened = openDatabase(dbPath());
    // ASSERT macros need a function returning void, so a failed open is recorded here and the
    // helper carries on.
    EXPECT_TRUE(opened);
    // Releases the application's handle before the plain connection opens the same file.
    opened.reset();
    auto db = inspect(dbPath());
    // The current schema version is written out here and in two tests below; adding an upgrade
    // step means raising all of them.
    EXPECT_EQ(db->userVersion(), 45);
    return db;
  }

  // The table name is joined into the SQL because identifiers cannot be bound; the id is bound as
  // a parameter.
  static SqlRow row(SqliteConnection& db, const char* table, const char* id) {
    const auto rows =
        db.query("SELECT * FROM " + std::string(table) + " WHERE id = ?", {QString::fromUtf8(id)});
    // Zero rows or several record a failure. With none, an empty row is returned, since front() on
    // an empty result is undefined.
    EXPECT_EQ(rows.size(), 1u) << table << " " << id;
    return rows.empty() ? SqlRow() : rows.front();
  }

  // COUNT(*) yields one row even for an empty table, so there is a value to dereference. Rows
  // flagged as deleted are counted too.
  static qint64 count(SqliteConnection& db, const char* table) {
    return db.queryValue("SELECT COUNT(*) FROM " + std::string(table))->integer();
  }

  // Removes the directory when the fixture is destroyed, which is after the connections local to
  // the test body have closed.
  QTemporaryDir dir_;
  // No test passes it on; it has to exist while a database is opened, because upgrade stamps are
  // expected to equal kNow.
  FakeClock clock_{DateTime::fromMillisSinceEpoch(kNow)};
};

// Gives text, possibly empty; SQL NULL is written as SqlValue() in the expectations.
SqlValue text(const char* s) { return SqlValue(QString::fromUtf8(s)); }

// Each table's columns sorted by name: files that reach the current version by
// different paths hold their columns in different orders.
Schema sortedSchema(SqliteConnection& db) {
  Schema schema = readSchema(db);
  // Only column order is levelled out; a table or column present on one side alone still makes two
  // schemas differ.
  for (auto& [table, columns] : schema) std::sort(columns.begin(), columns.end());
  return schema;
}

}  // namespace

// The reference schema comes from opening a path where no file exists yet, so no second copy of it
// has to be maintained here.
TEST_F(UpgradeTest, EveryOlderFixtureEndsWithTheSchemaOfANewFile) {
  QTemporaryDir freshDir;
  const QString freshPath = freshDir.filePath(QStringLiteral("planner/planner.db"));
  openDatabase(freshPath).reset();
  const Schema expected = sortedSchema(*inspect(freshPath));

  for (const char* fixture :
       {"db_v1.sql", "db_v13.sql", "db_v20.sql", "db_v33.sql", "db_v44.sql"}) {
    SCOPED_TRACE(fixture);
    // A directory per fixture keeps one round from opening the database left by the round before.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("planner/planner.db"));
    buildDatabase(QString::fromUtf8(fixture), path);
    openDatabase(path).reset();
    auto db = inspect(path);
    EXPECT_EQ(db->userVersion(), 45);
    EXPECT_EQ(sortedSchema(*db), expected);
  }
}

TEST_F(UpgradeTest, FromVersion1SubtasksBecomeRowsNotesTakeDescriptionsAndRowsAreStamped) {
  auto db = upgrade("db_v1.sql");

  EXPECT_EQ(row(*db, "events", "e1")["notes"], text("Agenda: blockers"));
  EXPECT_EQ(row(*db, "events", "e2")["notes"], text(""));

  const SqlRow parent = row(*db, "tasks", "t1");
  // Once its entries have become rows, the parent's own list is emptied, so no subtask is held
  // twice.
  EXPECT_EQ(parent["subtasks"], text("[]"));
  EXPECT_EQ(parent["tag_ids"], text(R"(["old-tag"])"));
  EXPECT_EQ(parent["assigned_date"], SqlValue(qint64(1767222000000)));

  // A generated id is the parent id, "__sub" and the zero-based position in the old list:
  // "Outline" comes first and becomes t1__sub0, "Draft" becomes t1__sub1.
  const SqlRow first = row(*db, "tasks", "t1__sub0");
  EXPECT_EQ(first["name"], text("Outline"));
  EXPECT_EQ(first["description"], text(""));
  EXPECT_EQ(first["is_completed"], SqlValue(1));
  EXPECT_EQ(first["parent_id"], text("t1"));
  // The remaining columns get neutral values: zeros, NULL dates, empty JSON lists and the text for
  // no recurrence.
  EXPECT_EQ(first["estimated"], SqlValue(0));
  EXPECT_EQ(first["is_disposable"], SqlValue(0));
  EXPECT_EQ(first["carry_forward"], SqlValue(0));
  EXPECT_EQ(first["assigned_date"], SqlValue());
  EXPECT_EQ(first["due_date"], SqlValue());
  EXPECT_EQ(first["event_ids"], text("[]"));
  EXPECT_EQ(first["subtasks"], text("[]"));
  EXPECT_EQ(first["recurrence"], text(kNoRecurrence));
  EXPECT_EQ(first["created_at"], SqlValue(kNow));  // the parent's created_at was 0
  EXPECT_EQ(first["deleted"], SqlValue(0));
  EXPECT_EQ(first["dirty"], SqlValue(1));
  EXPECT_EQ(first["server_seq"], SqlValue(0));
  EXPECT_EQ(first["owner_id"], text("default"));

  const SqlRow second = row(*db, "tasks", "t1__sub1");
  EXPECT_EQ(second["name"], text("Draft"));
  EXPECT_EQ(second["description"], text("first pass"));
  EXPECT_EQ(second["is_completed"], SqlValue(0));

  // t1 and its two new rows make three, which leaves one other task; a subtask converted twice
  // would raise the count.
  EXPECT_EQ(count(*db, "tasks"), 4);
  // Step 5 stamps every event and task with the moment of the upgrade.
  EXPECT_EQ(db->queryValue("SELECT COUNT(*) FROM events WHERE updated_at <> ?", {kNow})->integer(),
            0);
  EXPECT_EQ(db->queryValue("SELECT COUNT(*) FROM tasks WHERE updated_at <> ?", {kNow})->integer(),
            0);
}

// One open takes this file through steps 14, 21 and 34. Step 14 has to come before step 34, which
// reads the subtask rows it created.
TEST_F(UpgradeTest, FromVersion13BothConversionsRun) {
  auto db = upgrade("db_v13.sql");

  // Subtasks: the parent's creation time, generated ids for absent or null ids.
  EXPECT_EQ(row(*db, "tasks", "t1__sub0")["created_at"], SqlValue(qint64(1767222000000)));
  EXPECT_EQ(row(*db, "tasks", "t1__sub0")["is_completed"], SqlValue(1));
  EXPECT_EQ(row(*db, "tasks", "t1__sub1")["name"], text("Draft"));

  // An entry with an id of its own keeps it as the row id and gets no "__sub" name.
  const SqlRow kept = row(*db, "tasks", "s-keep");
  EXPECT_EQ(kept["parent_id"], text("t2"));
  EXPECT_EQ(kept["name"], text("Passport"));
  EXPECT_EQ(kept["created_at"], SqlValue(kNow));

  // Subtasks of a deleted task are deleted too; sync must not revive them.
  EXPECT_EQ(row(*db, "tasks", "t3__sub0")["deleted"], SqlValue(1));
  EXPECT_EQ(row(*db, "tasks", "t3")["subtasks"], text("[]"));

  // With nothing to convert, neither row is marked dirty, and t5 even keeps its empty text instead
  // of being rewritten to "[]".
  EXPECT_EQ(row(*db, "tasks", "t4")["subtasks"], text("[]"));
  EXPECT_EQ(row(*db, "tasks", "t4")["dirty"], SqlValue(0));
  EXPECT_EQ(row(*db, "tasks", "t5")["subtasks"], text(""));
  EXPECT_EQ(row(*db, "tasks", "t5")["dirty"], SqlValue(0));

  // The habit's series subtask, converted at step 14, is the template's
  // subtask definition at step 34.
  EXPECT_EQ(row(*db, "tasks", "t6__sub0")["parent_id"], text("t6"));
  const SqlRow h1 = row(*db, "templates", "h1");
  // An entry holds just the fields that have a value, so a subtask with only a name yields no
  // description or estimatedMinutes key.
  EXPECT_EQ(h1["subtasks"], text(R"([{"name":"Neck"}])"));
  EXPECT_EQ(h1["quick_access"], SqlValue(1));
  EXPECT_EQ(h1["active"], SqlValue(0));
  EXPECT_EQ(h1["estimated"], SqlValue(10));
  // The habit's creation time is carried over while updated_at takes the moment of the upgrade;
  // for h2 below, created_at is that moment as well.
  EXPECT_EQ(h1["created_at"], SqlValue(qint64(1760000000000)));
  EXPECT_EQ(h1["updated_at"], SqlValue(kNow));
  EXPECT_EQ(h1["owner_id"], text("default"));
  EXPECT_EQ(h1["dirty"], SqlValue(1));

  const SqlRow h2 = row(*db, "templates", "h2");
  EXPECT_EQ(h2["subtasks"], text("[]"));
  EXPECT_EQ(h2["quick_access"], SqlValue(0));
  EXPECT_EQ(h2["created_at"], SqlValue(kNow));

  // A template keeps the id of its habit. The linked task is changed and so marked dirty, while
  // its subtask row gets no link of its own.
  EXPECT_EQ(row(*db, "tasks", "t6")["template_id"], text("h1"));
  EXPECT_EQ(row(*db, "tasks", "t6")["dirty"], SqlValue(1));
  EXPECT_EQ(row(*db, "tasks", "t6__sub0")["template_id"], SqlValue());
  EXPECT_EQ(row(*db, "tasks", "t7")["template_id"], text("h2"));
  EXPECT_EQ(row(*db, "tasks", "t7")["dirty"], SqlValue(1));
  EXPECT_EQ(row(*db, "tasks", "t1")["template_id"], SqlValue());
  // The habits table is emptied but not dropped, so it can still be queried.
  EXPECT_EQ(count(*db, "habits"), 0);
  EXPECT_EQ(count(*db, "templates"), 2);

  // Step 21 replaces notes by the description; nothing else stamps the event.
  const SqlRow e1 = row(*db, "events", "e1");
  EXPECT_EQ(e1["notes"], text("Bring the numbers"));
  // Not kNow, because step 5, which stamps events, lies below this file's starting version.
  EXPECT_EQ(e1["updated_at"], SqlValue(qint64(1767000000000)));
  EXPECT_EQ(db->queryValue("SELECT v FROM sync_meta WHERE k = 'day_start_hour'"), text("4"));
}

// Version 20 is the last one before step 21, so the notes are replaced by the first step that
// runs.
TEST_F(UpgradeTest, FromVersion20NotesBecomeTheDescription) {
  auto db = upgrade("db_v20.sql");
  EXPECT_EQ(row(*db, "events", "e1")["notes"], text("Agenda: budget"));
  EXPECT_EQ(row(*db, "events", "e2")["notes"], text(""));
  EXPECT_EQ(row(*db, "events", "e3")["notes"], text("Ask about rates"));
  EXPECT_EQ(row(*db, "tags", "tag1")["origin_goal_id"], text("g1"));
  // A fractional value shows that the coordinate is not cut to an integer on the way.
  EXPECT_EQ(row(*db, "goals", "g1")["x"], SqlValue(12.5));
}

// Version 33 is the last one before step 34, which turns habits into templates. The templates
// table already holds a row here, and that row must come through unchanged.
TEST_F(UpgradeTest, FromVersion33HabitsBecomeTemplatesAndTheirTasksPointAtThem) {
  auto db = upgrade("db_v33.sql");

  const SqlRow h1 = row(*db, "templates", "h1");
  EXPECT_EQ(h1["owner_id"], text("acct"));
  EXPECT_EQ(h1["kind"], text("task"));
  EXPECT_EQ(h1["name"], text("Morning routine"));
  EXPECT_EQ(h1["description"], text(""));
  EXPECT_EQ(h1["estimated"], SqlValue(20));
  EXPECT_EQ(h1["mode_id"], text("m1"));
  // The repeated label stays: the conversion does not remove duplicates from the list.
  EXPECT_EQ(h1["label_ids"], text(R"(["l1","l1"])"));
  EXPECT_EQ(h1["path_ids"], text(R"(["p1"])"));
  EXPECT_EQ(h1["goal_id"], text("g1"));
  EXPECT_EQ(h1["location"], text(""));
  // The children of the later repeating top-level task, without the one
  // carrying a habit id and the deleted one.
  EXPECT_EQ(h1["subtasks"],
            text(R"([{"name":"Warm up","description":"5 min","estimatedMinutes":5},)"
                 R"({"name":"Cool down"}])"));
  EXPECT_EQ(h1["companions"], text("[]"));
  EXPECT_EQ(h1["active"], SqlValue(0));
  EXPECT_EQ(h1["show_stats"], SqlValue(1));
  EXPECT_EQ(h1["quick_access"], SqlValue(1));
  EXPECT_EQ(h1["quick_access_starts"], SqlValue(0));
  EXPECT_EQ(h1["share_id"], SqlValue());
  EXPECT_EQ(h1["created_at"], SqlValue(qint64(1760000000000)));
  EXPECT_EQ(h1["updated_at"], SqlValue(kNow));
  EXPECT_EQ(h1["deleted"], SqlValue(0));
  EXPECT_EQ(h1["dirty"], SqlValue(1));
  EXPECT_EQ(h1["server_seq"], SqlValue(0));

  EXPECT_EQ(row(*db, "templates", "h2")["quick_access"], SqlValue(0));  // disabled
  const SqlRow h4 = row(*db, "templates", "h4");                        // unknown type
  EXPECT_EQ(h4["quick_access"], SqlValue(0));
  EXPECT_EQ(h4["estimated"], SqlValue(45));
  EXPECT_EQ(h4["created_at"], SqlValue(kNow));
  // h3 must yield no template. row() cannot check that, since it reports a failure when nothing is
  // found.
  EXPECT_EQ(db->query("SELECT id FROM templates WHERE id = 'h3'").size(), 0u);
  EXPECT_EQ(row(*db, "templates", "tpl-existing")["dirty"], SqlValue(0));
  EXPECT_EQ(count(*db, "habits"), 0);

  struct Pointing {
    const char* task;
    SqlValue templateId;
    int dirty;
  };
  // Dirty follows the link: tasks that gain a template_id are marked 1, and those left at NULL
  // stay 0, so rows the step does not change are not flagged.
  for (const Pointing& p : std::vector<Pointing>{{"ta", text("h1"), 1},
                                                 {"tb", text("h1"), 1},
                                                 {"tc", text("h1"), 1},
                                                 {"tb-1", SqlValue(), 0},
                                                 {"tb-2", SqlValue(), 0},
                                                 {"th2", text("h2"), 1},
                                                 {"th2-c", SqlValue(), 0},
                                                 {"tz", SqlValue(), 0}}) {
    SCOPED_TRACE(p.task);
    const SqlRow task = row(*db, "tasks", p.task);
    EXPECT_EQ(task["template_id"], p.templateId);
    EXPECT_EQ(task["dirty"], SqlValue(p.dirty));
  }
}

// Takes a copy of every table before the upgrade and compares it value by value afterwards, so any
// unintended rewrite shows up.
TEST_F(UpgradeTest, FromVersion44OnlyTheLastColumnIsAdded) {
  buildDatabase(QStringLiteral("db_v44.sql"), dbPath());
  std::map<std::string, std::vector<SqlRow>> before;
  {
    // The inner block closes this connection before the application opens the file to upgrade it.
    auto db = inspect(dbPath());
    for (const auto& [table, columns] : readSchema(*db)) {
      before[table.toStdString()] = db->query("SELECT * FROM " + table.toStdString());
    }
  }
  openDatabase(dbPath()).reset();
  auto db = inspect(dbPath());
  EXPECT_EQ(db->userVersion(), 45);

  for (const auto& [table, rows] : before) {
    SCOPED_TRACE(table);
    const auto after = db->query("SELECT * FROM " + table);
    // Stops the test on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(after.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // The row size is its number of columns: chapters gains exactly one, every other table none.
      EXPECT_EQ(after[i].size(), rows[i].size() + (table == "chapters" ? 1 : 0));
      // Old columns are looked up by name, so the position of the new one does not matter.
      for (const QString& column : rows[i].columns()) {
        EXPECT_EQ(after[i][column], rows[i][column]) << column.toStdString();
      }
    }
  }
  EXPECT_TRUE(row(*db, "chapters", "ch1")["implied_goal_ids"].isNull());
  // The earlier tests end with no habits; here the row remains because the file is already past
  // that step.
  EXPECT_EQ(count(*db, "habits"), 1);  // step 34 does not run again
}

// The upgrade is all or nothing: whichever step fails, the file must keep its starting version and
// its exact bytes.
TEST_F(UpgradeTest, AFailedUpgradeLeavesTheFileAsItWasAndReportsWhy) {
  struct Case {
    const char* fixture;
    int version;
    const char* cause;  // part of the message
  };
  // One failure comes from SQLite itself and two from data that cannot be converted; for those the
  // message has to name the record.
  for (const Case& c : {Case{"db_v1_due_date_exists.sql", 1, "duplicate column name: due_date"},
                        Case{"db_v13_bad_subtasks.sql", 13, "task t2"},
                        Case{"db_v33_bad_habit.sql", 33, "habit h2"}}) {
    SCOPED_TRACE(c.fixture);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("planner/planner.db"));
    buildDatabase(QString::fromUtf8(c.fixture), path);
    const QByteArray before = fileBytes(path);

    // Calls openFile directly, since the error is examined here as well as the missing value.
    const auto out = await(AppDatabase::openFile(path));
    EXPECT_FALSE(out.value);
    const DatabaseError error = errorOf(out.error);
    EXPECT_EQ(error.kind(), DatabaseError::Kind::Upgrade);
    EXPECT_TRUE(error.message().contains(QStringLiteral("from version %1").arg(c.version)))
        << error.message().toStdString();
    EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.cause)))
        << error.message().toStdString();

    // Compared before inspect() opens the file, so nothing but the failed upgrade could have
    // altered it.
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(inspect(path)->userVersion(), c.version);
    // SQLite keeps its rollback journal under this name; one left behind would mean a transaction
    // that was never finished.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-journal")));
  }
}
