#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <chrono>

#include "planner_records.h"
#include "state/mutation_tracker.h"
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

  void fill(int size) {
    bench::fillPlanner(size, events, tasks, tags, goals, canvases, calendars, weather, chapters,
                       templates);
  }

  QTemporaryDir dir_;
  MutationTracker tracker{[](const TouchList&) {}, [] {}};
  EventStore events{tracker};
  TaskStore tasks{tracker};
  TagStore tags{tracker};
  GoalStore goals{tracker};
  CanvasStore canvases{tracker};
  CalendarStore calendars{tracker};
  WeatherStore weather{tracker};
  ChapterStore chapters{tracker};
  TemplateStore templates{tracker};
  UserStore users{[] { return MutationTracker::newId(); }, [] {},
                  [this](const UserStore::UserList& list) { return coordinator.saveUsers(list); }};
  PersistenceCoordinator coordinator{users,    events,    tasks,   tags,     goals,
                                     canvases, calendars, weather, chapters, templates};
};

void BM_LoadMixedRecords(benchmark::State& state) {
  PlannerFile file(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    QCoro::waitFor(file.coordinator.reloadCurrentUser());
  }
  state.counters["records"] = double(
      file.tasks.live().size() + file.events.live().size() + file.goals.live().size() +
      file.tags.live().size() + file.chapters.live().size() + file.templates.live().size() +
      file.canvases.live().size() + file.weather.live().size() + file.calendars.live().size());
}
BENCHMARK(BM_LoadMixedRecords)->Arg(kRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

// One changed task among `size` records; the file is written each time.
void BM_SaveOneChange(benchmark::State& state) {
  PlannerFile file(static_cast<int>(state.range(0)));
  const auto task = file.tasks.byId(QStringLiteral("rec-123"));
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
    changed.push_back(file.tasks.byId(QStringLiteral("rec-%1").arg(i * 97)));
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
