/*
 * Times the loading and saving of planner records in a SQLite file, alone or beside the same work
 * done through the bare C API. Each benchmark first builds a PlannerFile, which fills the stores,
 * writes them out once and leaves that setup outside the timed loop. The load benchmarks then
 * reload the current user over and over, while the save benchmarks change tasks in memory, mark
 * them unsaved and wait for the coordinator to write them. The comparisons measure both sides
 * within one round and hand the two times to SideBySide.
 */
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <string>
#include <variant>
#include <vector>

#include "planner_records.h"
#include "raw_read.h"
#include "side_by_side.h"
#include "state/core.h"
#include "state/database/app_database.h"
#include "state/database/row_mapping.h"
#include "state/base/mutation_tracker.h"
#include "state/persistence_coordinator.h"

using namespace lumenfold;

namespace {

using bench::kRecords;
using bench::millisecondsOf;
using bench::rawConnection;

// Stores, profiles and a coordinator over a file of its own, holding a mix
// of `size` records that resembles a long-used planner.
class PlannerFile {
 public:
  explicit PlannerFile(int size) {
    // The environment has to point at the temporary directory before the coordinator loads, or the
    // benchmark would work on the user's own planner. The save at the end puts the whole mix on
    // disk, so a later save has only the benchmark's own changes to write.
    qputenv("APPDATA", dir_.path().toUtf8());
    QCoro::waitFor(coordinator.load());
    fill(size);
    QCoro::waitFor(coordinator.save());
  }

  void fill(int size) { bench::fillPlanner(size, core); }

  QTemporaryDir dir_;
  // The callback reaches a coordinator that is declared after the core and does not exist while
  // the core is being built, so it may run only once both stand. Destruction goes backwards:
  // coordinator, core, then the directory.
  Core core{{.persistUsers = [this](const UserStore::UserList& list) {
    return coordinator.saveUsers(list);
  }}};
  PersistenceCoordinator coordinator{core};
};

void BM_LoadMixedRecords(benchmark::State& state) {
  PlannerFile file(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    QCoro::waitFor(file.coordinator.reloadCurrentUser());
  }
  // Counted after the timed loop, from what the last reload left in the stores.
  std::size_t records = 0;
  for (const RecordStoreBase* store : file.core.stores()) records += store->liveCount();
  state.counters["records"] = double(records);
}
BENCHMARK(BM_LoadMixedRecords)->Arg(kRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

// The full load against a raw read of the same file, taken in turns so that
// whatever else the machine does weighs on both alike.
void BM_LoadAgainstRawRead(benchmark::State& state) {
  PlannerFile file(kRecords);
  bench::againstRawRead(state, file.core.users.uid, "load_ms", 2, [&] {
    return millisecondsOf([&] { QCoro::waitFor(file.coordinator.reloadCurrentUser()); });
  });
}
BENCHMARK(BM_LoadAgainstRawRead)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();

// One changed task among `size` records; the file is written each time.
void BM_SaveOneChange(benchmark::State& state) {
  PlannerFile file(static_cast<int>(state.range(0)));
  const auto task = file.core.tasks.byId(QStringLiteral("rec-123"));
  int round = 0;
  for (auto _ : state) {
    // The estimate runs through 30 to 79 (round 1 gives 31, round 50 gives 30 again), so two
    // rounds in a row never save the same value.
    task->estimatedMinutes = 30 + ++round % 50;
    task->setUnsaved(true);
    QCoro::waitFor(file.coordinator.save());
  }
}
BENCHMARK(BM_SaveOneChange)->Arg(5000)->Arg(kRecords)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One changed task saved against a raw upsert of the same row: the same
// statement text prepared once, bound values, one immediate transaction.
void BM_SaveAgainstRawUpsert(benchmark::State& state) {
  PlannerFile file(kRecords);
  // Opened after PlannerFile, because the connection does not create a file and needs the one the
  // first save wrote.
  const auto raw = rawConnection();
  sqlite3* db = raw->handle();
  const auto task = file.core.tasks.byId(QStringLiteral("rec-123"));
  const auto prepare = [&](const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &stmt, nullptr);
    return stmt;
  };
  sqlite3_stmt* begin = prepare("BEGIN IMMEDIATE");
  sqlite3_stmt* commit = prepare("COMMIT");
  sqlite3_stmt* upsert = prepare(detail::insertOrReplaceStatement(RecordKind::Task));
  // The row's values as the engine takes them, made once.
  using Cell = std::variant<std::monostate, qint64, double, std::string>;
  std::vector<Cell> cells;
  const SqlRow row = detail::taskToRow(*task);
  for (const SqlValue& v : row.values()) {
    if (v.isInteger()) {
      cells.emplace_back(v.integer());
    } else if (v.isReal()) {
      cells.emplace_back(v.real());
    } else if (v.isText()) {
      cells.emplace_back(v.text().toStdString());
    } else {
      cells.emplace_back();
    }
  }
  // This cell alone changes from round to round, so it is found by its column's place and bound
  // from the round number instead of from the cells made above.
  const int estimated = int(detail::writtenColumns(RecordKind::Task).indexOf("estimated"));
  const auto runOnce = [](sqlite3_stmt* stmt) {
    sqlite3_step(stmt);
    sqlite3_reset(stmt);
  };
  bench::SideBySide turns;
  int round = 0;
  for (auto _ : state) {
    ++round;
    const double save = millisecondsOf([&] {
      task->estimatedMinutes = 30 + round % 50;
      task->setUnsaved(true);
      QCoro::waitFor(file.coordinator.save());
    });
    const double upsertTime = millisecondsOf([&] {
      // BEGIN IMMEDIATE takes the write lock at once, and the commit below must release it before
      // the next round's save needs it.
      runOnce(begin);
      for (std::size_t i = 0; i < cells.size(); ++i) {
        // SQLite numbers parameters from 1, the cells from 0.
        const int at = int(i) + 1;
        if (int(i) == estimated) {
          sqlite3_bind_int64(upsert, at, 30 + round % 50);
        } else if (const auto* n = std::get_if<qint64>(&cells[i])) {
          sqlite3_bind_int64(upsert, at, *n);
        } else if (const auto* r = std::get_if<double>(&cells[i])) {
          sqlite3_bind_double(upsert, at, *r);
        } else if (const auto* t = std::get_if<std::string>(&cells[i])) {
          // SQLITE_STATIC makes SQLite read the string in place without a copy, which holds
          // because the cells stay unchanged until the statement is finalized.
          sqlite3_bind_text(upsert, at, t->data(), int(t->size()), SQLITE_STATIC);
        } else {
          sqlite3_bind_null(upsert, at);
        }
      }
      runOnce(upsert);
      runOnce(commit);
    });
    turns.add(save * 1000, upsertTime * 1000);
  }
  // Finalized before the raw connection closes at the end of the function, since SQLite does not
  // fully close a connection with live statements.
  sqlite3_finalize(begin);
  sqlite3_finalize(commit);
  sqlite3_finalize(upsert);
  turns.report(state, "save_us", "raw_us");
}
BENCHMARK(BM_SaveAgainstRawUpsert)->Iterations(41)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A hundred changed tasks among 50,000, to show the cost follows the change.
void BM_SaveHundredChanges(benchmark::State& state) {
  PlannerFile file(kRecords);
  std::vector<std::shared_ptr<Task>> changed;
  // The ids run from rec-0 to rec-9603 in steps of 97, all within the 25,000 tasks at the front of
  // the mix.
  for (int i = 0; i < 100; ++i)
    changed.push_back(file.core.tasks.byId(QStringLiteral("rec-%1").arg(i * 97)));
  int round = 0;
  for (auto _ : state) {
    ++round;
    for (const auto& t : changed) {
      t->estimatedMinutes = 30 + round % 50;
      t->setUnsaved(true);
    }
    QCoro::waitFor(file.coordinator.save());
  }
}
BENCHMARK(BM_SaveHundredChanges)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FullSave(benchmark::State& state) {
  PlannerFile file(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    QCoro::waitFor(file.coordinator.saveFull());
  }
}
BENCHMARK(BM_FullSave)->Arg(kRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
