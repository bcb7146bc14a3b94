/*
 * Runs a persistence coordinator against a real SQLite file in a temporary directory and checks
 * what reaches the file and what stays in memory. A World joins the stores, the profiles and the
 * coordinator. The opener it gives the coordinator puts a scripted seam in front of the real
 * database, and the test keeps a raw pointer to that seam. Through the pointer a test makes saves
 * or loads fail, or holds them open while it edits records, switches profile or starts further
 * saves. Results are then read from the call list, from captured warnings and from SQL run on the
 * file. World::load() has to come before the seam is used, because the seam does not exist until
 * the opener has run.
 */
#include "state/persistence_coordinator.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPromise>
#include <QTemporaryDir>
#include <map>
#include <memory>

#include "../../benchmarks/planner_records.h"
#include "core_fixture.h"
#include "database_test_support.h"
#include "record_samples.h"
#include "state/database/app_database.h"
#include "state/database/database_worker.h"
#include "state/base/mutation_tracker.h"

using namespace lumenfold;
using namespace lumenfold::test;

namespace {

// The real database behind a seam that can fail, hold back and count.
class ScriptedDatabase : public RecordDatabase {
 public:
  // Takes ownership of an already opened database.
  explicit ScriptedDatabase(std::unique_ptr<AppDatabase> real) : real_(std::move(real)) {}
  ~ScriptedDatabase() override {
    // A test may destroy the database while a call is still held. Finishing the gate here lets
    // that call go on, and the destructor body runs before real_ is destroyed.
    if (gate_) gate_->finish();
  }

  // Names of the calls in the order they arrived, noted before a failure or a hold takes effect.
  // The three meta methods add nothing, so settings traffic does not disturb exact comparisons.
  QStringList calls;
  // Makes saveChanges and saveAll throw before the real database is asked, so the file stays as it
  // was. saveUsers ignores it.
  bool failSaves = false;
  bool failLoadAll = false;

  // Writes and record loads started from now on complete only after
  // release().
  void hold() {
    // The promise is started but not finished, so whoever awaits its future stays suspended. Calls
    // that began before this point hold the older gate, or none, and are not affected.
    gate_ = std::make_shared<QPromise<void>>();
    gate_->start();
  }
  void release() {
    // Needs an earlier hold(), since the gate is dereferenced. It is moved out before it is
    // finished, so a call that starts while the waiting ones resume finds no gate and passes
    // straight through.
    auto gate = std::move(gate_);
    gate->finish();
  }

  QCoro::Task<LoadedRecords> loadAll(const QString& ownerId) override {
    calls << "loadAll";
    // Thrown inside a coroutine, so the error travels in the returned task and appears where that
    // task is awaited.
    if (failLoadAll) throw DatabaseError("disk I/O error");
    // The real read is started before the wait. Only its completion is held back, and ownerId is
    // handed on while the caller's reference is still valid.
    QCoro::Task<LoadedRecords> read = real_->loadAll(ownerId);
    // A local copy, because release() empties gate_ and the object itself may be destroyed while
    // this coroutine is suspended. After the wait only locals are used.
    const auto gate = gate_;
    co_await held(gate);
    co_return co_await read;
  }
  QCoro::Task<LoadedUsers> loadUsers() override {
    calls << "loadUsers";
    co_return co_await real_->loadUsers();
  }
  QCoro::Task<> saveChanges(const QString& ownerId, const RecordLists& records,
                            const RemovedIds& removed) override {
    calls << "saveChanges";
    if (failSaves) throw DatabaseError("disk full");
    // As in loadAll, the real write starts first with the arguments as they are now. Edits made
    // during the hold come after this call, which is what the overlap tests depend on.
    QCoro::Task<> write = real_->saveChanges(ownerId, records, removed);
    const auto gate = gate_;
    co_await held(gate);
    co_await write;
  }
  QCoro::Task<> saveAll(const QString& ownerId, const RecordLists& records,
                        const std::vector<SkippedRow>& keep) override {
    calls << "saveAll";
    if (failSaves) throw DatabaseError("disk full");
    // The order matters as in saveChanges: start the write, copy the gate, wait, then take the
    // result or the error of the write.
    QCoro::Task<> write = real_->saveAll(ownerId, records, keep);
    const auto gate = gate_;
    co_await held(gate);
    co_await write;
  }
  QCoro::Task<> saveUsers(const std::vector<std::shared_ptr<AppUser>>& users,
                          const std::vector<SkippedRow>& keep) override {
    calls << "saveUsers";
    // Neither held nor made to fail, so profiles can still be written while record saves are
    // scripted to break.
    co_await real_->saveUsers(users, keep);
  }
  QCoro::Task<> deleteOwnRows(const QString& ownerId) override {
    calls << "deleteOwnRows";
    co_await real_->deleteOwnRows(ownerId);
  }
  QCoro::Task<> clearLocalCache() override {
    calls << "clearLocalCache";
    co_await real_->clearLocalCache();
  }
  QCoro::Task<> setMeta(const QString& key, const QString& value) override {
    co_await real_->setMeta(key, value);
  }
  QCoro::Task<std::optional<QString>> getMeta(const QString& key) override {
    co_return co_await real_->getMeta(key);
  }
  QCoro::Task<> deleteMetaWithPrefixes(const QStringList& prefixes) override {
    co_await real_->deleteMetaWithPrefixes(prefixes);
  }

 private:
  // Waits for the gate, if any; touches nothing of the database afterwards.
  static QCoro::Task<> held(const std::shared_ptr<QPromise<void>>& gateArgument) {
    // The parameter is a reference, and a coroutine frame would keep just that reference. The copy
    // keeps the promise alive for as long as the wait lasts.
    const auto gate = gateArgument;
    // Without a gate the task ends at once and the calling method goes on to the real result.
    if (!gate) co_return;
    detail::FutureResult<void> wait(gate->future());
    co_await wait;
  }

  std::unique_ptr<AppDatabase> real_;
  // Null means open: calls go through without waiting.
  std::shared_ptr<QPromise<void>> gate_;
};

// Opens the real database, wraps it and gives the caller a raw pointer to the wrapper. The pointer
// is good while the returned owner lives, and out itself must stay valid until the task has
// finished.
QCoro::Task<std::unique_ptr<RecordDatabase>> openScripted(ScriptedDatabase** out,
                                                          bool failLoadAll) {
  std::unique_ptr<AppDatabase> real = co_await AppDatabase::open();
  auto scripted = std::make_unique<ScriptedDatabase>(std::move(real));
  // Set before the wrapper is handed over, so even the very first loadAll can fail.
  scripted->failLoadAll = failLoadAll;
  *out = scripted.get();
  co_return std::unique_ptr<RecordDatabase>(std::move(scripted));
}

QCoro::Task<std::unique_ptr<RecordDatabase>> openFailing() {
  throw DatabaseError("Could not open the planner database", DatabaseError::Kind::Open);
  // Not reached, but the co_return makes this function a coroutine. The exception is therefore
  // stored in the task and met on awaiting, not thrown at the call.
  co_return std::unique_ptr<RecordDatabase>();
}

// Warnings printed while it lives; a release build keeps those.
class DebugCapture {
 public:
  // Qt takes a plain function pointer as handler, so the live object is reached through the static
  // current_. Captures must not overlap: the destructor clears current_, and an outer capture
  // would collect nothing more.
  DebugCapture() : previous_(qInstallMessageHandler(&DebugCapture::handle)) { current_ = this; }
  ~DebugCapture() {
    qInstallMessageHandler(previous_);
    current_ = nullptr;
  }
  QStringList lines;

  // Lines that contain the text anywhere, so a prefix or a record id is enough to find a warning.
  QStringList matching(const QString& text) const { return lines.filter(text); }

 private:
  static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Nothing is passed on to the previous handler, so messages of other types are dropped while a
    // capture lives. Some tests use one just to keep expected warnings out of the output.
    if (current_ && type == QtWarningMsg) current_->lines.append(message);
  }
  static inline DebugCapture* current_ = nullptr;
  QtMessageHandler previous_;
};

// The stores, the profiles and a coordinator over the database in APPDATA.
struct World : CoreFixture {
  // Scripted opens normally, ScriptedFailingLoad opens but then throws on loadAll, and Failing
  // gives no database, which leaves db null.
  enum class Open { Scripted, ScriptedFailingLoad, Failing };

  // The callback given to the base uses coordinator, a member constructed after the base. It may
  // be stored there but must not be called before construction is over.
  explicit World(Open open = Open::Scripted)
      : CoreFixture({.persistUsers = [this](const UserStore::UserList& list) {
          return coordinator.saveUsers(list);
        }}) {
    if (open == Open::Failing) {
      coordinator.setOpener(openFailing);
    } else {
      const bool failLoad = open == Open::ScriptedFailingLoad;
      // The opener fills in db when it runs, and load() is what sets it off, long after db has
      // been initialised to null.
      coordinator.setOpener([this, failLoad] { return openScripted(&db, failLoad); });
    }
  }

  // Runs the load to its end. An empty result means success, which is why tests write
  // ASSERT_FALSE(w.load()).
  std::optional<DatabaseError> load() { return complete(coordinator.load()); }
  // A failed write does not come out of here as an exception; it shows as a warning and as records
  // that stay unsaved.
  void save() { complete(coordinator.save()); }

  template <typename Store, typename Ptr>
  Ptr add(Store& store, Ptr record) {
    // The store keeps the same object the test holds, so a later change through the returned
    // pointer is a change to the stored record.
    store.add(record);
    return record;
  }

  // Being a member of the derived struct, it is destroyed before the stores in the base that it
  // works on.
  PersistenceCoordinator coordinator{core};
  // Not owned. Null until a load has opened the database, and dangling once the coordinator is
  // gone.
  ScriptedDatabase* db = nullptr;
};

class PersistenceTest : public ::testing::Test {
 protected:
  QString dbPath() const { return dir_.filePath(QStringLiteral("planner/planner.db")); }
  // Asks the file through a separate inspection handle, so the answer shows what was written and
  // not what the stores hold in memory.
  qint64 count(const char* sql) const { return inspect(dbPath())->queryValue(sql)->integer(); }

  // Declared before appData_, whose initialiser needs its path. Destruction runs the other way
  // round, so the variable is handled before the directory goes.
  QTemporaryDir dir_;
  ScopedEnv appData_{"APPDATA", dir_.path().toUtf8()};
};

template <typename T>
std::shared_ptr<T> unshared(std::shared_ptr<T> record) {
  // Changes the record passed in, not a copy. Without a share id a record belongs to the profile
  // that saves it.
  record->shareId.reset();
  return record;
}

std::shared_ptr<Task> plainTask(const QString& id, const QString& owner = "default") {
  auto t = sampleTask(id, owner);
  t->shareId.reset();
  return t;
}

}  // namespace

TEST_F(PersistenceTest, RecordsSavedByOneCoordinatorAreLoadedByTheNext) {
  {
    World w;
    ASSERT_FALSE(w.load());
    EXPECT_EQ(w.users.uid, "default");
    w.users.users.push_back(std::make_shared<AppUser>("u2", "Two", "🦊"));
    // Goes through the persistUsers callback into the coordinator's saveUsers, a path apart from
    // the record save below.
    complete(w.users.persist());
    w.add(w.events, sampleEvent("e1"));
    w.add(w.tasks, plainTask("t1"));
    // Saved once before it is removed, so the second save has a real row to delete.
    auto doomed = w.add(w.tasks, plainTask("t-doomed"));
    w.add(w.tags, sampleTag("tg1"));
    w.add(w.goals, sampleGoal("g1"));
    w.add(w.canvases, sampleCanvas("cv1"));
    w.add(w.calendars, sampleCalendar("cal1"));
    w.add(w.weather, sampleWeather("wx-1"));
    w.add(w.chapters, sampleChapter("ch1"));
    w.add(w.templates, unshared(sampleTemplate("tp1")));
    w.save();
    w.tasks.hardRemove(*doomed);
    // A soft delete keeps the row with its deleted flag set, whereas the hard removal above must
    // take the row out of the file.
    w.tasks.softDelete(*w.tasks.byId("t1"));
    w.save();
  }
  // The first World ended with its block, so whatever this one finds came from the file.
  World w;
  ASSERT_FALSE(w.load());
  // The default profile plus u2.
  ASSERT_EQ(w.users.users.size(), 2u);
  EXPECT_EQ(w.users.users[1]->id, "u2");
  const auto same = [](const auto& store, const auto& expected) {
    // anyById also finds soft-deleted records, which the comparison of t1 needs.
    const auto found = store.anyById(expected->id);
    ASSERT_TRUE(found) << expected->id.toStdString();
    auto json = expected->toJson();
    // Unshared records take the profile that saves them.
    if (!expected->shareId) json["ownerId"] = "default";
    EXPECT_EQ(found->toJson(), json);
    // A record fresh from the file must not count as changed, or the next save would write it
    // again.
    EXPECT_FALSE(found->unsaved());
  };
  same(w.events, sampleEvent("e1"));
  auto deleted = plainTask("t1");
  deleted->deleted = true;
  same(w.tasks, deleted);
  EXPECT_EQ(w.tasks.tombstones().size(), 1u);
  EXPECT_FALSE(w.tasks.anyById("t-doomed"));
  same(w.tags, sampleTag("tg1"));
  same(w.goals, sampleGoal("g1"));
  same(w.canvases, sampleCanvas("cv1"));
  same(w.calendars, sampleCalendar("cal1"));
  same(w.weather, sampleWeather("wx-1"));
  same(w.chapters, sampleChapter("ch1"));
  // Templates load by owner alone, so this one is the profile's own.
  same(w.templates, unshared(sampleTemplate("tp1")));
}

TEST_F(PersistenceTest, SavesDuringARunningSaveCoalesceIntoOne) {
  World w;
  ASSERT_FALSE(w.load());
  // Drops what the load recorded, so the list below holds saves alone.
  w.db->calls.clear();
  w.add(w.tasks, plainTask("a"));
  w.db->hold();
  // This save takes "a" and then stops at the gate. Task "b" is added after that, so it cannot be
  // part of this write.
  QCoro::Task<> first = w.coordinator.save();
  EXPECT_FALSE(first.isReady());
  auto b = w.add(w.tasks, plainTask("b"));
  QCoro::Task<> second = w.coordinator.save();
  QCoro::Task<> third = w.coordinator.save();
  // Both return at once, before their change is written.
  EXPECT_TRUE(second.isReady());
  EXPECT_TRUE(third.isReady());
  EXPECT_TRUE(b->unsaved());
  w.db->release();
  complete(std::move(first));
  // The one further save started as the first ended.
  EXPECT_EQ(w.db->calls, QStringList({"saveChanges", "saveChanges"}));
  // Both changes are already written, so the flush adds no third call to the list.
  complete(w.coordinator.flush());
  EXPECT_EQ(w.db->calls, QStringList({"saveChanges", "saveChanges"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks"), 2);

  // Nothing unsaved and nothing removed: no statement at all.
  w.db->calls.clear();
  w.save();
  complete(w.coordinator.flush());
  EXPECT_TRUE(w.db->calls.isEmpty());
}

TEST_F(PersistenceTest, AFlushCompletesAfterItsOwnWriteAndAnyFullSaveBeforeIt) {
  World w;
  ASSERT_FALSE(w.load());
  w.db->calls.clear();
  w.add(w.tasks, plainTask("a"));
  w.db->hold();
  // The full save starts with "a" alone and is held, which leaves "b" for the flush.
  QCoro::Task<> full = w.coordinator.saveFull();
  w.add(w.tasks, plainTask("b"));
  QCoro::Task<> flush = w.coordinator.flush();
  EXPECT_FALSE(flush.isReady());
  w.db->release();
  complete(std::move(flush));
  // Nobody awaited the full save, yet it must be done: the flush may not complete ahead of it.
  EXPECT_TRUE(full.isReady());
  EXPECT_EQ(w.db->calls, QStringList({"saveAll", "saveChanges"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks WHERE id = 'b'"), 1);
}

TEST_F(PersistenceTest, AFailedSaveLeavesRecordsUnsavedAndRemovalsQueued) {
  World w;
  ASSERT_FALSE(w.load());
  auto kept = w.add(w.tasks, plainTask("kept"));
  // Both tasks are saved first, so the failing round holds an update, a deletion and an insert at
  // once.
  auto doomed = w.add(w.tasks, plainTask("doomed"));
  w.save();
  w.tasks.hardRemove(*doomed);
  kept->name = "Renamed";
  // Editing a field does not mark the record by itself here; the test sets the flag so that the
  // next save picks it up.
  kept->setUnsaved(true);
  auto added = w.add(w.tags, sampleTag("tg"));

  w.db->failSaves = true;
  {
    DebugCapture debug;
    // Returns normally although the write failed. The error is reported once, as a warning.
    w.save();
    EXPECT_EQ(debug.matching("Failed to save data: disk full").size(), 1);
  }
  EXPECT_TRUE(kept->unsaved());
  EXPECT_TRUE(added->unsaved());
  // The removed id must stay queued, or the row would remain in the file and return at the next
  // load.
  EXPECT_TRUE(w.tasks.removedIds.contains("doomed"));

  {
    DebugCapture debug;
    // The full save fails through saveAll and must leave the same state behind as the incremental
    // one.
    complete(w.coordinator.saveFull());
    EXPECT_EQ(debug.matching("Failed to save data: ").size(), 1);
  }
  EXPECT_TRUE(kept->unsaved());
  EXPECT_TRUE(w.tasks.removedIds.contains("doomed"));

  w.db->failSaves = false;
  // The retry needs no new marking: the flags and the queued id from before the failure are enough
  // to write all three changes.
  w.save();
  EXPECT_FALSE(kept->unsaved());
  EXPECT_TRUE(w.tasks.removedIds.isEmpty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks WHERE id = 'doomed'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks WHERE name = 'Renamed'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM tags"), 1);
}

TEST_F(PersistenceTest, AnIdRemovedDuringASaveIsDeletedByTheNext) {
  World w;
  ASSERT_FALSE(w.load());
  auto early = w.add(w.tasks, plainTask("early"));
  w.save();
  // Gives the next save something to write. With nothing unsaved and nothing removed it would
  // issue no statement, and there would be nothing to hold.
  w.add(w.tasks, plainTask("late"));
  w.db->hold();
  QCoro::Task<> running = w.coordinator.save();
  // Removed while the save is suspended. When that save ends it may clear the ids it took, but not
  // this newer one.
  w.tasks.hardRemove(*early);
  w.db->release();
  complete(std::move(running));
  // The running save had taken its ids already; this one waits for the next.
  EXPECT_TRUE(w.tasks.removedIds.contains("early"));
  w.save();
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks WHERE id = 'early'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks WHERE id = 'late'"), 1);
}

TEST_F(PersistenceTest, UnsharedRecordsTakeTheCurrentProfileAtTheirNextSave) {
  World w;
  ASSERT_FALSE(w.load());
  w.users.uid = "u9";
  auto mine = w.add(w.tasks, plainTask("mine", "someone"));
  // sampleTask keeps its share id, unlike plainTask, so this record must keep its owner whatever
  // the current profile is.
  auto shared = w.add(w.tasks, sampleTask("shared", "someone"));
  w.save();
  // The owner changes in memory as well as in the row.
  EXPECT_EQ(mine->ownerId, "u9");
  EXPECT_EQ(shared->ownerId, "someone");
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks WHERE id = 'mine' AND owner_id = 'u9'"), 1);
}

TEST_F(PersistenceTest, ACorruptRowCostsNothingElse) {
  {
    World w;
    ASSERT_FALSE(w.load());
    for (const char* id : {"t1", "t2", "t3"}) w.add(w.tasks, plainTask(id));
    w.add(w.tags, sampleTag("tg", "default"));
    w.add(w.events, sampleEvent("e1", "default"));
    w.save();
  }
  // Broken JSON in one column of one row, written behind the coordinator's back between two runs.
  inspect(dbPath())->execute("UPDATE tasks SET recurrence = '{oops' WHERE id = 't2'");

  World w;
  {
    DebugCapture debug;
    // An unreadable row is no load failure: the load succeeds, warns once with the row's id and
    // column, and leaves the row out.
    EXPECT_FALSE(w.load());
    const QStringList reported = debug.matching("t2");
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported.front().contains("recurrence")) << reported.front().toStdString();
  }
  EXPECT_FALSE(w.coordinator.lastLoadFailed());
  EXPECT_TRUE(w.tasks.byId("t1"));
  EXPECT_TRUE(w.tasks.byId("t3"));
  EXPECT_FALSE(w.tasks.byId("t2"));
  EXPECT_EQ(w.tags.live().size(), 1u);
  EXPECT_EQ(w.events.live().size(), 1u);

  w.add(w.tasks, plainTask("t4"));
  complete(w.coordinator.saveFull());
  // t1, t3 and t4 come from memory and t2 is the unreadable row. A rewrite from the stores alone
  // would leave three.
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks"), 4);
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks WHERE id = 't2' AND recurrence = '{oops'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM tags") + count("SELECT COUNT(*) FROM events"), 2);

  World again;
  DebugCapture quiet;
  EXPECT_FALSE(again.load());
  // t1, t3 and t4; t2 is skipped again, and the capture swallows its warning.
  EXPECT_EQ(again.tasks.live().size(), 3u);
}

TEST_F(PersistenceTest, AfterAFailedLoadNoRewriteOrWipeRuns) {
  {
    World w;
    ASSERT_FALSE(w.load());
    w.add(w.tasks, plainTask("t1"));
    w.add(w.tasks, plainTask("t2"));
    w.save();
  }
  // Two rows are in the file but this load will fail, so the stores stay empty. Rewriting the file
  // from them would lose both rows.
  World w(World::Open::ScriptedFailingLoad);
  {
    DebugCapture debug;
    const std::optional<DatabaseError> failure = w.load();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "disk I/O error");
    EXPECT_EQ(debug.matching("Failed to load saved data: disk I/O error").size(), 1);
  }
  EXPECT_TRUE(w.coordinator.lastLoadFailed());
  EXPECT_TRUE(w.tasks.live().empty());

  // The safety net's full save writes only what changed.
  w.add(w.tasks, plainTask("t3"));
  w.db->calls.clear();
  complete(w.coordinator.saveFull());
  EXPECT_EQ(w.db->calls, QStringList{"saveChanges"});
  // t1 and t2 from the first run plus the new t3.
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks"), 3);

  // With the rows unread, a wipe refuses with an exception instead of deleting.
  EXPECT_THROW(complete(w.coordinator.wipeUser("default")), DatabaseError);
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks"), 3);
}

TEST_F(PersistenceTest, AFailedReloadLeavesNoOtherProfilesRecordsBehind) {
  World w;
  ASSERT_FALSE(w.load());
  w.add(w.tasks, plainTask("t1"));
  w.save();
  w.db->failLoadAll = true;
  // Only the id is switched here; the rows of the new profile are fetched by the reload, which
  // fails.
  w.users.uid = "u2";
  EXPECT_THROW(complete(w.coordinator.reloadCurrentUser()), DatabaseError);
  EXPECT_TRUE(w.tasks.live().empty());
  EXPECT_TRUE(w.coordinator.lastLoadFailed());
  // The stores are empty now, and a rewrite from them must not cost the default profile its row.
  complete(w.coordinator.saveFull());
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks WHERE owner_id = 'default'"), 1);
}

TEST_F(PersistenceTest, WithoutADatabaseNothingIsWrittenAndReadersAnswerDefaults) {
  World w(World::Open::Failing);
  const std::optional<DatabaseError> failure = w.load();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), DatabaseError::Kind::Open);
  EXPECT_FALSE(w.coordinator.hasDatabase());

  w.add(w.tasks, plainTask("t1"));
  w.save();
  complete(w.coordinator.flush());
  complete(w.coordinator.saveFull());
  // Without a database a wipe completes quietly, unlike after a failed load, where it throws.
  complete(w.coordinator.wipeUser("default"));
  complete(w.coordinator.setSetting("k", "v"));
  // Still marked as changed, since nothing could be written.
  EXPECT_TRUE(w.tasks.byId("t1")->unsaved());
  EXPECT_EQ(complete(w.coordinator.getSetting("k")), std::nullopt);
  EXPECT_EQ(complete(w.coordinator.getDeviceId()), "unknown");
  EXPECT_EQ(complete(w.coordinator.getDeviceId()), "unknown");
  // The readers give the same answers as for settings that were never stored, and the value set
  // above is not remembered.
  EXPECT_TRUE(complete(w.coordinator.getReminderEnabled()));
  EXPECT_FALSE(complete(w.coordinator.getTapOpensMap()));
  EXPECT_EQ(complete(w.coordinator.getTaskReminderMinutes()), 540);
  // Does not throw here, but still empties the stores.
  complete(w.coordinator.reloadCurrentUser());
  EXPECT_TRUE(w.tasks.live().empty());
  EXPECT_FALSE(QFileInfo::exists(dbPath()));
}

TEST_F(PersistenceTest, TheCurrentProfileComesFromTheSettingsOrTheFirstProfile) {
  {
    World w;
    ASSERT_FALSE(w.load());
    EXPECT_EQ(w.users.uid, "default");
    // The first load on a fresh file also writes the default profile it falls back to.
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id = 'default'"), 1);
    // An id that no stored profile has. The next load takes it from the settings as it stands,
    // without matching it to a profile.
    complete(w.coordinator.setCurrentUserMeta("nobody"));
  }
  World w;
  ASSERT_FALSE(w.load());
  EXPECT_EQ(w.users.uid, "nobody");
}

TEST_F(PersistenceTest, WipingAProfileDeletesOnlyItsOwnRows) {
  World w;
  ASSERT_FALSE(w.load());
  w.users.uid = "u2";
  w.add(w.tasks, plainTask("theirs", "u2"));
  // Same owner as the row above but with a share id, which is what keeps it out of the wipe.
  w.add(w.tasks, sampleTask("shared", "u2"));
  w.save();
  // The wipe is asked for while another profile is current, so it cannot lean on the records in
  // memory belonging to u2.
  w.users.uid = "default";
  complete(w.coordinator.reloadCurrentUser());
  ASSERT_TRUE(w.tasks.byId("shared"));
  complete(w.coordinator.wipeUser("u2"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks WHERE id = 'theirs'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks WHERE id = 'shared'"), 1);
}

TEST_F(PersistenceTest, TwoProfilesKeepTheirWeatherOfTheSameDayAndPlace) {
  World w;
  ASSERT_FALSE(w.load());
  auto mine = w.add(w.weather, sampleWeather("wx-1", "default"));
  w.save();
  complete(w.coordinator.flush());
  w.users.uid = "u2";
  complete(w.coordinator.reloadCurrentUser());
  // The same id as the default profile's row. Both must live side by side, told apart by owner;
  // the changed place name shows which one was read.
  auto theirs = w.add(w.weather, sampleWeather("wx-1", "u2"));
  theirs->placeName = "Elsewhere";
  {
    DebugCapture debug;
    w.save();
    // A rewrite for u2 must neither collide with the other profile's wx-1 nor replace it.
    complete(w.coordinator.saveFull());
    EXPECT_TRUE(debug.matching("Failed").isEmpty());
  }
  w.users.uid = "default";
  complete(w.coordinator.reloadCurrentUser());
  ASSERT_TRUE(w.weather.byId("wx-1"));
  EXPECT_EQ(w.weather.byId("wx-1")->placeName, "Berlin");
  complete(w.coordinator.saveFull());
  w.users.uid = "u2";
  complete(w.coordinator.reloadCurrentUser());
  EXPECT_EQ(w.weather.byId("wx-1")->placeName, "Elsewhere");
}

TEST_F(PersistenceTest, TypedSettings) {
  World w;
  ASSERT_FALSE(w.load());
  auto& c = w.coordinator;
  // Stores the text if there is one, then reads it back as minutes; nullopt leaves the setting
  // unset.
  const auto minutesFor = [&](std::optional<QString> stored) {
    if (stored) complete(c.setSetting("notif_task_due_time", *stored));
    return complete(c.getTaskReminderMinutes());
  };
  EXPECT_EQ(minutesFor(std::nullopt), 540);
  // Numbers out of range are clamped to 0 through 1439, so 2000 gives 1439 and -5 gives 0. Text
  // that is no number gives the default of 540.
  EXPECT_EQ(minutesFor("2000"), 1439);
  EXPECT_EQ(minutesFor("-5"), 0);
  EXPECT_EQ(minutesFor("soon"), 540);
  complete(c.setTaskReminderMinutes(610));
  EXPECT_EQ(complete(c.getSetting("notif_task_due_time")), "610");

  // Unset, then a text that is neither "0" nor "1".
  EXPECT_TRUE(complete(c.getPersistentEnabled()));
  EXPECT_TRUE(complete(c.getReminderEnabled()));
  EXPECT_TRUE(complete(c.getTaskRemindersEnabled()));
  EXPECT_FALSE(complete(c.getTapOpensMap()));
  EXPECT_FALSE(complete(c.getAccountabilityEnabled()));
  EXPECT_FALSE(complete(c.getMergeDurationOnDrop()));
  for (const char* key : {"notif_persistent", "notif_reminders", "notif_task_due", "notif_tap_map",
                          "accountability_enabled", "merge_duration_on_drop"}) {
    complete(c.setSetting(key, "yes"));
  }
  // "yes" counts as neither on nor off, so each switch answers as it did when unset: the first
  // three true, the last three false.
  EXPECT_TRUE(complete(c.getPersistentEnabled()));
  EXPECT_TRUE(complete(c.getReminderEnabled()));
  EXPECT_TRUE(complete(c.getTaskRemindersEnabled()));
  EXPECT_FALSE(complete(c.getTapOpensMap()));
  EXPECT_FALSE(complete(c.getAccountabilityEnabled()));
  EXPECT_FALSE(complete(c.getMergeDurationOnDrop()));

  complete(c.setReminderEnabled(false));
  complete(c.setTapOpensMap(true));
  complete(c.setMergeDurationOnDrop(true));
  EXPECT_EQ(complete(c.getSetting("notif_reminders")), "0");
  EXPECT_FALSE(complete(c.getReminderEnabled()));
  EXPECT_TRUE(complete(c.getTapOpensMap()));
  EXPECT_TRUE(complete(c.getMergeDurationOnDrop()));

  EXPECT_EQ(complete(c.getAccountabilityEnabledAt()), std::nullopt);
  const DateTime local = DateTime::local(2024, 2, 3, 4, 5, 6, 7);
  complete(c.setAccountabilityEnabledAt(local));
  // Seven milliseconds are written as .007, and a local time carries no zone suffix.
  EXPECT_EQ(complete(c.getSetting("accountability_enabled_at")), "2024-02-03T04:05:06.007");
  EXPECT_EQ(complete(c.getAccountabilityEnabledAt()), local);
  complete(c.setAccountabilityEnabledAt(DateTime::utc(2024, 2, 3)));
  // The kind of time must survive the text form, so a UTC value comes back as UTC and not as local
  // time.
  EXPECT_TRUE(complete(c.getAccountabilityEnabledAt())->isUtc());
  complete(c.setSetting("accountability_enabled_at", "garbage"));
  EXPECT_EQ(complete(c.getAccountabilityEnabledAt()), std::nullopt);

  const QString device = complete(c.getDeviceId());
  // A UUID in text form has 32 hex digits and 4 hyphens. Index 14 follows 8 digits, a hyphen, 4
  // digits and another hyphen, and holds the version, here 4.
  EXPECT_EQ(device.size(), 36);
  EXPECT_EQ(device[14], '4');
  EXPECT_EQ(complete(c.getDeviceId()), device);
  EXPECT_EQ(complete(c.getSetting("device_id")), device);
}

TEST_F(PersistenceTest, ClearingTheLocalCacheEmptiesTheFile) {
  World w;
  ASSERT_FALSE(w.load());
  w.add(w.tasks, plainTask("t1"));
  w.save();
  complete(w.coordinator.setSetting("k", "v"));
  complete(w.coordinator.clearLocalCache());
  // Counts cannot be negative, so a sum of zero means that all three tables are empty.
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks") + count("SELECT COUNT(*) FROM users") +
                count("SELECT COUNT(*) FROM sync_meta"),
            0);
}

TEST_F(PersistenceTest, DestroyingTheCoordinatorDuringASaveIsSafe) {
  auto w = std::make_unique<World>();
  ASSERT_FALSE(w->load());
  w->coordinator.startSafetyNet();
  w->add(w->tasks, plainTask("t1"));
  w->db->hold();
  QCoro::Task<> running = w->coordinator.save();
  ASSERT_FALSE(running.isReady());
  // Destroys the coordinator, the stores and the database under a suspended save. The destructor
  // of the scripted database finishes the gate, as nobody calls release() here.
  w.reset();
  // The task outlives the World and must still run to its end without an exception.
  complete(std::move(running));
}

TEST_F(PersistenceTest, SavesDuringAProfileSwitchKeepEachProfilesRows) {
  {
    World w;
    ASSERT_FALSE(w.load());
    w.users.uid = "B";
    // The reload makes B the loaded profile before its tasks are added.
    complete(w.coordinator.reloadCurrentUser());
    w.add(w.tasks, plainTask("b1", "B"));
    w.add(w.tasks, plainTask("b2", "B"));
    w.save();
  }
  World w;
  ASSERT_FALSE(w.load());
  auto a1 = w.add(w.tasks, plainTask("a1"));
  w.save();
  // The expected file after each step: two rows for B, one for default, and the latest name on a1.
  const auto expectRows = [&](const char* a1Name) {
    EXPECT_EQ(count("SELECT COUNT(*) FROM tasks WHERE owner_id = 'B'"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tasks WHERE owner_id = 'default'"), 1);
    const auto name = inspect(dbPath())->queryValue("SELECT name FROM tasks WHERE id = 'a1'");
    EXPECT_EQ(*name, SqlValue(a1Name));
  };

  // The new profile is set, its rows not yet loaded.
  w.users.uid = "B";
  a1->name = "before";
  a1->setUnsaved(true);
  // The current id already says B while the stores still hold the default profile's records. a1
  // must stay with its own owner, and B's rows must survive the full save.
  w.save();
  complete(w.coordinator.saveFull());
  expectRows("before");

  // A safety-net tick and an edit while the rows are being read.
  w.db->hold();
  // The read of B's rows is held at the gate, so both saves below start in the middle of the
  // reload.
  QCoro::Task<> reload = w.coordinator.reloadCurrentUser();
  ASSERT_FALSE(reload.isReady());
  QCoro::Task<> tick = w.coordinator.saveFull();
  // Made after the reload began. The edit has to reach the file although a1 is about to leave the
  // stores.
  a1->name = "during";
  a1->setUnsaved(true);
  QCoro::Task<> edit = w.coordinator.save();
  w.db->release();
  complete(std::move(reload));
  complete(std::move(tick));
  complete(std::move(edit));
  expectRows("during");
  // b1 and b2. The default profile's a1 is no longer in memory, but its last edit is in the file.
  EXPECT_EQ(w.tasks.live().size(), 2u);
  EXPECT_TRUE(w.tasks.byId("b1"));

  complete(w.coordinator.saveFull());
  expectRows("during");
}

TEST_F(PersistenceTest, LinkedLocalDataIsSavedUnderTheAccount) {
  World w;
  ASSERT_FALSE(w.load());
  auto t1 = w.add(w.tasks, plainTask("t1"));
  w.save();
  for (RecordStoreBase* store : std::initializer_list<RecordStoreBase*>{&w.tasks, &w.events}) {
    // Changes the owner of the records already in memory, with no reload.
    store->stampOwner("acct");
  }
  w.users.uid = "acct";
  t1->setUnsaved(true);
  w.save();
  EXPECT_EQ(t1->ownerId, "acct");
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks WHERE id = 't1' AND owner_id = 'acct'"), 1);
  {
    DebugCapture debug;
    complete(w.coordinator.saveFull());
    EXPECT_TRUE(debug.matching("Failed").isEmpty());
  }
  // The row has moved to the account. Two rows would mean that a copy was left under the old
  // owner.
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks"), 1);
}

TEST_F(PersistenceTest, AFailedFlushThrowsAndAReloadWritesUnsavedChangesFirst) {
  World w;
  ASSERT_FALSE(w.load());
  auto a1 = w.add(w.tasks, plainTask("a1"));
  w.db->failSaves = true;
  {
    DebugCapture debug;
    // A flush hands its error to the caller as well as printing it, so a caller can tell that the
    // changes are not on disk.
    EXPECT_THROW(complete(w.coordinator.flush()), DatabaseError);
    EXPECT_EQ(debug.matching("Failed to save data: disk full").size(), 1);
    // The coalesced save only prints.
    w.save();
  }

  // While the changes cannot be written, the switch's reload changes nothing.
  w.users.uid = "B";
  {
    DebugCapture quiet;
    // The reload writes the unsaved a1 first. That write fails, so the reload stops before it
    // touches the stores.
    EXPECT_THROW(complete(w.coordinator.reloadCurrentUser()), DatabaseError);
  }
  EXPECT_EQ(w.tasks.byId("a1"), a1);
  EXPECT_TRUE(a1->unsaved());
  // No load was attempted, so the flag that blocks rewrites must not be set.
  EXPECT_FALSE(w.coordinator.lastLoadFailed());

  w.db->failSaves = false;
  w.db->calls.clear();
  complete(w.coordinator.reloadCurrentUser());
  // The order is the point: writing after the load would come too late, as the stores then hold
  // B's records.
  EXPECT_EQ(w.db->calls, QStringList({"saveChanges", "loadAll"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks WHERE id = 'a1' AND owner_id = 'default'"), 1);
  EXPECT_TRUE(w.tasks.live().empty());
}

TEST_F(PersistenceTest, AWipedProfilesRecordsAreNotWrittenBack) {
  World w;
  ASSERT_FALSE(w.load());
  auto t1 = w.add(w.tasks, plainTask("t1"));
  w.save();
  t1->name = "edited";
  t1->setUnsaved(true);
  w.db->hold();
  // Three operations overlap: a full save held with the edited t1, the wipe, and another full
  // save. Neither the first write nor the later saves may leave t1 in the file.
  QCoro::Task<> running = w.coordinator.saveFull();
  QCoro::Task<> wipe = w.coordinator.wipeUser("default");
  QCoro::Task<> tick = w.coordinator.saveFull();
  w.db->release();
  complete(std::move(running));
  complete(std::move(wipe));
  complete(std::move(tick));
  w.save();
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks"), 0);

  // Loading another profile ends the block on writing: t2 is saved, and under the new owner.
  w.users.uid = "u2";
  complete(w.coordinator.reloadCurrentUser());
  EXPECT_TRUE(w.tasks.live().empty());
  w.add(w.tasks, plainTask("t2"));
  complete(w.coordinator.saveFull());
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks WHERE owner_id = 'u2'"), 1);
}

TEST_F(PersistenceTest, ASaveQueuedWhileTheCacheIsClearedWritesNothingBack) {
  World w;
  ASSERT_FALSE(w.load());
  w.add(w.tasks, plainTask("t1"));
  w.save();
  QCoro::Task<> clear = w.coordinator.clearLocalCache();
  // Started before the clearing has been awaited and with t1 still in the store, so a plain
  // rewrite would put the row back.
  QCoro::Task<> tick = w.coordinator.saveFull();
  complete(std::move(clear));
  complete(std::move(tick));
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks"), 0);
}

TEST_F(PersistenceTest, ACorruptOldStyleWeatherRowDoesNotBreakLaterFullSaves) {
  {
    World w;
    ASSERT_FALSE(w.load());
    w.add(w.weather, sampleWeather("wx-0", "default"));
    w.save();
  }
  inspect(dbPath())->execute(
      "INSERT INTO weather (id, owner_id, temps_c) VALUES ('wx-1', 'default', '{oops')");
  World w;
  {
    DebugCapture quiet;
    ASSERT_FALSE(w.load());
  }
  // The unreadable row is set aside so that full saves can keep it.
  ASSERT_EQ(w.coordinator.skippedRows().size(), 1u);
  // The same day's weather fetched again replaces the unreadable row.
  w.add(w.weather, sampleWeather("wx-1", "default"));
  w.save();
  // The saved record has taken over the id. If the old row stayed on the list, the next full save
  // would have two rows for wx-1.
  EXPECT_TRUE(w.coordinator.skippedRows().empty());
  DebugCapture debug;
  // Run twice, since the first rewrite could itself leave a state that breaks the second.
  complete(w.coordinator.saveFull());
  complete(w.coordinator.saveFull());
  EXPECT_TRUE(debug.matching("Failed").isEmpty()) << debug.lines.join("\n").toStdString();
  // wx-0 and the new wx-1, with the unreadable row gone.
  EXPECT_EQ(count("SELECT COUNT(*) FROM weather"), 2);
}

TEST_F(PersistenceTest, ASavedRecordTakesTheUnreadableRowOfItsIdOffTheSkippedList) {
  {
    World w;
    ASSERT_FALSE(w.load());
    w.add(w.tasks, plainTask("t1"));
    w.save();
  }
  // The same rule for a task: the row becomes unreadable, is skipped at load, and is then replaced
  // by a new record with its id.
  inspect(dbPath())->execute("UPDATE tasks SET path_ids = '{oops' WHERE id = 't1'");
  World w;
  {
    DebugCapture quiet;
    ASSERT_FALSE(w.load());
  }
  ASSERT_EQ(w.coordinator.skippedRows().size(), 1u);
  w.add(w.tasks, plainTask("t1"));
  w.save();
  EXPECT_TRUE(w.coordinator.skippedRows().empty());
}

TEST_F(PersistenceTest, FirstDeviceIdRequestsAtOnceAgree) {
  World w;
  ASSERT_FALSE(w.load());
  QCoro::Task<QString> first = w.coordinator.getDeviceId();
  // Asked for before the first request has been awaited. Had each made its own id, one caller
  // would hold an id that is not the stored one.
  QCoro::Task<QString> second = w.coordinator.getDeviceId();
  const QString a = complete(std::move(first));
  const QString b = complete(std::move(second));
  EXPECT_EQ(a.size(), 36);
  EXPECT_EQ(a, b);
  EXPECT_EQ(complete(w.coordinator.getSetting("device_id")), a);
}

TEST_F(PersistenceTest, AdoptedStoresFollowTheLinkedAccount) {
  World w;
  ASSERT_FALSE(w.load());
  auto wx = w.add(w.weather, sampleWeather("wx-1", "default"));
  w.save();
  // Linking local data to an account restamps the records without a reload.
  for (RecordStoreBase* s : std::initializer_list<RecordStoreBase*>{&w.weather, &w.tasks}) {
    s->stampOwner("acct");
  }
  w.users.uid = "acct";
  // Tells the coordinator that the records in memory now belong to the account, taking the place
  // of a reload.
  w.coordinator.adoptStores("acct");
  wx->setUnsaved(true);
  w.save();
  EXPECT_EQ(count("SELECT COUNT(*) FROM weather WHERE owner_id='acct'"), 1);
  // The deletion has to look under the new owner, or the row saved above would remain.
  w.weather.hardRemove(*wx);
  w.save();
  EXPECT_EQ(count("SELECT COUNT(*) FROM weather WHERE owner_id='acct'"), 0);
  w.db->calls.clear();
  complete(w.coordinator.saveFull());
  // Full saves must still rewrite after the adoption and not fall back to writing changes alone.
  EXPECT_TRUE(w.db->calls.contains("saveAll"));
}

TEST_F(PersistenceTest, FullSavesRewriteAgainOnceClearedStoresAreAdopted) {
  World w;
  ASSERT_FALSE(w.load());
  w.add(w.tasks, plainTask("t1"));
  w.save();
  complete(w.coordinator.clearLocalCache());
  // Clearing the file leaves the stores as they are, so they are emptied here to match it.
  w.tasks.clear();
  w.users.uid = "default";
  w.db->calls.clear();
  complete(w.coordinator.saveFull());
  EXPECT_FALSE(w.db->calls.contains("saveAll"));  // nothing adopted yet
  w.coordinator.adoptStores("default");
  w.add(w.tasks, plainTask("t2"));
  complete(w.coordinator.saveFull());
  // After the adoption the stores count as the profile's full contents again, so a rewrite is
  // allowed.
  EXPECT_TRUE(w.db->calls.contains("saveAll"));
}

// A planner like the benchmarks' reads back record for record: as it was
// written, and again after a full rewrite of what was read.
TEST_F(PersistenceTest, ABenchmarkLikePlannerReadsBackTheSameBeforeAndAfterAFullSave) {
  // A clock set to one instant, in place of the running time.
  FakeClock clock(DateTime::fromMillisSinceEpoch(1'700'000'000'123));
  World w;
  ASSERT_FALSE(w.load());
  bench::fillPlanner(2000, w.core);
  // Lists only the general JSON reader takes.
  w.tasks.byId("rec-1")->pathIds = {QStringLiteral("été"), "a\"b", "tab\there", ""};
  w.events.byId("rec-1000")->labelIds = {QStringLiteral("\\"), QStringLiteral("😀")};
  w.save();

  // Renders each record to JSON under a "table/id" key, so equal ids in different tables stay
  // apart.
  const auto snapshot = [&] {
    std::map<QString, QString> all;
    const auto take = [&](const char* table, const auto& store) {
      store.forEach([&](const auto& r) {
        all[QLatin1String(table) + QLatin1Char('/') + r->id] = json::dump(r->toJson());
      });
    };
    take("events", w.events);
    take("tasks", w.tasks);
    take("tags", w.tags);
    take("goals", w.goals);
    take("canvases", w.canvases);
    take("calendars", w.calendars);
    take("weather", w.weather);
    take("chapters", w.chapters);
    take("templates", w.templates);
    return all;
  };
  const auto expectSame = [](const std::map<QString, QString>& expected,
                             const std::map<QString, QString>& actual) {
    // Equal sizes first: the loop looks up expected keys only and would miss an extra record.
    ASSERT_EQ(actual.size(), expected.size());
    for (const auto& [key, json] : expected) {
      const auto found = actual.find(key);
      ASSERT_NE(found, actual.end()) << key.toStdString();
      ASSERT_EQ(found->second, json) << key.toStdString();
    }
  };

  // Taken after the save, because saving may itself change a record's owner.
  const auto written = snapshot();
  // As many keys as records were made, so no record has overwritten another in the map.
  ASSERT_EQ(written.size(), 2000u);
  complete(w.coordinator.reloadCurrentUser());
  EXPECT_TRUE(w.coordinator.skippedRows().empty());
  const auto loaded = snapshot();
  expectSame(written, loaded);

  complete(w.coordinator.saveFull());
  complete(w.coordinator.reloadCurrentUser());
  EXPECT_TRUE(w.coordinator.skippedRows().empty());
  // Compares with what the first reload gave, so a loss in the full rewrite shows apart from one
  // in the first save.
  expectSame(loaded, snapshot());
}
