/*
 * Runs the planner's database on a real file in a temporary folder and checks what saving, loading
 * and clearing leave in it. Tests write through AppDatabase and read back through it, or go to the
 * same file with inspect() to count or damage rows. complete() waits for a call's result and
 * passes its failure on as an exception. Which rows a profile sees or replaces depends on their
 * owner and on a share id, and rows that cannot be read are reported by the load so that a full
 * save can keep them.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <optional>

#include "database_test_support.h"
#include "record_samples.h"
#include "state/calendar_refresh/provider_setting_keys.h"
#include "state/database/app_database.h"
#include "state/sync/cloud_setting_keys.h"

using namespace lumenfold;
using namespace lumenfold::test;

namespace {

// Sorts the ids, so a comparison says which rows came back and not in what order.
template <typename T>
QStringList idsOf(const std::vector<std::shared_ptr<T>>& records) {
  QStringList ids;
  for (const auto& r : records) ids.append(r->id);
  ids.sort();
  return ids;
}

// The samples come with a share id, which makes them visible to other profiles. This clears it on
// the record passed in, not on a copy.
template <typename T>
std::shared_ptr<T> unshared(std::shared_ptr<T> record) {
  record->shareId.reset();
  return record;
}

class LoadSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder "planner" is not there yet in the fresh temporary directory.
    path_ = dir_.filePath(QStringLiteral("planner/planner.db"));
    db_ = openDatabase(path_);
    // A fatal failure in SetUp keeps the test body from running with a null db_.
    ASSERT_TRUE(db_);
  }

  // Writes the given records and leaves other rows alone. Returns when the write is done, so the
  // file can be inspected right after.
  void saveChanges(const QString& owner, const RecordLists& records,
                   const RemovedIds& removed = {}) {
    complete(db_->saveChanges(owner, records, removed));
  }
  // Replaces what the profile can see with the given records. "keep" takes the skipped rows of an
  // earlier load, which the replacement must spare.
  void saveAll(const QString& owner, const RecordLists& records,
               const std::vector<SkippedRow>& keep = {}) {
    complete(db_->saveAll(owner, records, keep));
  }
  LoadedRecords loadAll(const QString& owner) { return complete(db_->loadAll(owner)); }

  // Asks the file itself and not db_, so a row counts when it has been written. The statement must
  // give a single integer.
  qint64 count(const char* sql) { return inspect(path_)->queryValue(sql)->integer(); }

  // Declared before db_ and so destroyed after it: the database closes before its folder is
  // removed.
  QTemporaryDir dir_;
  QString path_;
  std::unique_ptr<AppDatabase> db_;
};

}  // namespace

TEST_F(LoadSaveTest, EveryKindOfRecordComesBackFromTheFile) {
  RecordLists saved;
  saved.events = {sampleEvent("e1", "a")};
  saved.tasks = {sampleTask("t1", "a")};
  saved.tags = {sampleTag("tg1", "a")};
  saved.goals = {sampleGoal("g1", "a")};
  saved.canvases = {sampleCanvas("cv1", "a")};
  saved.calendars = {sampleCalendar("cal1", "a")};
  saved.weather = {sampleWeather("wx-52.5x-13.4-20240314", "a")};
  saved.chapters = {sampleChapter("ch1", "a")};
  saved.templates = {sampleTemplate("tp1", "a")};
  // A record marked as deleted is stored and loaded like any other; the load does not filter it
  // out.
  saved.tasks.front()->deleted = true;
  saveChanges("a", saved);

  const LoadedRecords loaded = loadAll("a");
  EXPECT_TRUE(loaded.skipped.empty());
  // Compares the JSON form and, apart from it, the dirty flag. A failed ASSERT leaves this lambda
  // and not the test, so the remaining kinds are still compared.
  const auto same = [](const auto& a, const auto& b) {
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b.front()->toJson(), a.front()->toJson());
    EXPECT_EQ(b.front()->dirty, a.front()->dirty);
  };
  same(saved.events, loaded.records.events);
  same(saved.tasks, loaded.records.tasks);
  same(saved.tags, loaded.records.tags);
  same(saved.goals, loaded.records.goals);
  same(saved.canvases, loaded.records.canvases);
  same(saved.calendars, loaded.records.calendars);
  same(saved.weather, loaded.records.weather);
  same(saved.chapters, loaded.records.chapters);
  same(saved.templates, loaded.records.templates);
  EXPECT_TRUE(loaded.records.tasks.front()->deleted);
  // A missing optional value is stored as NULL and not as some text.
  EXPECT_EQ(count("SELECT COUNT(*) FROM events WHERE pomodoro IS NULL"), 1);
}

TEST_F(LoadSaveTest, AProfileLoadsItsOwnRowsAndEverySharedRowOfTheFiveShareableTables) {
  RecordLists a;
  // The one task of "a" without a share id; it is loaded because "a" owns it.
  a.tasks = {unshared(sampleTask("a-task", "a"))};
  a.tags = {sampleTag("a-tag", "a")};
  saveChanges("a", a);
  RecordLists b;
  // A shared and an unshared row side by side, so the load has to tell them apart by the share id
  // and not by the owner.
  b.events = {sampleEvent("b-event-shared", "b"), unshared(sampleEvent("b-event", "b"))};
  b.tasks = {sampleTask("b-task-shared", "b"), unshared(sampleTask("b-task", "b"))};
  b.goals = {sampleGoal("b-goal-shared", "b")};
  b.canvases = {sampleCanvas("b-canvas-shared", "b")};
  b.chapters = {sampleChapter("b-chapter-shared", "b")};
  b.tags = {sampleTag("b-tag", "b")};
  b.calendars = {sampleCalendar("b-cal", "b")};
  b.weather = {sampleWeather("wx-b", "b")};
  // Templates are not among the shareable tables, so this one stays with "b" whatever its id says.
  b.templates = {sampleTemplate("b-template-shared", "b")};
  saveChanges("b", b);

  const RecordLists loaded = loadAll("a").records;
  EXPECT_EQ(idsOf(loaded.tasks), QStringList({"a-task", "b-task-shared"}));
  EXPECT_EQ(idsOf(loaded.events), QStringList{"b-event-shared"});
  EXPECT_EQ(idsOf(loaded.goals), QStringList{"b-goal-shared"});
  EXPECT_EQ(idsOf(loaded.canvases), QStringList{"b-canvas-shared"});
  EXPECT_EQ(idsOf(loaded.chapters), QStringList{"b-chapter-shared"});
  EXPECT_EQ(idsOf(loaded.tags), QStringList{"a-tag"});
  EXPECT_TRUE(loaded.calendars.empty());
  EXPECT_TRUE(loaded.weather.empty());
  EXPECT_TRUE(loaded.templates.empty());
}

TEST_F(LoadSaveTest, IncrementalSavesReplaceWholeRowsAndDeleteAfterWriting) {
  auto task = unshared(sampleTask("t1", "a"));
  auto gone = unshared(sampleTask("t2", "a"));
  saveChanges("a", {.tasks = {task, gone}});
  // Changes the record already saved; the next save must replace the stored row and not add a
  // second one.
  task->name = "Second version";
  // The column has to be emptied too, which an update that wrote just the present fields would
  // miss.
  task->modeId.reset();
  // Removed and written in one save: the removal wins.
  saveChanges("a", {.tasks = {task, gone}}, {{RecordKind::Task, {"t2"}}});
  const auto loaded = loadAll("a").records.tasks;
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded.front()->name, "Second version");
  EXPECT_FALSE(loaded.front()->modeId);

  // Taken before a save that names two kinds but no ids. Such a save is no change at all, so the
  // bytes must be the same afterwards.
  const QByteArray before = fileBytes(path_);
  saveChanges("a", {}, {{RecordKind::Task, {}}, {RecordKind::Event, {}}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks"), 1);
  EXPECT_EQ(fileBytes(path_), before);
}

TEST_F(LoadSaveTest, AFullSaveReplacesTheProfileAndSharedRowsOnly) {
  saveChanges("a", {.tasks = {unshared(sampleTask("a-task", "a")), sampleTask("a-shared", "a")},
                    .tags = {sampleTag("a-tag", "a")}});
  saveChanges("b", {.tasks = {unshared(sampleTask("b-task", "b")), sampleTask("b-shared", "b")},
                    .tags = {sampleTag("b-tag", "b")}});
  auto exec = inspect(path_);
  // Rows in three tables that a full save has to leave alone.
  exec->execute("INSERT INTO users (id, name) VALUES ('a', 'A')");
  exec->execute("INSERT INTO sync_meta (k, v) VALUES ('x', '1')");
  exec->execute("INSERT INTO habits (id, name, type, task_ids) VALUES ('h', 'H', 'routine', '[]')");

  // An empty full save clears the rows of "a" and all shared rows, those of "b" included. That
  // leaves "b" with "b-task" and its tag.
  saveAll("a", {});
  EXPECT_EQ(idsOf(loadAll("b").records.tasks), QStringList{"b-task"});
  EXPECT_EQ(idsOf(loadAll("b").records.tags), QStringList{"b-tag"});
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks WHERE owner_id = 'a'"), 0);
  // One row in each of the three tables; the sum of 3 shows that none was lost.
  EXPECT_EQ(count("SELECT COUNT(*) FROM users") + count("SELECT COUNT(*) FROM sync_meta") +
                count("SELECT COUNT(*) FROM habits"),
            3);

  saveAll("a", {.tasks = {unshared(sampleTask("a-new", "a"))}});
  EXPECT_EQ(idsOf(loadAll("a").records.tasks), QStringList{"a-new"});
}

TEST_F(LoadSaveTest, AFailingFullSaveChangesNothing) {
  saveChanges("a", {.tags = {sampleTag("a-tag", "a")}});
  saveChanges("b", {.tags = {sampleTag("taken", "b")}});
  // The failing save deletes old rows before it inserts, so equal bytes show that the delete was
  // undone as well.
  const QByteArray before = fileBytes(path_);
  // "taken" is another profile's row, which the delete step does not cover.
  EXPECT_THROW(saveAll("a", {.tags = {sampleTag("taken", "a")}}), DatabaseError);
  EXPECT_EQ(fileBytes(path_), before);
  EXPECT_EQ(idsOf(loadAll("a").records.tags), QStringList{"a-tag"});
}

TEST_F(LoadSaveTest, WeatherOfTwoProfilesDoesNotCollide) {
  // Built from place and day, so two profiles at one place get the same id for the same day.
  const QString id = "wx-52.5x13.4-20240314";
  auto mine = sampleWeather(id, "a");
  auto theirs = sampleWeather(id, "b");
  theirs->placeName = "Theirs";
  saveChanges("a", {.weather = {mine}});
  saveChanges("b", {.weather = {theirs}});
  // A full save of "b" deletes and rewrites its row; the row of "a" with the same id must survive
  // that.
  saveAll("b", {.weather = {theirs}});
  ASSERT_EQ(loadAll("a").records.weather.size(), 1u);
  EXPECT_EQ(loadAll("a").records.weather.front()->placeName, "Berlin");
  EXPECT_EQ(loadAll("b").records.weather.front()->placeName, "Theirs");

  // A row from before the owner key is taken over by the next write...
  inspect(path_)->execute(
      "INSERT INTO weather (id, owner_id, day, place_name) VALUES (?, 'c', '2024-03-14', 'Old')",
      {id});
  ASSERT_EQ(loadAll("c").records.weather.front()->placeName, "Old");
  saveChanges("c", {.weather = {sampleWeather(id, "c")}});
  // One row and not two: the old row was replaced, although it was stored under the bare id.
  ASSERT_EQ(loadAll("c").records.weather.size(), 1u);
  EXPECT_EQ(loadAll("c").records.weather.front()->placeName, "Berlin");

  // ... and removing it reaches only the profile's own row.
  saveChanges("a", {}, {{RecordKind::Weather, {id}}});
  EXPECT_TRUE(loadAll("a").records.weather.empty());
  EXPECT_EQ(loadAll("b").records.weather.size(), 1u);
  EXPECT_EQ(loadAll("c").records.weather.size(), 1u);
}

TEST_F(LoadSaveTest, DeletingAProfilesRowsKeepsSharedRowsAndOtherProfiles) {
  saveChanges(
      "b", {.events = {sampleEvent("b-shared-event", "b"), unshared(sampleEvent("b-event", "b"))},
            .tasks = {sampleTask("b-shared-task", "b"), unshared(sampleTask("b-task", "b"))},
            .tags = {sampleTag("b-tag", "b")},
            .weather = {sampleWeather("wx-1", "b")},
            .templates = {sampleTemplate("b-template", "b")}});
  // Uses the weather id "wx-1" that "b" has too, so a delete by id alone would be caught below.
  saveChanges("a", {.tasks = {unshared(sampleTask("a-task", "a"))},
                    .weather = {sampleWeather("wx-1", "a")}});
  complete(db_->deleteOwnRows("b"));

  // Counts cannot be negative, so a sum of 0 means that each of them is 0. In tasks and events
  // just the unshared rows have to go; in the other three tables all rows of "b" do.
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks WHERE owner_id = 'b' AND share_id IS NULL") +
                count("SELECT COUNT(*) FROM events WHERE owner_id = 'b' AND share_id IS NULL") +
                count("SELECT COUNT(*) FROM tags WHERE owner_id = 'b'") +
                count("SELECT COUNT(*) FROM weather WHERE owner_id = 'b'") +
                count("SELECT COUNT(*) FROM templates WHERE owner_id = 'b'"),
            0);
  const RecordLists a = loadAll("a").records;
  // The owner's unshared rows are gone, but a shared task still reaches the profile it was shared
  // with.
  EXPECT_EQ(idsOf(a.tasks), QStringList({"a-task", "b-shared-task"}));
  EXPECT_EQ(idsOf(a.events), QStringList{"b-shared-event"});
  EXPECT_EQ(a.weather.size(), 1u);
}

// Tasks are read on a connection of their own; its failure is the load's.
TEST_F(LoadSaveTest, ALoadFailsWhenTheTasksCannotBeRead) {
  saveChanges("a", {.events = {sampleEvent("e1", "a")}, .tasks = {sampleTask("t1", "a")}});
  // Makes the read of tasks fail while the other tables stay readable.
  inspect(path_)->exec("ALTER TABLE tasks RENAME TO tasks_elsewhere");
  // The load must fail as a whole. Returning the events with no tasks would look like a profile
  // that has none, and a later full save could then erase them.
  EXPECT_THROW(loadAll("a"), DatabaseError);
  inspect(path_)->exec("ALTER TABLE tasks_elsewhere RENAME TO tasks");
  // The same open database has to work again once the table is back; one failed load leaves
  // nothing behind.
  const LoadedRecords loaded = loadAll("a");
  EXPECT_EQ(idsOf(loaded.records.tasks), QStringList{"t1"});
  EXPECT_EQ(idsOf(loaded.records.events), QStringList{"e1"});
}

TEST_F(LoadSaveTest, AnUnreadableRowIsSkippedListedAndKeptByFullSaves) {
  saveChanges("a", {.tasks = {unshared(sampleTask("t1", "a")), unshared(sampleTask("t2", "a")),
                              unshared(sampleTask("t3", "a"))},
                    .tags = {sampleTag("tag", "a")}});
  auto raw = inspect(path_);
  // The text is not valid JSON, so the row cannot become a record. t1 and t3 around it still load.
  raw->execute("UPDATE tasks SET path_ids = '{broken' WHERE id = 't2'");
  // A tag without an id is unreadable as well, and can be reported just with a null id.
  raw->execute("INSERT INTO tags (id, owner_id, kind, name) VALUES (NULL, 'a', 'label', 'no id')");

  const LoadedRecords loaded = loadAll("a");
  EXPECT_EQ(idsOf(loaded.records.tasks), QStringList({"t1", "t3"}));
  EXPECT_EQ(idsOf(loaded.records.tags), QStringList{"tag"});
  ASSERT_EQ(loaded.skipped.size(), 2u);
  EXPECT_EQ(loaded.skipped[0].table, "tasks");
  // The id lets a full save find the row again, and the reason names the column at fault.
  EXPECT_EQ(loaded.skipped[0].id, SqlValue("t2"));
  EXPECT_TRUE(loaded.skipped[0].reason.contains("path_ids"))
      << loaded.skipped[0].reason.toStdString();
  EXPECT_EQ(loaded.skipped[1].table, "tags");
  EXPECT_TRUE(loaded.skipped[1].id.isNull());

  // A rewrite keeps both rows and everything it was given.
  saveAll("a", loaded.records, loaded.skipped);
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks WHERE id = 't2' AND path_ids = '{broken'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM tags WHERE id IS NULL"), 1);
  EXPECT_EQ(idsOf(loadAll("a").records.tasks), QStringList({"t1", "t3"}));

  // A record with the broken row's id takes its place.
  RecordLists fixed = loaded.records;
  fixed.tasks.push_back(unshared(sampleTask("t2", "a")));
  // Given the old skipped list together with a good t2. The record must win over the request to
  // keep the broken row, or the two would clash on the id.
  saveAll("a", fixed, loaded.skipped);
  EXPECT_EQ(idsOf(loadAll("a").records.tasks), QStringList({"t1", "t2", "t3"}));
  // The tag without an id is the one still unreadable.
  EXPECT_EQ(loadAll("a").skipped.size(), 1u);
}

TEST_F(LoadSaveTest, LargeTablesReadInPartsComeBackInFileOrderWithSkippedRowsInTableOrder) {
  RecordLists records;
  // Nine tasks and five events, enough for the load to read them in several parts that must be
  // joined in the right order.
  for (int i = 0; i < 9; ++i) records.tasks.push_back(unshared(sampleTask(QStringLiteral("t%1").arg(i), "a")));
  for (int i = 0; i < 5; ++i) records.events.push_back(unshared(sampleEvent(QStringLiteral("e%1").arg(i), "a")));
  records.tags = {sampleTag("tag", "a")};
  saveChanges("a", records);
  auto raw = inspect(path_);
  // Breaks t7 before t1, so a list in the order of damage would differ from the expected order of
  // the table.
  for (const char* id : {"t7", "t1"})
    raw->execute(QStringLiteral("UPDATE tasks SET path_ids = '{broken' WHERE id = '%1'").arg(id).toStdString());
  raw->execute("UPDATE events SET label_ids = '{broken' WHERE id = 'e3'");
  raw->execute("INSERT INTO tags (id, owner_id, kind, name) VALUES (NULL, 'a', 'label', 'no id')");

  const LoadedRecords loaded = loadAll("a");
  QStringList taskOrder, eventOrder, skipped;
  // Collected without sorting, unlike idsOf, because the order itself is tested here.
  for (const auto& t : loaded.records.tasks) taskOrder << t->id;
  for (const auto& e : loaded.records.events) eventOrder << e->id;
  for (const SkippedRow& row : loaded.skipped)
    skipped << row.table + QLatin1Char(':') + (row.id.isNull() ? QStringLiteral("-") : row.id.text());
  EXPECT_EQ(taskOrder, QStringList({"t0", "t2", "t3", "t4", "t5", "t6", "t8"}));
  EXPECT_EQ(eventOrder, QStringList({"e0", "e1", "e2", "e4"}));
  // Events come before tasks and tasks before tags, and within tasks t1 before t7, however the
  // parts finished.
  EXPECT_EQ(skipped, QStringList({"events:e3", "tasks:t1", "tasks:t7", "tags:-"}));
}

TEST_F(LoadSaveTest, StoredListsOfTextReadAsTheJsonParserReadsThem) {
  saveChanges("a", {.tasks = {unshared(sampleTask("t1", "a"))}});
  // Mixes compact lists with spaces, escapes, letters outside ASCII, a leading byte order mark,
  // wrong types and broken brackets. The load must not accept or refuse a form that the general
  // reader treats otherwise.
  const QStringList stored = {R"(["a","b"])",
                              R"([""])",
                              R"(["a", "b"])",
                              R"( ["a"])",
                              R"(["a"] )",
                              R"([ ])",
                              R"(["\u00e9t\u00e9","x\"y"])",
                              QStringLiteral(R"(["été","😀"])"),
                              QStringLiteral("\uFEFF[\"a\"]"),
                              QStringLiteral("\uFEFF"),
                              R"(["~","\u007f"])",
                              "[\"tab\there\"]",
                              R"(["a",])",
                              R"(["a""b"])",
                              R"(["a"]])",
                              R"(["a\x"])",
                              R"(["a)",
                              R"([1])",
                              R"({"a":1})",
                              R"([)",
                              R"("a")",
                              R"(["a",null])"};
  for (const QString& text : stored) {
    SCOPED_TRACE(text.toStdString());
    // The text is bound as a parameter, so its quotes need no escaping and arrive as they stand.
    inspect(path_)->execute("UPDATE tasks SET path_ids = ? WHERE id = 't1'", {text});
    // What the general reader makes of the text as it comes back from the file.
    std::optional<QStringList> expected;
    try {
      expected = detail::decodeStringList(SqlValue(QString::fromUtf8(text.toUtf8())));
    } catch (const std::exception&) {
    }
    const LoadedRecords loaded = loadAll("a");
    // The general reader decides what is right for each text; an exception from it leaves
    // "expected" empty, which means the row must be refused.
    if (expected) {
      ASSERT_EQ(loaded.records.tasks.size(), 1u);
      EXPECT_EQ(loaded.records.tasks.front()->pathIds, *expected);
    } else {
      // A refused text costs the whole row, which is then listed as skipped with the column's
      // name.
      EXPECT_TRUE(loaded.records.tasks.empty());
      ASSERT_EQ(loaded.skipped.size(), 1u);
      EXPECT_TRUE(loaded.skipped.front().reason.contains("path_ids"));
    }
  }
}

TEST_F(LoadSaveTest, StoredRemindersReadAsTheJsonParserReadsThem) {
  saveChanges("a", {.events = {unshared(sampleEvent("e1", "a"))}});
  // Must be the same 25 that decodeReminders gets below, since that reader is given the lead along
  // with the text.
  inspect(path_)->execute("UPDATE events SET notification_lead = 25 WHERE id = 'e1'");
  // Covers the edges of a 32-bit number, such as 2147483647 and 2147483648, then signs, leading
  // zeros, fractions, other types, spaces and extra or misspelt keys.
  const QStringList stored = {R"([{"minutesBefore":10}])",
                              R"([{"minutesBefore":0},{"minutesBefore":-5}])",
                              R"([{"minutesBefore":999999999},{"minutesBefore":-999999999}])",
                              R"([{"minutesBefore":2147483647}])",
                              R"([{"minutesBefore":2147483648}])",
                              R"([{"minutesBefore":-2147483649}])",
                              R"([{"minutesBefore":1000000000}])",
                              R"([{"minutesBefore":01}])",
                              R"([{"minutesBefore":-0}])",
                              R"([{"minutesBefore":10.9}])",
                              R"([{"minutesBefore":1e2}])",
                              R"([{"minutesBefore":-}])",
                              R"([{"minutesBefore":}])",
                              R"([{"minutesBefore":"10"}])",
                              R"([{"minutesBefore":null}])",
                              R"([{"minutesBefore": 10}])",
                              R"([ {"minutesBefore":10}])",
                              R"([{"minutesBefore":10} ])",
                              R"([{"minutesBefore":10},])",
                              R"([{"minutesBefore":10}{"minutesBefore":5}])",
                              R"([{"minutesBefore":10,"x":1}])",
                              R"([{"x":1,"minutesBefore":10}])",
                              R"([{"minutesBefore":10}]])",
                              R"([{"minutesbefore":10}])",
                              R"([{}])",
                              R"([3])",
                              R"({"minutesBefore":10})",
                              R"([)",
                              R"([])",
                              R"(null)",
                              "",
                              QStringLiteral("\uFEFF[{\"minutesBefore\":10}]")};
  for (const QString& text : stored) {
    SCOPED_TRACE(text.toStdString());
    inspect(path_)->execute("UPDATE events SET reminders = ? WHERE id = 'e1'", {text});
    std::optional<QList<Reminder>> expected;
    try {
      // Takes the stored text and the lead together, as the load reads both columns of the event.
      expected = detail::decodeReminders(SqlValue(text), SqlValue(25));
    } catch (const std::exception&) {
    }
    const LoadedRecords loaded = loadAll("a");
    if (expected) {
      ASSERT_EQ(loaded.records.events.size(), 1u);
      // The values must agree and not just the success, so a number read differently is caught
      // too.
      EXPECT_EQ(loaded.records.events.front()->reminders, *expected);
    } else {
      EXPECT_TRUE(loaded.records.events.empty());
      ASSERT_EQ(loaded.skipped.size(), 1u);
      EXPECT_TRUE(loaded.skipped.front().reason.contains("reminders"));
    }
  }
}

// Rows that hold the same texts and lists share them within a load; rows
// that differ by a little still read as their own text says.
TEST_F(LoadSaveTest, TextsAndListsSharedAcrossRowsReadAsEachRowHoldsThem) {
  // Equal lists stand next to near misses: a shorter and a longer one, another order, and {"a,b"}
  // and {"ab"}, which a careless joining of the parts could take for {"a", "b"}.
  const QList<QStringList> lists = {
      {"a", "b"}, {"a", "b"}, {"a"}, {"a", "b", "c"},       {"b", "a"}, {"a,b"}, {"ab"},
      {""},       {"", ""},   {},    {QStringLiteral("é")}, {"a", "b"}};
  // Must have as many items as "lists", because both are indexed by i. "m1 " and "M1" differ from
  // "m1" by a space and by case.
  const QStringList modes = {"m1", "m1", "m2", "",  QStringLiteral("mé"), "m1", "m1 ", "M1",
                             "m1", "m2", "m",  "m1"};
  RecordLists saved;
  for (qsizetype i = 0; i < lists.size(); ++i) {
    auto task = unshared(sampleTask(QStringLiteral("t%1").arg(i), "a"));
    task->labelIds = lists[i];
    // Takes the lists from the other end, so one row holds two different lists: t2 has the labels
    // {"a"} from index 2 and the paths from index 11 - 2 = 9.
    task->pathIds = lists[lists.size() - 1 - i];
    task->modeId = modes[i];
    saved.tasks.push_back(task);
  }
  saveChanges("a", saved);
  const LoadedRecords loaded = loadAll("a");
  ASSERT_EQ(loaded.records.tasks.size(), saved.tasks.size());
  for (const auto& task : loaded.records.tasks) {
    // Gets the index back from the id, "t10" giving 10, so the check does not depend on the order
    // of loading.
    const qsizetype i = task->id.mid(1).toInt();
    EXPECT_EQ(task->labelIds, lists[i]) << i;
    EXPECT_EQ(task->pathIds, lists[lists.size() - 1 - i]) << i;
    ASSERT_TRUE(task->modeId) << i;
    EXPECT_EQ(*task->modeId, modes[i]) << i;
    EXPECT_EQ(task->toJson(), saved.tasks[std::size_t(i)]->toJson()) << i;
  }
}

TEST_F(LoadSaveTest, FullSavesSpareUnreadableRowsByTheirIdNotByAReusedRowid) {
  saveChanges("a", {.tasks = {unshared(sampleTask("t1", "a")), unshared(sampleTask("t2", "a"))}});
  // Breaks the row added last, the one whose rowid is free for reuse after its deletion.
  inspect(path_)->execute("UPDATE tasks SET path_ids = '{broken' WHERE id = 't2'");
  const LoadedRecords loaded = loadAll("a");
  ASSERT_EQ(loaded.skipped.size(), 1u);
  // The broken row goes; the engine hands its rowid to the next new row.
  saveChanges("a", {}, {{RecordKind::Task, {"t2"}}});
  saveChanges("a", {.tasks = {unshared(sampleTask("t3", "a"))}});
  // Makes sure the trap is set: the healthy t3 now has the rowid that the skipped list recorded
  // for t2.
  ASSERT_EQ(count("SELECT rowid FROM tasks WHERE id = 't3'"), loaded.skipped[0].rowId);

  RecordLists records = loaded.records;
  records.tasks.push_back(unshared(sampleTask("t3", "a")));
  // Sparing by rowid would protect the stored t3 from the delete step, and the t3 being written
  // would collide with it.
  saveAll("a", records, loaded.skipped);
  EXPECT_EQ(idsOf(loadAll("a").records.tasks), QStringList({"t1", "t3"}));
}

TEST_F(LoadSaveTest, AFullSaveReplacesAnUnreadableWeatherRowFromBeforeOwnerKeys) {
  // Written with the bare id, as rows were before the owner became part of the key, and with a
  // text in temps_c that cannot be parsed.
  inspect(path_)->execute(
      "INSERT INTO weather (id, owner_id, temps_c) VALUES ('wx-1', 'a', '{oops')");
  const LoadedRecords loaded = loadAll("a");
  ASSERT_EQ(loaded.skipped.size(), 1u);
  // The kept row and the new record mean the same weather, though their stored keys differ. The
  // record must replace the row, or the broken one would be skipped again on the next load.
  saveAll("a", {.weather = {sampleWeather("wx-1", "a")}}, loaded.skipped);
  const LoadedRecords again = loadAll("a");
  EXPECT_TRUE(again.skipped.empty());
  ASSERT_EQ(again.records.weather.size(), 1u);
  EXPECT_EQ(again.records.weather.front()->placeName, "Berlin");
}

TEST_F(LoadSaveTest, AMissingAvatarStaysMissing) {
  inspect(path_)->execute(
      "INSERT INTO users (id, name, avatar_emoji, created_at) VALUES ('u1', 'One', NULL, 0), "
      "('u2', 'Two', '', 0)");
  const LoadedUsers loaded = complete(db_->loadUsers());
  ASSERT_EQ(loaded.users.size(), 2u);
  // NULL loads as a null string, which Qt tells apart from an empty one; saving must turn it into
  // NULL again.
  EXPECT_TRUE(loaded.users[0]->avatarEmoji.isNull());
  EXPECT_TRUE(loaded.users[1]->avatarEmoji.isEmpty());
  complete(db_->saveUsers(loaded.users, {}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id = 'u1' AND avatar_emoji IS NULL"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id = 'u2' AND avatar_emoji = ''"), 1);
}

TEST_F(LoadSaveTest, ProfilesSettingsAndClearing) {
  const std::vector<std::shared_ptr<AppUser>> users = {
      std::make_shared<AppUser>("default", "Me", "🙂", sampleInstant()),
      std::make_shared<AppUser>("u2", "Two", "🦊", sampleInstant(5))};
  complete(db_->saveUsers(users, {}));
  // Saving the same list again replaces the profiles, so two are loaded below and not four.
  complete(db_->saveUsers(users, {}));
  const LoadedUsers loaded = complete(db_->loadUsers());
  ASSERT_EQ(loaded.users.size(), 2u);
  EXPECT_EQ(loaded.users[0]->toJson(), users[0]->toJson());
  EXPECT_EQ(loaded.users[1]->toJson(), users[1]->toJson());
  // The same id twice in one save is refused.
  const std::vector<std::shared_ptr<AppUser>> twice = {users[0], users[0]};
  EXPECT_THROW(complete(db_->saveUsers(twice, {})), DatabaseError);
  // The failed save must leave both profiles of the earlier one in place.
  EXPECT_EQ(complete(db_->loadUsers()).users.size(), 2u);

  // A key that was never set gives no value instead of an error.
  EXPECT_EQ(complete(db_->getMeta("k")), std::nullopt);
  complete(db_->setMeta("k", "1"));
  // Setting a key again overwrites it, so the table holds one row for it.
  complete(db_->setMeta("k", "2"));
  EXPECT_EQ(complete(db_->getMeta("k")), "2");
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_meta"), 1);

  saveChanges("default", {.tasks = {sampleTask("t1", "default")}});
  complete(db_->clearLocalCache());
  EXPECT_TRUE(complete(db_->loadUsers()).users.empty());
  EXPECT_EQ(complete(db_->getMeta("k")), std::nullopt);
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks"), 0);
  // Clearing removes rows and leaves the schema version as it was.
  EXPECT_EQ(inspect(path_)->userVersion(), 45);
}

// Which server and which sign-in clients the planner uses is how it was set
// up, not the user's data: erasing the data keeps every such setting.
TEST_F(LoadSaveTest, ErasingLocalDataKeepsWhereTheCloudIs) {
  // The settings that must outlive the erasing. The test writes and checks them all through this
  // list, so a new setting of this sort belongs here as well.
  const std::vector<TextSetting> configuration = {
      settings::kCloudBackend,         settings::kCloudAddress,
      settings::kGoogleClientId,       settings::kGoogleClientSecret,
      settings::kGoogleAuthEndpoint,   settings::kGoogleTokenEndpoint,
      settings::kGoogleCalendarApiBase, settings::kMicrosoftClientId,
      settings::kMicrosoftAuthEndpoint, settings::kMicrosoftTokenEndpoint,
      settings::kMicrosoftGraphBase};
  for (const TextSetting& s : configuration) complete(db_->setMeta(s.name(), s.name() + "-value"));
  // The device id, the theme and the sync cursor are the counterexamples: they belong to the use
  // of the planner and must go.
  complete(db_->setMeta(settings::kDeviceId.name(), "device"));
  complete(db_->setMeta(settings::kThemeMode.name(), "dark"));
  // Cursor keys are put together from a prefix and a suffix, so no fixed list of names could
  // contain them.
  complete(db_->setMeta(QString::fromLatin1(settings::kSyncCursorPrefix) + "tasks:u1", "7"));
  complete(db_->clearLocalCache());
  for (const TextSetting& s : configuration) {
    EXPECT_EQ(complete(db_->getMeta(s.name())), s.name() + "-value") << s.key;
  }
  EXPECT_EQ(complete(db_->getMeta(settings::kDeviceId.name())), std::nullopt);
  EXPECT_EQ(complete(db_->getMeta(settings::kThemeMode.name())), std::nullopt);
  // Fourteen settings were written and the eleven of the list are left, so nothing else was kept
  // either.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_meta"), qint64(configuration.size()));
}

// A start reads ahead of being asked; what it read must be what a read at
// the time of asking would give.
TEST_F(LoadSaveTest, AReadAheadAnswersOnlyWhatNothingHasChangedSince) {
  complete(db_->saveUsers({std::make_shared<AppUser>("a", "A", "🙂", sampleInstant()),
                           std::make_shared<AppUser>("b", "B", "🦊", sampleInstant())},
                          {}));
  // Names "b" as the current profile, which is what pick returns and so whose records are read
  // ahead.
  complete(db_->setMeta("current_user", "b"));
  saveChanges("a", {.tasks = {unshared(sampleTask("ta", "a"))}});
  saveChanges("b", {.tasks = {unshared(sampleTask("tb", "b"))}});
  // Closes the database, so that reopening starts from the file alone.
  db_.reset();

  QStringList picked;
  // Called while the file is being opened, with the users and settings read so far; its answer
  // names the profile to read ahead. It notes what it was given, "2/b" for two users and current
  // profile b.
  const auto pick = [&picked](const std::vector<std::shared_ptr<AppUser>>& users,
                              const QHash<QString, QString>& meta) -> std::optional<QString> {
    picked << QString::number(users.size()) + QLatin1Char('/') + meta.value("current_user");
    return meta.value("current_user");
  };
  const auto reopen = [&] { db_ = complete(AppDatabase::openFile(path_, pick)); };

  reopen();
  // One entry shows that pick ran once, and that it already saw the stored users and settings.
  EXPECT_EQ(picked, QStringList({"2/b"}));
  EXPECT_EQ(complete(db_->loadUsers()).users.size(), 2u);
  EXPECT_EQ(complete(db_->getAllMeta())->value("current_user"), "b");
  EXPECT_EQ(idsOf(loadAll("b").records.tasks), QStringList({"tb"}));
  // Taken once: a second load reads the file.
  saveChanges("b", {.tasks = {unshared(sampleTask("tb2", "b"))}});
  EXPECT_EQ(idsOf(loadAll("b").records.tasks), QStringList({"tb", "tb2"}));

  // Another profile than the one read ahead.
  reopen();
  // The records read ahead belong to "b" and must not be handed out for "a".
  EXPECT_EQ(idsOf(loadAll("a").records.tasks), QStringList({"ta"}));

  // A write in between.
  reopen();
  // This save comes after the read ahead, which knows nothing of tb3 and therefore must not answer
  // the load that follows.
  saveChanges("b", {.tasks = {unshared(sampleTask("tb3", "b"))}});
  EXPECT_EQ(idsOf(loadAll("b").records.tasks), QStringList({"tb", "tb2", "tb3"}));
  // The same rule for settings: a value set after opening must show, not the "b" that was read
  // ahead.
  complete(db_->setMeta("current_user", "a"));
  EXPECT_EQ(complete(db_->getAllMeta())->value("current_user"), "a");
}
