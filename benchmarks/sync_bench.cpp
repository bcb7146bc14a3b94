#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <limits>

#include "platform/cloud/in_process_cloud.h"
#include "side_by_side.h"
#include "state/app_state/app_state.h"
#include "state/database/app_database.h"
#include "state/persistence_coordinator.h"
#include "state/sync/cloud_firestore_gateway.h"
#include "state/sync/cost_meter.h"
#include "state/sync/firestore_sync_service.h"

using namespace lumenfold;

namespace {

using bench::millisecondsOf;

constexpr int kSyncRecords = 50000;
const QString kUid = QStringLiteral("bench-account");
const QString kTasks = QStringLiteral("users/bench-account/tasks");

Json taskPayload(int i, DateTime updatedAt) {
  Task::Args args;
  args.id = QStringLiteral("task-%1").arg(i);
  args.name = QStringLiteral("Task number %1 of the benchmark").arg(i);
  args.estimatedMinutes = 15 + i % 90;
  args.sync.ownerId = kUid;
  args.sync.updatedAt = updatedAt;
  Json doc = Task(std::move(args)).toJson();
  doc["serverSeq"] = 1;
  return doc;
}

std::vector<DocumentWrite> writesOf(const std::vector<Json>& payloads) {
  std::vector<DocumentWrite> writes;
  writes.reserve(payloads.size());
  for (const Json& p : payloads) {
    DocumentWrite w{kTasks, json::text(p, "id"), p};
    w.data["serverUpdatedAt"] = cloud_value::serverTimestamp();
    writes.push_back(std::move(w));
  }
  return writes;
}

// An account's cloud holding `count` tasks another device pushed.
struct SeededCloud {
  explicit SeededCloud(int count) : cloud(dir.filePath(QStringLiteral("cloud.db"))) {
    const DateTime at = DateTime::utc(2026, 3, 1, 9);
    for (int i = 0; i < count; ++i) payloads.push_back(taskPayload(i, at));
    const auto writes = writesOf(payloads);
    for (std::size_t i = 0; i < writes.size(); i += 450) {
      cloud.commit(std::vector<DocumentWrite>(
          writes.begin() + qsizetype(i), writes.begin() + qsizetype(std::min(writes.size(), i + 450))));
    }
  }
  QTemporaryDir dir;
  InProcessCloud cloud;
  std::vector<Json> payloads;
};

// A model of its own over a fresh file, on the account's profile, with an
// engine over the cloud.
struct Device {
  explicit Device(InProcessCloud& cloud) : store(cloud), gateway(meter, store) {
    const QString path = dir.filePath(QStringLiteral("planner.db"));
    app.persistence().setOpener([path]() -> QCoro::Task<std::unique_ptr<RecordDatabase>> {
      co_return co_await AppDatabase::openFile(path);
    });
    QCoro::waitFor(app.load());
    QCoro::waitFor(app.adoptFirebaseUser(kUid));
    sync = std::make_unique<FirestoreSyncService>(
        firestoreCollectionsFor(app), [] { return std::optional<QString>(kUid); }, gateway, meter,
        app, false);
  }
  ~Device() {
    sync->dispose();
    QCoro::waitFor(app.flush());
  }
  // Runs cycles, continuations included, until the engine rests.
  void syncFully() {
    QCoro::waitFor(sync->syncNow());
    do {
      QCoreApplication::processEvents();
      while (sync->running()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      QCoreApplication::processEvents();
    } while (sync->running());
  }

  QTemporaryDir dir;
  AppState app;
  InProcessDocumentStore store;
  CostMeter meter;
  CloudFirestoreGateway gateway;
  std::unique_ptr<FirestoreSyncService> sync;
};

// The first sync of 50,000 tasks into an empty model (a hundred cycles of
// 500, each merged and saved) against the backend reading the same
// documents directly.
void BM_FirstSyncAgainstDirectRead(benchmark::State& state) {
  SeededCloud seeded(kSyncRecords);
  bench::SideBySide sides;
  for (auto _ : state) {
    Device device(seeded.cloud);
    const double sync = millisecondsOf([&] { device.syncFully(); });
    if (device.app.taskStore().live().size() != std::size_t(kSyncRecords)) {
      state.SkipWithError("the first sync missed records");
      return;
    }
    const double direct = millisecondsOf([&] {
      benchmark::DoNotOptimize(
          seeded.cloud.runQuery({kTasks, QStringLiteral("serverUpdatedAt")}).size());
    });
    sides.add(sync, direct);
  }
  sides.report(state, "first_sync_ms", "direct_read_ms");
}
BENCHMARK(BM_FirstSyncAgainstDirectRead)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// One edited task among 50,000 synced records: a full cycle (nine pulls,
// one push, its acknowledgement and save) against the backend writing the
// same document and answering the same nine reads directly.
void BM_IncrementalCycleAgainstDirectWrite(benchmark::State& state) {
  SeededCloud seeded(kSyncRecords);
  Device device(seeded.cloud);
  device.syncFully();
  const auto task = device.app.taskStore().byId(QStringLiteral("task-123"));
  const auto collections = firestoreCollectionsFor(device.app);
  bench::SideBySide sides;
  int round = 0;
  for (auto _ : state) {
    task->estimatedMinutes = 20 + ++round % 60;
    device.app.touch({task});
    const double cycle = millisecondsOf([&] { device.syncFully(); });
    if (task->dirty) {
      state.SkipWithError("the change was not pushed");
      return;
    }
    const Json payload = device.app.taskStore().byId(task->id)->toJson();
    const double direct = millisecondsOf([&] {
      seeded.cloud.commit(writesOf({payload}));
      for (const auto& c : collections) {
        DocumentQuery q{c.pathFor(kUid), QStringLiteral("serverUpdatedAt")};
        q.greaterThan = cloud_value::timestamp({std::numeric_limits<int>::max(), 0});
        q.limit = 500;
        benchmark::DoNotOptimize(seeded.cloud.runQuery(q).size());
      }
    });
    sides.add(cycle, direct);
  }
  sides.report(state, "cycle_ms", "direct_ms");
}
BENCHMARK(BM_IncrementalCycleAgainstDirectWrite)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
