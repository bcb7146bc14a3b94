#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <limits>

#include "pg.h"
#include "pg_cluster.h"
#include "platform/cloud/in_process_cloud.h"
#include "platform/cloud/network_cloud.h"
#include "server_process.h"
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
  explicit SeededCloud(int count) : cloud(dir.filePath(QStringLiteral("cloud.db"))), documents(cloud) {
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
  InProcessDocumentStore documents;
  std::vector<Json> payloads;
};

// A model of its own over a fresh file, on the account's profile, with an
// engine over the cloud's documents.
struct Device {
  explicit Device(DocumentStore& documents, const QString& uid = kUid) : gateway(meter, documents) {
    const QString path = dir.filePath(QStringLiteral("planner.db"));
    app.persistence().setOpener([path]() -> QCoro::Task<std::unique_ptr<RecordDatabase>> {
      co_return co_await AppDatabase::openFile(path);
    });
    QCoro::waitFor(app.load());
    QCoro::waitFor(app.adoptFirebaseUser(uid));
    sync = std::make_unique<FirestoreSyncService>(
        firestoreCollectionsFor(app), [uid] { return std::optional<QString>(uid); }, gateway, meter,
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
  CostMeter meter;
  CloudFirestoreGateway gateway;
  std::unique_ptr<FirestoreSyncService> sync;
};

// Edits the task and times the device's sync of it; none when the edit
// stayed unpushed (the benchmark is then ended with an error).
std::optional<double> syncedEdit(benchmark::State& state, Device& device,
                                 const std::shared_ptr<Task>& task, int round) {
  task->estimatedMinutes = 20 + round % 60;
  device.app.touch({task});
  const double cycle = millisecondsOf([&] { device.syncFully(); });
  if (task->dirty) {
    state.SkipWithError("the change was not pushed");
    return std::nullopt;
  }
  return cycle;
}

// The first sync of 50,000 tasks into an empty model (a hundred cycles of
// 500, each merged and saved) against the backend reading the same
// documents directly.
void BM_FirstSyncAgainstDirectRead(benchmark::State& state) {
  SeededCloud seeded(kSyncRecords);
  bench::SideBySide sides;
  for (auto _ : state) {
    Device device(seeded.documents);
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
  Device device(seeded.documents);
  device.syncFully();
  const auto task = device.app.taskStore().byId(QStringLiteral("task-123"));
  const auto collections = firestoreCollectionsFor(device.app);
  bench::SideBySide sides;
  int round = 0;
  for (auto _ : state) {
    const std::optional<double> cycle = syncedEdit(state, device, task, ++round);
    if (!cycle) return;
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
    sides.add(*cycle, direct);
  }
  sides.report(state, "cycle_ms", "direct_ms");
}
BENCHMARK(BM_IncrementalCycleAgainstDirectWrite)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sync server program over a throwaway PostgreSQL cluster.
struct RealServer {
  RealServer() {
    if (!cluster.ok()) return;
    cluster.createDatabase(QStringLiteral("bench"));
    conninfo = cluster.conninfo(QStringLiteral("bench"));
    process = std::make_unique<test::ServerProcess>(dir, QStringLiteral("bench"), conninfo);
  }
  bool ok() const { return process && process->port() != 0; }
  quint16 port() const { return process->port(); }

  // A new verified account of the server and a client signed in to it.
  struct Client {
    std::shared_ptr<NetworkCloud> cloud;
    std::unique_ptr<NetworkAuthClient> auth;
    std::unique_ptr<NetworkDocumentStore> documents;
    QString uid;
  };
  Client signedIn() {
    const std::string email = "bench" + std::to_string(++accounts) + "@example.org";
    test::verifiedAccount(port(), conninfo, email);
    Client c;
    c.cloud = std::make_shared<NetworkCloud>(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port())), nullptr);
    c.auth = std::make_unique<NetworkAuthClient>(*c.cloud);
    c.documents = std::make_unique<NetworkDocumentStore>(*c.cloud);
    auto signIn = c.auth->signInWithEmail(QString::fromStdString(email), QStringLiteral("secret-1"));
    c.uid = QCoro::waitFor(std::move(signIn)).user.uid;
    return c;
  }

  // The rows the server keeps for a collection, as they are stored.
  std::vector<test::RawRow> rowsOf(const QString& collection) const {
    server::PgConnection db(conninfo);
    const server::PgResult r = db.exec("SELECT parent, id, data::text FROM docs_users WHERE parent = $1",
                                       {server::param(collection)});
    std::vector<test::RawRow> rows;
    for (int i = 0; i < r.rows(); ++i) rows.push_back({r.text(i, 0), r.text(i, 1), r.bytes(i, 2)});
    return rows;
  }

  test::PgCluster cluster;
  QTemporaryDir dir;
  QByteArray conninfo;
  std::unique_ptr<test::ServerProcess> process;
  int accounts = 0;
};

// 50,000 tasks made on the device and never pushed.
void addUnsyncedTasks(Device& device, const QString& uid) {
  const DateTime at = DateTime::utc(2026, 3, 1, 9);
  for (int i = 0; i < kSyncRecords; ++i) {
    Json doc = taskPayload(i, at);
    doc["ownerId"] = uid.toStdString();
    const auto task = Task::fromJson(doc);
    task->dirty = true;
    task->serverSeq = 0;
    device.app.core().tasks.add(task);
  }
}

// An app's first sync of 50,000 tasks to an empty account on the real
// server until it rests (every collection caught up, every task pushed),
// against the same rows as the server stored them inserted straight into a
// plain table over one libpq connection, in transactions of the push's
// batch size. Reported beside it: the catch-up after, in which the app
// pulls its own documents back (only the last 2,000 are known echoes).
void BM_FirstSyncToTheServerAgainstRawInserts(benchmark::State& state) {
  RealServer server;
  if (!server.ok()) {
    state.SkipWithError("no PostgreSQL or no sync server");
    return;
  }
  bench::SideBySide sides;
  std::vector<double> catchUps;
  for (auto _ : state) {
    RealServer::Client client = server.signedIn();
    Device device(*client.documents, client.uid);
    addUnsyncedTasks(device, client.uid);
    const double sync = millisecondsOf([&] { device.syncFully(); });
    if (device.app.unsyncedCount() != 0) {
      state.SkipWithError("the first sync left tasks unpushed");
      return;
    }
    const auto rows = server.rowsOf(QStringLiteral("users/%1/tasks").arg(client.uid));
    const double raw = double(test::rawInsertMs(server.conninfo, rows, CloudFirestoreGateway::kBatchSize));
    catchUps.push_back(millisecondsOf([&] { device.syncFully(); }));
    sides.add(sync, std::max(1.0, raw));
  }
  sides.report(state, "first_sync_ms", "raw_insert_ms", 3.0);
  state.counters["catch_up_ms"] = bench::median(catchUps);
}
BENCHMARK(BM_FirstSyncToTheServerAgainstRawInserts)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// One edited task among 50,000 synced: the app's whole cycle against the
// real server (nine pulls, of which the tasks' brings back the previous
// round's change, the push of the one task, the acknowledgement and the
// local saves) against what the database itself has to do for the same
// rows, on one libpq connection: the upsert of the task's row (its data as
// the server keeps it, with a new server time) into a copy of the 50,000
// rows that has the server's time index, and the nine cursor queries of
// the pulls (rows of the collection after the cursor in server-time order,
// at most 500). The two alternate every repetition.
void BM_OneChangeSyncAgainstRawUpsert(benchmark::State& state) {
  RealServer server;
  if (!server.ok()) {
    state.SkipWithError("no PostgreSQL or no sync server");
    return;
  }
  RealServer::Client client = server.signedIn();
  Device device(*client.documents, client.uid);
  addUnsyncedTasks(device, client.uid);
  device.syncFully();
  device.syncFully();
  const QString tasks = QStringLiteral("users/%1/tasks").arg(client.uid);
  QByteArray table;
  test::rawInsertMs(server.conninfo, server.rowsOf(tasks), CloudFirestoreGateway::kBatchSize, &table);
  server::PgConnection raw(server.conninfo);
  raw.exec(("CREATE INDEX ON " + table + " (parent, (data->'serverUpdatedAt'), id)").constData());
  raw.exec(("ANALYZE " + table).constData());
  const QByteArray upsert = "INSERT INTO " + table +
                            " VALUES ($1, $2, $3::jsonb) ON CONFLICT (parent, id) DO UPDATE SET data = excluded.data";
  const QByteArray pull = "SELECT id, data::text FROM " + table +
                          " WHERE parent = $1 AND data->'serverUpdatedAt' > $2::jsonb"
                          " ORDER BY data->'serverUpdatedAt', id LIMIT 500";
  std::vector<QString> parents;
  for (const auto& c : firestoreCollectionsFor(device.app)) parents.push_back(c.pathFor(client.uid));

  const auto task = device.app.taskStore().byId(QStringLiteral("task-123"));
  bench::SideBySide sides;
  qint64 stamp = 2'000'000'000;
  int round = 0;
  for (auto _ : state) {
    const std::optional<double> cycle = syncedEdit(state, device, task, ++round);
    if (!cycle) return;
    Json data = task->toJson();
    data["serverSeq"] = 1;
    const QByteArray cursor = QByteArray::fromStdString(cloud_value::timestamp({stamp, 0}).dump());
    data["serverUpdatedAt"] = cloud_value::timestamp({++stamp, 0});
    const QByteArray row = QByteArray::fromStdString(data.dump());
    const double direct = millisecondsOf([&] {
      for (const QString& parent : parents) {
        benchmark::DoNotOptimize(raw.exec(pull.constData(), {server::param(parent), cursor}).rows());
      }
      raw.exec(upsert.constData(), {server::param(tasks), server::param(task->id), row});
    });
    sides.add(*cycle, direct);
  }
  sides.report(state, "cycle_ms", "raw_ms", 5.0);
}
BENCHMARK(BM_OneChangeSyncAgainstRawUpsert)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
