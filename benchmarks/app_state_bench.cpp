#include <benchmark/benchmark.h>

#include <QProcess>
#include <QTemporaryDir>

#include "models/task.h"
#include "planner_records.h"
#include "raw_read.h"
#include "side_by_side.h"
#include "state/app_state/app_state.h"

using namespace lumenfold;

namespace {

// A planner file of `size` records, written through a model of its own.
class PlannerModelFile {
 public:
  explicit PlannerModelFile(int size) {
    qputenv("APPDATA", dir_.path().toUtf8());
    AppState app;
    QCoro::waitFor(app.load());
    bench::fillPlanner(size, app.core());
    QCoro::waitFor(app.flush());
    owner_ = app.core().users.uid;
  }

  // The profile whose rows the file holds.
  const QString& owner() const { return owner_; }

 private:
  QTemporaryDir dir_;
  QString owner_;
};

std::size_t liveRecords(AppState& app) {
  std::size_t n = 0;
  for (const RecordStoreBase* store : app.allStores()) n += store->liveCount();
  return n;
}

// A fresh model loading the whole file, as at start-up.
void BM_AppStateLoad(benchmark::State& state) {
  PlannerModelFile file(static_cast<int>(state.range(0)));
  std::size_t records = 0;
  for (auto _ : state) {
    AppState app;
    QCoro::waitFor(app.load());
    records = liveRecords(app);
  }
  state.counters["records"] = double(records);
}
BENCHMARK(BM_AppStateLoad)->Arg(bench::kRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole model's load, as start-up runs it, against a raw read of the
// same rows; the bar is twice the raw read.
void BM_AppStateLoadAgainstRawRead(benchmark::State& state) {
  PlannerModelFile file(bench::kRecords);
  bench::againstRawRead(state, file.owner(), "load_ms", 2, [] {
    std::unique_ptr<AppState> app;
    const double load = bench::millisecondsOf([&] {
      app = std::make_unique<AppState>();
      QCoro::waitFor(app->load());
    });
    // Tearing the model down is no part of the load.
    app.reset();
    return load;
  });
}
BENCHMARK(BM_AppStateLoadAgainstRawRead)
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Load, then switch undo on, which takes a snapshot of every record.
void BM_AppStateLoadAndEnableUndo(benchmark::State& state) {
  PlannerModelFile file(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    AppState app;
    QCoro::waitFor(app.load());
    app.undo().enable();
  }
}
BENCHMARK(BM_AppStateLoadAndEnableUndo)
    ->Arg(bench::kRecords)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One labelled operation in a loaded model: the transaction, the stamp, the
// routing to a listener and the buses, the caches dropped and the entry
// recorded. Its cost should not grow with the model.
void BM_LabelledOperation(benchmark::State& state) {
  PlannerModelFile file(static_cast<int>(state.range(0)));
  AppState app;
  QCoro::waitFor(app.load());
  app.undo().enable();
  int heard = 0;
  QObject::connect(&app, &AppState::changed, [&] { ++heard; });
  QObject::connect(&app.itemsBus(), &ChangeBus::changed, [&] { ++heard; });
  const auto task = app.taskStore().byId(QStringLiteral("rec-123"));
  int round = 0;
  for (auto _ : state) {
    task->estimatedMinutes = 30 + ++round % 50;
    app.markTask(task);
  }
  state.counters["records"] = double(liveRecords(app));
  benchmark::DoNotOptimize(heard);
}
BENCHMARK(BM_LabelledOperation)
    ->Arg(5000)
    ->Arg(bench::kRecords)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The program from its start until it prints that the loaded week is
// painted; it is then ended. `dataFolder` is its APPDATA.
double startToFirstPaint(benchmark::State& state, const QString& dataFolder) {
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("APPDATA"), dataFolder);
  program.setProcessEnvironment(environment);
  const double start = bench::millisecondsOf([&] {
    program.start(QStringLiteral(LUMENFOLD_FIRST_PAINT_DRIVER), {});
    while (program.state() != QProcess::NotRunning &&
           !program.readAllStandardOutput().contains("painted"))
      program.waitForReadyRead(10000);
  });
  if (program.state() == QProcess::NotRunning) {
    state.SkipWithError("the program ended before it painted");
  } else {
    program.terminate();
    program.waitForFinished(30000);
  }
  return start;
}

// From the start of the program to its first painted week on the same file,
// against a raw read of the file's rows; the bar is 2.5 times the raw read.
void BM_StartToFirstPaintAgainstRawRead(benchmark::State& state) {
  PlannerModelFile file(bench::kRecords);
  const QString folder = qEnvironmentVariable("APPDATA");
  bench::againstRawRead(state, file.owner(), "start_ms", 2.5,
                        [&state, folder] { return startToFirstPaint(state, folder); });
}
BENCHMARK(BM_StartToFirstPaintAgainstRawRead)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What the program costs before anything is loaded: the start of an empty
// planner to its first painted week, against the raw read of the 50k file;
// the bar is one raw read.
void BM_EmptyPlannerStartAgainstRawRead(benchmark::State& state) {
  PlannerModelFile file(bench::kRecords);
  QTemporaryDir empty;
  bench::againstRawRead(state, file.owner(), "start_ms", 1,
                        [&state, &empty] { return startToFirstPaint(state, empty.path()); });
}
BENCHMARK(BM_EmptyPlannerStartAgainstRawRead)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
