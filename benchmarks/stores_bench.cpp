/*
 * Times three operations at two store sizes each: touching one record, editing a thousand tasks in
 * one undo transaction, and merging 5,000 remote documents. Each benchmark fills its own store and
 * prepares its input before the timed loop, so setup stays out of the result.
 */
#include <benchmark/benchmark.h>


#include "state/core.h"

using namespace lumenfold;

namespace {

// A task store of `size` records, recording undo as the running app does.
struct TaskWorld {
  explicit TaskWorld(int size) {
    std::vector<std::shared_ptr<Task>> records;
    records.reserve(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i) {
      records.push_back(
          std::make_shared<Task>(Task::Args{.id = QStringLiteral("task-%1").arg(i),
                                            .name = QStringLiteral("Task number %1").arg(i),
                                            .description = QStringLiteral("notes"),
                                            .estimatedMinutes = 30}));
    }
    tasks.reload(records);
    undo.enable();
  }

  // Must stay first: members are initialised in declaration order, and the references below bind
  // into it.
  Core core;
  MutationTracker& tracker = core.tracker;
  TaskStore& tasks = core.tasks;
  UndoService& undo = core.undo;
};

void BM_TouchOneRecord(benchmark::State& state) {
  TaskWorld world(static_cast<int>(state.range(0)));
  auto record = world.tasks.byId(QStringLiteral("task-123"));
  TouchList one{record};
  for (auto _ : state) {
    world.tracker.touch(one);
  }
}
BENCHMARK(BM_TouchOneRecord)->Arg(1000)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_CommitThousandChanges(benchmark::State& state) {
  TaskWorld world(static_cast<int>(state.range(0)));
  std::vector<std::shared_ptr<Task>> changed;
  // Spreads the picks over the store: with 5,000 records the stride is 5 and the last is
  // task-4995. Below 1,000 records it would be 0, picking task-0 every time.
  for (int i = 0; i < 1000; ++i)
    changed.push_back(world.tasks.byId(QStringLiteral("task-%1").arg(i * (state.range(0) / 1000))));
  int round = 0;
  for (auto _ : state) {
    ++round;
    world.undo.transact(QStringLiteral("Edit tasks"), [&] {
      for (const auto& t : changed) {
        // Starts at 31 and differs from the previous round's value, so each commit carries real
        // changes.
        t->estimatedMinutes = 30 + round % 50;
        world.tracker.touch({t});
      }
    });
  }
}
BENCHMARK(BM_CommitThousandChanges)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_MergeRemote(benchmark::State& state) {
  TaskWorld world(static_cast<int>(state.range(0)));
  std::vector<Json> docs;
  for (int i = 0; i < 5000; ++i) {
    // Ids run in threes up to task-14997, so each matches a record even in the 20,000 store.
    Task remote({.id = QStringLiteral("task-%1").arg(i * 3),
                 .name = QStringLiteral("Remote %1").arg(i),
                 .estimatedMinutes = 45});
    remote.updatedAt = Clock::now() + std::chrono::hours(1);
    docs.push_back(remote.toJson());
  }
  for (auto _ : state) {
    world.tasks.mergeRemote(docs);
  }
}
BENCHMARK(BM_MergeRemote)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
