#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <chrono>

#include "planner_records.h"
#include "state/core.h"
#include "state/persistence_coordinator.h"

using namespace lumenfold;

namespace {

using bench::kRecords;

// Stores, profiles and a coordinator over a file of its own, holding a mix
// of `size` records that resembles a long-used planner.
class PlannerFile {
 public:
  explicit PlannerFile(int size) {
    qputenv("APPDATA", dir_.path().toUtf8());
    QCoro::waitFor(coordinator.load());
    fill(size);
    QCoro::waitFor(coordinator.save());
  }

  void fill(int size) { bench::fillPlanner(size, core); }

  QTemporaryDir dir_;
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
  std::size_t records = 0;
  for (const RecordStoreBase* store : file.core.stores()) records += store->liveCount();
  state.counters["records"] = double(records);
}
BENCHMARK(BM_LoadMixedRecords)->Arg(kRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

// One changed task among `size` records; the file is written each time.
void BM_SaveOneChange(benchmark::State& state) {
  PlannerFile file(static_cast<int>(state.range(0)));
  const auto task = file.core.tasks.byId(QStringLiteral("rec-123"));
  int round = 0;
  for (auto _ : state) {
    task->estimatedMinutes = 30 + ++round % 50;
    task->setUnsaved(true);
    QCoro::waitFor(file.coordinator.save());
  }
}
BENCHMARK(BM_SaveOneChange)->Arg(5000)->Arg(kRecords)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A hundred changed tasks among 50,000, to show the cost follows the change.
void BM_SaveHundredChanges(benchmark::State& state) {
  PlannerFile file(kRecords);
  std::vector<std::shared_ptr<Task>> changed;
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
